/*
 * Tests the cell model: how TWqCell parses its command and cell text, formats values and builds
 * names and keys. It also tests TWqCellSet, which registers cells, scans items' notes into cells,
 * links precedents and dependents, resolves references, and serves name and scope lookups. The
 * TCellProject helper builds items from nested lists of tables, rows and "name|command|text"
 * cells. VerifyMasterExistence then scans them, or Verify scans and links them. Fixtures install a
 * fake user id before any project exists. Several checks confirm that removing or rescanning cells
 * leaves no list naming a removed cell.
 */
#include "cells/UWqCells.h"

#include "CellNotes.h"
#include "ConvertError.h"
#include "FakeWindows.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "WPRichText.h"
#include "cells/WqFormula.h"
#include "outline/ClassView.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <random>

namespace
{

std::vector<std::string> Keys(const TSubdoc& item)
{
    std::vector<std::string> keys;
    for (const TWqCell* cell : item.Cells)
        keys.push_back(cell->Key());
    return keys;
}

// Each cell is shown as "Name@caption", with "-" for a cell without an item, so cells from
// different items can be compared by value.
std::vector<std::string> Names(const std::vector<TWqCell*>& cells)
{
    std::vector<std::string> names;
    for (const TWqCell* cell : cells)
        names.push_back(cell->Name + "@" + (cell->Item ? cell->Item->TreeText : "-"));
    return names;
}

TEST(TWqCellTest, TheCommandSplitsIntoFormulaFormatAndWhatIf)
{
    struct Case {
        const char* Command;
        const char* Formula;
        const char* Format;
        bool HasFormat;
        bool WhatIf;
    };
    // Each command is applied to a cell that held "OLD;#.#;WHATIF" before.
    const Case cases[] = {
        {"", "", "", false, false},
        {"  RATE * 3  ", "RATE * 3", "", false, false},
        {"WHATIF", "WHATIF", "", false, false},
        {"A*2; 0.00 ", "A*2", "0.00", true, false},
        {"A*2;", "A*2", "", false, false},
        {";;whatif", "", "", false, true},
        {"X;0.00;", "X", "0.00", true, false},
        {"X;0.00; WhatIf ", "X", "0.00", true, true},
        {"1;2;3;4", "OLD", "#.#", true, true}, // four parts change nothing
    };
    // Each part is trimmed. An empty second part leaves HasFormat false, and the third part sets
    // WhatIf only when it reads "whatif" in any case. A lone "WHATIF" stays the formula.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        TWqCell cell(nullptr);
        cell.SetCommand("OLD;#.#;WHATIF");
        cell.SetCommand(c.Command);
        EXPECT_EQ(cell.Formula, c.Formula);
        EXPECT_EQ(cell.Format, c.Format);
        EXPECT_EQ(cell.HasFormat, c.HasFormat);
        EXPECT_EQ(cell.WhatIf, c.WhatIf);
    }
}

TEST(TWqCellTest, ValueFieldsFromTheNoteAndFromComputedNumbers)
{
    TModelProject project;
    TSubdoc& item = project.AddItem(project.AddView("V"), "Item");
    item.NoteHdrSK1 = "KEY1";

    struct Case {
        const char* Command;
        const char* Text;
        const char* ValueText;
        bool IsNumber, IsText, IsBlank;
        double Value;
        int Decimals;
    };
    const Case cases[] = {
        {"", "[NMRK:KEY1]12.50", "12.50", true, false, false, 12.5, 2},
        {"", " [NMRK:OTHER]1", "[NMRK:OTHER]1", false, true, false, 0, 0}, // another item's marker stays
        {"", "abc", "abc", false, true, false, 0, 0},
        {"", "", "", false, true, true, 0, 0},
        {"", " -3 ", "-3", true, false, false, -3, 0},
        {"RATE*2", "14", "14", false, true, false, 0, 0}, // a formula not yet evaluated reads as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TWqCell cell(&item);
        // Value and Decimals are seeded with 99 and 9 so the rows show that a text cell resets
        // them to 0. A marker is stripped only when it names this item's NoteHdrSK1, "KEY1".
        // Blanks are trimmed, and an empty text counts as blank and also as text.
        cell.Value = 99;
        cell.Decimals = 9;
        cell.SetCommand(c.Command);
        cell.ReadCellText(c.Text);
        EXPECT_EQ(cell.ValueText, c.ValueText);
        EXPECT_EQ(cell.IsNumber, c.IsNumber);
        EXPECT_EQ(cell.IsText, c.IsText);
        EXPECT_EQ(cell.IsBlank, c.IsBlank);
        EXPECT_DOUBLE_EQ(static_cast<double>(cell.Value), c.Value);
        EXPECT_EQ(cell.Decimals, c.Decimals);
    }

    // An evaluated formula cell keeps its computed number when its text is read again.
    TWqCell computed(&item);
    // With Evaluated set, reading "7.3" refreshes the text and takes 1 decimal from it, but keeps
    // the computed 7.25 as the value.
    computed.SetCommand("RATE*2");
    computed.SetValue(1, 7.25L);
    computed.Evaluated = true;
    computed.ReadCellText("7.3");
    EXPECT_EQ(computed.ValueText, "7.3");
    EXPECT_DOUBLE_EQ(static_cast<double>(computed.Value), 7.25);
    EXPECT_EQ(computed.Decimals, 1);

    TWqCell cell(&item);
    // SetValueText strips the marker and trims the text, so "4.125" gives 3 decimals. "Error"
    // turns the cell into text with value 0. An empty text is blank but, unlike with ReadCellText,
    // not text.
    cell.SetValueText("[NMRK:KEY1] 4.125 ");
    EXPECT_TRUE(cell.IsNumber);
    EXPECT_EQ(cell.Decimals, 3);
    cell.SetValueText("Error");
    EXPECT_TRUE(cell.IsText);
    EXPECT_FALSE(cell.IsNumber);
    EXPECT_EQ(cell.Value, 0);
    cell.SetValueText("");
    EXPECT_TRUE(cell.IsBlank);
    EXPECT_FALSE(cell.IsText);
}

TEST(TWqCellTest, SetValueFormatsTheValueAndKeepsItUnrounded)
{
    struct Case {
        const char* Command;
        int Decimals;
        long double Value;
        const char* ValueText;
    };
    const Case cases[] = {
        {"X;0.0", 2, 1.005L, "1.0"}, // formatted from the unrounded value
        {"X", 2, 1.005, "1.01"},
        {"X", 0, 1.0L / 3, "0"},
        {"X;0.000", 0, 1.0L / 3, "0.333"},
        {"X", 0, 2.5L, "3"},
        {"X", 2, 7.5L, "7.50"},
        // Values past the 32-bit range of the scaled value are values, not errors.
        {"X", 2, 25000000, "25000000.00"},
        {"X", 2, 21474836.48L, "21474836.48"},
        // Small values are never written in exponent form.
        {"X", 5, 0.00002L, "0.00002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ValueText);
        TWqCell cell(nullptr);
        cell.SetCommand(c.Command);
        // Setting the text first makes each row prove that SetValue turns the cell back into a
        // number. A format in the command overrides the decimals only for the text: "X;0.0" writes
        // 1.005 as "1.0", while Decimals stays 2 and Value keeps 1.005 unrounded.
        cell.SetValueText("text");
        cell.SetValue(c.Decimals, c.Value);
        EXPECT_EQ(cell.ValueText, c.ValueText);
        EXPECT_EQ(cell.Value, c.Value);
        EXPECT_EQ(cell.Decimals, c.Decimals);
        EXPECT_TRUE(cell.IsNumber);
        EXPECT_FALSE(cell.IsText);
        EXPECT_FALSE(cell.IsBlank);
    }

    // A value that cannot be rounded leaves the cell as it was.
    TWqCell cell(nullptr);
    cell.SetValueText("old");
    // Nine decimals, and 1e18 at two decimals, both throw EConvertError before any field changes,
    // so the text "old" survives.
    EXPECT_THROW(cell.SetValue(9, 1), EConvertError);
    EXPECT_THROW(cell.SetValue(2, 1e18L), EConvertError);
    EXPECT_EQ(cell.ValueText, "old");
    EXPECT_TRUE(cell.IsText);
}

TEST(TWqCellTest, NamesKeysAndDescriptions)
{
    TModelProject project;
    TSubdoc& item = project.AddItem(project.AddView("V"), "Cost Plan");
    TWqCell cell(&item);
    cell.SetName("  Rate ");
    EXPECT_EQ(cell.Name, "Rate");
    EXPECT_EQ(cell.UpperName, "RATE");
    cell.Table = 1;
    cell.Column = 1;
    cell.Row = 3;
    // Key joins Table, Column and Row with underscores, the same text TWqFormula::CellKeyText
    // builds from the three numbers.
    EXPECT_EQ(cell.Key(), "1_1_3");
    EXPECT_EQ(TWqFormula::CellKeyText(1, 1, 3), "1_1_3");
    EXPECT_EQ(cell.Description(), "(1, 3, 1) Rate under Cost Plan");
    EXPECT_EQ(cell.LocationWithin(4, 5), "(1, 3, 1) within (4, 5)");
    cell.SetName("");
    EXPECT_EQ(cell.DisplayName(), "<Unnamed Cell>");
    EXPECT_FALSE(cell.HasName());
}

class WqCellSetTest : public ::testing::Test
{
protected:
    TWqCell* Cell(const TSubdoc& item, const std::string& name) { return TCellProject::Cell(item, name); }
    void Scan(TSubdoc& item) { VerifyMasterExistence(item, nullptr); }
    // Verify gets one list holding the items of every view in FViews, so a view added by a test
    // takes part only once it is pushed there.
    void VerifyAll()
    {
        std::vector<TView*> views;
        for (TView* view : FViews)
            views.push_back(view);
        TItemList list;
        for (TView* view : views) {
            std::vector<TSubdoc*> items;
            view->CollectItems(items);
            list.Items.insert(list.Items.end(), items.begin(), items.end());
        }
        ASSERT_TRUE(F.Set.Verify(list, nullptr));
    }

    TFakeUserId FUser{"ME"};
    // The guard installs the fake user id before F is built. Being destroyed after F, it keeps the
    // id installed while the project tears down.
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TCellProject F;
    TView& FView = F.Project.AddView("Plans");
    std::vector<TView*> FViews{&FView};
};

TEST_F(WqCellSetTest, AScanMakesOneCellPerTableCellWithKeysOverTwoTables)
{
    // The first table has two rows of two cells, one of them unnamed, and the second has one row
    // of three QTY cells. Keys come out as table_column_row in row order. The unnamed cell still
    // gets the key 0_0_1, so the scan yields 7 cells.
    TSubdoc& item = F.AddNoteItem(
        FView, "Budget",
        {{{"RATE||2", "COST|RATE*3;0.00|6"}, {"", "NOTE|;;WHATIF|x"}}, {{"QTY||1", "QTY||2", "QTY||3"}}});
    Scan(item);
    EXPECT_EQ(item.CalcState, 2);
    EXPECT_EQ(Keys(item),
              (std::vector<std::string>{"0_0_0", "0_1_0", "0_0_1", "0_1_1", "1_0_0", "1_1_0", "1_2_0"}));
    const TWqCell* cost = Cell(item, "cost");
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->Formula, "RATE*3");
    EXPECT_EQ(cost->Format, "0.00");
    EXPECT_EQ(cost->ValueText, "6");
    EXPECT_EQ(cost->Item, &item);
    EXPECT_TRUE(Cell(item, "NOTE")->WhatIf);
    EXPECT_TRUE(Cell(item, "RATE")->IsNumber);
    EXPECT_EQ(F.Set.Count(), 7);
    EXPECT_EQ(TWqCellSet::FindCellAt(&item, 1, 0, 1), Cell(item, "NOTE"));
    EXPECT_EQ(TWqCellSet::FindCellAt(&item, 2, 1, 0), Cell(item, "QTY"));
    EXPECT_EQ(TWqCellSet::FindCellAt(&item, 2, 0, 0), nullptr);
    EXPECT_EQ(TWqCellSet::FindCellByKey(&item, "1_1_0")->ValueText, "2");
    EXPECT_EQ(TWqCellSet::FindCellByKey(&item, "9_9_9"), nullptr);

    // An item whose note holds no table gets no cells.
    TSubdoc& plain = F.Project.AddItem(FView, "Plain");
    F.Project.StoreNote(plain, "no tables here");
    Scan(plain);
    EXPECT_EQ(plain.CalcState, 0);
    EXPECT_TRUE(plain.Cells.empty());
}

TEST_F(WqCellSetTest, ARescanReplacesTheCellsAndNoOtherCellStillNamesTheOldOnes)
{
    TSubdoc& rates = F.AddNoteItem(FView, "Rates", {{{"RATE||2", "FEE||1"}}});
    TSubdoc& costs = F.AddNoteItem(FView, "Costs", {{{"COST|RATES.RATE*3+RATES.FEE"}}});
    VerifyAll();
    TWqCell* cost = Cell(costs, "COST");
    const std::vector<TWqCell*> oldCells = rates.Cells;
    // Precedents follow the sorted tokens: RATES.FEE before RATES.RATE.
    EXPECT_EQ(cost->Precedents, (std::vector<TWqCell*>{oldCells[1], oldCells[0]}));
    EXPECT_EQ(oldCells[0]->Dependents, std::vector<TWqCell*>{cost});

    // Rescanning Rates builds new cell objects and unregisters the old ones, which the checks
    // below must then find nowhere.
    Scan(rates);
    for (const TWqCell* old : oldCells)
        EXPECT_FALSE(F.Set.Contains(old));
    EXPECT_NE(rates.Cells[0], nullptr);
    EXPECT_TRUE(F.Set.Contains(rates.Cells[0]));
    // The old cells are gone from the lists that named them; walking them touches no freed cell.
    EXPECT_TRUE(cost->Precedents.empty());
    std::vector<TWqCell*> precedents;
    TWqCellSet::CollectPrecedents(&costs, precedents);
    EXPECT_TRUE(precedents.empty());

    // The next verify links the new cells; releasing the rates item destroys them, and the cost
    // cell no longer names them either.
    VerifyAll();
    EXPECT_EQ(cost->Precedents, (std::vector<TWqCell*>{rates.Cells[1], rates.Cells[0]}));
    const std::vector<TWqCell*> newCells = rates.Cells;
    F.Set.ReleaseItems({&rates});
    EXPECT_EQ(rates.CalcState, -1);
    EXPECT_TRUE(rates.Cells.empty());
    for (const TWqCell* cell : newCells)
        EXPECT_FALSE(F.Set.Contains(cell));
    EXPECT_TRUE(cost->Precedents.empty());
    EXPECT_EQ(F.Set.Count(), 1);

    // A calculation after the release reaches only live cells.
    std::vector<TWqCell*> calculated;
    TWqFormula::RecalculateAll({&costs}, calculated);
    EXPECT_EQ(calculated, std::vector<TWqCell*>{cost});
}

TEST_F(WqCellSetTest, AnItemSetClearedReleasesItsCellsThroughTheInstalledSet)
{
    TView& other = F.Project.AddView("Other");
    TSubdoc& item = F.AddNoteItem(other, "Item", {{{"A||1", "B||2"}}});
    TSubdoc& kept = F.AddNoteItem(FView, "Kept", {{{"C|OTHER.A"}}});
    // Pushing the view lets VerifyAll link "C" to cell A in Other. Clearing that view's item list
    // alone then takes both of its cells out of F.Set and out of C's precedents.
    FViews.push_back(&other);
    VerifyAll();
    EXPECT_EQ(F.Set.Count(), 3);
    other.Items.Clear();
    EXPECT_EQ(F.Set.Count(), 1);
    EXPECT_TRUE(Cell(kept, "C")->Precedents.empty());
    (void)item;
}

TEST_F(WqCellSetTest, MarkingAndSweepingTakeOnlyTheItemsStaleCells)
{
    TSubdoc& a = F.AddNoteItem(FView, "A", {{{"X||1"}}});
    TSubdoc& b = F.AddNoteItem(FView, "B", {{{"X||2"}}});
    Scan(a);
    Scan(b);
    // Marking flags only a's cells as stale. A cell added afterwards is not stale, so the sweep
    // removes a's old cell and keeps the fresh one, leaving registration order b, then fresh.
    F.Set.MarkItemCells(&a);
    EXPECT_EQ(a.CalcState, -1);
    EXPECT_TRUE(a.Cells[0]->Stale);
    EXPECT_FALSE(b.Cells[0]->Stale);
    TWqCell* fresh = F.Set.AddCell(&a);
    F.Set.SweepStaleCells(&a);
    EXPECT_EQ(F.Set.Cells(), (std::vector<TWqCell*>{b.Cells[0], fresh}));
    F.Set.RemoveCell(fresh);
    EXPECT_EQ(F.Set.Count(), 1);
    F.Set.RemoveCell(fresh); // no longer registered: nothing happens
    // Clear empties the set but not the items' Cells lists, so they are cleared by hand and no
    // item names a cell the set no longer holds.
    F.Set.Clear();
    EXPECT_EQ(F.Set.Count(), 0);
    b.Cells.clear();
    a.Cells.clear();
}

TEST_F(WqCellSetTest, CellReferencesByColumnAndRowStayInTheAskingItem)
{
    TSubdoc& item = F.AddNoteItem(FView, "Grid",
                                  {{{"A00||1", "A10||2", "A20||3"}, {"A01||4", "A11||5", "A21||6"}},
                                   {{"B00||7", "B10||8"}, {"B01||9", "B11||10"}}});
    F.AddNoteItem(FView, "Elsewhere", {{{"E||1"}}});
    VerifyAll();
    TWqCell* a11 = Cell(item, "A11");
    TWqCell* b11 = Cell(item, "B11");
    struct Case {
        TWqCell* From;
        const char* Token;
        const char* Found; // "" for none
    };
    const Case cases[] = {
        {a11, "RCR(0,-1)", "A10"},    {a11, "rcr(1,0)", "A21"},    {a11, "ACR(0,0)", "A00"},
        {a11, "RCR(-1,-1,1)", "A00"}, // a third argument of RCR is ignored
        {a11, "ACR(1,0,1)", "A10"},   {a11, "RCRT(0,0,1)", "B11"}, {a11, "RCRT(-1,-1)", "A00"},
        {b11, "ACRT(2,1,0)", "A21"},  {b11, "ACRT(0,0)", "A00"},   {b11, "RCRT(0,0,-1)", "A11"},
        {a11, "ACR(5,5)", ""},        {a11, "RCR(0,-2)", ""},      {b11, "ACRT(0,0,2)", ""},
        {a11, "SUM(1,2)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Token);
        // RCR moves by (column, row) from the asking cell and ACR is absolute, both inside the
        // asking cell's table. The T forms add a table index, relative for RCRT and absolute for
        // ACRT. For example, A11 sits in column 1, row 1 of table 0: RCR(0,-1) gives column 1, row
        // 0, which is A10, and RCRT(0,0,1) gives the same place in table 1, which is B11.
        // Lower-case names resolve too. A place past a table's edge, a missing table, or a
        // non-reference gives null.
        const TWqCell* found = TWqCellSet::ResolveReference(c.From, c.Token);
        EXPECT_EQ(found ? found->Name : std::string(), c.Found);
    }

    // A reference that names no cell yields no precedent and a message on the asking cell.
    std::vector<TWqCell*> cells;
    TWqFormula::CollectMatchingCells(TWqFormula::ParseSumSpec("ACR(5,5)", a11), cells);
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(a11->Messages.Strings(), std::vector<std::string>{UWqCells::kInvalidReference});
    TWqFormula::CollectMatchingCells(TWqFormula::ParseSumSpec("RCR(0,-1)", a11), cells);
    EXPECT_EQ(Names(cells), std::vector<std::string>{"A10@Grid"});
}

TEST_F(WqCellSetTest, TheCellAtTheCaretCountsTheTablesBeforeIt)
{
    TSubdoc& item =
        F.AddNoteItem(FView, "Two tables", {{{"A||1", "B||2"}}, {{"C||3", "D||4"}, {"E||5", "F||6"}}});
    Scan(item);
    TWPRichText editor;
    // The editor gets the same tables as the item's note, so each table-cell paragraph must map to
    // the cell holding its text.
    BuildCellNote(editor, {{{"A||1", "B||2"}}, {{"C||3", "D||4"}, {"E||5", "F||6"}}});
    int cells = 0;
    for (int p = 0; p < editor.ParagraphCount(); ++p) {
        SCOPED_TRACE(p);
        editor.SetCPPosition(editor.ParagraphStart(p));
        // After each call CellAtCaret must have restored the caret and left the editor out of
        // update mode.
        const TWqCell* cell = F.Set.CellAtCaret(&item, editor);
        if (editor.IsTableCell(p)) {
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->ValueText, editor.ParagraphText(p).toStdString());
            ++cells;
        } else
            EXPECT_EQ(cell, nullptr);
        EXPECT_EQ(editor.CPPosition(), editor.ParagraphStart(p));
        EXPECT_FALSE(editor.Updating());
    }
    EXPECT_EQ(cells, 6);
    // A selection inside a cell of the second table stays as it was.
    int f = -1;
    for (int p = 0; p < editor.ParagraphCount(); ++p)
        if (editor.IsTableCell(p) && editor.ParagraphText(p) == "6")
            f = editor.ParagraphStart(p);
    editor.SetSelection(f, 1);
    EXPECT_EQ(F.Set.CellAtCaret(&item, editor)->Name, "F");
    EXPECT_EQ(editor.SelectionStart(), f);
    EXPECT_EQ(editor.SelectionLength(), 1);
}

TEST_F(WqCellSetTest, NameListsOverItems)
{
    TSubdoc& a = F.AddNoteItem(FView, "Alpha", {{{"Rate||1", "||x", "Cost||2"}}, {{"Extra||3"}}});
    TSubdoc& b = F.AddNoteItem(FView, "Beta", {{{"rate||1", "Total||2"}}, {{"Hidden||3"}}});
    b.IncludeAllCells = true;
    Scan(a);
    Scan(b);
    std::vector<std::string> list{"stale"};
    // CollectCellNames replaces the list, skips the unnamed cell, and gives upper-case names from
    // every table, keeping duplicates. ListCellNames pairs each upper-case name with its
    // lower-case form. CollectColumnNames keeps the first spelling of a name regardless of case.
    // It reads names from the first table only unless IncludeAllCells is set, so Beta adds
    // "Hidden" but Alpha does not add "Extra".
    TWqCellSet::CollectCellNames({&a, &b}, list);
    EXPECT_EQ(list, (std::vector<std::string>{"RATE", "COST", "EXTRA", "RATE", "TOTAL", "HIDDEN"}));
    TWqCellSet::ListCellNames({&a}, list);
    EXPECT_EQ(list, (std::vector<std::string>{"RATE=rate", "COST=cost", "EXTRA=extra"}));
    TWqCellSet::CollectColumnNames({&a, &b}, list);
    EXPECT_EQ(list, (std::vector<std::string>{"Rate", "Cost", "Total", "Hidden"}));
    TWqCellSet::CollectItemCaptions({&b, &a}, list);
    EXPECT_EQ(list, (std::vector<std::string>{"Beta", "Alpha"}));
}

TEST_F(WqCellSetTest, VerifyScansOnlyUnscannedItemsAndRefusesToNest)
{
    TSubdoc& a = F.AddNoteItem(FView, "Alpha", {{{"X||1"}}});
    TSubdoc& b = F.AddNoteItem(FView, "B", {{{"Y|ALPHA.X*2"}}});
    Scan(a);
    const TWqCell* before = a.Cells[0];
    TItemList list;
    list.Items = {&a, &b};
    std::vector<TSubdoc*> scanned;
    // Verify scans only items that have no cells yet and reports them in the scanned list. It then
    // links precedents and dependents both ways and records the token each formula used.
    EXPECT_TRUE(F.Set.Verify(list, &scanned));
    EXPECT_EQ(scanned, std::vector<TSubdoc*>{&b});
    EXPECT_EQ(a.Cells[0], before);
    EXPECT_EQ(Cell(b, "Y")->Precedents, std::vector<TWqCell*>{a.Cells[0]});
    EXPECT_EQ(a.Cells[0]->Dependents, std::vector<TWqCell*>{Cell(b, "Y")});
    EXPECT_EQ(Cell(b, "Y")->RefTokens.Strings(), std::vector<std::string>{"ALPHA.X"});

    // While Verifying is set, a further Verify returns false instead of running nested.
    F.Set.Verifying = true;
    EXPECT_FALSE(F.Set.Verify(list, &scanned));
    F.Set.Verifying = false;
}

// Scopes: Cost Plan (with a child Detail and a grandchild Line) and Summary in view Plans of the
// first project, Other in view Archive of it, and Cost Plan again as a root of a second project.
class WqScopeTest : public WqCellSetTest
{
protected:
    // The constructor scans every item of both projects, so each test starts from fully scanned
    // notes. The second project's items get their notes as bytes through StoreBytes.
    WqScopeTest()
    {
        FPlan = &F.AddNoteItem(FView, "Cost Plan", {{{"Rate||10"}}});
        FDetail = &F.AddNoteItem(FView, "Detail", {{{"Rate||20", "Ask|"}}}, FPlan);
        FLine = &F.AddNoteItem(FView, "Line", {{{"Rate||30"}}}, FDetail);
        FSummary = &F.AddNoteItem(FView, "Summary", {{{"Rate||40", "Ask|"}}});
        TView& archive = F.Project.AddView("Archive");
        FOther = &F.AddNoteItem(archive, "Other", {{{"Rate||50"}}});
        FSecondView = &FSecond.AddView("Plans");
        FRemote = &FSecond.AddItem(*FSecondView, "Cost Plan");
        FSecond.StoreBytes(*FRemote, CellNoteRtf({{{"Rate||60", "Ask|"}}}));
        FRemoteChild = &FSecond.AddItem(*FSecondView, "Part", FRemote);
        FSecond.StoreBytes(*FRemoteChild, CellNoteRtf({{{"Rate||70"}}}));
        for (TSubdoc* item : {FPlan, FDetail, FLine, FSummary, FOther, FRemote, FRemoteChild})
            VerifyMasterExistence(*item, nullptr);
    }
    // The values of the cells the token matches when asked from the item.
    std::vector<std::string> Match(const std::string& token, TSubdoc* from)
    {
        std::vector<TWqCell*> cells;
        TWqFormula::CollectMatchingCells(TWqFormula::ParseSumSpec(token, from), cells);
        std::vector<std::string> values;
        for (const TWqCell* cell : cells)
            values.push_back(cell->ValueText);
        return values;
    }

    TModelProject FSecond; // declared after the cell project: freed first, releasing its cells
    TView* FSecondView = nullptr;
    TSubdoc *FPlan, *FDetail, *FLine, *FSummary, *FOther, *FRemote, *FRemoteChild;
};

TEST_F(WqScopeTest, EveryScopeAdmitsItsCells)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* Token;
        TSubdoc* From;
        V Values;
    };
    const Case cases[] = {
        {"RATE", FDetail, V{"20"}}, // 1: my item
        {"rate", FSummary, V{"40"}},
        {"@RATE", FPlan, V{"10", "20", "30"}}, // 2: my item and below
        {"@RATE", FLine, V{"30"}},
        {"COST_PLAN.RATE", FSummary, V{"10"}}, // 3: this project only
        {"COST_PLAN.RATE", FOther, V{"10"}},   // another view, same project
        {"COST_PLAN.RATE", FRemoteChild, V{"60"}},
        {"COST PLAN.RATE", FSummary, V{}},                              // compared with COST_PLAN
        {"@COST_PLAN.RATE", FSummary, V{"10", "20", "30", "60", "70"}}, // 4: every project
        {"@DETAIL.RATE", FOther, V{"20", "30"}},
        {"@MYBRANCH.RATE", FLine, V{"10", "20"}}, // 5: ancestors only
        {"@MYBRANCH.RATE", FPlan, V{}},
        {"@MYVIEW.RATE", FLine, V{"10", "20", "30", "40"}}, // 6: the same view
        {"@MYVIEW.RATE", FOther, V{"50"}},
        {"MYSIBLING.RATE", FLine, V{"30"}},                      // 7: the same parent
        {"MYSIBLING.RATE", FSummary, V{"10", "40", "50", "60"}}, // roots everywhere
        {"@MYSIBLING.RATE", FDetail, V{"20", "30"}},             // 8: the parent's sub-tree
        {"@MYSIBLING.RATE", FPlan, V{"10", "20", "30", "40", "50", "60", "70"}},
        {"SUM(RATE)", FDetail, V{"20"}},       // a call asks in its item
        {"SUM(COST_PLAN.RATE)", FDetail, V{}}, // the qualifier stays in the name
        {"X", FDetail, V{}},                   // one character: nothing
        {"12.5", FDetail, V{}},
        {"SIN(RATE)", FDetail, V{}},
    };
    // Matches come in registration order, which here follows creation order: Cost Plan, Detail,
    // Line, Summary and Other, then the second project's two items.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Token) + " from " + c.From->TreeText);
        EXPECT_EQ(Match(c.Token, c.From), c.Values);
    }
}

TEST_F(WqScopeTest, ACellNamesThoseItsTokensMatchAsPrecedents)
{
    // Asking is a child of the second project's Cost Plan, so @MYBRANCH.RATE matches that item's
    // 60. @COST_PLAN.RATE matches 60 as well, yet the precedents list it only once.
    TSubdoc& asking =
        F.AddNoteItem(*FSecondView, "Asking", {{{"ALL|@COST_PLAN.RATE+@MYBRANCH.RATE"}}}, FRemote);
    VerifyMasterExistence(asking, nullptr);
    // Precedents are linked by VerifyMasterDependencies over all registered cells once the new
    // item is scanned.
    VerifyMasterDependencies(F.Set.Cells(), nullptr);
    const TWqCell* all = Cell(asking, "ALL");
    std::vector<std::string> values;
    for (const TWqCell* cell : all->Precedents)
        values.push_back(cell->ValueText);
    EXPECT_EQ(values, (std::vector<std::string>{"10", "20", "30", "60", "70"}));
}

// The name indexes answer every request as a walk over all cells would, also after renames and
// removals, for every scope, in registration order.
TEST(WqCellSetIndexTest, RequestsAgreeWithAWalkOverEveryCell)
{
    TFakeUserId user{"ME"};
    TSeamGuard<TUserIdPort> userGuard(&user, InstallUserId);
    TCellProject f;
    // A fixed seed gives the same random layout on every run.
    std::mt19937 random(7);
    std::vector<TSubdoc*> items;
    std::vector<TView*> views{&f.Project.AddView("V1"), &f.Project.AddView("V2")};
    const char* captions[] = {"Cost Plan", "Detail", "Line", "Summary"};
    for (int i = 0; i < 60; ++i) {
        TView& view = *views[random() % 2];
        TSubdoc* parent = nullptr;
        // Two in three items try to take a random earlier item as parent, kept only when it lies
        // in the same view, so no tree crosses views.
        if (!items.empty() && random() % 3 != 0) {
            TSubdoc* candidate = items[random() % items.size()];
            if (candidate->View == &view)
                parent = candidate;
        }
        items.push_back(&f.Project.AddItem(view, captions[random() % 4], parent));
    }
    const char* names[] = {"RATE", "COST", "QTY"};
    for (int i = 0; i < 400; ++i) {
        TSubdoc* item = items[random() % items.size()];
        TWqCell* cell = f.Set.AddCell(item);
        // AddCell only registers the cell. The item's own list is filled here, and the removals
        // below erase from it.
        item->Cells.push_back(cell);
        cell->SetName(names[random() % 3]);
        cell->SetValueText(std::to_string(i));
    }
    // Renames move cells between names, removals leave holes.
    std::vector<TWqCell*> all = f.Set.Cells();
    for (int i = 0; i < 60; ++i)
        all[random() % all.size()]->SetName(names[random() % 3]);
    for (int i = 0; i < 40; ++i) {
        TWqCell* cell = all[random() % all.size()];
        // The same cell can be picked twice, so cells already removed are skipped.
        if (!f.Set.Contains(cell))
            continue;
        auto& list = cell->Item->Cells;
        list.erase(std::find(list.begin(), list.end(), cell));
        f.Set.RemoveCell(cell);
    }
    const char* tokens[] = {"RATE",          "@COST",        "COST_PLAN.QTY",  "@DETAIL.RATE",
                            "@MYBRANCH.QTY", "@MYVIEW.COST", "MYSIBLING.RATE", "@MYSIBLING.QTY",
                            "SUM(RATE)",     "@SUMMARY.COST"};
    for (TSubdoc* item : items)
        for (const char* token : tokens) {
            const TWqSumSpec request = TWqFormula::ParseSumSpec(token, item);
            std::vector<TWqCell*> expected;
            // The expected result filters every registered cell through the same name and scope
            // predicates that the indexed lookup must agree with.
            for (TWqCell* cell : f.Set.Cells())
                if (UWqCells::NameMatches(request, *cell) && UWqCells::InScope(request, *cell))
                    expected.push_back(cell);
            std::vector<TWqCell*> cells;
            TWqFormula::CollectMatchingCells(request, cells);
            ASSERT_EQ(cells, expected) << token << " from item " << item->TreeText;
            // Inside a calculation the captions come from the set's snapshot.
            TRequestSession session(&f.Set);
            TWqFormula::CollectMatchingCells(request, cells);
            ASSERT_EQ(cells, expected) << token << " from item " << item->TreeText << " in a session";
        }
}

} // namespace
