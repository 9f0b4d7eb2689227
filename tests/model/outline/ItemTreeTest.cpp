#include "Clock.h"
#include "FixedClock.h"
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "UtlIniList.h"
#include "WPRichText.h"
#include "outline/UtlTV.h"

#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

// One stored row of a view: its key, and either layout's numbers.
struct TRow {
    std::string Caption;
    std::string Key;
    std::string ParentKey = "";
    int ChildIndex = 0;
    int TreeIndex = 0;
    int TreeLevel = 0;
};

// Every report made to the log (repeats of one entry counted).
int Reports(const TExceptionSet& log)
{
    int reports = 0;
    for (int i = 0; i < log.Count(); ++i)
        reports += log.Items(i)->Count;
    return reports;
}

class ItemTreeTest : public ::testing::Test
{
protected:
    // The view's items as a load makes them: in row order, not linked.
    void Load(const std::vector<TRow>& rows) { Load(FView, rows); }
    static void Load(TView& view, const std::vector<TRow>& rows)
    {
        for (const TRow& row : rows) {
            TSubdoc* item = view.Items.AddItem(row.Caption);
            item->NoteHdrSK3 = row.Key;
            item->Parent_SK3 = row.ParentKey;
            item->ChildIndex = row.ChildIndex;
            item->TreeIndex = row.TreeIndex;
            item->TreeLevel = row.TreeLevel;
        }
    }

    // "caption parentKey childIndex treeIndex treeLevel" of every item in item-set order.
    std::vector<std::string> Numbers() { return Numbers(FView); }
    static std::vector<std::string> Numbers(const TView& view)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < view.Items.Count(); ++i) {
            const TSubdoc* item = view.Items.Item(i);
            lines.push_back(item->TreeText + " " + (item->Parent_SK3.empty() ? "-" : item->Parent_SK3.str()) +
                            " " + std::to_string(item->ChildIndex) + " " + std::to_string(item->TreeIndex) +
                            " " + std::to_string(item->TreeLevel));
        }
        return lines;
    }

    TFakeUserId FUser{"USER-1"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FView = FProject.AddView("Plan");
};

TEST_F(ItemTreeTest, ParentLayoutBuildsTheOutlineInChildIndexOrder)
{
    Load({{"B", "K2", "K1", 1}, {"Root", "K1", "", 0}, {"A", "K3", "K1", 0}, {"A1", "K4", "K3", 0}});
    FProject.Project().BuildTree(FView);
    EXPECT_EQ(TModelProject::Outline(FView), "Root\n  A\n    A1\n  B\n");
    EXPECT_EQ(Numbers(),
              (std::vector<std::string>{"B K1 1 3 1", "Root - 0 0 0", "A K1 0 1 1", "A1 K3 0 2 2"}));
}

TEST_F(ItemTreeTest, ParentLayoutSurvivesDamagedRows)
{
    const struct {
        const char* Name;
        std::vector<TRow> Rows;
        const char* Outline;
        int Logged; // cycles broken
    } cases[] = {
        {"an orphan becomes a root", {{"R", "K1", "", 0}, {"Orphan", "K2", "K9", 1}}, "R\nOrphan\n", 0},
        // The second item names no parent and has no key of its own: it must not become its own
        // parent, nor the parent of the roots.
        {"empty keys never match",
         {{"R", "K1", "", 1}, {"Keyless", "", "", 0}, {"C", "K3", "K1", 0}},
         "Keyless\nR\n  C\n",
         0},
        {"an item that is its own parent", {{"Self", "K1", "K1", 0}, {"R", "K2", "", 1}}, "Self\nR\n", 1},
        {"a ring of parents",
         {{"A", "K1", "K3", 0}, {"B", "K2", "K1", 0}, {"C", "K3", "K2", 0}},
         "A\n  B\n    C\n",
         1},
        {"a ring below a root",
         {{"R", "K0", "", 0}, {"A", "K1", "K2", 0}, {"B", "K2", "K1", 0}, {"C", "K3", "K0", 0}},
         "A\n  B\nR\n  C\n",
         1},
        // A stored level of 0 does not make a child a root as well.
        {"a child with level 0", {{"R", "K1", "", 0, 0, 0}, {"C", "K2", "K1", 0, 1, 0}}, "R\n  C\n", 0},
        {"duplicate keys: the first item is the parent",
         {{"First", "K1", "", 0}, {"Second", "K1", "", 1}, {"C", "K2", "K1", 0}},
         "First\n  C\nSecond\n",
         0},
        // Keys up to 23 bytes are compared on copies of their bytes, longer ones on the items'.
        {"a key one byte longer than another that starts it",
         {{"Short", std::string(23, 'K'), "", 0},
          {"Long", std::string(24, 'K'), "", 1},
          {"UnderLong", "K3", std::string(24, 'K'), 0},
          {"UnderShort", "K4", std::string(23, 'K'), 0}},
         "Short\n  UnderShort\nLong\n  UnderLong\n",
         0},
        {"long keys that differ only at their end",
         {{"A", std::string(40, 'L') + "A", "", 0},
          {"B", std::string(40, 'L') + "B", "", 1},
          {"C", "K3", std::string(40, 'L') + "B", 0},
          {"D", "K4", std::string(40, 'L') + "C", 2}},
         "A\nB\n  C\nD\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FView.Items.Clear();
        const int logged = Reports(FProject.Log);
        Load(c.Rows);
        FProject.Project().BuildTree(FView);
        EXPECT_EQ(TModelProject::Outline(FView), c.Outline);
        EXPECT_EQ(Reports(FProject.Log) - logged, c.Logged);
        // Every item is in the outline exactly once and numbered in pre-order.
        std::vector<TSubdoc*> items;
        FView.CollectItems(items);
        EXPECT_EQ(items.size(), c.Rows.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->TreeIndex, static_cast<int>(i));
    }
    EXPECT_EQ(FProject.Log.Items(0)->Message, std::string(UProblemDomain::kCycleBroken) + "Self (K1)");
    EXPECT_EQ(FProject.Log.Items(0)->Procedure, "BuildTreeFromParents");
}

// A load builds and numbers the tree in one go; it must give what the separate steps give, on
// outlines with orphans, cycles, shared and empty keys, keys too long to be held inside an item,
// and ties of ChildIndex.
TEST_F(ItemTreeTest, ALoadsTreeIsWhatTheStepsBuild)
{
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int count = 1 + static_cast<int>(random() % 300);
        auto keyOf = [&](int i) {
            switch (i % 7) {
            case 0:
                return std::string(); // no key of its own
            case 1:
                return "LONG-KEY-BEYOND-THE-INLINE-ROOM-" + std::to_string(i);
            case 2:
                return std::string("Shared"); // one key for several items
            default:
                return "K" + std::to_string(i);
            }
        };
        std::vector<TRow> rows;
        for (int i = 0; i < count; ++i) {
            const unsigned pick = random() % 10;
            // A parent before or after the item (so cycles form), a key no item has, or none.
            const std::string parent = pick < 6   ? keyOf(static_cast<int>(random() % count))
                                       : pick < 8 ? std::string("MISSING")
                                                  : std::string();
            rows.push_back({"I" + std::to_string(i), keyOf(i), parent, static_cast<int>(random() % 4)});
        }
        rows.front().ParentKey = "MISSING"; // the parent layout, however few the items
        FView.Items.Clear();
        TView& steps = FProject.AddView("Steps");
        Load(rows);
        Load(steps, rows);
        const int logged = Reports(FProject.Log);
        FProject.Project().BuildTree(FView);
        const int loadLogged = Reports(FProject.Log) - logged;
        ASSERT_TRUE(FProject.Project().BuildTreeFromParents(steps));
        FProject.Project().CollectRoots(steps);
        steps.SortRootsByChildIndex();
        steps.RenumberTree();
        EXPECT_EQ(loadLogged, Reports(FProject.Log) - logged - loadLogged);
        EXPECT_EQ(Numbers(), Numbers(steps));
        EXPECT_EQ(TModelProject::Outline(FView), TModelProject::Outline(steps));
        ASSERT_EQ(FView.Roots.size(), steps.Roots.size());
        for (size_t r = 0; r < FView.Roots.size(); ++r)
            EXPECT_EQ(FView.Roots[r]->TreeText, steps.Roots[r]->TreeText);
        for (int i = 0; i < FView.Items.Count(); ++i) {
            const TSubdoc* item = FView.Items.Item(i);
            const TSubdoc* twin = steps.Items.Item(i);
            EXPECT_EQ(item->Parent ? item->Parent->TreeText : "", twin->Parent ? twin->Parent->TreeText : "");
        }
        FProject.Project().RemoveView(&steps);
    }
}

// A large outline, its rows in outline order, in the reverse order or shuffled: every item must
// come under the parent its row names, its children in ChildIndex order, and the outline must be
// numbered in pre-order, however far apart in the rows a parent and its children stand.
TEST_F(ItemTreeTest, LargeOutlinesLinkEveryItemUnderItsParentInAnyRowOrder)
{
    constexpr int kItems = 2000;
    std::mt19937 random(9);
    std::vector<TRow> outline;
    std::vector<int> parentOf, childCount(kItems, 0);
    for (int i = 0; i < kItems; ++i) {
        // A root one time in twenty, else a child of an item shortly or long before it.
        const int parent = i == 0 || random() % 20 == 0 ? -1
                           : random() % 2 == 0          ? i - 1 - static_cast<int>(random() % std::min(i, 5))
                                               : static_cast<int>(random() % static_cast<unsigned>(i));
        parentOf.push_back(parent);
        const int childIndex = parent < 0 ? i : childCount[static_cast<size_t>(parent)]++;
        outline.push_back({"I" + std::to_string(i), "KEY-" + std::to_string(1000000 + i),
                           parent < 0 ? "" : "KEY-" + std::to_string(1000000 + parent), childIndex});
    }
    const struct {
        const char* Name;
        int Order; // 0: outline order, 1: reversed, 2: shuffled
    } cases[] = {{"outline order", 0}, {"reversed", 1}, {"shuffled", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TRow> rows = outline;
        if (c.Order == 1)
            std::reverse(rows.begin(), rows.end());
        if (c.Order == 2)
            std::shuffle(rows.begin(), rows.end(), random);
        FView.Items.Clear();
        Load(rows);
        FProject.Project().BuildTree(FView);
        std::vector<TSubdoc*> items;
        FView.CollectItems(items);
        ASSERT_EQ(items.size(), static_cast<size_t>(kItems));
        for (size_t i = 0; i < items.size(); ++i) {
            const TSubdoc* item = items[i];
            const int number = std::stoi(item->TreeText.substr(1));
            const int parent = parentOf[static_cast<size_t>(number)];
            ASSERT_EQ(item->Parent ? item->Parent->TreeText : "",
                      parent < 0 ? "" : "I" + std::to_string(parent));
            EXPECT_EQ(item->TreeIndex, static_cast<int>(i));
            // Children were numbered in the order they were made, which ChildIndex keeps.
            for (size_t k = 1; k < item->Children.size(); ++k)
                EXPECT_LT(std::stoi(item->Children[k - 1]->TreeText.substr(1)),
                          std::stoi(item->Children[k]->TreeText.substr(1)));
        }
    }
}

TEST_F(ItemTreeTest, ChildrenWithEqualChildIndexKeepTheirLoadOrder)
{
    std::vector<TRow> rows{{"R", "K0", "", 0}};
    for (int i = 1; i <= 40; ++i)
        rows.push_back({"C" + std::to_string(i), "K" + std::to_string(i), "K0", i % 2});
    Load(rows);
    FProject.Project().BuildTree(FView);
    std::string expected = "R\n";
    for (int parity : {0, 1})
        for (int i = 1; i <= 40; ++i)
            if (i % 2 == parity)
                expected += "  C" + std::to_string(i) + "\n";
    EXPECT_EQ(TModelProject::Outline(FView), expected);
}

TEST_F(ItemTreeTest, RootsWithEqualChildIndexComeInDescendingKeyOrder)
{
    Load({{"One", "11111111111111111111", "", 0}, {"Two", "22222222222222222222", "", 0}, {"Z", "0", "", 1}});
    FProject.Project().BuildTree(FView);
    EXPECT_EQ(TModelProject::Outline(FView), "Two\nOne\nZ\n");
}

TEST_F(ItemTreeTest, LevelLayoutAttachesByLevel)
{
    const struct {
        const char* Name;
        std::vector<int> Levels; // in TreeIndex order
        const char* Outline;
    } cases[] = {
        {"a level gap is closed", {0, 2, 1}, "I0\n  I1\n  I2\n"},
        {"siblings and a second root", {0, 1, 1, 0}, "I0\n  I1\n  I2\nI3\n"},
        {"deeper and back", {0, 1, 2, 1, 0, 1}, "I0\n  I1\n    I2\n  I3\nI4\n  I5\n"},
        // A first item above level 0 is in no outline of the stored data; here it starts one.
        {"a first item above level 0", {2, 3, 2, 0}, "I0\n  I1\nI2\nI3\n"},
        // Any level above the current one goes below it.
        {"negative levels", {-3, -2, 0}, "I0\n  I1\n    I2\n"},
        {"the largest level", {2147483647, 2147483647, 0}, "I0\nI1\nI2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FView.Items.Clear();
        // Stored in reverse order: the tree index decides.
        std::vector<TRow> rows;
        for (size_t i = c.Levels.size(); i-- > 0;)
            rows.push_back(
                {"I" + std::to_string(i), "K" + std::to_string(i), "", 0, static_cast<int>(i), c.Levels[i]});
        Load(rows);
        FProject.Project().BuildTree(FView);
        EXPECT_EQ(TModelProject::Outline(FView), c.Outline);
        std::vector<TSubdoc*> items;
        FView.CollectItems(items);
        EXPECT_EQ(items.size(), c.Levels.size());
    }
}

TEST_F(ItemTreeTest, LevelLayoutOrdersEqualTreeIndexesInReverseLoadOrder)
{
    Load({{"A", "K1", "", 0, 5, 0}, {"B", "K2", "", 0, 5, 0}, {"C", "K3", "", 0, 1, 0}});
    FView.SortItemsByTreeIndex();
    EXPECT_EQ(FView.Items.Item(0)->TreeText, "C");
    EXPECT_EQ(FView.Items.Item(1)->TreeText, "B");
    EXPECT_EQ(FView.Items.Item(2)->TreeText, "A");
}

TEST_F(ItemTreeTest, DeepOutlinesBuildNumberAndFillWithoutExhaustingTheStack)
{
    constexpr int kDepth = 50000; // far beyond what a recursion over the tree could take
    std::vector<TRow> rows;
    for (int i = 0; i < kDepth; ++i)
        rows.push_back({"I", "K" + std::to_string(i), i ? "K" + std::to_string(i - 1) : "", 0});
    Load(rows);
    FProject.Project().BuildTree(FView);
    ASSERT_EQ(FView.Roots.size(), 1u);
    EXPECT_EQ(FView.Items.Item(kDepth - 1)->TreeLevel, kDepth - 1);

    // The same chain in the level layout.
    FView.Items.Clear();
    rows.clear();
    for (int i = 0; i < kDepth; ++i)
        rows.push_back({"I", "K" + std::to_string(i), "", 0, i, i});
    Load(rows);
    FProject.Project().BuildTree(FView);
    ASSERT_EQ(FView.Roots.size(), 1u);

    TFakeOutline tree;
    FView.FillTreeView(tree, false);
    TNodeList nodes;
    UtlTV::CollectNodes(tree, nodes);
    EXPECT_EQ(nodes.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(UtlTV::NodeIndexPath(tree, nodes.back()).size(), 2u * kDepth);
}

TEST_F(ItemTreeTest, RenumberTreeWritesBothLayouts)
{
    TSubdoc& a = FProject.AddItem(FView, "A");
    TSubdoc& a1 = FProject.AddItem(FView, "A1", &a);
    TSubdoc& a2 = FProject.AddItem(FView, "A2", &a);
    TSubdoc& a21 = FProject.AddItem(FView, "A21", &a2);
    TSubdoc& b = FProject.AddItem(FView, "B");
    a.NoteHdrSK3 = "KA";
    a2.NoteHdrSK3 = "KA2";
    a.Parent_SK3 = "stale";
    FView.RenumberTree();
    const struct {
        TSubdoc* Item;
        const char* Parent;
        int ChildIndex, TreeIndex, TreeLevel;
    } expected[] = {
        {&a, "", 0, 0, 0},      {&a1, "KA", 0, 1, 1}, {&a2, "KA", 1, 2, 1},
        {&a21, "KA2", 0, 3, 2}, {&b, "", 1, 4, 0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Item->TreeText);
        EXPECT_EQ(e.Item->Parent_SK3, e.Parent);
        EXPECT_EQ(e.Item->ChildIndex, e.ChildIndex);
        EXPECT_EQ(e.Item->TreeIndex, e.TreeIndex);
        EXPECT_EQ(e.Item->TreeLevel, e.TreeLevel);
    }
}

TEST_F(ItemTreeTest, FillTreeViewShowsTheChosenRootsWithDescendantsOnce)
{
    TSubdoc& a = FProject.AddItem(FView, "A");
    TSubdoc& a1 = FProject.AddItem(FView, "A1", &a);
    a1.PageBreak = true;
    TSubdoc& b = FProject.AddItem(FView, "B");
    TFakeOutline tree;
    tree.Insert(0, -1, "old", 0);
    tree.Calls.clear();
    FView.FillTreeView(tree, false);
    const std::vector<TObjHandle> data{a.Handle(), a1.Handle(), b.Handle()};
    EXPECT_EQ(tree.Dump(data), "   A #0\n  \x7f A1 #1\n   B #2\n");
    EXPECT_EQ(tree.UpdateDepth(), 0);
    EXPECT_EQ(tree.Calls.front(), "BeginUpdate");

    // An isolated list holding an item and then its descendant shows the descendant once.
    FView.IsolatedRoots = {&a, &a1};
    FView.Isolated = true;
    FView.FillTreeView(tree, false);
    EXPECT_EQ(tree.Dump(data), "   A #0\n  \x7f A1 #1\n");
    std::vector<TSubdoc*> items;
    FView.CollectItems(items);
    EXPECT_EQ(items, (std::vector<TSubdoc*>{&a, &a1}));
    // An isolated list that became empty falls back to the roots.
    FView.IsolatedRoots.clear();
    FView.FillTreeView(tree, false);
    EXPECT_FALSE(FView.Isolated);
    EXPECT_EQ(tree.Dump(data), "   A #0\n  \x7f A1 #1\n   B #2\n");
}

// A note with a table whose cells are named DUE, NEXT, STAMP, PLAIN, NONE and BAD.
std::string TemplateNote()
{
    TWPRichText note;
    note.InsertText("Template");
    note.InsertParagraphBreak();
    note.InsertTable(1, 6);
    const char* names[] = {"due", "next", "stamp", "plain", "none", "bad"};
    for (int c = 0; c < 6; ++c) {
        QTextCursor cell = note.Cursor().currentTable()->cellAt(0, c).firstCursorPosition();
        cell.insertText("old");
        note.SetCellName(cell.block().blockNumber(), names[c]);
    }
    return note.SaveToRtf();
}

TEST_F(ItemTreeTest, EmptyViewGetsItsPlaceholderFromTheTemplateWithDefaults)
{
    TFixedClock clock(EncodeDate(2004, 2, 26) + EncodeTime(14, 5, 9, 0));
    TSeamGuard<TClock> clockGuard(&clock, InstallClock);
    TView& library = FProject.AddView("Library");
    TSubdoc& templateItem = FProject.AddItem(library, "Weekly Report");
    templateItem.UseAsTemplate = true;
    templateItem.NoAudit = templateItem.PageBreak = templateItem.ReadOnly = true;
    FProject.StoreBytes(templateItem, TemplateNote());
    TView& empty = FProject.AddView("Plan: 2004");
    FProject.Project().Mappings = {
        "{ View Templates }", "PLAN__2004=weekly report", "",         "{ Defaults }",  "DUE=<CURRENTDATE>",
        "NEXT=<NEXTWEEK>",    "STAMP=<hh:nn dd/mm/yyyy>", "PLAIN=42", "BAD=<%s%n%x\"", ""};
    const int rows = FProject.RowCount("memNoteHdr");
    TSubdoc* item = empty.NewItemFromTemplate(empty.ViewHdrSK3, "KEY-1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(empty.Roots, std::vector<TSubdoc*>{item});
    EXPECT_EQ(item->TreeText, "New Item");
    EXPECT_EQ(item->Descriptor, "New Item");
    EXPECT_EQ(item->NoteHdrSK3, "KEY-1");
    EXPECT_EQ(item->ViewHdrSK3, empty.ViewHdrSK3);
    EXPECT_TRUE(item->ViewHdrSK1.empty());
    EXPECT_EQ(item->TreeIndex, 0);
    EXPECT_EQ(item->TreeLevel, 0);
    EXPECT_TRUE(item->PageBreak);
    EXPECT_FALSE(item->NoAudit || item->ReadOnly || item->UseAsTemplate);
    EXPECT_TRUE(item->TextModified);
    EXPECT_FALSE(item->NoteHdrSK1.empty()); // given by the store of its note
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), rows + 1);

    TNoteCheckOut note(*item);
    QStringList cells;
    for (int p = 0; p < note.Text().ParagraphCount(); ++p)
        if (note.Text().IsTableCell(p))
            cells << note.Text().ParagraphText(p);
    // A "<...>" value is a format of the program's own formatter, whatever it holds.
    EXPECT_EQ(cells, (QStringList{"2004-02-26", "2004-03-04", "14:05 26-02-2004", "42", "old", "%9%5%x"}));
}

TEST_F(ItemTreeTest, EmptyViewWithoutTemplateGetsAnEmptyNewItem)
{
    TView& empty = FProject.AddView("Plan");
    TSubdoc* item = empty.NewItemFromTemplate(empty.ViewHdrSK3, "KEY-2");
    EXPECT_EQ(item->TreeText, "New Item");
    EXPECT_TRUE(item->NoteHdrSK1.empty());
    EXPECT_FALSE(item->TextModified);
    EXPECT_EQ(FProject.NoteText(*item), "");
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 0);
}

TEST_F(ItemTreeTest, DropPlaceholderItemRemovesOnlyAnUntouchedPlaceholder)
{
    const struct {
        const char* Name;
        const char* Caption;
        const char* Descriptor;
        bool WithChild;
        bool WithNote;
        int Roots; // of the view before the drop
        bool Dropped;
        bool Removed;
    } cases[] = {
        {"a fresh placeholder goes for good", "New Item", "New Item", false, false, 2, true, true},
        {"one root stays", "New Item", "New Item", false, false, 1, false, false},
        {"a placeholder with a child only leaves the view", "New Item", "New Item", true, false, 2, true,
         false},
        {"a loaded first root only leaves the view", "New Item", "", false, false, 2, true, false},
        {"an empty caption counts as a placeholder", "", "", false, false, 2, true, false},
        {"a note keeps it", "New Item", "New Item", false, true, 2, false, false},
        {"another caption keeps it", "Plan", "New Item", false, false, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FView.Items.Clear();
        TSubdoc& first = FProject.AddItem(FView, c.Caption);
        first.Descriptor = c.Descriptor;
        if (c.WithChild)
            FProject.AddItem(FView, "Child", &first);
        if (c.WithNote)
            FProject.StoreNote(first, "text");
        if (c.Roots > 1)
            FProject.AddItem(FView, "Real");
        const TObjHandle handle = first.Handle();
        EXPECT_EQ(FView.DropPlaceholderItem(), c.Dropped ? handle : TObjHandle{0});
        EXPECT_EQ(FView.Items.Contains(&first), !c.Dropped);
        EXPECT_EQ(std::find(FView.Roots.begin(), FView.Roots.end(), &first) != FView.Roots.end(), !c.Dropped);
        const auto& removed = FProject.Project().RemovedItems;
        EXPECT_EQ(std::find(removed.begin(), removed.end(), &first) != removed.end(), c.Removed);
        EXPECT_EQ(first.Removed, c.Removed); // the dropped item lives on until the project goes
    }
}

} // namespace
