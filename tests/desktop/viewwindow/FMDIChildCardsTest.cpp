// Card mode of the view window (the navigator and the read-only box), the cell boxes NameEdit and
// FormulaEdit, and the editor's Enter and Tab in table cells.

#include "CardWindowFixture.h"

#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "viewwindow/FTreeNode.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <map>

namespace
{

// Helpers over CardWindowTest that press the window's buttons by object name and find an item's
// outline node through its handle.
class CardModeTest : public CardWindowTest
{
protected:
    // The button must exist under that object name; the events are processed so the window's
    // answer to the click is in place before the next check.
    void Click(TfmMDIChild& window, const char* button)
    {
        window.findChild<QPushButton*>(button)->click();
        QApplication::processEvents();
    }
    // The node whose data is the item's handle; a hidden item gives 0, as the Hide check below
    // expects.
    TNodeHandle NodeOf(TfmMDIChild& window, TSubdoc* item)
    {
        return UtlTV::FindNodeByData(window.tvOutline(), item->Handle());
    }
    // Expansion is set on the model index of the item's node, so the item must already be shown in
    // the outline.
    void Expand(TfmMDIChild& window, TSubdoc* item, bool expanded)
    {
        TOutlineView& outline = window.tvOutline();
        outline.setExpanded(outline.Model().IndexOfNode(NodeOf(window, item)), expanded);
    }
};

TEST_F(CardModeTest, PriorAndNextWalkTheCards)
{
    TSubdoc* alpha = AddItem(FView, "Alpha", FFirst); // First: Alpha; Second: Third; Fourth
    // Each case starts at one card, presses Prior or Next and names the card it must land on.
    const struct {
        const char* Name;
        TSubdoc* From;
        const char* Button;
        bool Expanded; // First and Second
        TSubdoc* To;
    } cases[] = {
        {"next sibling of a collapsed node", FFirst, "bbNext", false, FSecond},
        {"into an expanded node", FFirst, "bbNext", true, alpha},
        {"past a collapsed node", FSecond, "bbNext", false, FFourth},
        {"out of the last child", FThird, "bbNext", true, FFourth},
        {"out of a first child to the parent's sibling", alpha, "bbNext", true, FSecond},
        {"the last node stays", FFourth, "bbNext", false, FFourth},
        {"previous sibling, not its last child", FFourth, "bbPrior", true, FSecond},
        {"a first child goes to its parent", FThird, "bbPrior", true, FSecond},
        {"the first node stays", FFirst, "bbPrior", false, FFirst},
    };
    // The first line of the note each landing card must show; Alpha has no note, so its first line
    // is empty.
    const std::map<TSubdoc*, std::string> notes = {{FFirst, "The first note"},
                                                   {FSecond, "The second note"},
                                                   {FThird, "The third note"},
                                                   {FFourth, "The fourth note"},
                                                   {alpha, ""}};
    TfmMDIChild& window = Open(true);
    // First and Second are expanded or collapsed afresh in every case, so no case depends on the
    // one before it. For example, "into an expanded node" starts at First with First expanded, and
    // Next lands on its first child, Alpha.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Expand(window, FFirst, c.Expanded);
        Expand(window, FSecond, c.Expanded);
        Select(window, c.From);
        Click(window, c.Button);
        EXPECT_EQ(window.CurrentItem(), c.To);
        // The editor must show the new card's note, not only report the new current item.
        EXPECT_EQ(window.reNotes().RichText().Lines().first().toStdString(), notes.at(c.To));
    }
}

// Prior is disabled on the first card and Next on the last one, matching the cases above where the
// first and the last node stay put.
TEST_F(CardModeTest, PriorAndNextAreEnabledWhereTheyLead)
{
    TfmMDIChild& window = Open(true);
    auto* prior = window.findChild<QPushButton*>("bbPrior");
    auto* next = window.findChild<QPushButton*>("bbNext");
    Select(window, FFirst);
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    Select(window, FFourth);
    EXPECT_TRUE(prior->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(CardModeTest, NewAddsAnItemAfterTheCardAndHideTakesTheCardOutOfTheWindowOnly)
{
    TfmMDIChild& window = Open(true);
    Select(window, FFirst);
    TScriptedDialogsGuard scripted; // the new item's caption dialog keeps "New Item"
    Click(window, "bbAdd");
    // Taken here, so that the unanswered caption dialog is not left to the tests that follow.
    EXPECT_EQ(TakeUnansweredDialogs(), QStringList{FTreeNode::kDialogName});
    // The item just added becomes the current card.
    TSubdoc* added = window.CurrentItem();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added, FFirst);
    EXPECT_EQ(added->TreeText, "New Item");
    // Third is not a root because it sits under Second, so the new item shows up among the roots
    // right after First.
    EXPECT_EQ(FView->Roots, (std::vector<TSubdoc*>{FFirst, added, FSecond, FFourth}));
    TOutlineView& outline = window.tvOutline();
    EXPECT_EQ(outline.Child(0, 1), NodeOf(window, added)) << "the new card follows the selected one";

    // Hiding takes Second's node out of the outline and moves the selection away, yet the view
    // keeps the item and its stored Status stays "Waiting".
    Select(window, FSecond);
    Click(window, "bbHide");
    EXPECT_EQ(NodeOf(window, FSecond), 0u);
    EXPECT_NE(window.CurrentItem(), FSecond);
    EXPECT_EQ(FView->Roots, (std::vector<TSubdoc*>{FFirst, added, FSecond, FFourth})) << "the view keeps it";
    EXPECT_EQ(StoredCell(*FSecond, "Status"), "Waiting");
}

TEST_F(CardModeTest, TheReadOnlyBoxProtectsTheItem)
{
    TfmMDIChild& window = Open(true);
    Select(window, FSecond);
    auto* box = window.findChild<QCheckBox*>("cbProtected");
    ASSERT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    // Ticking the box marks the item read-only, locks the editor and sets the project's modified
    // flag, while the caption in the outline stays "Second".
    box->click();
    EXPECT_TRUE(FSecond->ReadOnly);
    EXPECT_TRUE(window.reNotes().isReadOnly());
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    EXPECT_EQ(window.tvOutline().Text(NodeOf(window, FSecond)), "Second");
    box->click();
    EXPECT_FALSE(FSecond->ReadOnly);
    EXPECT_FALSE(window.reNotes().isReadOnly());
}

// --- the cell boxes ---------------------------------------------------------------------------------

TEST_F(CardModeTest, TheCellBoxesNameTheCellAndGiveItItsFormula)
{
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    // Moving the caret from Status to Due shows that the name box follows a change of cell, not
    // only the first cell reached.
    CaretToCell(window, "Status");
    CaretToCell(window, "Due");
    auto* panel = window.findChild<TFormulaPanel*>("wpFormulaPanel");
    ASSERT_NE(panel, nullptr);
    // The paragraph event shows the cell's name; showing it changes nothing.
    EXPECT_EQ(panel->NameEdit()->currentText().toStdString(), "Due");
    EXPECT_FALSE(FFirst->TextModified);

    // Selecting all before typing makes the typed text replace the box's contents instead of
    // adding to them.
    panel->NameEdit()->lineEdit()->selectAll();
    QTest::keyClicks(panel->NameEdit()->lineEdit(), "Deadline");
    panel->FormulaEdit()->lineEdit()->selectAll();
    // The blanks around the formula are typed on purpose: the cell stores "STATUS+1" trimmed.
    QTest::keyClicks(panel->FormulaEdit()->lineEdit(), "  STATUS+1 ");
    TWPRichText& text = window.reNotes().RichText();
    // Finding the cell by its new name shows that the rename reached the editor's text.
    const int cell = CellParagraph(text, "Deadline");
    ASSERT_GE(cell, 0);
    EXPECT_EQ(text.CellCommand(cell).toStdString(), "STATUS+1");
    EXPECT_TRUE(FFirst->TextModified);
    EXPECT_TRUE(FDoc->ProjectManager().IsModified());
    // Enter in a box hands the focus back to the note.
    FMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
    panel->FormulaEdit()->setFocus();
    QTest::keyClick(panel->FormulaEdit(), Qt::Key_Return);
    EXPECT_TRUE(window.reNotes().hasFocus());

    // The note is stored and checked out again to show that the formula survives storing.
    window.RefreshSubdocs();
    TNoteCheckOut stored(*FFirst);
    const int storedCell = CellParagraph(stored.Text(), "Deadline");
    ASSERT_GE(storedCell, 0);
    EXPECT_EQ(stored.Text().CellCommand(storedCell).toStdString(), "STATUS+1");
}

TEST_F(CardModeTest, TheCellBoxesAlwaysNameTheCellAtTheCaret)
{
    // A box showing another cell's name would rename the wrong cell with the next key typed in it.
    TfmMDIChild& window = Open();
    auto* panel = window.findChild<TFormulaPanel*>("wpFormulaPanel");
    ASSERT_NE(panel, nullptr);
    TWPRichText& text = window.reNotes().RichText();
    const auto shown = [panel] { return panel->NameEdit()->currentText().toStdString(); };

    Select(window, FFirst);
    CaretToCell(window, "Status"); // the first move after the note was shown
    EXPECT_EQ(shown(), "Status");
    // The caret position is set directly on the text, so SyncCaret is needed for the editor and
    // the name box to follow it; paragraph 0 lies above the table.
    text.SetCPPosition(0);
    window.reNotes().SyncCaret();
    EXPECT_EQ(shown(), "") << "the line above the table is no cell";
    CaretToCell(window, "Due");
    EXPECT_EQ(shown(), "Due");

    // The window activated again (after an audit or the search results window): the first move
    // of the caret shows its cell too.
    FMain->ClientArea()->setActiveSubWindow(nullptr);
    // Making the same window active again is the case the comment above describes.
    FMain->ClientArea()->setActiveSubWindow(FMain->SubWindowOf(&window));
    QApplication::processEvents();
    CaretToCell(window, "Status");
    EXPECT_EQ(shown(), "Status");

    // The note shown again: the caret stands at its start.
    TClassView::ShowSelectedItem(window);
    QApplication::processEvents();
    // The caret must be back at the note's start, paragraph 0, before the empty name is checked.
    ASSERT_EQ(text.CurrentParagraph(), 0);
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(FFirst->TextModified) << "showing the cell's name changes nothing";
}

TEST_F(CardModeTest, TheCellBoxesChangeTheScannedCellAtTheCaretOnly)
{
    InstallCells();
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    // After this the item holds three cell objects, Status first and Due second, as the name
    // checks below confirm.
    VerifyMasterExistence(*FFirst, &FLog);
    ASSERT_EQ(FFirst->Cells.size(), 3u);
    TWqCell* status = FFirst->Cells[0];
    TWqCell* due = FFirst->Cells[1];
    auto* panel = window.findChild<TFormulaPanel*>("wpFormulaPanel");
    TWPRichText& text = window.reNotes().RichText();

    // Outside a table no cell object changes; the editor's paragraph takes the name.
    text.SetCPPosition(0);
    window.reNotes().SyncCaret();
    panel->NameEdit()->setEditText("Loose");
    // Here false applies the name box; the call with true further down applies the formula box.
    window.btnApplyClick(false);
    EXPECT_EQ(text.CellName(0).toStdString(), "Loose");
    EXPECT_EQ(status->Name, "Status");
    EXPECT_EQ(due->Name, "Due");

    // In a scanned cell the cell object takes the name and is classified again.
    window.RefreshSubdocs();
    VerifyMasterExistence(*FFirst, &FLog);
    ASSERT_EQ(FFirst->Cells.size(), 3u);
    due = FFirst->Cells[1];
    // Due is given a stale value, a wrong number flag and a message, so the checks after the
    // rename show that renaming classified it again.
    due->ValueText = "12";
    due->IsNumber = false;
    due->Messages.Add("Invalid col/row reference!");
    CaretToCell(window, "Due");
    panel->NameEdit()->setEditText("Deadline");
    window.btnApplyClick(false);
    EXPECT_EQ(due->Name, "Deadline");
    EXPECT_EQ(due->UpperName, "DEADLINE");
    EXPECT_TRUE(due->IsNumber);
    EXPECT_FALSE(due->HasMessages());
    EXPECT_EQ(FFirst->Cells[0]->Name, "Status");

    window.RefreshSubdocs();
    VerifyMasterExistence(*FFirst, &FLog);
    ASSERT_EQ(FFirst->Cells.size(), 3u);
    due = FFirst->Cells[1];
    EXPECT_EQ(due->Name, "Deadline") << "the name was committed with the note";
    CaretToCell(window, "Deadline");
    // The box text is split at the semicolon: the formula becomes "STATUS*2" and the format
    // "0.00", and the cell's command keeps the trimmed whole, "STATUS*2 ; 0.00".
    panel->FormulaEdit()->setEditText(" STATUS*2 ; 0.00 ");
    window.btnApplyClick(true);
    EXPECT_EQ(due->Formula, "STATUS*2");
    EXPECT_EQ(due->Format, "0.00");
    EXPECT_EQ(text.CellCommand(CellParagraph(text, "Deadline")).toStdString(), "STATUS*2 ; 0.00");
}

TEST_F(CardModeTest, TheCellBoxListsHoldTheNotesNamesAndCommands)
{
    // Four cells: "Rate" and "rate" differ only in case, and the last one has an empty name.
    StoreCells(*FFirst, "Figures", {{"Rate", "1"}, {"rate", "2"}, {"Total", ""}, {"", "x"}});
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    TWPRichText& text = window.reNotes().RichText();
    // Total's command is set in the editor, so it shows up in the formula list, which is checked
    // below.
    text.SetCellCommand(CellParagraph(text, "Total"), "SUM(RATE)");
    auto* panel = window.findChild<TFormulaPanel*>("wpFormulaPanel");
    // The drop-down handlers fill the lists; the name list merges "Rate" with "rate" and leaves
    // out the empty name.
    window.NameEditDropDown();
    EXPECT_EQ(panel->NameEdit()->Items(), (QStringList{"Rate", "Total"}))
        << "names differing in case are one";
    window.FormulaEditDropDown();
    // The formula list holds the names together with Total's command, in sorted order.
    EXPECT_EQ(panel->FormulaEdit()->Items(), (QStringList{"Rate", "SUM(RATE)", "Total"}));
}

// --- Enter and Tab in table cells -------------------------------------------------------------------

TEST_F(CardModeTest, EnterAtTheEndOfACellGoesOnToTheNextCell)
{
    TfmMDIChild& window = Open();
    Select(window, FFirst);
    TWPRichText& text = window.reNotes().RichText();
    window.reNotes().setFocus();
    // With true the caret stands at the end of the cell's text, so Enter goes on to the next cell
    // and leaves Status's text as it was.
    CaretToCell(window, "Status", true);
    QTest::keyClick(&window.reNotes(), Qt::Key_Return);
    EXPECT_EQ(text.CurrentParagraph(), CellParagraph(text, "Due"));
    EXPECT_EQ(EditorCell(window, "Status"), "Open");
    // Inside a cell's text Enter breaks the line in the cell.
    CaretToCell(window, "Due");
    QTest::keyClick(&window.reNotes(), Qt::Key_Return);
    // Without true the caret stands at the start of "soon", so the line separator U+2028 lands
    // before it and stays inside the cell's paragraph.
    EXPECT_EQ(EditorCell(window, "Due"), "\u2028soon");
}

TEST_F(CardModeTest, TabWalksTheCellsAndAddsARowAfterTheLast)
{
    TfmMDIChild& window = Open();
    Select(window, FSecond); // one cell: Status
    TWPRichText& text = window.reNotes().RichText();
    window.reNotes().setFocus();
    CaretToCell(window, "Status", true);
    // The row count is taken before Tab, so the added row's index can be compared with it: a table
    // of rows 0 to rows-1 gains row "rows".
    const int rows = text.TableRowCount(text.CurrentParagraph());
    QTest::keyClick(&window.reNotes(), Qt::Key_Tab);
    const int now = text.CurrentParagraph();
    EXPECT_TRUE(text.IsTableCell(now));
    EXPECT_EQ(text.TableRowCount(now), rows + 1);
    EXPECT_EQ(text.CellRow(now), rows);
    EXPECT_EQ(text.CellColumn(now), 0);
    EXPECT_EQ(EditorCell(window, "Status"), "Waiting") << "no tab character in the cell";
    EXPECT_TRUE(FSecond->TextModified);
    // Shift+Tab goes back from the new row to the Status cell.
    QTest::keyClick(&window.reNotes(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(text.CurrentParagraph(), CellParagraph(text, "Status"));
}

} // namespace

namespace
{

// A picture of a window in card mode with its heading line and navigator, written under the
// build folder to be looked at by eye.
TEST_F(CardModeTest, ScreenshotOfCardMode)
{
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The headings are set on the view before LoadFromView, so the window's parameters start from
    // them.
    FView->Parameters.Sections = {"{ Line Headings }", "Status=Status,10", "Due=Due,10"};
    TCreationParameters parameters;
    parameters.LoadFromView(*FView);
    // The parameters' sections are replaced with drop, confirmation and update values for the
    // picture; the view keeps only its line headings.
    parameters.Sections = {"{ Drop Actions }", "MoveTo=<HIDE>",     "{ Confirmation Values }",
                           "Status=Closed",    "{ Update Values }", "Due=<NEXTWEEK>"};
    parameters.CardView = true;
    FView->Parameters.Sections = {"{ Line Headings }", "Status=Status,10", "Due=Due,10"};
    std::vector<TSubdoc*> items;
    FView->CollectItems(items);
    auto* window = dynamic_cast<TfmMDIChild*>(FMain->CreateViewWindow(items, parameters));
    ASSERT_NE(window, nullptr);
    FMain->ClientArea()->subWindowList()[0]->showMaximized();
    // The card flag is set on the window and the layout is redone with true before the navigator
    // is checked.
    window->FCardView = true;
    window->LayoutViewWindow(true);
    Select(*window, FSecond);
    EXPECT_FALSE(window->pnlNavigator()->isHidden());
    // Prior is enabled on Second because there is a card before it.
    EXPECT_TRUE(window->findChild<QPushButton*>("bbPrior")->isEnabled());
    EXPECT_TRUE(SavePicture(*FMain, folder + "/view-card-mode.png"));
}

} // namespace
