// The view's own actions: the values written into named cells on a fixed clock, the dated line,
// and RunItemAction in a view window with its prompt, its MoveTo and the table computations.

#include "viewwindow/ItemActions.h"

#include "CardWindowFixture.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextBlock>

namespace
{

// The pure parts on a fixed clock: 2024-02-26 14:05, a leap year's February.
class ItemActionsTest : public ::testing::Test
{
protected:
    // On a leap-year February, next week lands on 2024-03-04: 26 + 7 passes day 29 by 4.
    TFixedClock FClock{EncodeDate(2024, 2, 26) + EncodeTime(14, 5, 0, 0)};
    // Declared after FClock, so the clock outlives its installation.
    TSeamGuard<TClock> FClockGuard{&FClock, InstallClock};
};

TEST_F(ItemActionsTest, ValuesWrittenIntoCells)
{
    // An answered prompt ran and was accepted; a cancelled one ran and kept a typed answer but was
    // not accepted; notRun stays default.
    TActionPrompt answered;
    answered.Ran = answered.Accepted = true;
    answered.Answer = "Shipped";
    TActionPrompt cancelled;
    cancelled.Ran = true;
    cancelled.Answer = "typed, then cancelled";
    const TActionPrompt notRun;
    const struct {
        const char* Value;
        // Refers to the local prompts above, which outlive the array.
        const TActionPrompt& Prompt;
        bool Writes;
        std::string Text;
    } cases[] = {
        {"<INPUT>", answered, true, "Shipped"},
        {"<INPUT>", cancelled, false, ""},
        {"<INPUT>", notRun, false, ""},
        {"<CURRENTDATE>", notRun, true, "2024-02-26"},
        {"<NEXTWEEK>", notRun, true, "2024-03-04"}, // across the leap day
        {"<yyyymmdd hh:nn>", notRun, true, "20240226 14:05"},
        {"<dd-mmm-yy>", answered, true, "26-Feb-24"},
        {"Done", answered, true, "Done"},
        {" spaced ", notRun, true, " spaced "},
        {"", answered, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        // Starts empty, so the cases expecting "" also show that nothing was written.
        std::string text;
        EXPECT_EQ(ActionCellValue(c.Value, c.Prompt, text), c.Writes);
        EXPECT_EQ(text, c.Text);
    }
}

TEST_F(ItemActionsTest, LineValuesAreFoundByNameIgnoringCase)
{
    // "Caption" appears twice to show that the first match wins, and " prompt " to show that
    // blanks around the name are ignored.
    const TStringLines lines = {"no equals sign", "Caption=First", " prompt =Your answer", "CAPTION=Second",
                                "MoveTo="};
    EXPECT_EQ(ActionLineValue(lines, "caption"), "First");
    EXPECT_EQ(ActionLineValue(lines, "Prompt"), "Your answer");
    // An empty value gives "", the same as a name that is absent.
    EXPECT_EQ(ActionLineValue(lines, "MoveTo"), "");
    EXPECT_EQ(ActionLineValue(lines, "Warning"), "");
    // A line without '=' matches no name, even its own full text.
    EXPECT_EQ(ActionLineValue(lines, "no equals sign"), "");
}

// A note: a line, then one table row of the cells Status (bold), Due and an unnamed one.
std::unique_ptr<TWPRichText> NoteWithCells()
{
    // The second cell's name is lower case ("due"), so matching it with "Due=" shows that cell
    // names ignore case.
    auto note = std::make_unique<TWPRichText>();
    note->LoadFromRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Header line\\par "
                      "\\trowd\\cellx2000\\cellx4000\\cellx6000"
                      "\\pard\\intbl{\\*\\wpcellname Status}{\\b Open}\\cell"
                      "\\pard\\intbl{\\*\\wpcellname due}soon\\cell"
                      "\\pard\\intbl unnamed\\cell\\row\\pard\\par}");
    return note;
}

TEST_F(ItemActionsTest, NamedCellsTakeTheirValuesInTheirOwnFormats)
{
    auto note = NoteWithCells();
    TActionPrompt prompt;
    prompt.Ran = prompt.Accepted = true;
    prompt.Answer = "Closed";
    const TStringLines values = {"STATUS=<INPUT>", "Due=<NEXTWEEK>", "=never", "Other=x"};
    // Two values are written: STATUS and Due find cells, while "=never" has no name and does not
    // reach the unnamed cell, and Other has no cell.
    EXPECT_EQ(WriteActionValues(*note, values, prompt), 2);
    const QStringList lines = note->Lines();
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"Header line", "Closed", "2024-03-04", "unnamed"}));
    // The written text keeps the cell's character attributes.
    const int status = note->ParagraphAt(note->ParagraphStart(1));
    QTextCursor at(&note->Document());
    // One character in, so the format read is that of the written text rather than of the position
    // before it.
    at.setPosition(note->ParagraphStart(status) + 1);
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(note->CellName(status).toStdString(), "Status");
}

// The line is the date as yyyy-mm-dd, a blank, then the text.
TEST_F(ItemActionsTest, TheDatedLineEndsTheNote)
{
    const struct {
        const char* Name;
        std::string Rtf;
        QStringList Expected;
    } cases[] = {
        {"after an empty last paragraph", "{\\rtf1 Text\\par\\par}", {"Text", "2024-02-26 called back"}},
        {"after a written paragraph", "{\\rtf1 Text}", {"Text", "2024-02-26 called back"}},
        {"into an empty note", "", {"2024-02-26 called back"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText note;
        note.LoadFromRtf(c.Rtf);
        AppendDatedLine(note, "called back");
        EXPECT_EQ(note.Lines(), c.Expected);
    }
    // After a table the line stands outside it.
    auto note = NoteWithCells();
    AppendDatedLine(*note, "called back");
    const int last = note->ParagraphCount() - 1;
    EXPECT_EQ(note->ParagraphText(last), "2024-02-26 called back");
    // The line is appended after the table, not inside its last cell.
    EXPECT_FALSE(note->IsTableCell(last));
}

// --- in a view window -----------------------------------------------------------------------------

class RunItemActionTest : public CardWindowTest
{
};

TEST_F(RunItemActionTest, ActionsOnTheSelectedItem)
{
    struct TCase {
        const char* Name;
        TStringLines Actions;
        TStringLines Values;
        // The prompt's answer is scripted through the fixture's gateway.
        int Answer; // 0 no answer scripted, 1 "Shipped", 2 cancel
        std::string Status, Due;
        std::string Moved; // "" stays in Tasks, "Done" in view Done, "hidden" out of the window
        bool Warned;
        std::string LastLine;
    };
    const TCase cases[] = {
        {"input answered",
         {"Caption=Status", "Prompt=New status?"},
         {"Status=<INPUT>"},
         1,
         "Shipped",
         "soon",
         "",
         false,
         ""},
        {"input cancelled",
         {"Caption=Status", "Prompt=New status?"},
         {"Status=<INPUT>", "Due=<CURRENTDATE>"},
         2,
         "Open",
         "2024-02-26",
         "",
         false,
         ""},
        {"no prompt without a caption",
         {"Prompt=New status?"},
         {"Status=<INPUT>"},
         0,
         "Open",
         "soon",
         "",
         false,
         ""},
        {"next week", {}, {"due=<NEXTWEEK>"}, 0, "Open", "2024-03-04", "", false, ""},
        {"a format", {}, {"Due=<hh:nn yyyy>"}, 0, "Open", "14:05 2024", "", false, ""},
        {"dated line",
         {"Caption=Call", "Prompt=Who called?", "AddLine=<DATEPROMPT>"},
         {},
         1,
         "Open",
         "soon",
         "",
         false,
         "2024-02-26 Shipped"},
        {"move to a view",
         {"MoveTo=Done", "Warning=Moved to Done"},
         {"Status=Closed"},
         0,
         "Closed",
         "soon",
         "Done",
         true,
         ""},
        {"move to a missing view",
         {"MoveTo=Archive", "Warning=Moved"},
         {"Status=Closed"},
         0,
         "Closed",
         "soon",
         "hidden",
         false,
         ""},
        {"hide",
         {"MoveTo=<HIDE>", "Warning=Never shown"},
         {"Status=Hidden"},
         0,
         "Hidden",
         "soon",
         "hidden",
         false,
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Resets the first item's note, because earlier cases wrote to it; the second note's bytes
        // are kept to show that it was not rewritten.
        StoreCells(*FFirst, "The first note", {{"Status", "Open"}, {"Due", "soon"}, {"", "unnamed"}});
        const std::string secondBytes = StoredBytes(*FSecond);
        // The answer is queued before the action runs, so the prompt takes it instead of waiting.
        if (c.Answer == 1)
            FGateway.AnswerText("Shipped");
        else if (c.Answer == 2)
            FGateway.AnswerCancel();
        // Clears the records of the previous case, so the counts below belong to this case only.
        FGateway.Calls.clear();
        FComputations.Runs.clear();
        TfmMDIChild& window = Open(true);
        Select(window, FFirst);

        TfmMDIChild::RunItemAction(window, window.reNotes().RichText(), c.Actions, c.Values);
        // Lets queued events run, so the move and the refresh are finished before the checks.
        QApplication::processEvents();

        // Each case runs the table computations exactly once, on this window, whether the item
        // moved or not.
        ASSERT_EQ(FComputations.Runs.size(), 1u);
        EXPECT_EQ(FComputations.Runs[0], &window);
        // Every queued answer was used; the case without a caption queues none, so it also shows
        // that no prompt appeared.
        EXPECT_EQ(FGateway.PendingAnswers(), 0u);
        EXPECT_EQ(FGateway.Messages(),
                  c.Warned ? std::vector<std::string>{"Moved to Done"} : std::vector<std::string>{});
        const bool stays = c.Moved.empty();
        // The item's node stays in the outline only when it was not moved.
        EXPECT_EQ(UtlTV::FindNodeByData(window.tvOutline(), FFirst->Handle()) != 0, stays);
        if (stays) {
            EXPECT_EQ(EditorCell(window, "Status"), c.Status);
            EXPECT_EQ(EditorCell(window, "Due"), c.Due);
            // After the action, the editor's cursor is at the start of the note.
            EXPECT_EQ(window.reNotes().RichText().CPPosition(), 0);
            if (!c.LastLine.empty()) {
                EXPECT_EQ(window.reNotes().RichText().Lines().last().toStdString(), c.LastLine);
            }
            window.RefreshSubdocs();
        } else {
            // The next item is shown with its own note, which nothing cleared or rewrote.
            EXPECT_EQ(window.CurrentItem(), FSecond);
            EXPECT_EQ(EditorCell(window, "Status"), "Waiting");
            Select(window, FFourth);
            EXPECT_EQ(StoredBytes(*FSecond), secondBytes);
        }
        // What the action wrote reached the item's stored note, wherever the item went.
        EXPECT_EQ(StoredCell(*FFirst, "Status"), c.Status);
        EXPECT_EQ(StoredCell(*FFirst, "Due"), c.Due);
        // A move to the missing view Archive leaves the item in its own view, although it
        // disappears from the window.
        EXPECT_EQ(FFirst->View, c.Moved == "Done" ? FDone : FView);
        const std::vector<TSubdoc*>& doneRoots = FDone->Roots;
        // An item moved to Done becomes that view's first root.
        EXPECT_EQ(!doneRoots.empty() && doneRoots.front() == FFirst, c.Moved == "Done");

        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        if (FFirst->View != FView) { // back home for the next case
            // Returns the item to FView, so the next case starts from the same tree.
            FView->Items.MoveItem(nullptr, nullptr, FFirst);
        }
    }
}

TEST_F(RunItemActionTest, TheWrittenValuesAreComputedByTheMainWindow)
{
    InstallCells();
    // Installs nullptr for the guard's lifetime; with it, the expected 42 below comes from the
    // main window computing Total.
    TSeamGuard<TTableComputations> mainWindows(nullptr, InstallTableComputations);
    StoreCells(*FFirst, "Figures", {{"Qty", "1"}, {"Total", ""}});
    TfmMDIChild& window = Open(true);
    Select(window, FFirst);
    TWPRichText& text = window.reNotes().RichText();
    // Total is QTY*2, so writing 21 to Qty must give 42 in the editor and in the stored note.
    text.SetCellCommand(CellParagraph(text, "Total"), "QTY*2");
    TfmMDIChild::RunItemAction(window, text, {}, {"Qty=21"});
    EXPECT_EQ(EditorCell(window, "Qty"), "21");
    EXPECT_EQ(EditorCell(window, "Total"), "42");
    EXPECT_EQ(StoredCell(*FFirst, "Total"), "42");
}

TEST_F(RunItemActionTest, WithoutASelectedItemNothingHappens)
{
    TfmMDIChild& window = Open(true);
    Select(window, nullptr);
    TfmMDIChild::RunItemAction(window, window.reNotes().RichText(),
                               {"Caption=a", "Prompt=b", "MoveTo=<HIDE>"}, {"Status=x"});
    // Without a selected item, no prompt, warning or computation runs.
    EXPECT_TRUE(FGateway.Calls.empty());
    EXPECT_TRUE(FComputations.Runs.empty());
    // All three top-level nodes remain, so <HIDE> hid nothing.
    EXPECT_EQ(window.tvOutline().ChildCount(0), 3);
}

TEST_F(RunItemActionTest, TheButtonsRunTheirSections)
{
    const struct {
        const char* Button;
        const char* Actions;
        const char* Values;
    } cases[] = {
        {"bbDrop", "Drop Actions", "Drop Values"},
        {"bbConfirm", "Confirmation Actions", "Confirmation Values"},
        {"bbUpdate", "Update Actions", "Update Values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        TCreationParameters parameters;
        parameters.LoadFromView(*FView);
        // Each header in braces names a section; the lines after it up to the next header belong
        // to it.
        parameters.Sections = {std::string("{ ") + c.Actions + " }", "Caption=Status", "Prompt=Which?",
                               std::string("{ ") + c.Values + " }", "Status=<INPUT>"};
        std::vector<TSubdoc*> items = {FFirst};
        auto* window = dynamic_cast<TfmMDIChild*>(FMain->CreateViewWindow(items, parameters));
        ASSERT_NE(window, nullptr);
        QApplication::processEvents();
        // The answer is the button's name, so the Status cell shows which button ran its sections.
        FGateway.AnswerText(c.Button);
        window->findChild<QPushButton*>(c.Button)->click();
        EXPECT_EQ(EditorCell(*window, "Status"), c.Button);
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

} // namespace
