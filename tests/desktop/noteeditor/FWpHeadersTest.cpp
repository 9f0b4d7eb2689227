// The header and footer editor: what it gives back however it closes, the page mode of the box's
// text, the fields of the "Pg" menu, and the program's formats taken from the boxes at once.

#include "noteeditor/FWpHeaders.h"

#include "DateTime.h"
#include "widgets/DialogHooks.h"
#include "widgets/DialogRunner.h"
#include "widgets/QtGateway.h"
#include "main/FMain.h"
#include "noteeditor/NoteEditor.h"
#include "ScriptedGateway.h"
#include "Screenshot.h"
#include "Seam.h"
#include "TempDir.h"
#include "WPFormat.h"
#include "WPPrint.h"
#include "WPRichText.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <functional>

namespace
{

constexpr const char* kWindow = "TfmWordPadDBL";

// Looks up a named child of any type under the window. A miss records a failure naming the child
// and still returns null. EXPECT_NE is used rather than ASSERT_NE, which gtest allows only in
// functions returning void.
template <typename T> T* Child(QDialog& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The field instructions of the text's characters, in order.
QStringList FieldsOf(const TWPRichText& text)
{
    // Gets one entry for each fragment that carries a field instruction, across all blocks. An
    // empty list means no character of the text belongs to a field.
    QStringList fields;
    for (QTextBlock b = text.Document().begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString inst = it.fragment().charFormat().stringProperty(WPFormat::PropFieldInst);
            if (!inst.isEmpty())
                fields << inst;
        }
    return fields;
}

// Each test starts with a header of "Confidential", a footer of "Page footer" and known date and
// time formats. The program-wide format settings are put back afterwards because the editor writes
// into them.
class HeadersFootersTest : public ::testing::Test
{
protected:
    HeadersFootersTest()
    {
        // These texts are what the first test expects each editor to show when the window opens.
        FHeader.InsertText("Confidential");
        FFooter.InsertText("Page footer");
        FormatSettings().ShortDateFormat = "DD-MMM-YY";
        FormatSettings().ShortTimeFormat = "hh:nn";
        // The long formats start out different from the short ones, so a test can see the editor
        // copy "DD-MMM-YY" over "dddd, d mmmm yyyy".
        FormatSettings().LongDateFormat = "dddd, d mmmm yyyy";
        FormatSettings().LongTimeFormat = "hh:nn:ss";
    }
    // Restoring FSaved keeps one test's formats from reaching the next.
    ~HeadersFootersTest() override { FormatSettings() = FSaved; }

    // Runs the editor with the handler working the window.
    void Edit(int& pageMode, const std::function<void(QDialog&)>& work)
    {
        bool ran = false;
        TDialogHandlerGuard guard(kWindow, [&](QDialog& dialog) {
            ran = true;
            work(dialog);
        });
        EditHeadersFooters(FHeader, FFooter, "Headers & Footers", pageMode);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty());
    }

    static void Done(QDialog& dialog) { Child<QPushButton>(dialog, "btnDone")->click(); }

    // Members are initialised before the constructor body runs, so this copy holds the settings
    // from before the constructor changes them.
    TFormatSettings FSaved = FormatSettings();
    TWPRichText FHeader;
    TWPRichText FFooter;
};

TEST_F(HeadersFootersTest, DoneAtOnceGivesTheTextsBackAndTheLongFormatsTheShortOnes)
{
    // The page mode goes in unchanged for each of the four modes. The box shows its text, and Done
    // gives the same number back.
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        // The RTF is saved before and after the edit, so Done with no edits must leave both texts
        // byte for byte as they were.
        const std::string header = FHeader.SaveToRtf();
        const std::string footer = FFooter.SaveToRtf();
        int pageMode = mode;
        Edit(pageMode, [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Headers & Footers");
            EXPECT_EQ(Child<QComboBox>(dialog, "cbDateFormat")->currentText(), "DD-MMM-YY");
            EXPECT_EQ(Child<QComboBox>(dialog, "cbTimeFormat")->currentText(), "hh:nn");
            EXPECT_EQ(Child<QComboBox>(dialog, "cbPageMode")->currentText().toStdString(),
                      UtlWP_PageMode::ModeText(mode));
            EXPECT_EQ(Child<TNoteEditor>(dialog, "ExtraEditor1")->RichText().PlainText(), "Confidential");
            EXPECT_EQ(Child<TNoteEditor>(dialog, "ExtraEditor2")->RichText().PlainText(), "Page footer");
            Done(dialog);
        });
        EXPECT_EQ(pageMode, mode);
        EXPECT_EQ(FHeader.SaveToRtf(), header);
        EXPECT_EQ(FFooter.SaveToRtf(), footer);
        // Nothing was touched, yet the long formats now hold the short ones.
        EXPECT_EQ(FormatSettings().LongDateFormat, "DD-MMM-YY");
        EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:nn");
    }
}

TEST_F(HeadersFootersTest, TheBoxesListTheirEntriesInOrder)
{
    int pageMode = 1;
    Edit(pageMode, [&](QDialog& dialog) {
        auto items = [](QComboBox* box) {
            QStringList list;
            for (int i = 0; i < box->count(); ++i)
                list << box->itemText(i);
            return list;
        };
        EXPECT_EQ(items(Child<QComboBox>(dialog, "cbPageMode")),
                  QStringList({"Print on Every Page", "Print on 1st Page Only", "Print After 1st Page",
                               "Do Not Print Headers & Footers"}));
        EXPECT_EQ(items(Child<QComboBox>(dialog, "cbDateFormat")),
                  QStringList({"MM/DD/YY", "MMMM D, YYYY", "YYMMDD", "DD-MMM-YY"}));
        EXPECT_EQ(items(Child<QComboBox>(dialog, "cbTimeFormat")),
                  QStringList({"hh:nn", "hh:nn:ss", "h:nn  am/pm"}));
        Done(dialog);
    });
}

TEST_F(HeadersFootersTest, PageModeComesFromTheBoxText)
{
    struct TCase {
        const char* Text;
        int Mode;
    };
    // Only the three entries spelled exactly give 1, 2 or 3. Any other text, including the same
    // words in other letter case or an empty text, gives 0.
    const TCase cases[] = {
        {"Print After 1st Page", 2}, {"Print on 1st Page Only", 3},
        {"Print on Every Page", 1},  {"print on every page", 0}, // letter case counts
        {"Every page, please", 0},   {"", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The mode starts at 1, so a result of 0 shows the box text was read rather than the value
        // left alone.
        int pageMode = 1;
        Edit(pageMode, [&](QDialog& dialog) {
            Child<QComboBox>(dialog, "cbPageMode")->setCurrentText(c.Text);
            Done(dialog);
        });
        EXPECT_EQ(pageMode, c.Mode);
    }
}

TEST_F(HeadersFootersTest, FieldMenuInsertsItsFieldsIntoTheActivePage)
{
    struct TCase {
        const char* Entry;
        int Page; // 0 header, 1 footer
        const char* Field;
    };
    // Each entry is tried on one page, and the other page must stay without fields.
    const TCase cases[] = {
        {"miPageNumber", 0, "PAGE"}, {"miPriorPage", 0, "PRIORPAGE"}, {"miNextPage", 1, "NEXTPAGE"},
        {"miTime", 1, "TIME"},       {"miDate", 0, "DATE"},           {"miNumberOfPages", 1, "NUMPAGES"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entry);
        // Both pages are emptied, so the one inserted field is the only field either text can
        // hold.
        FHeader.Clear();
        FFooter.Clear();
        int pageMode = 1;
        Edit(pageMode, [&](QDialog& dialog) {
            Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(c.Page);
            // Each page has its own Pg button, but both open the same menu, PopupMenu1.
            Child<QToolButton>(dialog, c.Page == 0 ? "WPToolButton1" : "WPToolButton2")->click();
            QMenu* menu = Child<QMenu>(dialog, "PopupMenu1");
            EXPECT_TRUE(menu->isVisible());
            // The action is triggered directly instead of clicked. The menu is then closed by hand
            // before Done.
            menu->findChild<QAction*>(c.Entry)->trigger();
            menu->close();
            Done(dialog);
        });
        EXPECT_EQ(FieldsOf(c.Page == 0 ? FHeader : FFooter), QStringList{c.Field});
        EXPECT_TRUE(FieldsOf(c.Page == 0 ? FFooter : FHeader).isEmpty());
    }
}

// The text with every field's characters in brackets, its instruction first: "Page [PAGE:PAGE]".
QString Shown(const TWPRichText& text)
{
    // A fragment with no instruction adds its text as it is. A field fragment whose instruction
    // and text are both PAGE adds "[PAGE:PAGE]".
    QString shown;
    for (QTextBlock b = text.Document().begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString inst = it.fragment().charFormat().stringProperty(WPFormat::PropFieldInst);
            shown += inst.isEmpty() ? it.fragment().text() : "[" + inst + ":" + it.fragment().text() + "]";
        }
    return shown;
}

// Typed as a person does: text, a field from the "Pg" menu, more text, another field. What is typed
// after a field is text of its own (the printout would otherwise replace it with the field's
// result: "Page 18" for "Page 1 of 8"), and typing over a selection that starts in a field takes
// the whole field.
TEST_F(HeadersFootersTest, TextTypedAfterAFieldIsPlainTextAndAFieldIsOneUnit)
{
    FHeader.Clear();
    int pageMode = 1;
    Edit(pageMode, [&](QDialog& dialog) {
        auto* editor = Child<TNoteEditor>(dialog, "ExtraEditor1");
        const auto field = [&](const char* entry) {
            Child<QToolButton>(dialog, "WPToolButton1")->click();
            QMenu* menu = Child<QMenu>(dialog, "PopupMenu1");
            menu->findChild<QAction*>(entry)->trigger();
            menu->close();
        };
        // Trace: "Page ", then the PAGE field, " of ", the NUMPAGES field, " on " and the DATE
        // field, which ends the text.
        QTest::keyClicks(editor, "Page ");
        field("miPageNumber");
        QTest::keyClicks(editor, " of ");
        field("miNumberOfPages");
        QTest::keyClicks(editor, " on ");
        field("miDate");
        // From inside the date to the end, typed over.
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        // The last three characters lie inside the date field. Typing "today" over them removes
        // the whole field, not just those three characters.
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
        editor->setTextCursor(cursor);
        QTest::keyClicks(editor, "today");
        // Backspace after a field takes the field.
        QTest::keyClicks(editor, " ");
        field("miTime");
        // The header ends with a space and the TIME field, and one backspace removes the field
        // whole. That leaves "... on today ", trailing space included.
        QTest::keyClick(editor, Qt::Key_Backspace);
        Done(dialog);
    });
    EXPECT_EQ(Shown(FHeader), "Page [PAGE:PAGE] of [NUMPAGES:NUMPAGES] on today ");
}

TEST_F(HeadersFootersTest, PgTakesTheFormatsAtOnceEvenWhenTheWindowIsThenClosed)
{
    int pageMode = 1;
    // The day is read before the window opens, and the expected date text is built from it.
    const TDateTime today = WPPrint::LocalNow();
    Edit(pageMode, [&](QDialog& dialog) {
        Child<QComboBox>(dialog, "cbDateFormat")->setCurrentText("YYMMDD");
        Child<QComboBox>(dialog, "cbTimeFormat")->setCurrentText("h:nn  am/pm");
        // Clicking Pg copies the boxes into the program's formats right away. The short date also
        // becomes the long date, before any menu entry is chosen.
        Child<QToolButton>(dialog, "WPToolButton1")->click();
        EXPECT_EQ(FormatSettings().ShortDateFormat, "YYMMDD");
        EXPECT_EQ(FormatSettings().LongDateFormat, "YYMMDD");
        EXPECT_EQ(FormatSettings().ShortTimeFormat, "h:nn  am/pm");
        QMenu* menu = Child<QMenu>(dialog, "PopupMenu1");
        menu->findChild<QAction*>("miDate")->trigger();
        menu->close();
        // The date field shows in the format just chosen.
        EXPECT_EQ(Child<TNoteEditor>(dialog, "ExtraEditor1")->RichText().PlainText().toStdString(),
                  "Confidential" + FormatDateTime("YYMMDD", today));
        // This change comes after Pg was used. Closing the window still takes it, so the short
        // date ends as "MM/DD/YY".
        Child<QComboBox>(dialog, "cbDateFormat")->setCurrentText("MM/DD/YY");
        dialog.close(); // the close box: the boxes are taken all the same
    });
    EXPECT_EQ(FormatSettings().ShortDateFormat, "MM/DD/YY");
    EXPECT_EQ(FormatSettings().ShortTimeFormat, "h:nn  am/pm");
    // Closing by the close box keeps the inserted field in the header.
    EXPECT_EQ(FieldsOf(FHeader), QStringList{"DATE"});
}

TEST_F(HeadersFootersTest, EditedTextsGoBackWhicheverWayTheWindowCloses)
{
    for (bool viaDone : {true, false}) {
        SCOPED_TRACE(viaDone);
        FHeader.Clear();
        int pageMode = 0;
        Edit(pageMode, [&](QDialog& dialog) {
            TNoteEditor* editor = Child<TNoteEditor>(dialog, "ExtraEditor1");
            editor->setFocus();
            editor->insertPlainText("Draft");
            // Index 2 is "Print After 1st Page", which the page mode test maps to 2.
            Child<QComboBox>(dialog, "cbPageMode")->setCurrentIndex(2);
            // Done and reject both give the edited text and the chosen mode back.
            if (viaDone)
                Done(dialog);
            else
                dialog.reject();
        });
        EXPECT_EQ(FHeader.PlainText(), "Draft");
        EXPECT_EQ(pageMode, 2);
    }
}

TEST_F(HeadersFootersTest, MainWindowCommandOpensTheEditor)
{
    TMainCommandHooks hooks;
    // The hooks are filled with a document getter that returns null. The command under test must
    // still open the window with the title it is given.
    InstallDialogHooks(
        hooks, [] { return static_cast<TMultiDoc*>(nullptr); }, nullptr);
    ASSERT_TRUE(hooks.EditHeadersFooters);
    int pageMode = 3;
    bool ran = false;
    TDialogHandlerGuard guard(kWindow, [&](QDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "Project A");
        Child<QComboBox>(dialog, "cbPageMode")->setCurrentText("Print After 1st Page");
        Done(dialog);
    });
    hooks.EditHeadersFooters(FHeader, FFooter, "Project A", pageMode);
    EXPECT_TRUE(ran);
    // Mode 3 goes in, and the chosen "Print After 1st Page" comes back as 2.
    EXPECT_EQ(pageMode, 2);
}

// Pictures of both pages, written under the build folder to be looked at (run once more with
// QT_SCALE_FACTOR=2 for the large ones).
// The text of both editors starts and wraps at the margins their rulers show, at any width of the
// window, and not at the window's edge.
TEST_F(HeadersFootersTest, TheTextStandsBetweenTheMarginsItsRulerShows)
{
    // Sixty repeats make the header long enough to wrap, so the right edge of the text can be
    // measured.
    FHeader.InsertText(QString(" words").repeated(60));
    int pageMode = 1;
    Edit(pageMode, [&](QDialog& dialog) {
        // Two widths show that the margins follow the ruler when the window is resized.
        for (const int width : {760, 1100}) {
            dialog.resize(width, 460);
            for (const char* name : {"ExtraEditor1", "ExtraEditor2"}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
                auto* tabs = dialog.findChild<QTabWidget*>();
                ASSERT_NE(tabs, nullptr);
                auto* editor = Child<TNoteEditor>(dialog, name);
                // The editor's tab page is shown and events are processed so the layout is settled
                // before anything is measured.
                tabs->setCurrentWidget(editor->parentWidget());
                QApplication::processEvents();
                auto* ruler = editor->parentWidget()->findChild<QWidget*>("wpRulerBar");
                ASSERT_NE(ruler, nullptr);
                const WPFormat::TPageSettings& page = editor->RichText().Page();
                // The ruler has one pixel at each end and maps the paper's width onto the rest.
                // For example, a ruler 702 wide with PaperWidth 7000 gives a scale of 0.1. A
                // MarginLeft of 1000 then sits at x = 1 + 100 = 101 in the ruler.
                const double scale = (ruler->width() - 2) / static_cast<double>(page.PaperWidth);
                const int rulerLeft =
                    ruler
                        ->mapTo(&dialog,
                                QPoint(1 + static_cast<int>(std::lround(page.MarginLeft * scale)), 0))
                        .x();
                const int rulerRight =
                    ruler
                        ->mapTo(&dialog, QPoint(1 + static_cast<int>(std::lround(
                                                        (page.PaperWidth - page.MarginRight) * scale)),
                                                0))
                        .x();
                QTextCursor start(editor->document());
                // The left edge of the text is where the cursor stands before the first character.
                const int textLeft =
                    editor->viewport()->mapTo(&dialog, editor->cursorRect(start).topLeft()).x();
                const int margin = static_cast<int>(editor->document()->documentMargin());
                // The right edge of the text is the viewport's width less the document margin,
                // mapped into the window.
                const int textRight =
                    editor->viewport()->mapTo(&dialog, QPoint(editor->viewport()->width() - margin, 0)).x();
                EXPECT_NEAR(textLeft, rulerLeft, 3);
                // A visible vertical scroll bar takes width from the viewport, so the right edge
                // is compared only when none shows.
                if (!editor->verticalScrollBar()->isVisible()) {
                    EXPECT_NEAR(textRight, rulerRight, 3);
                }
                // The text must start more than 20 pixels in from the editor's left edge, and not
                // at the window's edge.
                EXPECT_GT(textLeft, editor->mapTo(&dialog, QPoint(0, 0)).x() + 20);
            }
        }
        Done(dialog);
    });
}

TEST_F(HeadersFootersTest, ScreenshotsOfTheWindow)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The scale factor goes into each file name, so a run with QT_SCALE_FACTOR=2 writes beside the
    // normal pictures instead of over them.
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();
    // A field in the header gives the picture something of every kind to show.
    FHeader.InsertText(" - Page ");
    FHeader.InsertField("PAGE", "");
    int pageMode = 1;
    Edit(pageMode, [&](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(SavePicture(dialog, folder + "/headers-header-x" + scale + ".png"));
        Child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(1);
        Child<QToolButton>(dialog, "WPToolButton2")->click();
        QApplication::processEvents();
        QMenu* menu = Child<QMenu>(dialog, "PopupMenu1");
        // The menu is pictured while it is open and closed before the footer page is pictured.
        EXPECT_TRUE(SavePicture(*menu, folder + "/headers-pgmenu-x" + scale + ".png"));
        menu->close();
        EXPECT_TRUE(SavePicture(dialog, folder + "/headers-footer-x" + scale + ".png"));
        Done(dialog);
    });
}

// Save As asks once before it replaces the file it writes, named as written: a name typed without
// its extension takes the filter's.
TEST_F(HeadersFootersTest, SaveAsAsksOnceBeforeReplacingTheFileItWrites)
{
    TTempDir dir;
    // The file already there is named with the extension that the typed name "header" takes from
    // the filter.
    ASSERT_TRUE(WriteFileBytes(dir.File("header.RTF"), "what was there"));
    TScriptedGateway gateway;
    TSeamGuard<TGateway> guard(&gateway, InstallGateway);
    // "No" is tried first and "Yes" second. Calls is cleared each round, so Calls[0] is that
    // round's file request.
    for (const TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "replaced" : "kept");
        gateway.Calls.clear();
        gateway.AnswerFiles({dir.File("header")}).Answer(answer);
        int pageMode = 0;
        Edit(pageMode, [](QDialog& dialog) {
            Child<QAction>(dialog, "miSaveAs")->trigger();
            Done(dialog);
        });
        ASSERT_FALSE(gateway.Calls.empty());
        // The file request itself must not ask about replacing. The single question comes from the
        // editor and names header.RTF.
        EXPECT_FALSE(gateway.Calls[0].FileRequest.OverwritePrompt) << "the dialog asks nothing itself";
        EXPECT_EQ(gateway.Messages(),
                  std::vector<std::string>{std::string("header.RTF") + TQtGateway::kReplaceQuestion});
        const std::string bytes = ReadFileBytes(dir.File("header.RTF"));
        if (answer == mrYes) {
            // rfind with position 0 tests only whether the file begins with the RTF header.
            EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u) << bytes;
        } else {
            EXPECT_EQ(bytes, "what was there");
        }
        // Neither answer may leave a file under the name as typed, without its extension.
        EXPECT_FALSE(std::filesystem::exists(dir.File("header")));
    }
}

} // namespace
