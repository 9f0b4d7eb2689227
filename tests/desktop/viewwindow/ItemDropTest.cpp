// The drop decision of outline items as a table: within one view window, between two windows
// (whose outlines carry the same name), into the dragged node's own sub-tree, copy and move.

#include "viewwindow/ItemDrop.h"

#include "FakeOutline.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using enum TDropPlacement;

// Each case decides from the dragged node in tree, a target in tree or other, whether the drop
// lands on the label, and whether Shift was held.
TEST(ItemDropTest, WhereTheCopyGoesAndWhetherTheItemsMove)
{
    // Both outlines are named "tvOutline", as every view window's is. The other window shows the
    // item of A too (data 1), under a node of its own.
    TFakeOutline tree, other;
    std::map<std::string, TNodeHandle> n;
    // Data values identify items; A' below carries data 1, the same item as A.
    n["A"] = tree.Insert(0, -1, "A", 1);
    n["A1"] = tree.Insert(n["A"], -1, "A1", 2);
    n["A11"] = tree.Insert(n["A1"], -1, "A11", 3);
    n["B"] = tree.Insert(0, -1, "B", 4);
    n["X"] = other.Insert(0, -1, "X", 5);
    n["A'"] = other.Insert(n["X"], -1, "A", 1);
    // Equal names mean the outlines cannot be told apart by name; the case of A onto A' shows that
    // a node of the same item in the other outline is not treated as the dragged node's sub-tree.
    ASSERT_EQ(tree.Name(), other.Name());

    const struct {
        const char* Name;
        const char* Source;
        bool OtherTarget;
        // Empty space passes node 0 as the target.
        const char* Target; // "" for empty space
        bool OnLabel;
        bool DragCopies;
        TDropDecision Decision;
    } cases[] = {
        {"within a view, on a node's label: next to it, moved", "A", false, "B", true, false, {NextTo, true}},
        {"within a view, elsewhere on the row: first child, moved",
         "B",
         false,
         "A",
         false,
         false,
         {FirstChild, true}},
        {"within a view, upwards onto an ancestor's label", "A11", false, "A", true, false, {NextTo, true}},
        {"within a view, empty space: top level, moved", "A1", false, "", false, false, {TopLevel, true}},
        {"within a view, Shift held: still moved", "B", false, "A", true, true, {NextTo, true}},
        {"onto the dragged node's own label: refused", "A", false, "A", true, false, {Refused, false}},
        {"onto the dragged node's own row: refused", "A", false, "A", false, true, {Refused, false}},
        {"into its own child: refused", "A", false, "A1", true, false, {Refused, false}},
        {"into its own grandchild's row: refused", "A", false, "A11", false, false, {Refused, false}},
        {"a child onto its parent's row: first child of it",
         "A11",
         false,
         "A",
         false,
         false,
         {FirstChild, true}},
        {"between views, on a label: copied", "A", true, "X", true, false, {NextTo, false}},
        {"between views, on a row: copied as first child", "B", true, "X", false, false, {FirstChild, false}},
        {"between views, onto a node of the same item: not its sub-tree",
         "A",
         true,
         "A'",
         false,
         false,
         {FirstChild, false}},
        {"between views, empty space: copied to the top level",
         "A",
         true,
         "",
         false,
         false,
         {TopLevel, false}},
        {"between views, Shift held: moved", "A", true, "X", true, true, {NextTo, true}},
        {"between views, Shift held, empty space: moved", "B", true, "", true, true, {TopLevel, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutline& target = c.OtherTarget ? other : tree;
        const TNodeHandle node = *c.Target ? n.at(c.Target) : 0;
        // The source is always in tree; within one view a drop moves even with Shift, and between
        // views only Shift turns the copy into a move.
        EXPECT_EQ(DecideItemDrop(tree, n.at(c.Source), target, node, c.OnLabel, c.DragCopies), c.Decision);
    }
}

// A drag is accepted only when its source is an outline and both windows show a whole view; each
// case with any flag false is refused.
TEST(ItemDropTest, OnlyAnOutlineOfAWholeViewIsDraggedIntoAWholeView)
{
    const struct {
        bool SourceIsOutline, SourceBase, TargetBase, Accepted;
    } cases[] = {
        {true, true, true, true},   {true, false, true, false},  {true, true, false, false},
        {false, true, true, false}, {true, false, false, false},
    };
    for (const auto& c : cases) {
        // The trace shows the three flags, since the cases have no names.
        SCOPED_TRACE(testing::Message() << c.SourceIsOutline << c.SourceBase << c.TargetBase);
        EXPECT_EQ(AcceptsItemDrag(c.SourceIsOutline, c.SourceBase, c.TargetBase), c.Accepted);
    }
}

} // namespace
