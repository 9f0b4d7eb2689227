// The main window's commands that open the program-wide dialogs: each reaches its dialog on what
// the open projects hold, and what the dialog changes shows at once.

#include "widgets/DialogHooks.h"

#include "widgets/DialogRunner.h"
#include "dialogs/FExceptions.h"
#include "dialogs/FFont.h"
#include "main/FMain.h"
#include "dialogs/FOptions.h"
#include "dialogs/FVersion.h"
#include "noteeditor/FWpEditorWindow.h"
#include "FakeWindows.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UVersion.h"
#include "WPRichText.h"
#include "outline/FontSelection.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace
{

// A QWidget, so that the main window's client area can host it as a sub-window. It also carries
// the fake view window's Tree, Params and Calls, which the tests read back.
class TTestViewWindow : public QWidget, public TFakeViewWindow
{
};

// Builds a multi-document host and a main window on fakes and temporary directories. The window's
// views are made by the factory below, and the window is installed as the main-window port for the
// life of each test.
class DialogCommandsTest : public ::testing::Test
{
protected:
    DialogCommandsTest()
    {
        FLocations.CheckDirectories();
        DefineProjectTables(FTableSet);
        // Registers the settings the options and font dialogs write, so each test can read them
        // back with GetValue: the application switches start at NO and the Font0 values start
        // empty.
        for (const char* key :
             {"AddPersonalOrganizer", "AddToolsMenu", "MaximizeOnStartup", "RestoreLastProject"})
            FSettings.Register("Application", key, "NO", TSystemParameter::kStored);
        for (const char* key : {"FontName", "FontStyle", "FontSize"})
            FSettings.Register("Font0", key, "", TSystemParameter::kStored);
        // The About test expects its window title to be built from this name, giving About
        // Tallowin II.
        FVersion.ProductName = "Tallowin II";
        FRecord.ToolsMenu = true;
        FDocs = std::make_unique<TMultiDoc>(&FSettings, true, FRecord, &FLog, &FTableSet, &FLocations,
                                            &FVersion, nullptr);
        FWindow = std::make_unique<TfmMain>();
        FWindow->Attach(FDocs.get());
        // Only top-level items (those without a Parent) go into the tree, each under the root. The
        // first of them is selected, so an opened window starts with an item selected.
        FWindow->SetViewWindowFactory([](const std::vector<TSubdoc*>& items, const TCreationParameters& p) {
            auto* window = new TTestViewWindow;
            window->Params = p;
            for (TSubdoc* item : items)
                if (!item->Parent)
                    window->Tree.Insert(0, -1, item->TreeText, item->Handle());
            window->Tree.Select(window->Tree.Child(0, 0));
            return window;
        });
        // Keeps the port that was installed before, so the destructor can put it back.
        FPreviousMain = InstallMainWindow(FWindow.get());
    }
    ~DialogCommandsTest() override
    {
        // Undoes the constructor in reverse order: the earlier port comes back first, the view
        // windows close while the documents are still attached, and the documents are freed only
        // after detaching.
        InstallMainWindow(FPreviousMain);
        FWindow->ClientArea()->closeAllSubWindows();
        FWindow->Attach(nullptr);
        FDocs->FreeAll();
    }

    // A project of one view with one item, with its window open and active.
    TTestViewWindow& OpenProject()
    {
        TComDoc* doc = FDocs->NewDocument();
        doc->ProjectManager().NewProject();
        doc->ProjectManager().SetFileName(FDir.File("Projects/Plan.QPK"));
        TView* view = doc->ViewSet().AddView();
        view->LongId = "Tasks";
        view->ViewHdrSK3 = NewSerialKey();
        view->Parameters.LoadFromView(*view);
        view->Items.AddItemUnder(nullptr, "First task");
        // The views menu is rebuilt so that the new view's action exists. Triggering that action
        // opens its window through the factory and makes it the current sub-window, which is what
        // the cast below returns.
        FWindow->BuildViewsMenu();
        FWindow->Action(view->MenuItemName())->trigger();
        FWindow->UpdateMenuItems();
        return *static_cast<TTestViewWindow*>(FWindow->ClientArea()->currentSubWindow()->widget());
    }

    // Triggers the command; the dialog of that name is worked by the handler.
    void Run(const char* command, const char* dialogName, const std::function<void(QDialog&)>& work)
    {
        // Counts how often the named dialog appears. The command must show it exactly once and
        // leave no dialog unanswered.
        int shown = 0;
        TDialogHandlerGuard guard(dialogName, [&](QDialog& dialog) {
            ++shown;
            work(dialog);
        });
        FWindow->Action(command)->trigger();
        EXPECT_EQ(shown, 1) << command;
        EXPECT_EQ(TakeUnansweredDialogs(), QStringList());
    }

    TTempDir FDir;
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TExceptionSet FLog;
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
    // Built from FDir, so FDir must stay declared above it to be constructed first.
    TStandardLocations FLocations{FDir.File("Program"), FDir.File("Program"), &FLog};
    TTableSet FTableSet{"td", nullptr};
    TVersionInformation FVersion;
    TStartupRecord FRecord;
    std::unique_ptr<TMultiDoc> FDocs;
    std::unique_ptr<TfmMain> FWindow;
    TMainWindowPort* FPreviousMain = nullptr;
};

TEST_F(DialogCommandsTest, TickedApplicationOptionsShowTheToolsMenuAndTheOrganizerAtOnce)
{
    const struct {
        const char* Command;
        bool Show;
    } cases[] = {{"sbOptions", false}, {"miApplicationOptions", true}, {"sbOptions", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        const char* command = c.Command;
        const bool show = c.Show;
        Run(command, FOptions::kDialogName, [&](QDialog& dialog) {
            auto& form = static_cast<TfmOptions&>(dialog);
            form.cbP03()->setChecked(show);
            form.cbP04()->setChecked(show);
            form.OKButton()->click();
        });
        // Ticking cbP03 and cbP04 together must store AddToolsMenu and show or hide the Tools and
        // Clipboard Organizer commands at once, without a restart.
        EXPECT_EQ(FSettings.GetValue("Application", "AddToolsMenu"), show ? "YES" : "NO");
        EXPECT_EQ(FWindow->Action("miTools")->isVisible(), show);
        EXPECT_EQ(FWindow->Action("miClipboardOrganizer")->isVisible(), show);
    }
}

TEST_F(DialogCommandsTest, AboutShowsTheVersionOfTheOpenProjects)
{
    Run("miAbout", FVersion::kDialogName, [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "About Tallowin II");
        static_cast<TfmVerInfo&>(dialog).OKButton()->click();
    });
}

TEST_F(DialogCommandsTest, ExceptionLogShowsTheProgramsLog)
{
    FLog.Add("UStartup", "Startup", "Manual missing.", ecStorage);
    // The count is read after the entry is added, so any entries logged earlier are included. The
    // newest message is expected in the last row's third column.
    const int entries = FLog.Count();
    Run("miExceptionLog", FExceptions::kDialogName, [&](QDialog& dialog) {
        auto& window = static_cast<TfmExceptions&>(dialog);
        const int rows = window.sgSession()->rowCount();
        ASSERT_EQ(rows, entries);
        EXPECT_EQ(window.sgSession()->item(rows - 1, 2)->text(), "Manual missing.");
        window.CloseButton()->click();
    });
}

TEST_F(DialogCommandsTest, DefaultFontSelectionChangesTheCurrentProjectAndShowsTheItemAgain)
{
    TTestViewWindow& window = OpenProject();
    TViewSet& set = FDocs->CurrentDocument->ViewSet();
    // Clearing Calls ensures that the ShowSelectedItem checked below can only come from the
    // dialog's change.
    window.Calls.clear();
    Run("miDefaultFontSelection", FFont::kDialogName, [](QDialog& dialog) {
        auto& form = static_cast<TfmFontSelection&>(dialog);
        // Installed inside the outer handler, so it answers only the font dialog that BitBtn3
        // opens and is removed before Run returns.
        TDialogHandlerGuard fonts(FFont::kFontDialogName, [](QDialog& fontDialog) {
            static_cast<QFontDialog&>(fontDialog)
                .setCurrentFont(FFont::DialogFont(QFont("DejaVu Serif", 15)));
            fontDialog.accept();
        });
        form.BitBtn3()->click();
        // Ticking the default-font box also saves the choice to the Font0 settings, so a size of
        // 15 appears there as "15".
        form.cbDefaultFontSet()->setChecked(true);
        form.bbOK()->click();
    });
    EXPECT_EQ(TFontSelection::FontText(set.Font0), "DejaVu Serif 15 pt Regular");
    EXPECT_EQ(FSettings.GetValue("Font0", "FontSize"), "15");
    EXPECT_NE(std::find(window.Calls.begin(), window.Calls.end(), "ShowSelectedItem"), window.Calls.end());
}

TEST_F(DialogCommandsTest, TheAuditEditorShowsTheNotesInTheirProjectsBaseFont)
{
    // Notes keep no font of their own where they use the project's base font: an audit of them
    // shows and prints them in that font, as the view window does; without items, in the
    // editor's own.
    OpenProject();
    TViewSet& set = FDocs->CurrentDocument->ViewSet();
    // Set after the project opens, so the audit has to read the project's current base font.
    set.Font0 = QFont("DejaVu Serif", 15);
    TSubdoc* item = set.Views.front()->Items.Item(0);
    const struct {
        std::vector<TSubdoc*> Items;
        QString Family;
        double Points;
    } cases[] = {{{item}, "DejaVu Serif", 15}, {{}, "Arial", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Family.toStdString());
        TWPRichText audit;
        audit.LoadFromPlainText("Rent 1200");
        QFont shown;
        TDialogHandlerGuard guard(TfmWordPad::kObjectName, [&shown](QDialog& dialog) {
            auto& form = static_cast<TfmWordPad&>(dialog);
            // Reads the editor document's default font, then closes the editor through its own
            // command so that ShowModal returns.
            shown = form.RichText().Document().defaultFont();
            form.Action("CloseWindow1")->trigger();
        });
        TWordPadEditorPort(FWindow.get()).ShowModal(audit, "Audit:", "Tasks", c.Items);
        EXPECT_EQ(shown.family().toStdString(), c.Family.toStdString());
        EXPECT_EQ(shown.pointSizeF(), c.Points);
    }
}

} // namespace
