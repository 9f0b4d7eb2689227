/*
 * Tests of the outline helpers against a fake tree built from indented text: copying a node with
 * its sub-tree before, after or under a target, in the same tree or another, moving a node around
 * its parent, finding, collecting and comparing nodes and their data, index paths, stepping the
 * selection, and deleting. The fixture's Build fills a map from each line's text to its node,
 * which N reads, so every text in one build must be unique or the later node wins. Build also
 * empties the fake's call log, so the log holds only the calls made by the helper under test.
 */
#include "outline/UtlTV.h"

#include "FakeOutline.h"

#include <gtest/gtest.h>

namespace
{

// An outline built from an indented text (two blanks a level); each node's data is 100 + its line.
class UtlTVTest : public ::testing::Test
{
protected:
    TNodeHandle Build(TFakeOutline& tree, const std::vector<std::string>& lines)
    {
        std::vector<TNodeHandle> parents;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Two leading blanks make one level: "    A11" has four blanks, so its depth is 2.
            const size_t depth = lines[i].find_first_not_of(' ') / 2;
            // Cutting the stack to depth leaves only the ancestors, so back() is the parent. After
            // "A", "  A1" and "    A11", the line "  A2" has depth 1, the stack shrinks to [A],
            // and A2 goes under A.
            parents.resize(depth);
            const TNodeHandle node =
                tree.Insert(depth ? parents.back() : 0, -1, lines[i].substr(depth * 2), 100 + i);
            FByText[lines[i].substr(depth * 2)] = node;
            parents.push_back(node);
        }
        tree.Calls.clear();
        return FByText.begin()->second;
    }
    TNodeHandle N(const std::string& text) { return FByText.at(text); }

    std::map<std::string, TNodeHandle> FByText;
};

TEST_F(UtlTVTest, CopyNodeBelowInTheSameTreeLandsAfterTheTarget)
{
    TFakeOutline tree;
    Build(tree, {"A", "  A1", "  A2", "B", "C"});
    TNodeList made, sources;
    // The sources list the copied nodes in pre-order (A, A1, A2), and made holds their copies in
    // the same order, which the loop below checks pair by pair.
    const TNodeHandle top = UtlTV::CopyNode(tree, N("A"), tree, N("B"), made, sources);
    EXPECT_EQ(tree.Dump(), "A\n  A1\n  A2\nB\nA\n  A1\n  A2\nC\n");
    EXPECT_EQ(sources, (TNodeList{N("A"), N("A1"), N("A2")}));
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], top);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(tree.Text(made[i]), tree.Text(sources[i]));
        EXPECT_EQ(tree.Data(made[i]), tree.Data(sources[i]));
    }
}

TEST_F(UtlTVTest, CopyNodePlacesCopiesByWhereTheTargetLies)
{
    const struct {
        const char* Name;
        const char* Source;
        const char* Target;
        bool OtherTree;
        const char* Result;
    } cases[] = {
        {"upwards: before the target", "C", "A1", false, "A\n  C\n  A1\n  A2\nB\nC\n"},
        {"onto the source itself: right after it", "B", "B", false, "A\n  A1\n  A2\nB\nB\nC\n"},
        {"onto its own child: after, children kept", "A", "A1", false, "A\n  A1\n  A2\nB\nC\n"},
        {"into another tree: before the target", "A", "X", true, "A\n  A1\n  A2\nX\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing drops the handles of the previous case's trees; X is read right after its own
        // build, before the main tree adds its texts.
        FByText.clear();
        // Both fakes carry the same name, which in FindsCollectsAndComparesNodes makes SameTree
        // hold for two distinct fakes.
        TFakeOutline tree("tvOutline"), other("tvOutline");
        Build(other, {"X"});
        const TNodeHandle x = FByText.at("X");
        Build(tree, {"A", "  A1", "  A2", "B", "C"});
        TNodeList made, sources;
        TFakeOutline& targetTree = c.OtherTree ? other : tree;
        const TNodeHandle target = c.OtherTree ? x : N(c.Target);
        const TNodeHandle top = UtlTV::CopyNode(tree, N(c.Source), targetTree, target, made, sources);
        EXPECT_EQ(targetTree.Dump(), c.Result);
        // A1 lies inside A's sub-tree, so the copy is refused: the source comes back as the
        // result, both lists stay empty and the fake logs no call.
        if (std::string(c.Source) == "A" && !c.OtherTree) {
            EXPECT_EQ(top, N("A")); // refused: A1 lies inside A's sub-tree
            EXPECT_TRUE(made.empty() && sources.empty());
            EXPECT_TRUE(tree.Calls.empty());
        } else {
            EXPECT_TRUE(targetTree.Contains(top));
        }
    }
}

TEST_F(UtlTVTest, CopyNodeOntoItselfCopiesItsChildrenOnce)
{
    TFakeOutline tree;
    Build(tree, {"A", "  A1", "  A2"});
    TNodeList made, sources;
    UtlTV::CopyNode(tree, N("A"), tree, N("A"), made, sources);
    EXPECT_EQ(tree.Dump(), "A\n  A1\n  A2\nA\n  A1\n  A2\n");
    EXPECT_EQ(made.size(), 3u);
}

TEST_F(UtlTVTest, CopyNodeToTreeAppendsATopLevelCopy)
{
    TFakeOutline source, target;
    Build(source, {"A", "  A1"});
    Build(target, {"X", "  X1"});
    // The lists start with one entry each to show where the new entries go. A and A1 are put in
    // front, so made ends with 999 and sources with 998.
    TNodeList made{999}, sources{998};
    const TNodeHandle top = UtlTV::CopyNodeToTree(source, N("A"), target, made, sources);
    EXPECT_EQ(target.Dump(), "X\n  X1\nA\n  A1\n");
    EXPECT_EQ(made.front(), top);
    // New entries go in front of what the lists held.
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(made.back(), 999u);
    EXPECT_EQ(sources, (TNodeList{N("A"), N("A1"), 998}));
}

TEST_F(UtlTVTest, CopyNodeAsFirstChildPutsTheCopyFirstUnderTheTarget)
{
    const struct {
        const char* Name;
        const char* Source;
        const char* Target;
        bool OtherTree;
        const char* Result;
        bool Refused;
    } cases[] = {
        {"under a sibling", "C", "A", false, "A\n  C\n  A1\n  A2\nB\nC\n", false},
        {"under a node of another tree", "A", "X", true, "X\n  A\n    A1\n    A2\n  X1\n", false},
        {"under its own child: refused", "A", "A2", false, "A\n  A1\n  A2\nB\nC\n", true},
        {"under itself: its children copied once", "B", "B", false, "A\n  A1\n  A2\nB\n  B\nC\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FByText.clear();
        TFakeOutline tree, other;
        Build(other, {"X", "  X1"});
        const TNodeHandle x = FByText.at("X");
        Build(tree, {"A", "  A1", "  A2", "B", "C"});
        TFakeOutline& targetTree = c.OtherTree ? other : tree;
        TNodeList made, sources;
        const TNodeHandle top = UtlTV::CopyNodeAsFirstChild(tree, N(c.Source), targetTree,
                                                            c.OtherTree ? x : N(c.Target), made, sources);
        EXPECT_EQ(targetTree.Dump(), c.Result);
        if (c.Refused) {
            EXPECT_EQ(top, N(c.Source));
            EXPECT_TRUE(made.empty() && sources.empty());
        } else {
            ASSERT_FALSE(made.empty());
            EXPECT_EQ(made.front(), top);
            EXPECT_EQ(sources.front(), N(c.Source));
        }
    }
}

TEST_F(UtlTVTest, MovesAroundTheParent)
{
    TFakeOutline tree;
    Build(tree, {"A", "  A1", "  A2", "B"});
    // A1 becomes the sibling right after its parent A; MoveBeforeParent then puts A2 right before
    // A.
    UtlTV::MoveAfterParent(tree, N("A1"));
    EXPECT_EQ(tree.Dump(), "A\n  A2\nA1\nB\n");
    UtlTV::MoveBeforeParent(tree, N("A2"));
    EXPECT_EQ(tree.Dump(), "A2\nA\nA1\nB\n");
    UtlTV::MoveAfterParent(tree, N("B")); // no parent: nothing moves
    EXPECT_EQ(tree.Dump(), "A2\nA\nA1\nB\n");
}

TEST_F(UtlTVTest, FindsCollectsAndComparesNodes)
{
    TFakeOutline tree("tvOutline"), twin("tvOutline"), other("tvOther");
    Build(tree, {"A", "  A1", "    A11", "  A2", "B"});
    // B now holds A1's data (101), so two nodes share it and the search returns B, the later one
    // in order.
    tree.SetData(N("B"), tree.Data(N("A1")));
    EXPECT_EQ(UtlTV::FindNodeByData(tree, tree.Data(N("A1"))), N("B")); // the later of two
    EXPECT_EQ(UtlTV::FindNodeByData(tree, 12345), 0u);
    EXPECT_EQ(UtlTV::FindNode(tree, N("A2")), N("A2"));
    // The twin is empty, so a handle taken from the other fake is not found in it.
    EXPECT_EQ(UtlTV::FindNode(twin, N("A2")), 0u);
    EXPECT_EQ(UtlTV::FirstNode(tree), N("A"));
    EXPECT_EQ(UtlTV::FirstNode(twin), 0u);
    EXPECT_TRUE(UtlTV::SameTree(&tree, &twin));
    EXPECT_FALSE(UtlTV::SameTree(&tree, &other));
    EXPECT_FALSE(UtlTV::SameTree(&tree, nullptr));
    EXPECT_TRUE(UtlTV::IsAncestorNode(tree, N("A"), N("A11")));
    EXPECT_FALSE(UtlTV::IsAncestorNode(tree, N("A11"), N("A")));
    // A node is not its own ancestor, and a null node is nobody's ancestor.
    EXPECT_FALSE(UtlTV::IsAncestorNode(tree, N("A"), N("A")));
    EXPECT_FALSE(UtlTV::IsAncestorNode(tree, 0, N("A")));

    TNodeList nodes;
    UtlTV::CollectSubtree(tree, N("A1"), nodes);
    EXPECT_EQ(nodes, (TNodeList{N("A1"), N("A11")}));
    // The list still held A1 and A11 from the call above; after CollectNodes it holds the whole
    // tree in pre-order, so its old content is replaced.
    UtlTV::CollectNodes(tree, nodes);
    EXPECT_EQ(nodes, (TNodeList{N("A"), N("A1"), N("A11"), N("A2"), N("B")}));
    std::vector<TObjHandle> data;
    UtlTV::CollectData(tree, data);
    // Data comes in pre-order, and B's 101 is the value copied from A1.
    EXPECT_EQ(data, (std::vector<TObjHandle>{100, 101, 102, 103, 101}));
    EXPECT_TRUE(UtlTV::SameData(tree, data));
    data.pop_back();
    EXPECT_FALSE(UtlTV::SameData(tree, data));
    // Only the roots A and B give data, 100 and B's copied 101, replacing the five values held
    // before.
    UtlTV::CollectRootData(tree, data);
    EXPECT_EQ(data, (std::vector<TObjHandle>{100, 101}));
}

TEST_F(UtlTVTest, NodeIndexPathPadsEachLevelOnTheRight)
{
    TFakeOutline tree;
    std::vector<std::string> lines{"R0", "R1"};
    // Thirteen children make the last index 12, so one level needs two digits.
    for (int i = 0; i < 13; ++i)
        lines.push_back("  C" + std::to_string(i));
    Build(tree, lines);
    // Each level's index is padded on the right to two characters: R0 at index 0 gives "00", R1
    // gives "10", and C12 under R1 gives "10" then "12", or "1012".
    EXPECT_EQ(UtlTV::NodeIndexPath(tree, N("R0")), "00");
    EXPECT_EQ(UtlTV::NodeIndexPath(tree, N("R1")), "10");
    EXPECT_EQ(UtlTV::NodeIndexPath(tree, N("C1")), "1010");
    EXPECT_EQ(UtlTV::NodeIndexPath(tree, N("C12")), "1012");
}

TEST_F(UtlTVTest, DeletesNodesAndStepsTheSelection)
{
    TFakeOutline tree;
    Build(tree, {"A", "  A1", "    A11", "  A2", "B"});
    tree.Select(N("A"));
    const struct {
        bool Next;
        const char* Selected;
        bool Moved;
    } steps[] = {{true, "A1", true}, {true, "A11", true}, {true, "A2", true},   {true, "B", true},
                 {true, "B", false}, {false, "A2", true}, {false, "A11", true}, {false, "A1", true},
                 {false, "A", true}, {false, "A", false}};
    // SelectNext walks the nodes in pre-order, A, A1, A11, A2, B. At B it returns false and the
    // selection stays, and SelectPrevious then walks back the same way to A.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Selected);
        EXPECT_EQ(step.Next ? UtlTV::SelectNext(tree) : UtlTV::SelectPrevious(tree), step.Moved);
        EXPECT_EQ(tree.Selected(), N(step.Selected));
    }

    // B is given A11's data, so deleting by that data removes both nodes.
    tree.SetData(N("B"), tree.Data(N("A11")));
    UtlTV::DeleteNodesOfData(tree, tree.Data(N("A11")));
    EXPECT_EQ(tree.Dump(), "A\n  A1\n  A2\n");
    // Parent and children are both listed; the call returns true and leaves the tree empty.
    EXPECT_TRUE(UtlTV::DeleteNodes(tree, {N("A"), N("A1"), N("A2")})); // last first, children with parents
    EXPECT_EQ(tree.Dump(), "");

    // Building on the emptied tree adds X and Y to the map, which still holds the handles deleted
    // above.
    Build(tree, {"X", "  Y"});
    tree.Select(N("Y"));
    tree.Calls.clear();
    UtlTV::ClearTree(tree);
    // The selection is cleared and the tree emptied while selection events are suspended.
    // Suspending and resuming once each brings the suspend depth back to 0.
    EXPECT_EQ(tree.Calls, (std::vector<std::string>{"SuspendSelectionEvents", "Select none", "Clear",
                                                    "ResumeSelectionEvents"}));
    EXPECT_EQ(tree.Selected(), 0u);
    EXPECT_EQ(tree.SuspendDepth(), 0);
}

} // namespace
