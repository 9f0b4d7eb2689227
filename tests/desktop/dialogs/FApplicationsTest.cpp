// The template chooser: its pages, its Custom folder, and the path a double-click returns.

#include "dialogs/FApplications.h"

#include "widgets/DialogRunner.h"
#include "TempDir.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>

namespace
{

// The Applications folder lives in a fresh temp dir and starts out missing. The built-in pages do
// not depend on it; only Custom is read from it.
class TemplateChooserTest : public ::testing::Test
{
protected:
    std::string Applications() const { return FDir.File("Applications"); }

    // Runs ChooseTemplate with the handler working the window.
    std::string Choose(const std::function<void(TfmApplications&)>& work)
    {
        TDialogHandlerGuard guard(TfmApplications::kObjectName,
                                  [&work](QDialog& dialog) { work(static_cast<TfmApplications&>(dialog)); });
        // The returned path is relative to the Applications folder, "Page/File.QPK", or empty when
        // nothing was chosen.
        return ChooseTemplate(Applications());
    }

    static QStringList Captions(const QListWidget* list)
    {
        QStringList captions;
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text();
        return captions;
    }

    // A double-click on the item of the page with this caption, as a person does it.
    static void DoubleClick(TfmApplications& dialog, int page, const QString& caption)
    {
        dialog.Pages()->setCurrentIndex(page);
        QListWidget* list = dialog.List(page);
        const auto found = list->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        const QPoint at = list->visualItemRect(found.first()).center();
        // A single click first selects the item, then the double-click chooses it, in the order a
        // person does it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    TTempDir FDir;
};

TEST_F(TemplateChooserTest, PagesHoldTheirTemplatesAndAMissingCustomFolderIsMade)
{
    ASSERT_FALSE(std::filesystem::exists(Applications()));
    TfmApplications dialog(Applications());
    EXPECT_EQ(dialog.windowTitle(), "Applications");
    ASSERT_EQ(dialog.Pages()->count(), 3);
    // The Corporate page is the one shown when the chooser opens.
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0) << "Corporate is the active page";
    const struct {
        QString Page;
        QStringList Templates;
    } pages[] = {
        {"Corporate", {"Support Tickets"}},
        {"Blanks", {"Quad Landscape", "Six Column Sums", "Paged Triple View"}},
        {"Custom", {}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].Page.toStdString());
        EXPECT_EQ(dialog.Pages()->tabText(i), pages[i].Page);
        EXPECT_EQ(Captions(dialog.List(i)), pages[i].Templates);
        for (int j = 0; j < dialog.List(i)->count(); ++j)
            EXPECT_FALSE(dialog.List(i)->item(j)->icon().isNull()) << "every template has its picture";
    }
    // Constructing the dialog creates the missing Custom folder.
    EXPECT_TRUE(std::filesystem::is_directory(Applications() + "/Custom"));
    // Nothing is chosen until a template is double-clicked or Enter is pressed.
    EXPECT_TRUE(dialog.ChosenPath().empty());
}

TEST_F(TemplateChooserTest, CustomPageListsTheFolderProjectFilesByName)
{
    std::filesystem::create_directories(Applications() + "/Custom");
    // Only files ending in .QPK, in any case, are listed, with the extension dropped; notes.txt
    // and Old.QPK.bak are left out.
    for (const char* name : {"Weekly.QPK", "My Plan.QPK", "notes.txt", "archive.qpk", "Old.QPK.bak"})
        ASSERT_TRUE(WriteFileBytes(Applications() + "/Custom/" + name, "x"));
    TfmApplications dialog(Applications());
    // Sorted without regard to case: a strict character order would put "My Plan" and "Weekly"
    // before "archive".
    EXPECT_EQ(Captions(dialog.List(2)), (QStringList{"archive", "My Plan", "Weekly"}));
}

TEST_F(TemplateChooserTest, ADoubleClickReturnsThePageAndTheTemplateFile)
{
    std::filesystem::create_directories(Applications() + "/Custom");
    ASSERT_TRUE(WriteFileBytes(Applications() + "/Custom/My Plan.QPK", "x"));
    ASSERT_TRUE(WriteFileBytes(Applications() + "/Custom/shared.qpk", "x"));
    const struct {
        int Page;
        QString Template;
        std::string Expected;
    } cases[] = {
        {0, "Support Tickets", "Corporate/Support Tickets.QPK"},
        {1, "Quad Landscape", "Blanks/Quad Landscape.QPK"},
        {1, "Paged Triple View", "Blanks/Paged Triple View.QPK"},
        {2, "My Plan", "Custom/My Plan.QPK"},
        // The file's own name, whatever the case of its extension.
        {2, "shared", "Custom/shared.qpk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Template.toStdString());
        bool closed = false;
        const std::string chosen = Choose([&](TfmApplications& dialog) {
            DoubleClick(dialog, c.Page, c.Template);
            // Read inside the handler, while the dialog still exists, to show that the
            // double-click alone accepted and closed it.
            closed = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        });
        EXPECT_TRUE(closed) << "the double-click closes the window";
        EXPECT_EQ(chosen, c.Expected);
    }
}

TEST_F(TemplateChooserTest, ClosingOrDoubleClickingBesideTheTemplatesReturnsNothing)
{
    const struct {
        const char* Name;
        std::function<void(TfmApplications&)> Work;
    } cases[] = {
        {"close box", [](TfmApplications& dialog) { dialog.close(); }},
        {"Escape", [](TfmApplications& dialog) { QTest::keyClick(dialog.List(0), Qt::Key_Escape); }},
        {"beside the templates after selecting one",
         [](TfmApplications& dialog) {
             QListWidget* list = dialog.List(1);
             dialog.Pages()->setCurrentIndex(1);
             list->setCurrentRow(0);
             // A point near the bottom-right corner of the viewport, checked to hold no item, so
             // the double-click lands beside the templates.
             const QPoint beside(list->viewport()->width() - 2, list->viewport()->height() - 2);
             ASSERT_EQ(list->itemAt(beside), nullptr);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, beside);
             EXPECT_FALSE(dialog.isVisible()) << "the window closes all the same";
         }},
        {"double-click after a choice was made and the selection cleared", [](TfmApplications& dialog) {
             dialog.List(0)->setCurrentRow(0);
             // The first call records a path; after the selection is cleared, the second call has
             // to leave none, so the earlier choice does not survive.
             dialog.ListDblClick(dialog.List(0));
             ASSERT_FALSE(dialog.ChosenPath().empty());
             dialog.List(0)->clearSelection();
             dialog.ListDblClick(dialog.List(0));
         }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every way of leaving without a template selected returns an empty path.
        EXPECT_EQ(Choose(c.Work), "");
    }
}

TEST_F(TemplateChooserTest, EnterChoosesTheSelectedTemplate)
{
    const std::string chosen = Choose([](TfmApplications& dialog) {
        dialog.Pages()->setCurrentIndex(1);
        // Row 1 of the Blanks page is Six Column Sums.
        dialog.List(1)->setCurrentRow(1);
        QTest::keyClick(dialog.List(1), Qt::Key_Return);
    });
    EXPECT_EQ(chosen, "Blanks/Six Column Sums.QPK");
}

// Pictures of the chooser on each of its pages, written under the build folder to be looked at by
// eye.
TEST_F(TemplateChooserTest, ScreenshotsOfTheChooser)
{
    std::filesystem::create_directories(Applications() + "/Custom");
    // One file in Custom, so that page's picture is not empty.
    ASSERT_TRUE(WriteFileBytes(Applications() + "/Custom/My Plan.QPK", "x"));
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    TfmApplications dialog(Applications());
    dialog.show();
    for (int page = 0; page < dialog.Pages()->count(); ++page) {
        dialog.Pages()->setCurrentIndex(page);
        // Selecting the first row of each page shows how a selected template looks.
        dialog.List(page)->setCurrentRow(0);
        QApplication::processEvents();
        const std::string file = folder + "/applications-" + std::to_string(page) + ".png";
        EXPECT_TRUE(SavePicture(dialog, file));
    }
}

} // namespace
