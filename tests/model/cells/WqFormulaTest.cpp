/*
 * Exercises the table-cell formula engine both end to end and piece by piece. Fixture tests build
 * items whose notes hold tables of named cells and call Run, which copies the current item's note
 * into an editor, pools the items of every view in FViews and hands them to RunTableComputations.
 * They then read each cell's text back out of the stored note with Shown. Other tests call Verify
 * to build the links between cells before calling RecalculateAll or RecalculateCell directly. The
 * free-standing tests cover bracket checks, evaluation status, whole-token substitution,
 * aggregates and calculation order, and install their own cell set through a seam guard wherever
 * the engine logs.
 */
#include "cells/WqFormula.h"

#include "CellNotes.h"
#include "FakeWindows.h"
#include "RichTextDump.h"
#include "UExceptions.h"
#include "WPRichText.h"
#include "cells/UExpression.h"
#include "outline/ClassView.h"
#include "outline/ItemDisplayHooks.h"
#include "outline/UtlTV.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <unordered_set>

namespace
{

using TShows = std::vector<std::pair<std::string, std::string>>; // cell name, text it shows

// Gives each test a cell project with one view and a fake user id installed, plus helpers that run
// the computations and read a cell's shown text.
class WqFormulaTest : public ::testing::Test
{
protected:
    // The evaluator is reached through a static accessor, so it is reset here; no test then starts
    // with state an earlier one left in it.
    WqFormulaTest() { UExpression::Evaluator().Reset(); }

    // Run Table Computations on the item shown in an editor, over every item of the project's
    // views; returns the editor's table cells.
    std::vector<std::string> Run(TSubdoc& current, TWPRichText* shown = nullptr)
    {
        // When no editor is passed, a local one receives a copy of the item's stored note. The
        // checkout sits in its own block, so the note is released before the computations run.
        TWPRichText local;
        TWPRichText& editor = shown ? *shown : local;
        if (!shown) {
            TNoteCheckOut note(current);
            UtlWP_Copy(note.Text(), editor);
        }
        // Items of every view in FViews are pooled, so a test that appends another view has that
        // view's items computed too.
        TItemList all;
        for (TView* view : FViews) {
            std::vector<TSubdoc*> items;
            view->CollectItems(items);
            all.Items.insert(all.Items.end(), items.begin(), items.end());
        }
        TWqFormula::RunTableComputations(current, editor, all);
        // The editor's cells come back as "table:row:column=text" strings, such as "0:0:0=2" for
        // the first cell of the first table.
        return CellTexts(editor);
    }
    // Copies a document by saving it to RTF and loading that text into the target.
    static void UtlWP_Copy(TWPRichText& from, TWPRichText& to) { to.LoadFromRtf(from.SaveToRtf()); }

    // The text the named cell shows in the stored note of its item.
    std::string Shown(TSubdoc& item, const std::string& name)
    {
        // The cell's record gives its table, row and column. A missing cell returns a marker text,
        // so a failed expectation shows why it failed.
        const TWqCell* cell = TCellProject::Cell(item, name);
        if (!cell)
            return "<no cell " + name + ">";
        TNoteCheckOut note(item);
        TWPRichText& text = note.Text();
        // Tables are counted as the walk meets them: each paragraph at row 0, column 0 opens the
        // next table. The first table's cells therefore count as table 0, and a second table's
        // first cell raises the count to 1.
        int table = -1;
        for (int p = 0; p < text.ParagraphCount(); ++p) {
            if (!text.IsTableCell(p))
                continue;
            if (text.CellRow(p) == 0 && text.CellColumn(p) == 0)
                ++table;
            if (table == cell->Table && text.CellRow(p) == cell->Row && text.CellColumn(p) == cell->Column)
                return text.ParagraphText(p).toStdString();
        }
        // Reached when no paragraph sits at the cell's recorded place, for example when the stored
        // note has fewer tables than the cell records.
        return "<not in the note>";
    }
    static bool HasMessage(const TWqCell* cell, const std::string& prefix)
    {
        // rfind with a start of 0 can only match at the beginning of the message, so this is a
        // prefix test. That is why a case can list just the start of a message.
        for (const std::string& message : cell->Messages)
            if (message.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // The fake user is constructed before the guard that installs it and destroyed after it,
    // because the fields are declared in that order.
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TCellProject F;
    // Declared after F because it is taken from F's project; FViews starts out holding just this
    // view.
    TView& FView = F.Project.AddView("Sheets");
    std::vector<TView*> FViews{&FView};
};

// One note per row; after Run Table Computations each listed cell shows its text in the stored
// note, and the row's cell carries the row's message (when it names one).
TEST_F(WqFormulaTest, TablesInANoteCompute)
{
    // Each cell string is split by '|' into the cell's name, its formula and the text the cell
    // starts with. Inside the formula, ';' adds a format and ';;WHATIF' marks a what-if cell.
    struct Case {
        const char* Label;
        std::vector<TNoteTable> Tables;
        TShows Shows;
        // An empty MessageCell skips the message check. Message need only be the start of one of
        // the cell's messages.
        const char* MessageCell = "";
        std::string Message = "";
    };
    // Builds thirty AA terms joined by '+'. With AA worth 1.2345678, the substituted expression is
    // 30 * 9 + 29 = 299 characters, more than the 255 the evaluation test below shows the
    // evaluator reading, so the cell fails.
    const std::string longSum = [] {
        std::string formula = "AA";
        for (int i = 0; i < 29; ++i)
            formula += "+AA";
        return formula;
    }();
    // Worked values behind some rows: "01:45" is read as 1.75 hours, so TWICE is 3.50. In the
    // aggregates, QTY holds 1, 2, 3 and a blank, so SUM and the plain name give 6, COUNT gives 3
    // and CELLCOUNT gives 4. For references by place, D = ACR(2,0) * RCR(0,-1) = C * A = 3 * 1. A
    // what-if cell holding a number keeps that number, while an empty one computes its formula.
    const Case cases[] = {
        {"a chain", {{{"RATE||2", "COST|RATE*3|0"}}}, {{"COST", "6"}}},
        {"decimals of the operands", {{{"RATE||2.50", "COST|RATE*3"}}}, {{"COST", "7.50"}}},
        {"over blank cells a blank", {{{"RATE||", "COST|RATE+1|1"}}}, {{"COST", ""}}},
        {"a constant formula", {{{"COST|1+1"}}}, {{"COST", "2"}}},
        {"no format, no decimals", {{{"THIRD|1/3", "HALF|10/4"}}}, {{"THIRD", "0"}, {"HALF", "3"}}},
        {"a format", {{{"THIRD|1/3;0.000"}}}, {{"THIRD", "0.333"}}},
        {"a time", {{{"TIME||01:45", "TWICE|TIME*2"}}}, {{"TWICE", "3.50"}}},
        {"a text", {{{"OWNER||Smith", "WHO|OWNER"}}}, {{"WHO", "Smith"}}},
        {"aggregates",
         {{{"QTY||1", "QTY||2", "QTY||3", "QTY||"},
           {"S|QTY", "A|AVG(QTY)", "M|MAX(QTY)", "N|MIN(QTY)"},
           {"C|COUNT(QTY)", "CC|CELLCOUNT(QTY)", "NB|NONBLANKCOUNT(QTY)", "T|SUM(QTY)*2"}}},
         {{"S", "6"}, {"A", "2"}, {"M", "3"}, {"N", "1"}, {"C", "3"}, {"CC", "4"}, {"NB", "3"}, {"T", "12"}}},
        {"a what-if cell computed while empty", {{{"RATE||4", "W|RATE*2;;WHATIF|"}}}, {{"W", "8"}}},
        {"a what-if cell keeps its input", {{{"RATE||4", "W|RATE*2;;WHATIF|5"}}}, {{"W", "5"}}},
        {"a what-if input that is no number",
         {{{"RATE||4", "W|RATE*2;;WHATIF|abc"}}},
         {{"W", "Error"}},
         "W",
         "Invalid WhatIf Value: abc"},
        {"a what-if input of more than 8 decimals, and the cells after it",
         {{{"RATE||4", "W|RATE*2;;WHATIF|1.123456789", "AFTER|RATE+1"}}},
         {{"W", "Error"}, {"AFTER", "5"}},
         "W",
         "Value rounded to more than 8 decimals.(1.123456789)"},
        {"a what-if cell without a formula", {{{"WI|;;WHATIF|7", "X|WI+1"}}}, {{"WI", "7"}, {"X", "8"}}},
        {"a one-character name", {{{"X||5", "Y|X*2"}}}, {{"Y", "Error"}}, "Y", "Unable to evaluate X*2"},
        {"a circular pair fed by a value",
         {{{"BASE||1", "AA|XX*2+BASE", "XX|AA+1"}}},
         {{"AA", "Error"}, {"XX", "Error"}},
         "AA",
         UWqCells::kCircular},
        {"a circular pair nothing feeds", {{{"AA|XX*2|a1", "XX|AA+1|x1"}}}, {{"AA", "a1"}, {"XX", "x1"}}},
        {"a bracket missing", {{{"B|((1)"}}}, {{"B", "Error"}}, "B", "Unable to evaluate ((1)"},
        {"brackets of three kinds", {{{"B|[1+2]*{3}"}}}, {{"B", "9"}}},
        {"an evaluator failure", {{{"ZZ||0", "D|5/ZZ"}}}, {{"D", "Error"}}, "D", "Unable to evaluate 5/0"},
        {"references by place",
         {{{"A||1", "B|RCR(-1,0)+1", "C|RCR(-1,0)+1"}, {"D|ACR(2,0)*RCR(0,-1)"}}},
         {{"B", "2"}, {"C", "3"}, {"D", "3"}}},
        {"a reference to no cell", {{{"R|ACR(5,5)+1"}}}, {{"R", "Error"}}, "R", UWqCells::kInvalidReference},
        {"an assignment seen by a later cell", {{{"AA|V1=4", "BB|AA+V1"}}}, {{"AA", "4"}, {"BB", "8"}}},
        // The mends: each row fails without its fix.
        {"a name stands as a whole token", {{{"OS||1", "C|COS(0)+OS"}}}, {{"C", "2"}}},
        {"a negative value in brackets", {{{"BB||-3", "N|-BB", "M|2*-BB"}}}, {{"N", "3"}, {"M", "6"}}},
        {"a small value in plain decimals", {{{"SMALL||0.00001", "D|SMALL*2"}}}, {{"D", "0.00002"}}},
        {"a value never in exponent form", {{{"E5||100000", "F|E5*1E5"}}}, {{"F", "10000000000"}}},
        {"an expression too long to read",
         {{{"AA||1.2345678", "L|" + longSum}}},
         {{"L", "Error"}},
         "L",
         "Unable to evaluate 1.2345678+1.2345678+"},
        {"an unresolved scoped name",
         {{{"QTY||1", "U|@NOWHERE.QTY+1"}}},
         {{"U", "Error"}},
         "U",
         "Unable to evaluate @NOWHERE.QTY+1"},
        {"a call's leading @",
         {{{"QTY||1", "V|@SUM(QTY)"}}},
         {{"V", "Error"}},
         "V",
         "Unable to evaluate @SUM(1)"},
        {"a value past 32-bit rounding", {{{"BIG||25000000.00", "G|BIG"}}}, {{"G", "25000000.00"}}},
        {"a sum past 32-bit rounding", {{{"QQ||21474836.48", "QQ||1.00", "S|QQ"}}}, {{"S", "21474837.48"}}},
    };
    // Every case adds a new item named "Sheet" to the same view, so each Run also recomputes the
    // items of the earlier cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TSubdoc& item = F.AddNoteItem(FView, "Sheet", c.Tables);
        Run(item);
        for (const auto& [name, shows] : c.Shows)
            EXPECT_EQ(Shown(item, name), shows) << name;
        // The message check runs only for cases that name a cell.
        if (*c.MessageCell) {
            const TWqCell* cell = TCellProject::Cell(item, c.MessageCell);
            ASSERT_NE(cell, nullptr);
            EXPECT_TRUE(HasMessage(cell, c.Message)) << c.Message;
        }
    }
}

TEST_F(WqFormulaTest, CellsComputeAcrossItemsViewsAndProjects)
{
    TModelProject second;
    TView& secondView = second.AddView("Elsewhere");
    F.AddNoteItem(FView, "Cost Plan", {{{"RATE||2.5"}}});
    // The item captioned "Cost Plan" is reached in formulas as COST_PLAN.
    TSubdoc& totals = F.AddNoteItem(FView, "Totals", {{{"TOTAL|@AMOUNT*COST_PLAN.RATE;0.00"}}});
    // A and B are children of Totals, so @AMOUNT in TOTAL takes their AMOUNT cells: 1 + 2.25 =
    // 3.25, times 2.5 gives 8.125.
    F.AddNoteItem(FView, "A", {{{"AMOUNT||1"}}}, &totals);
    TSubdoc& b =
        F.AddNoteItem(FView, "B", {{{"AMOUNT||2.25", "SHARE|AMOUNT/@MYBRANCH.TOTAL;0.000"}}}, &totals);
    // The remote item lives in a second project and gets its note as raw bytes rather than through
    // AddNoteItem.
    TSubdoc& remote = second.AddItem(secondView, "Remote");
    second.StoreBytes(
        remote, CellNoteRtf({{{"RATE||7", "ALL|@TOTALS.AMOUNT+MYSIBLING.RATE", "VIEWS|@MYVIEW.RATE"}}}));
    // Appending the second view lets Run collect the remote item as well.
    FViews.push_back(&secondView);

    Run(totals);
    EXPECT_EQ(Shown(totals, "TOTAL"), "8.13"); // the amounts below it (1 + 2.25) times the plan's 2.5
    EXPECT_EQ(Shown(b, "SHARE"), "0.277");     // 2.25 / 8.125, the total of its parent
    EXPECT_EQ(Shown(remote, "ALL"), "12.75");  // the amounts, and the rates of every root: 2.5 and 7
    // @MYVIEW.RATE gives 7, the rate in the remote item's own view, leaving out the 2.5 from the
    // first view.
    EXPECT_EQ(Shown(remote, "VIEWS"), "7");
}

TEST_F(WqFormulaTest, RunTableComputationsWritesTheEditorAndTheStoredNotes)
{
    TSubdoc& rates = F.AddNoteItem(FView, "Rates", {{{"RATE||2"}}});
    TSubdoc& costs = F.AddNoteItem(FView, "Costs", {{{"COST|RATES.RATE*3|0", "BAD|COST/0|"}}});
    TWPRichText editor;
    BuildCellNote(editor, {{{"RATE||2"}}});
    // The caret is placed before the run so the check after it can show that writing the values
    // kept the caret in place.
    editor.SetCPPosition(2);

    // First run from the rates item: every item is scanned now, so the costs are computed too.
    EXPECT_EQ(Run(rates, &editor), std::vector<std::string>{"0:0:0=2"});
    EXPECT_EQ(editor.CPPosition(), 2);
    // The current item is marked modified once the run has written its values.
    EXPECT_TRUE(rates.TextModified);
    EXPECT_EQ(Shown(costs, "COST"), "6");
    // COST/0 fails, and the cell shows "Error" in place of its empty starting text.
    EXPECT_EQ(Shown(costs, "BAD"), "Error");

    // The rate typed anew in the editor and committed: the next run recomputes the costs.
    editor.Clear();
    BuildCellNote(editor, {{{"RATE||4"}}});
    {
        // Committing stores the editor's document as the note. The block ends the checkout before
        // the next run reads the stored notes.
        TNoteCheckOut note(rates);
        note.Text().LoadFromRtf(editor.SaveToRtf());
        note.CheckIn(true);
    }
    Run(rates, &editor);
    // The new rate carries through: 4 * 3 = 12.
    EXPECT_EQ(Shown(costs, "COST"), "12");

    // A run from the costs item starts from the items it depends on.
    TWPRichText costsEditor;
    {
        // The costs editor starts from a copy of the stored costs note.
        TNoteCheckOut note(costs);
        costsEditor.LoadFromRtf(note.Text().SaveToRtf());
    }
    EXPECT_EQ(Run(costs, &costsEditor), (std::vector<std::string>{"0:0:0=12", "0:0:1=Error"}));
}

// Run Table Computations writes a value straight into a stored note's RTF where the cell's text is
// a plain run there, and into the note's document where it is not. Either way what it stores reads
// back as the note's document with the values written into it, a note the program wrote is stored
// byte for byte as that document saves, and a note whose cells show their values already is not
// stored again.
TEST_F(WqFormulaTest, StoredNotesHoldWhatTheirDocumentsWouldHold)
{
    // Wraps cell paragraphs in a minimal RTF document holding a one-row table of two cells, for
    // notes not written through CellNoteRtf.
    const auto rtf = [](const std::string& body) {
        return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\\trowd\\cellx1000\\cellx2000" + body +
               "\\row\\pard\\par}";
    };
    struct Case {
        const char* Label;
        std::string Rtf;
        std::string InPlace = ""; // the note stored as it was but for the cells' texts
    };
    const Case cases[] = {
        {"a note of the program", CellNoteRtf({{{"RATE1||2", "COST1|RATE1*3|0", "TOTAL1|COST1+1"}}})},
        {"a text with braces", CellNoteRtf({{{"OWNER2||Sm{i}th", "WHO2|OWNER2|x"}}})},
        {"a text outside ASCII", CellNoteRtf({{{"OWNER3||M\xC3\xBCller", "WHO3|OWNER3"}}})},
        {"values shown already", CellNoteRtf({{{"RATE4||2", "COST4|RATE4*3|6"}}})},
        {"an error", CellNoteRtf({{{"BAD5|1/0|"}, {"OK5|2+2|"}}})},
        {"a note from elsewhere",
         rtf("\\pard\\intbl{\\*\\wpcellname A6}2\\cell\\pard\\intbl{\\*\\wpcellcom A6*2}\\b\\cell"),
         rtf("\\pard\\intbl{\\*\\wpcellname A6}2\\cell\\pard\\intbl{\\*\\wpcellcom A6*2}\\b 4\\cell")},
        {"a formula cell with formats",
         rtf("\\pard\\intbl{\\*\\wpcellname A7}2\\cell\\pard\\intbl{\\*\\wpcellcom A7*2}{\\b 1}\\cell")},
        {"a formula cell in Arial",
         rtf("\\pard\\intbl{\\*\\wpcellname A8}2\\cell\\pard\\intbl\\f0{\\*\\wpcellcom A8*2}\\cell")},
    };
    // All notes are stored before a single Run from the first item. That run reaches the others
    // because Run gathers every item of the view.
    std::vector<TSubdoc*> items;
    for (const Case& c : cases) {
        items.push_back(&F.Project.AddItem(FView, c.Label));
        F.Project.StoreBytes(*items.back(), c.Rtf);
    }
    Run(*items.front());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Label);
        TSubdoc& item = *items[i];
        // The bytes stored for the item after the run.
        const std::string stored = item.CreateWpStream()->Bytes();
        TWPRichText expected;
        // expected starts as the case's document. AssertCalculatedCellValues then writes the
        // computed values into it and returns false when no cell text had to change.
        expected.LoadFromRtf(c.Rtf);
        // The run must have scanned cells out of every stored note.
        ASSERT_FALSE(item.Cells.empty());
        if (!TWqFormula::AssertCalculatedCellValues(item, expected)) {
            // When nothing had to change, the run must have left the stored bytes untouched, as in
            // the case whose cells already show their values.
            EXPECT_EQ(stored, c.Rtf);
            continue;
        }
        EXPECT_NE(stored, c.Rtf);
        TWPRichText read;
        read.LoadFromRtf(stored);
        // Whatever the exact bytes, the stored note must read back as the original document with
        // the values written in.
        EXPECT_EQ(DumpRichText(read), DumpRichText(expected));
        TWPRichText original;
        original.LoadFromRtf(c.Rtf);
        if (!c.InPlace.empty()) {
            EXPECT_EQ(stored, c.InPlace);
        } else if (original.SaveToRtf() == c.Rtf) {
            EXPECT_EQ(stored, expected.SaveToRtf());
        }
    }
    // The computed text keeps the braces as plain characters.
    EXPECT_EQ(TCellProject::Cell(*items[1], "WHO2")->ValueText, "Sm{i}th");
    EXPECT_EQ(TCellProject::Cell(*items[2], "WHO3")->ValueText, "M\xC3\xBCller");
}

// Cells of one formula share its parse, yet each asks from its own place: its own branch, its own
// neighbours.
TEST_F(WqFormulaTest, CellsOfOneFormulaAskFromTheirOwnPlaces)
{
    // Low and High are the parents of A and B, which share the same formulas but sit in different
    // places.
    TSubdoc& low = F.AddNoteItem(FView, "Low", {{{"RATE||2"}}});
    TSubdoc& high = F.AddNoteItem(FView, "High", {{{"RATE||5"}}});
    TSubdoc& a = F.AddNoteItem(FView, "A", {{{"QTY||1", "NEXT|RCR(-1,0)+1", "TAX|@MYBRANCH.RATE*2"}}}, &low);
    TSubdoc& b = F.AddNoteItem(FView, "B", {{{"QTY||7", "NEXT|RCR(-1,0)+1", "TAX|@MYBRANCH.RATE*2"}}}, &high);
    Run(low);
    // NEXT reads the cell one column to its left in its own row, so A gives 1 + 1 and B gives 7 +
    // 1. TAX doubles its own branch's rate: 2 * 2 for A and 5 * 2 for B.
    EXPECT_EQ(Shown(a, "NEXT"), "2");
    EXPECT_EQ(Shown(a, "TAX"), "4");
    EXPECT_EQ(Shown(b, "NEXT"), "8");
    EXPECT_EQ(Shown(b, "TAX"), "10");
}

// After the dependencies are built, a cell renamed, registered or destroyed makes the next
// calculation match the tokens anew instead of reusing what the build found.
TEST_F(WqFormulaTest, ACalculationAfterTheCellsChangedMatchesAnew)
{
    TSubdoc& item = F.AddNoteItem(FView, "Sheet", {{{"RATE||2", "COST|RATE*3", "OTHER||5"}}});
    TItemList all;
    all.Items = {&item};
    // Verify scans the item and builds the links between its cells; it must succeed before
    // RecalculateAll.
    ASSERT_TRUE(F.Set.Verify(all, nullptr));
    std::vector<TWqCell*> calculated;
    TWqFormula::RecalculateAll({&item}, calculated);
    // 2 * 3 = 6.
    EXPECT_EQ(TCellProject::Cell(item, "COST")->ValueText, "6");

    // RATE renamed and OTHER named RATE: COST reads the new RATE, 5 (its precedents still name the
    // old RATE cell, which is the source that starts the calculation).
    TCellProject::Cell(item, "RATE")->SetName("OLD");
    TCellProject::Cell(item, "OTHER")->SetName("RATE");
    TWqFormula::RecalculateAll({&item}, calculated);
    // 5 * 3 = 15.
    EXPECT_EQ(TCellProject::Cell(item, "COST")->ValueText, "15");

    // A second RATE registered: the plain name sums both.
    TWqCell* extra = F.Set.AddCell(&item);
    extra->SetName("RATE");
    extra->SetValueText("1");
    item.Cells.push_back(extra);
    TWqFormula::RecalculateAll({&item}, calculated);
    // Both RATE cells now count: (5 + 1) * 3 = 18.
    EXPECT_EQ(TCellProject::Cell(item, "COST")->ValueText, "18");

    // And gone again.
    item.Cells.pop_back();
    // The cell is removed from the item's list and from the set, in the reverse order of its
    // adding.
    F.Set.RemoveCell(extra);
    TWqFormula::RecalculateAll({&item}, calculated);
    EXPECT_EQ(TCellProject::Cell(item, "COST")->ValueText, "15");
}

// A cell keeps what it worked out of its formula for the next calculation: a new command, a
// rebuild of the references and a token that names no cell each show in the next values.
TEST_F(WqFormulaTest, ACalculationFollowsTheFormulaAsItNowStands)
{
    TSubdoc& item = F.AddNoteItem(FView, "Sheet", {{{"RATE||2", "COST|RATE*3", "OTHER||5"}}});
    TItemList all;
    all.Items = {&item};
    ASSERT_TRUE(F.Set.Verify(all, nullptr));
    // Value is compared with ValueText. Expression is compared with CalculatedExpression, the
    // formula after names were replaced by values.
    struct Step {
        const char* Label;
        const char* Command; // nullptr: the command stays
        bool Rebuild;        // the references rebuilt before the calculation
        const char* Value;
        const char* Expression;
    };
    // The steps run in order, each starting from what the last one left. "rate*4" in lower case
    // still matches RATE, giving 2 * 4. "OTHER+1" stays unsubstituted before the rebuild, because
    // COST's links still point at RATE; after the rebuild it gives 5 + 1. Square brackets stay in
    // the expression but evaluate as round ones: (5 + 1) * 2 = 12. The format 0.0 shows 2 as
    // "2.0".
    const Step steps[] = {
        {"as scanned", nullptr, false, "6", "2*3"},
        {"the same once more", nullptr, false, "6", "2*3"},
        {"a new command in lower case", "rate*4", false, "8", "2*4"},
        {"a command of other names before the rebuild", "OTHER+1", false, "Error", "OTHER+1"},
        {"the same after the rebuild", nullptr, true, "6", "5+1"},
        {"a name that names no cell stays", "OTHER+NOPE", true, "Error", "5+NOPE"},
        {"square brackets are evaluated as round ones", "[OTHER+1]*2", true, "12", "[5+1]*2"},
        {"a command without names keeps its letter case", "v1*0+2;0.0", true, "2.0", "v1*0+2"},
    };
    std::vector<TWqCell*> calculated;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Label);
        TWqCell* cost = TCellProject::Cell(item, "COST");
        ASSERT_NE(cost, nullptr);
        if (step.Command)
            cost->SetCommand(step.Command);
        if (step.Rebuild)
            F.Set.VerifyDependencies(F.Set.Cells(), nullptr);
        // RecalculateCell first computes COST alone, then RecalculateAll computes the whole item;
        // both reuse one calculated vector.
        TWqFormula::RecalculateCell(cost, calculated);
        TWqFormula::RecalculateAll({&item}, calculated);
        EXPECT_EQ(cost->ValueText, step.Value);
        EXPECT_EQ(cost->CalculatedExpression, step.Expression);
    }
}

// The same formula while the cells its tokens name come and go: each calculation substitutes the
// tokens that name a cell now and leaves the others as they stand.
TEST_F(WqFormulaTest, ATokenTakesAValueWhileItNamesACell)
{
    TSubdoc& item = F.AddNoteItem(FView, "Sheet", {{{"COST|OTHER+NOPE", "OTHER||5"}}});
    TItemList all;
    all.Items = {&item};
    ASSERT_TRUE(F.Set.Verify(all, nullptr));
    TWqCell* cost = TCellProject::Cell(item, "COST");
    ASSERT_NE(cost, nullptr);
    std::vector<TWqCell*> calculated;
    TWqFormula::RecalculateAll({&item}, calculated);
    EXPECT_EQ(cost->ValueText, "Error");
    // NOPE names no cell, so it stays in the expression and the evaluation fails.
    EXPECT_EQ(cost->CalculatedExpression, "5+NOPE");

    // With a cell named NOPE holding -1, the token is replaced by its value in brackets: 5 + (-1)
    // = 4.
    TWqCell* nope = F.Set.AddCell(&item);
    nope->SetName("NOPE");
    nope->SetValueText("-1");
    item.Cells.push_back(nope);
    TWqFormula::RecalculateAll({&item}, calculated);
    EXPECT_EQ(cost->ValueText, "4");
    EXPECT_EQ(cost->CalculatedExpression, "5+(-1)");

    // Once the cell is gone, the token is again left as it stands.
    item.Cells.pop_back();
    F.Set.RemoveCell(nope);
    TWqFormula::RecalculateAll({&item}, calculated);
    EXPECT_EQ(cost->ValueText, "Error");
    EXPECT_EQ(cost->CalculatedExpression, "5+NOPE");
}

// Cells of one formula in one calculation, in items where its tokens name cells or not: each cell
// substitutes the tokens that name a cell in its own item, whatever the cells before it had.
TEST_F(WqFormulaTest, CellsOfOneFormulaSubstituteTheirOwnTokens)
{
    // The items alternate between having a NOPE cell and not. A cell that follows one where NOPE
    // was substituted must still leave its own unmatched token.
    TSubdoc& a = F.AddNoteItem(FView, "A", {{{"COST|OTHER+NOPE", "OTHER||5"}}});
    TSubdoc& b = F.AddNoteItem(FView, "B", {{{"COST|OTHER+NOPE", "OTHER||7", "NOPE||-1"}}});
    TSubdoc& c = F.AddNoteItem(FView, "C", {{{"COST|OTHER+NOPE", "OTHER||2"}}});
    TSubdoc& d = F.AddNoteItem(FView, "D", {{{"COST|OTHER+NOPE", "OTHER||1", "NOPE||3"}}});
    TItemList all;
    all.Items = {&a, &b, &c, &d};
    ASSERT_TRUE(F.Set.Verify(all, nullptr));
    std::vector<TWqCell*> calculated;
    // One calculation over all four items after a single Verify.
    TWqFormula::RecalculateAll(all.Items, calculated);
    const std::pair<TSubdoc*, std::pair<const char*, const char*>> expected[] = {
        {&a, {"5+NOPE", "Error"}}, {&b, {"7+(-1)", "6"}}, {&c, {"2+NOPE", "Error"}}, {&d, {"1+3", "4"}}};
    for (const auto& [item, shows] : expected) {
        SCOPED_TRACE(item->ItemCaption());
        const TWqCell* cost = TCellProject::Cell(*item, "COST");
        ASSERT_NE(cost, nullptr);
        EXPECT_EQ(cost->CalculatedExpression, shows.first);
        EXPECT_EQ(cost->ValueText, shows.second);
    }
}

// Calculations from the same cells take the order worked out before until the references change.
TEST_F(WqFormulaTest, TheOrderFollowsTheReferencesAsRebuilt)
{
    // BB reads CC and CC reads AA, so CC must come first: CC = 2 + 1 = 3 and BB = 3 * 2 = 6.
    TSubdoc& item = F.AddNoteItem(FView, "Sheet", {{{"AA||2", "BB|CC*2", "CC|AA+1"}}});
    TItemList all;
    all.Items = {&item};
    ASSERT_TRUE(F.Set.Verify(all, nullptr));
    TWqCell* b = TCellProject::Cell(item, "BB");
    TWqCell* c = TCellProject::Cell(item, "CC");
    ASSERT_TRUE(b && c);
    std::vector<TWqCell*> calculated;
    // Two rounds show that the order kept from the first calculation gives the same result in the
    // second.
    for (int round = 0; round < 2; ++round) {
        TWqFormula::RecalculateAll({&item}, calculated);
        EXPECT_EQ(calculated, (std::vector<TWqCell*>{c, b}));
        EXPECT_EQ(b->ValueText, "6");
    }
    // After the change BB reads AA and CC reads BB: BB = 2 * 2 = 4 and CC = 4 + 1 = 5. The order
    // turns around once VerifyDependencies rebuilds the links.
    b->SetCommand("AA*2");
    c->SetCommand("BB+1");
    F.Set.VerifyDependencies(F.Set.Cells(), nullptr);
    for (int round = 0; round < 2; ++round) {
        TWqFormula::RecalculateAll({&item}, calculated);
        EXPECT_EQ(calculated, (std::vector<TWqCell*>{b, c}));
        EXPECT_EQ(c->ValueText, "5");
    }
}

TEST_F(WqFormulaTest, ACircularPairAcrossItemsCarriesTheMessageOnBoth)
{
    // AA reads XX from the other item and XX reads AA back, so each cell needs the other. BASE
    // feeds the loop, and each cell must end with the circular message as its only message.
    TSubdoc& first = F.AddNoteItem(FView, "First", {{{"BASE||1", "AA|SECOND.XX*2+BASE"}}});
    TSubdoc& second = F.AddNoteItem(FView, "Second", {{{"XX|FIRST.AA+1"}}});
    Run(first);
    for (const auto& [item, name] : {std::pair{&first, "AA"}, std::pair{&second, "XX"}}) {
        SCOPED_TRACE(name);
        const TWqCell* cell = TCellProject::Cell(*item, name);
        EXPECT_EQ(cell->Messages.Strings(), std::vector<std::string>{UWqCells::kCircular});
        EXPECT_TRUE(cell->IsCircular());
        EXPECT_EQ(Shown(*item, name), "Error");
    }
}

TEST_F(WqFormulaTest, ShownNotesTakeTheCalculatedValuesAndRescanOnRefresh)
{
    TSubdoc& item = F.AddNoteItem(FView, "Shown", {{{"RATE||2", "COST|RATE*3|old"}}});
    Run(item);
    // The item's note was rewritten by the run; a window shows it with the values.
    TFakeViewWindow window;
    // The fake window takes the view's settings, its tree is filled with the one item, and that
    // node is selected before ShowSelectedItem fills window.Note.
    window.Params.LoadFromView(FView);
    std::vector<TSubdoc*> items{&item};
    TClassView::FillTree(window.Params, items, window.Tree, true, false);
    window.Tree.Select(UtlTV::FindNodeByData(window.Tree, item.Handle()));
    TClassView::ShowSelectedItem(window);
    // The run replaced COST's stale "old" text with 6 in the stored note, and the window shows
    // that note.
    EXPECT_EQ(CellTexts(window.Note), (std::vector<std::string>{"0:0:0=2", "0:0:1=6"}));

    // A refresh of the node rescans the item into new cells.
    const TWqCell* before = item.Cells[0];
    TClassView::RefreshItemDisplay(window, window.Tree.Selected());
    EXPECT_FALSE(F.Set.Contains(before));
    EXPECT_EQ(item.Cells.size(), 2u);
    EXPECT_EQ(item.CalcState, 1);
}

TEST_F(WqFormulaTest, AssertingValuesWritesOnlyChangedCellsAndKeepsTheCaret)
{
    // F starts with " 2 ", its value padded with spaces. G starts empty, and H has no formula.
    const std::vector<TNoteTable> tables{{{"AA||1", "F|AA+1| 2 ", "G|AA*5|", "H||keep"}}};
    TSubdoc& item = F.AddNoteItem(FView, "Note", tables);
    Run(item);
    TWPRichText editor;
    BuildCellNote(editor, tables);
    // A selection is set so the checks can show that writing the values keeps it.
    editor.SetSelection(1, 2);
    EXPECT_TRUE(TWqFormula::AssertCalculatedCellValues(item, editor));
    // Only G changes, to 1 * 5 = 5; F's padded text and H's own text are kept.
    EXPECT_EQ(CellTexts(editor), (std::vector<std::string>{"0:0:0=1", "0:0:1= 2 ", "0:0:2=5", "0:0:3=keep"}));
    EXPECT_EQ(editor.SelectionStart(), 1);
    EXPECT_EQ(editor.SelectionLength(), 2);
    // The editor must not be left in its updating state after the writes.
    EXPECT_FALSE(editor.Updating());
    EXPECT_FALSE(TWqFormula::AssertCalculatedCellValues(item, editor)) << "nothing left to change";

    // A cell with messages shows "Error" even without a formula.
    TCellProject::Cell(item, "H")->Messages.Add("Invalid WhatIf Value: x");
    EXPECT_TRUE(TWqFormula::AssertCalculatedCellValues(item, editor));
    EXPECT_EQ(CellTexts(editor).back(), "0:0:3=Error");
}

TEST(WqFormulaBracketsTest, BracketsAreCheckedAndRewritten)
{
    struct Case {
        std::string Expression;
        bool Ok;
        int Position;
        const char* Message;
        const char* Rewritten;
    };
    // Each failing case yields a position and a message: "((1)" ends at 4 with a bracket still
    // open, "(1))" finds the extra ) at 4, and "(1]" mismatches at 3. Nesting 100 deep passes,
    // while 101 fails at the 101st opening bracket. A passing check gives -1 and rewrites [ ] and
    // { } as round brackets.
    const Case cases[] = {
        {"[1+2]*{3}", true, -1, "", "(1+2)*(3)"},
        {"((1)", false, 4, UWqCells::kMissingRight, ""},
        {"(1))", false, 4, UWqCells::kMissingLeft, ""},
        {"(1]", false, 3, UWqCells::kNoMatch, ""},
        {"{(1})", false, 4, UWqCells::kNoMatch, ""},
        {std::string(100, '(') + "1" + std::string(100, ')'), true, -1, "", ""},
        {std::string(101, '(') + "1" + std::string(101, ')'), false, 101, UWqCells::kMaxDepth, ""},
        {"", true, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expression.substr(0, 20));
        std::string expression = c.Expression;
        // position starts at 0, so the -1 expected on success shows the call writes it.
        int position = 0;
        std::string message;
        EXPECT_EQ(TWqFormula::CheckBrackets(expression, position, message), c.Ok);
        EXPECT_EQ(position, c.Position);
        EXPECT_EQ(message, c.Message);
        // Only a case with a Rewritten text checks the rewrite.
        if (*c.Rewritten) {
            EXPECT_EQ(expression, c.Rewritten);
        }
    }
}

TEST(WqFormulaEvaluateTest, StatusTellsSuccessAndWhereAFailureLies)
{
    TExceptionSet log;
    TWqCellSet set(&log);
    // The guard installs this set, with its log, as the one the engine reports to during the test.
    TSeamGuard<TWqCellSet> guard(&set, InstallWqCellSet);
    UExpression::Evaluator().Reset();
    struct Case {
        std::string Expression;
        int Status;
        double Value;
    };
    // Status -1 means success. 5/0 gives 4 and the other failures give 0, each with a value of 0.
    // An expression of 256 characters fails while one of 255 passes, and an empty expression
    // succeeds with 0.
    const Case cases[] = {
        {"1+2", -1, 3},
        {"[1+2]*{3}", -1, 9},
        {"5/0", 4, 0},
        {"((1)", 0, 0},
        {"SQRT(-1)", 0, 0},                  // an arithmetic failure, reported
        {"1" + std::string(255, ' '), 0, 0}, // longer than the evaluator reads
        {"1" + std::string(254, ' '), -1, 1},
        {"@X+1", 0, 0},
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expression.substr(0, 20));
        // status starts at 7, so every case shows the call writing it.
        int status = 7;
        EXPECT_DOUBLE_EQ(static_cast<double>(TWqFormula::EvaluateFormula(c.Expression, status)), c.Value);
        EXPECT_EQ(status, c.Status);
    }
    // Only one of the failing cases leaves an entry in the log, in the formula category under the
    // evaluate procedure.
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Items(0)->Unit, UWqCells::kUnit);
    EXPECT_EQ(log.Items(0)->Procedure, UWqCells::kEvaluateFormula);
    EXPECT_EQ(log.Items(0)->Category, ecFormula);
}

TEST(WqFormulaSubstituteTest, NamesAreReplacedAsWholeTokensLongestFirst)
{
    struct Case {
        const char* Expression;
        TNameValues Names;
        const char* Result;
    };
    // Names match only as whole tokens, in any letter case, longest first. OS inside COS, RATE
    // inside RATE_2, and RATE after @ are left alone, and RATES wins over RATE. Inserted text is
    // not searched again, so A and AB swap rather than chain. An empty name changes nothing, and
    // the unmatched y comes back upper-cased.
    const Case cases[] = {
        {"COS(0)+OS", {{"OS", "1"}}, "COS(0)+1"},
        {"rate*rates", {{"RATE", "2"}, {"RATES", "3"}}, "2*3"},
        {"E5*1E5", {{"E5", "100000"}}, "100000*1E5"},
        {"SUM(QTY)+QTY", {{"QTY", "6"}, {"SUM(QTY)", "6"}}, "6+6"},
        {"NOTE.RATE+RATE", {{"RATE", "1"}, {"NOTE.RATE", "2"}}, "2+1"},
        {"@RATE+RATE", {{"RATE", "1"}}, "@RATE+1"},
        {"RATE_2+RATE", {{"RATE", "1"}}, "RATE_2+1"},
        {"-B+2*-B", {{"B", "(-3)"}}, "-(-3)+2*-(-3)"},
        {"E5+E5", {{"E5", "1E5"}}, "1E5+1E5"},        // a value holding its name ends
        {"AB+A", {{"A", "AB"}, {"AB", "A"}}, "A+AB"}, // inserted text is never looked into
        {"x+1", {}, "x+1"},
        {"x+y", {{"", "9"}, {"X", "2"}}, "2+Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expression);
        std::string expression = c.Expression;
        TNameValues names = c.Names;
        TWqFormula::SubstituteValuesForVariables(expression, names);
        EXPECT_EQ(expression, c.Result);
    }
    // The expected order is longest first, keeping the given order among equal lengths: CC stays
    // before DD, and A before E.
    TNameValues names{{"A", ""}, {"BBB", ""}, {"CC", ""}, {"DD", ""}, {"E", ""}};
    UWqCells::SortNamesByLength(names);
    std::string order;
    for (const TNameValue& line : names)
        order += line.Name + " ";
    EXPECT_EQ(order, "BBB CC DD A E ");
}

TEST(WqFormulaAggregateTest, SumsCountsAndTheirTexts)
{
    // Makes cells holding the given texts, owned by the caller's vector so the returned pointers
    // stay valid.
    auto cells = [](const std::vector<std::string>& texts, std::vector<std::unique_ptr<TWqCell>>& owned) {
        std::vector<TWqCell*> list;
        for (const std::string& text : texts) {
            owned.push_back(std::make_unique<TWqCell>(nullptr));
            owned.back()->SetValueText(text);
            list.push_back(owned.back().get());
        }
        return list;
    };
    struct Case {
        std::vector<std::string> Texts;
        const char* Word;
        double Value;
        const char* Text;
    };
    // Sums and extremes show two decimals; AVG shows 6.5 / 3 as "2.17", and counts show whole
    // numbers. COUNT takes only numbers, NONBLANKCOUNT any non-empty text, and CELLCOUNT every
    // cell. An empty word sums numbers and shows a single text as it is, or several texts as the
    // first followed by ",...". An unknown word gives 0 and no text.
    const Case cases[] = {
        {{"1", "2.50", "3"}, "", 6.5, "6.50"},
        {{"1", "2.50", "3"}, "SUM", 6.5, "6.50"},
        {{"1", "2.50", "3"}, "AVG", 6.5 / 3, "2.17"},
        {{"1", "2.50", "-3"}, "MIN", -3, "-3.00"},
        {{"1", "2.50", "3"}, "MAX", 3, "3.00"},
        {{"1", "x", "", "3"}, "COUNT", 2, "2"},
        {{"1", "x", "", "3"}, "NONBLANKCOUNT", 3, "3"},
        {{"1", "x", "", "3"}, "CELLCOUNT", 4, "4"},
        {{"1", "2"}, "MEDIAN", 0, ""},
        {{"Smith", ""}, "", 0, "Smith"},
        {{"Smith", "Jones"}, "", 0, "Smith,..."},
        {{"", ""}, "CELLCOUNT", 2, ""},
        {{"21474836.48", "1.00"}, "", 21474837.48, "21474837.48"},
        {{"25000000.00"}, "MAX", 25000000, "25000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word + std::string(" ") + c.Text);
        std::vector<std::unique_ptr<TWqCell>> owned;
        // A fresh sum record for each case.
        TWqSumRec sum;
        TWqFormula::Aggregate(cells(c.Texts, owned), sum);
        EXPECT_FALSE(sum.SumError);
        EXPECT_NEAR(static_cast<double>(TWqFormula::AggregateValue(c.Word, sum)), c.Value, 1e-9);
        EXPECT_EQ(TWqFormula::AggregateText(c.Word, sum), c.Text);
    }

    // One record is reused across the three calls below, while owned keeps all their cells alive.
    std::vector<std::unique_ptr<TWqCell>> owned;
    TWqSumRec sum;
    TWqFormula::Aggregate(cells({"Smith", "1", "2"}, owned), sum);
    EXPECT_EQ(sum.FirstText, "Smith");
    EXPECT_EQ(sum.JoinedTexts, "Smith,1,2");
    EXPECT_EQ(sum.TextCount, 3);
    EXPECT_TRUE(sum.ManyNumbersMoreTexts);
    EXPECT_FALSE(sum.AllNumbers);
    // 9223372036854775807 is the largest signed 64-bit value. The 9300000000000000000 below lies
    // beyond it and sets the error.
    TWqFormula::Aggregate(cells({"1e19", "9223372036854775807"}, owned), sum);
    EXPECT_FALSE(sum.SumError) << "1e19 is no number to the cells; the other rounds in 64 bits";
    TWqFormula::Aggregate(cells({"9300000000000000000"}, owned), sum);
    EXPECT_TRUE(sum.SumError);
    EXPECT_EQ(sum.ErrorText, "Value out of range.");
    EXPECT_EQ(TWqFormula::AggregateText("", sum), "Error");
    EXPECT_EQ(sum.Average, 0) << "the later fields stay unset";
}

// The layers of the order agree with the rule they follow, applied step by step with
// CollectReadyCells, on random graphs with and without cycles.
TEST(WqFormulaOrderTest, TheOrderFollowsTheLayersOfDependence)
{
    // A fixed seed makes the 200 random rounds the same on every run.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Each round has 2 to 13 cells, and about three in four of them get a formula.
        const int n = 2 + static_cast<int>(random() % 12);
        std::vector<std::unique_ptr<TWqCell>> cells;
        for (int i = 0; i < n; ++i) {
            cells.push_back(std::make_unique<TWqCell>(nullptr));
            if (random() % 4 != 0)
                cells.back()->SetCommand("F" + std::to_string(i));
        }
        // Every third round allows links in both directions. The other rounds only let a cell
        // depend on one with a lower index, which cannot form a cycle.
        const bool cyclic = round % 3 == 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && (cyclic || j < i) && random() % 4 == 0) {
                    // Each link is recorded from both ends, as a precedent and as a dependent.
                    cells[i]->Precedents.push_back(cells[j].get());
                    cells[j]->Dependents.push_back(cells[i].get());
                }
        TWqCell* start = cells[random() % n].get();
        const bool includeItself = random() % 2 == 0;

        std::vector<TWqCell*> order;
        const bool circular = TWqFormula::DetermineCalculationOrder(start, order, includeItself);

        // The rule, step by step.
        std::vector<TWqCell*> expected;
        // expected holds start when it is included, then, breadth first, every cell reachable
        // through Dependents.
        if (includeItself)
            expected.push_back(start);
        for (TWqCell* d : start->Dependents)
            expected.push_back(d);
        for (size_t i = 0; i < expected.size(); ++i)
            for (TWqCell* d : expected[i]->Dependents)
                if (std::find(expected.begin(), expected.end(), d) == expected.end())
                    expected.push_back(d);
        // layer starts with a null entry only so the loop runs at least once. An empty layer means
        // no pending cell became ready, which ends the loop.
        std::vector<TWqCell*> done{start}, pending, all = expected, layer{nullptr};
        for (TWqCell* c : expected)
            if (c != start)
                pending.push_back(c);
        all.push_back(start);
        while (done.size() < all.size() && !layer.empty()) {
            // Each step moves the cells that CollectReadyCells reports ready from pending to done.
            TWqFormula::CollectReadyCells(done, pending, all, layer);
            for (TWqCell* c : layer) {
                pending.erase(std::find(pending.begin(), pending.end(), c));
                done.push_back(c);
            }
        }
        // Cells left over mean a cycle kept them from ever becoming ready.
        const bool expectedCircular = done.size() < all.size();
        // start was seeded into done only as already computed; when it is not one of the cells to
        // compute, it comes out again.
        if (std::find(expected.begin(), expected.end(), start) == expected.end())
            done.erase(done.begin());
        // When every cell got a layer, the expected order is the layered one without cells lacking
        // a formula. Otherwise the breadth-first list stands as the expected order.
        if (done.size() == expected.size()) {
            expected.clear();
            for (TWqCell* c : done)
                if (c->HasFormula())
                    expected.push_back(c);
        }
        EXPECT_EQ(circular, expectedCircular);
        EXPECT_EQ(order, expected);
    }
}

TEST(WqFormulaOrderTest, ACellItsOwnDependentIsReportedRedundantAndCircular)
{
    TExceptionSet log;
    TWqCellSet set(&log);
    TSeamGuard<TWqCellSet> guard(&set, InstallWqCellSet);
    TWqCell cell(nullptr);
    cell.SetCommand("X+1");
    // The cell is linked as its own precedent and its own dependent.
    cell.Precedents.push_back(&cell);
    cell.Dependents.push_back(&cell);
    std::vector<TWqCell*> order;
    EXPECT_TRUE(TWqFormula::DetermineCalculationOrder(&cell, order, true));
    // The cell appears twice, as the start and as its own dependent, and the engine logs one
    // coding entry about it.
    EXPECT_EQ(order, (std::vector<TWqCell*>{&cell, &cell}));
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Items(0)->Message, UWqCells::kRedundantCell);
    EXPECT_EQ(log.Items(0)->Category, ecCoding);
    cell.Precedents.clear();
    cell.Dependents.clear();
}

} // namespace
