/*
 * Checks TSubdoc, the outline item, along with TClassView::NormalizeName and the UWqCells lookups
 * on an item's cells. The tests cover default values, caption markers, the list line with its
 * heading columns, dates and user name, the modified stamps that reach view and project, folder
 * location, flag copying, ancestry walks and handles. The fixture installs a fake user "USER-7"
 * and a cell set through seam guards, and builds a project with the view "Costs". Items hold raw
 * cell pointers, so the fixture owns each cell in FCells for the length of the test.
 */
#include "outline/Subdoc.h"

#include "Clock.h"
#include "FixedClock.h"
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "TimeZone.h"
#include "UAsk.h"
#include "cells/UWqCells.h"
#include "outline/ClassView.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class SubdocTest : public ::testing::Test
{
protected:
    // A cell of the item, kept alive by the test as the cell set would.
    TWqCell& AddCell(TSubdoc& item, const std::string& name, const std::string& value, int table = 0,
                     int row = 0, int column = 0)
    {
        // The item keeps only a raw pointer in Cells; FCells keeps the cell alive until the
        // fixture goes.
        FCells.push_back(std::make_unique<TWqCell>(&item));
        TWqCell& cell = *FCells.back();
        cell.SetName(name);
        cell.ValueText = value;
        cell.Table = table;
        cell.Row = row;
        cell.Column = column;
        item.Cells.push_back(&cell);
        return cell;
    }

    TFakeUserId FUser{"USER-7"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    // The program's cell set shows the cells' values in the item lines.
    TWqCellSet FCellSet;
    // Installed before any item line is built, since those lines show cell values.
    TSeamGuard<TWqCellSet> FCellSetGuard{&FCellSet, InstallWqCellSet};
    TModelProject FProject;
    TView& FView = FProject.AddView("Costs");
    std::vector<std::unique_ptr<TWqCell>> FCells;
};

// Names are trimmed and raised to upper case. Every other character becomes one underscore,
// whatever it is: a space, punctuation or a non-ASCII character. The expectations count such a
// character as one, however many bytes it takes.
TEST(ClassViewTest, NormalizeNameKeepsDigitsAndAsciiLettersOnly)
{
    const struct {
        const char* Text;
        const char* Name;
    } cases[] = {
        {"  Net Sales 2003 ", "NET_SALES_2003"},
        {"net-sales", "NET_SALES"},
        {"\tA.b,c\r\n", "A_B_C"},
        {"Caf\xc3\xa9 au lait", "CAF__AU_LAIT"},
        {"\xe2\x82\xac"
         "5",
         "_5"},
        {"", ""},
        {"   ", ""},
        {"a_b", "A_B"},
        {"\xff"
         "x",
         "_X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TClassView::NormalizeName(c.Text), c.Name);
    }
}

TEST_F(SubdocTest, NewItemsHaveTheirDefaults)
{
    // The constructor keeps the caption as given; only SetCaption trims it.
    TSubdoc item("  Raw caption ", &FView);
    EXPECT_EQ(item.TreeText, "  Raw caption ");
    EXPECT_TRUE(item.AutoTrim);
    EXPECT_TRUE(item.Header);
    EXPECT_FALSE(item.PageBreak || item.NoAudit || item.IncludeAllCells || item.UseAsTemplate ||
                 item.NoSearch || item.Landscape || item.ReadOnly || item.Removed || item.TextModified ||
                 item.CheckedOut());
    EXPECT_EQ(item.TreeIndex, -1);
    EXPECT_EQ(item.TreeLevel, -1);
    EXPECT_EQ(item.CalcState, -1);
    EXPECT_EQ(item.ChildIndex, 0);
    EXPECT_TRUE(item.NoteHdrSK1.empty() && item.NoteHdrSK3.empty());
    item.SetCaption("  Trimmed\t");
    EXPECT_EQ(item.TreeText, "Trimmed");
}

TEST_F(SubdocTest, ItemCaptionMarksNoAuditReadOnlyAndPageBreak)
{
    const std::string del(1, '\x7f');
    const struct {
        bool NoAudit, ReadOnly, PageBreak;
        std::string Text;
    } cases[] = {
        {true, true, true, " ^[Plan]"},      {true, true, false, " ^[Plan]"},
        {true, false, true, "  [Plan]"},     {true, false, false, "  [Plan]"},
        {false, true, true, del + "^Plan"},  {false, true, false, " ^ Plan"},
        {false, false, true, del + " Plan"}, {false, false, false, "   Plan"},
    };
    // The item caption itself is trimmed, so "  Plan " shows as "Plan".
    TSubdoc& item = FProject.AddItem(FView, "  Plan ");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.NoAudit) + std::to_string(c.ReadOnly) + std::to_string(c.PageBreak));
        item.NoAudit = c.NoAudit;
        item.ReadOnly = c.ReadOnly;
        item.PageBreak = c.PageBreak;
        // The second column shows '^' when ReadOnly. With NoAudit the caption is bracketed and
        // PageBreak does not show. Otherwise PageBreak puts a DEL byte first and drops one space,
        // so the line is one character shorter.
        EXPECT_EQ(item.ItemCaption(), c.Text);
        FProject.Project().ReadOnly = true; // the read-only manual shows captions alone
        EXPECT_EQ(item.ItemCaption(), "Plan");
        FProject.Project().ReadOnly = false;
    }
}

TEST_F(SubdocTest, ItemListLineColumnsComeFromTheLineHeadings)
{
    TSubdoc& item = FProject.AddItem(FView, "Budget");
    AddCell(item, "amount", "1250.00");
    AddCell(item, "Rate", "7");
    TCreationParameters parameters;
    // The heading "AMOUNT" finds the cell named "amount", so matching ignores case. "MISSING" has
    // no cell and a width of "x", so it fills 12 blanks. The empty last entry adds nothing.
    parameters.Sections = {"{ Line Headings }", "AMOUNT=Amount,20", "RATE=Rate", "MISSING=Missing,x", ""};
    const std::string caption = "   Budget";
    const struct {
        int Level;
        std::string Line;
    } cases[] = {
        {0, caption + std::string(73 - 9, ' ') + "1250.00" + std::string(13, ' ') + "  " + "7" +
                std::string(11, ' ') + "  " + std::string(12, ' ') + "  "},
        {20, caption + std::string(13 - 9, ' ') + "1250.00" + std::string(13, ' ') + "  " + "7" +
                 std::string(11, ' ') + "  " + std::string(12, ' ') + "  "},
        // 73 - 75 is below 1: the caption is cut to nothing and the columns follow.
        {25, "1250.00" + std::string(13, ' ') + "  " + "7" + std::string(11, ' ') + "  " +
                 std::string(12, ' ') + "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Level);
        // The caption is padded to 73 − 3 × level. At level 0 that is 9 + 64 = 73, and at level 20
        // it is 9 + 4 = 13. Each column then fills its width and a gap of two.
        EXPECT_EQ(item.ItemListLine(parameters, c.Level, true), c.Line);
    }
    // Without columns the caption stands alone, and at level 25 it is not cut.
    EXPECT_EQ(item.ItemListLine(parameters, 25, false), caption);
}

TEST_F(SubdocTest, ItemListLineColumnWidthsFollowTheCommaText)
{
    TSubdoc& item = FProject.AddItem(FView, "X");
    AddCell(item, "AMOUNT", "5");
    const struct {
        const char* Heading;
        size_t Width;
    } cases[] = {
        {"AMOUNT=Amount,20", 20},     {"AMOUNT=Amount", 12},
        {"AMOUNT=Net Amount,20", 12}, {"AMOUNT=\"Net Amount\",20", 20},
        {"AMOUNT=Amount,none", 12},   {"AMOUNT=a,b,c", 12},
        {"AMOUNT=Amount,0", 0},       {"AMOUNT=Amount,99999999", 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Heading);
        TCreationParameters parameters;
        parameters.Sections = {"{ Line Headings }", c.Heading};
        const std::string line = item.ItemListLine(parameters, 0, true);
        // The line is 73 for the caption, plus the column width, plus the gap of two.
        ASSERT_EQ(line.size(), 73 + c.Width + 2);
        // Widths: unquoted "Net Amount,20" splits at the space and falls back to 12, while the
        // quoted one gives 20. A non-number or three parts give 12, 0 gives an empty column, and a
        // huge width is held to 4096.
        EXPECT_EQ(line.substr(73, std::min<size_t>(c.Width, 1)), c.Width ? "5" : "");
    }
}

TEST_F(SubdocTest, ItemListLineWithoutHeadingsShowsDatesToTheMinuteAndTheUser)
{
    TSubdoc& item = FProject.AddItem(FView, "Budget");
    // Made at 2003-05-17 10:42:07 UTC and 2004-01-02 23:05:59 UTC.
    item.NoteHdrSK3 =
        TAbstractSerialKey::FormatKey(static_cast<int64_t>(EncodeDate(2003, 5, 17)),
                                      static_cast<int64_t>(EncodeTime(10, 42, 7, 0) * 1e10), 42);
    item.NoteHdrSK2 = TAbstractSerialKey::FormatKey(static_cast<int64_t>(EncodeDate(2004, 1, 2)),
                                                    static_cast<int64_t>(EncodeTime(23, 5, 59, 0) * 1e10), 7);
    item.NoteHdrSK6 = "U1";
    // "u1=Ann Smith" serves NoteHdrSK6 "U1", so the user lookup ignores case.
    FProject.Project().Usernames = {"U0=Someone", "u1=Ann Smith"};
    auto listDate = [](const std::string& key) {
        const TDateParts p = DecodeDateTime(TAbstractSerialKey::KeyToLocal(key));
        const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[32];
        std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d", p.Day, months[p.Month - 1], p.Year % 100,
                      p.Hour, p.Minute);
        return std::string(text);
    };
    const std::string created = listDate(item.NoteHdrSK3);
    const std::string modified = listDate(item.NoteHdrSK2);
    EXPECT_NE(created.find(":42"), std::string::npos) << created; // minutes, not the seconds 07
    const std::string gap(5, ' ');
    // The caption is padded to 73, then five blanks go before each of the two dates and before the
    // user name.
    EXPECT_EQ(item.ItemListLine(TCreationParameters(), 0, true),
              "   Budget" + std::string(64, ' ') + gap + created + gap + modified + gap + "Ann Smith");

    // An item not saved yet has no keys to date: its dates are empty instead of a failure.
    TSubdoc& fresh = FProject.AddItem(FView, "Fresh");
    EXPECT_EQ(fresh.ItemListLine(TCreationParameters(), 0, true),
              "   Fresh" + std::string(65, ' ') + gap + gap + gap);
}

TEST_F(SubdocTest, CellsAreFoundByUpperCaseNameAndSingleCellRowsAreSeen)
{
    TSubdoc& item = FProject.AddItem(FView, "Cells");
    TWqCell& rate = AddCell(item, "Rate", "1", 0, 0, 0);
    AddCell(item, "RATE", "2", 0, 0, 1);
    AddCell(item, "Total", "3", 1, 0, 0);
    // Both "Rate" and "RATE" match "rate"; the one added first is returned.
    EXPECT_EQ(UWqCells::FindCell(item, "rate"), &rate);
    EXPECT_EQ(UWqCells::FindCell(item, "none"), nullptr);
    EXPECT_TRUE(UWqCells::HasCellNamedIn(item, {"x=1", "TOTAL=9"}));
    // Only the part before '=' counts as a name. "TOTAL=9" matches, while "TOTAL" without '=' and
    // "X=TOTAL" do not.
    EXPECT_FALSE(UWqCells::HasCellNamedIn(item, {"TOTAL", "X=TOTAL"}));
    // Table 1 row 0 holds one cell; table 0 row 0 two.
    EXPECT_TRUE(UWqCells::HasSingleCellRow(item));
    // Table 1 row 0 now holds two cells, so no row has a single cell.
    AddCell(item, "Extra", "4", 1, 0, 1);
    EXPECT_FALSE(UWqCells::HasSingleCellRow(item));
}

TEST_F(SubdocTest, SetModifiedDropsCellsAndStampsItemViewAndProject)
{
    TSubdoc& item = FProject.AddItem(FView, "Edited");
    AddCell(item, "A", "1");
    item.CalcState = 2;
    const std::string oldStamp = item.NoteHdrSK2;
    // SetModified drops the item's cells and its scanned state and marks the view. It stamps a new
    // NoteHdrSK2 on the item, gives the project the view's stamp and records the fake user on the
    // project.
    item.SetModified(true);
    EXPECT_TRUE(item.TextModified);
    EXPECT_TRUE(item.Cells.empty());
    EXPECT_FALSE(item.IsScanned());
    EXPECT_TRUE(FView.Modified);
    EXPECT_NE(item.NoteHdrSK2, oldStamp);
    EXPECT_EQ(FProject.Project().ProjHdrSK2, FView.ViewHdrSK2);
    EXPECT_EQ(FProject.Project().ProjHdrSK6, "USER-7");
    item.StampModified("K");
    EXPECT_EQ(item.NoteHdrSK2, "K");
    EXPECT_EQ(item.NoteHdrSK6, "USER-7");
    // ClearModified on the project clears the view's flag and the item's flag.
    FProject.Project().ClearModified();
    EXPECT_FALSE(FView.Modified);
    EXPECT_FALSE(item.TextModified);
}

TEST_F(SubdocTest, LocationIsTheFirstFolderKey)
{
    TSubdoc& item = FProject.AddItem(FView, "Folders");
    EXPECT_EQ(item.GetLocation(), "");
    item.LocAddresses.Add("b-key");
    item.LocAddresses.Add(" A-key ");
    item.LocAddresses.Add("B-KEY"); // a duplicate, letter case ignored
    // Keys are trimmed and a duplicate is dropped regardless of case, leaving two. "A-key", added
    // second, is the one GetLocation returns.
    EXPECT_EQ(item.LocAddresses.Count(), 2);
    EXPECT_EQ(item.GetLocation(), "A-key");
    // A blank location empties the list; a real one is trimmed.
    item.SetLocation("   ");
    EXPECT_TRUE(item.LocAddresses.Empty());
    item.SetLocation(" /home/x ");
    EXPECT_EQ(item.GetLocation(), "/home/x");
}

TEST_F(SubdocTest, TemplateFlagsLeaveOutRemovalAuditSearchTemplateAndReadOnly)
{
    TSubdoc& source = FProject.AddItem(FView, "Source");
    source.Removed = source.PageBreak = source.NoAudit = source.IncludeAllCells = source.UseAsTemplate = true;
    source.NoSearch = source.Landscape = source.ReadOnly = true;
    source.AutoTrim = source.Header = false;
    TSubdoc& copy = FProject.AddItem(FView, "Copy");
    // AssignFlags copies every flag, including AutoTrim and Header when they are false.
    copy.AssignFlags(source);
    EXPECT_TRUE(copy.Removed && copy.PageBreak && copy.NoAudit && copy.IncludeAllCells &&
                copy.UseAsTemplate && copy.NoSearch && copy.Landscape && copy.ReadOnly);
    EXPECT_FALSE(copy.AutoTrim || copy.Header);
    TSubdoc& fromTemplate = FProject.AddItem(FView, "New");
    // The new item keeps its own false Removed, NoAudit, NoSearch, UseAsTemplate and ReadOnly, and
    // takes only PageBreak, IncludeAllCells and Landscape from the source.
    fromTemplate.AssignTemplateFlags(source);
    EXPECT_FALSE(fromTemplate.Removed || fromTemplate.NoAudit || fromTemplate.NoSearch ||
                 fromTemplate.UseAsTemplate || fromTemplate.ReadOnly);
    EXPECT_TRUE(fromTemplate.PageBreak && fromTemplate.IncludeAllCells && fromTemplate.Landscape);
}

TEST_F(SubdocTest, AncestryHelpersWalkTheTree)
{
    TSubdoc& root = FProject.AddItem(FView, "Net Sales");
    TSubdoc& middle = FProject.AddItem(FView, "Q1", &root);
    TSubdoc& leaf = FProject.AddItem(FView, "January", &middle);
    TSubdoc& other = FProject.AddItem(FView, "Other");
    EXPECT_TRUE(root.IsAncestorOf(&leaf));
    EXPECT_FALSE(leaf.IsAncestorOf(&root));
    EXPECT_FALSE(leaf.IsAncestorOf(&leaf));
    EXPECT_FALSE(other.IsAncestorOf(&leaf));
    // Ancestors' captions are normalised, turning "Net Sales" into "NET_SALES", and compared with
    // the name as given; the item itself is not counted.
    EXPECT_TRUE(leaf.HasAncestorNamed("NET_SALES"));
    EXPECT_FALSE(leaf.HasAncestorNamed("Net Sales")); // the name is taken as it is
    EXPECT_FALSE(leaf.HasAncestorNamed("JANUARY"));   // not its own

    std::vector<TSubdoc*> list;
    leaf.CollectAncestors(list);
    // The list starts with the item and climbs to the root.
    EXPECT_EQ(list, (std::vector<TSubdoc*>{&leaf, &middle, &root}));
    list = {&leaf};
    root.CollectSubtree(list);
    // Leaf was already in the list, so CollectSubtree appends root and middle and does not add
    // leaf again.
    EXPECT_EQ(list, (std::vector<TSubdoc*>{&leaf, &root, &middle}));

    EXPECT_EQ(leaf.PathCaption(), "Costs - Net Sales - Q1 - January");
    leaf.TreeLevel = 2;
    // Three per level gives 6 at level 2; IndentText is one wider, at 7.
    EXPECT_EQ(leaf.IndentWidth(), 6);
    EXPECT_EQ(leaf.IndentText(), std::string(7, ' '));
    leaf.TreeLevel = -3;
    EXPECT_EQ(leaf.IndentText(), "");
}

TEST_F(SubdocTest, HandlesNameLiveItemsOnly)
{
    auto item = std::make_unique<TSubdoc>("Gone", &FView);
    const TObjHandle handle = item->Handle();
    // A handle gives back its item only while the item lives; a view's handle gives null.
    EXPECT_EQ(TSubdoc::FromHandle(handle), item.get());
    EXPECT_EQ(TSubdoc::FromHandle(FView.Handle()), nullptr); // a view is no item
    item.reset();
    EXPECT_EQ(TSubdoc::FromHandle(handle), nullptr);
}

} // namespace
