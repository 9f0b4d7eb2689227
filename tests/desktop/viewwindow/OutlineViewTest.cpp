/*
 * Checks the outline port on two outlines at once: typed tests run the same expectations against
 * the test fake and against the tree view, and two comparison runs apply one sequence of inserts,
 * moves, deletes, selections and update brackets to both and require the same tree after each
 * step. The helpers turn an outline or its item model into indented text, so that one string
 * comparison checks order, nesting and data together. The remaining tests cover the tree view
 * alone: its set-up, the order and timing of its selection announcements, nested update brackets,
 * the model reset for large brackets, and finding nodes by position.
 */
#include "viewwindow/OutlineView.h"

#include "FakeOutline.h"
#include "QtWarnings.h"
#include "outline/ClassView.h"
#include "outline/CreationParameters.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// --- helpers that see an outline through the port alone ------------------------------------------

// The outline as text, one node a line, indented two blanks a level: "text" or "text #data".
std::string Dump(const TOutline& tree)
{
    // Walks the nodes in tree order through UtlTV::FirstNode and NextNode until handle 0, and
    // counts each node's depth by climbing its parents. For example, a node B under a top-level A,
    // with data 101, gives the line "  B #101".
    std::string out;
    for (TNodeHandle node = UtlTV::FirstNode(tree); node != 0; node = UtlTV::NextNode(tree, node)) {
        int depth = 0;
        for (TNodeHandle p = tree.Parent(node); p != 0; p = tree.Parent(p))
            ++depth;
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + tree.Text(node);
        // Data 0 adds no suffix, so for such nodes the line is the same as the one TextsOnly
        // leaves.
        if (tree.Data(node) != 0)
            out += " #" + std::to_string(tree.Data(node));
        out += "\n";
    }
    return out;
}

// The rows the item model shows, in the same form as Dump (texts only), walked through the
// model's own index(), parent() and rowCount().
std::string ModelDump(const QAbstractItemModel& model)
{
    // Uses an explicit stack rather than recursion, so deep outlines cannot overflow the call
    // stack.
    std::string out;
    std::vector<std::pair<QModelIndex, int>> stack;
    // Rows are pushed last to first, so popping gives row 0 first and the walk comes out in the
    // same preorder as Dump.
    for (int row = model.rowCount() - 1; row >= 0; --row) {
        const QModelIndex top = model.index(row, 0);
        // A top-level row whose parent() is valid, or a child whose parent() is not the index it
        // was reached from, adds a "!parent of" line. Any comparison against TextsOnly then fails,
        // which catches a model whose index() and parent() disagree.
        if (model.parent(top).isValid())
            out += "!parent of " + top.data().toString().toStdString() + "\n";
        stack.emplace_back(top, 0);
    }
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        out +=
            std::string(static_cast<size_t>(depth) * 2, ' ') + index.data().toString().toStdString() + "\n";
        // Children are pushed in reverse for the same reason as the top rows, at one level deeper.
        for (int row = model.rowCount(index) - 1; row >= 0; --row) {
            const QModelIndex child = model.index(row, 0, index);
            if (model.parent(child) != index)
                out += "!parent of " + child.data().toString().toStdString() + "\n";
            stack.emplace_back(child, depth + 1);
        }
    }
    return out;
}

// The node's index among its siblings, level by level from the top.
std::vector<int> Path(const TOutline& tree, TNodeHandle node)
{
    // Each step up is inserted at the front, so the top-level index comes first. For example, A21
    // under A2 (index 1) under A (index 0) gives {0, 1, 0}. Positions, unlike handles, can be
    // compared between two outlines.
    std::vector<int> path;
    for (TNodeHandle n = node; n != 0; n = tree.Parent(n))
        path.insert(path.begin(), tree.IndexOf(n));
    return path;
}

// Removes the " #data" suffix from every line of a Dump. Each line must end in a newline, as Dump
// writes it; a line without " #" is kept whole, because find then returns npos.
std::string TextsOnly(const std::string& dump)
{
    std::string out;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        out += line.substr(0, line.find(" #")) + "\n";
        start = end + 1;
    }
    return out;
}

// if constexpr compiles only the branch for T: the fake takes its name in its constructor, and the
// tree view takes it as its object name.
template <class T> std::unique_ptr<T> MakeOutline(const std::string& name)
{
    if constexpr (std::is_same_v<T, TFakeOutline>) {
        return std::make_unique<TFakeOutline>(name);
    } else {
        auto view = std::make_unique<TOutlineView>();
        view->setObjectName(QString::fromStdString(name));
        return view;
    }
}

// --- the port's behaviour, run against the test fake and the tree view alike ---------------------

template <class T> class OutlinePortTest : public ::testing::Test
{
protected:
    // Each test starts with a fresh outline named "tvOutline". Tests that loop over cases replace
    // it so that each case starts empty.
    std::unique_ptr<T> Tree = MakeOutline<T>("tvOutline");

    // Nodes from an indented text (two blanks a level); each node's data is 100 + its line.
    void Build(T& tree, const std::vector<std::string>& lines)
    {
        // The depth is the number of leading blanks divided by two, and parents is cut to that
        // depth so that back() is the latest node one level up. Index -1 appends the node last.
        // For example, {"A", "  A1", "B"} puts A and B at the top level and A1 under A, with data
        // 100, 101 and 102.
        std::vector<TNodeHandle> parents;
        for (size_t i = 0; i < lines.size(); ++i) {
            const size_t depth = lines[i].find_first_not_of(' ') / 2;
            parents.resize(depth);
            const TNodeHandle node =
                tree.Insert(depth ? parents.back() : 0, -1, lines[i].substr(depth * 2), 100 + i);
            // Texts are the keys, so a repeated text leaves only its last node reachable through
            // N.
            FByText[lines[i].substr(depth * 2)] = node;
            parents.push_back(node);
        }
    }
    void Build(const std::vector<std::string>& lines) { Build(*Tree, lines); }
    // at() throws std::out_of_range for a text that Build never made.
    TNodeHandle N(const std::string& text) const { return FByText.at(text); }
    std::string Texts() const { return TextsOnly(Dump(*Tree)); }

    std::map<std::string, TNodeHandle> FByText;
};

// Gives each typed instantiation a readable suffix in the test names, Fake or TreeView, in place
// of a number.
class OutlineNames
{
public:
    template <class T> static std::string GetName(int)
    {
        return std::is_same_v<T, TFakeOutline> ? "Fake" : "TreeView";
    }
};

using Outlines = ::testing::Types<TFakeOutline, TOutlineView>;
TYPED_TEST_SUITE(OutlinePortTest, Outlines, OutlineNames);

// An index past the last child, or any negative index, appends the node. With three children, 3,
// 4, -1 and -7 all put N last.
TYPED_TEST(OutlinePortTest, InsertPlacesTheNodeAtTheIndexOrLast)
{
    const struct {
        int Index;
        const char* Result;
    } cases[] = {{0, "N\nA\nB\nC\n"}, {1, "A\nN\nB\nC\n"},  {3, "A\nB\nC\nN\n"},
                 {4, "A\nB\nC\nN\n"}, {-1, "A\nB\nC\nN\n"}, {-7, "A\nB\nC\nN\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        this->Tree = MakeOutline<TypeParam>("tvOutline");
        this->Build({"A", "B", "C"});
        const TNodeHandle node = this->Tree->Insert(0, c.Index, "N", 7);
        EXPECT_EQ(this->Texts(), c.Result);
        // The data comes back as given, and the node sits at the top level (parent 0).
        EXPECT_EQ(this->Tree->Data(node), 7u);
        EXPECT_EQ(this->Tree->Parent(node), 0u);
        // Every position is answered right after a change in the middle.
        for (int i = 0; i < this->Tree->ChildCount(0); ++i)
            EXPECT_EQ(this->Tree->IndexOf(this->Tree->Child(0, i)), i);
    }
}

// Parent 0 stands for the top level in ChildCount. Child with an index out of range, either past
// the end or negative, answers 0, and Contains(0) is false.
TYPED_TEST(OutlinePortTest, AnswersStructureQueries)
{
    this->Build({"A", "  A1", "  A2", "    A21", "B"});
    TOutline& tree = *this->Tree;
    EXPECT_EQ(tree.ChildCount(0), 2);
    EXPECT_EQ(tree.ChildCount(this->N("A")), 2);
    EXPECT_EQ(tree.ChildCount(this->N("B")), 0);
    EXPECT_EQ(tree.Child(this->N("A"), 1), this->N("A2"));
    EXPECT_EQ(tree.Child(this->N("A"), 2), 0u);
    EXPECT_EQ(tree.Child(this->N("A"), -1), 0u);
    EXPECT_EQ(tree.Parent(this->N("A21")), this->N("A2"));
    EXPECT_EQ(tree.Parent(this->N("B")), 0u);
    EXPECT_EQ(tree.IndexOf(this->N("B")), 1);
    EXPECT_EQ(tree.IndexOf(this->N("A21")), 0);
    EXPECT_TRUE(tree.Contains(this->N("A21")));
    EXPECT_FALSE(tree.Contains(0));
    tree.SetText(this->N("A2"), "Renamed");
    tree.SetData(this->N("A2"), 5);
    EXPECT_EQ(tree.Text(this->N("A2")), "Renamed");
    EXPECT_EQ(tree.Data(this->N("A2")), 5u);
    EXPECT_EQ(this->Texts(), "A\n  A1\n  Renamed\n    A21\nB\n");
}

// Handles are distinct between two outlines, and neither outline claims the other's nodes. A
// handle freed by Delete must not come back on the next Insert, so a stale handle can never name a
// new node.
TYPED_TEST(OutlinePortTest, HandlesAreUniqueAcrossOutlines)
{
    auto other = MakeOutline<TypeParam>("tvOutline");
    this->Build({"A", "B"});
    const TNodeHandle x = other->Insert(0, -1, "X", 0);
    EXPECT_NE(x, 0u);
    EXPECT_NE(x, this->N("A"));
    EXPECT_NE(x, this->N("B"));
    EXPECT_FALSE(this->Tree->Contains(x));
    EXPECT_FALSE(other->Contains(this->N("A")));
    // A deleted node's handle is not given out again.
    this->Tree->Delete(this->N("B"));
    const TNodeHandle again = this->Tree->Insert(0, -1, "B", 0);
    EXPECT_NE(again, this->N("B"));
    EXPECT_FALSE(this->Tree->Contains(this->N("B")));
}

// The index counts the new siblings with the moved node already taken out. For example, moving A
// to index 1 leaves [B, C] without it, and A lands between them. An index past the end, or -1,
// appends. Each case checks that the node keeps its handle and data, that a selection inside the
// moved subtree stays, and that every node's Parent and IndexOf lead back to it through Child.
TYPED_TEST(OutlinePortTest, MoveCountsTheIndexWithoutTheNodeAndKeepsHandles)
{
    const struct {
        const char* Node;
        const char* NewParent; // "" for the top level
        int Index;
        const char* Result;
    } cases[] = {
        {"A", "", 2, "B\nC\nA\n  A1\n  A2\n"},        {"A", "", 1, "B\nA\n  A1\n  A2\nC\n"},
        {"C", "", 0, "C\nA\n  A1\n  A2\nB\n"},        {"A", "", 0, "A\n  A1\n  A2\nB\nC\n"},
        {"A", "", -1, "B\nC\nA\n  A1\n  A2\n"},       {"A", "", 9, "B\nC\nA\n  A1\n  A2\n"},
        {"A1", "A", 1, "A\n  A2\n  A1\nB\nC\n"},      {"A2", "A", 0, "A\n  A2\n  A1\nB\nC\n"},
        {"A1", "C", 0, "A\n  A2\nB\nC\n  A1\n"},      {"A1", "", 1, "A\n  A2\nA1\nB\nC\n"},
        {"B", "A2", -1, "A\n  A1\n  A2\n    B\nC\n"}, {"A", "B", 0, "B\n  A\n    A1\n    A2\nC\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Node) + " to " + c.NewParent + " at " + std::to_string(c.Index));
        this->Tree = MakeOutline<TypeParam>("tvOutline");
        // FByText is cleared with the outline, so every name refers only to this case's nodes.
        this->FByText.clear();
        this->Build({"A", "  A1", "  A2", "B", "C"});
        const TNodeHandle node = this->N(c.Node);
        const TNodeHandle data = this->Tree->Data(node);
        this->Tree->Select(this->N("A1"));
        this->Tree->Move(node, *c.NewParent ? this->N(c.NewParent) : 0, c.Index);
        EXPECT_EQ(this->Texts(), c.Result);
        EXPECT_EQ(this->Tree->Data(node), data);
        EXPECT_EQ(this->Tree->Parent(node), *c.NewParent ? this->N(c.NewParent) : 0u);
        EXPECT_EQ(this->Tree->Selected(), this->N("A1"));
        for (const auto& [text, handle] : this->FByText)
            EXPECT_EQ(this->Tree->Child(this->Tree->Parent(handle), this->Tree->IndexOf(handle)), handle)
                << text;
    }
}

// Moving A under A itself, or under any of its descendants, must throw std::logic_error and leave
// the tree as it was.
TYPED_TEST(OutlinePortTest, MoveIntoItsOwnSubtreeIsRefusedAndChangesNothing)
{
    this->Build({"A", "  A1", "    A11", "B"});
    for (const char* target : {"A", "A1", "A11"}) {
        SCOPED_TRACE(target);
        EXPECT_THROW(this->Tree->Move(this->N("A"), this->N(target), 0), std::logic_error);
        EXPECT_EQ(this->Texts(), "A\n  A1\n    A11\nB\n");
    }
}

// Deleting a node removes its whole subtree. The selection is cleared only when it lay inside that
// subtree.
TYPED_TEST(OutlinePortTest, DeleteRemovesTheSubtreeAndTheSelectionInIt)
{
    this->Build({"A", "  A1", "    A11", "  A2", "B"});
    this->Tree->Select(this->N("B"));
    this->Tree->Delete(this->N("A2"));
    EXPECT_EQ(this->Tree->Selected(), this->N("B")); // a selection elsewhere stays
    this->Tree->Select(this->N("A11"));
    this->Tree->Delete(this->N("A"));
    EXPECT_EQ(this->Texts(), "B\n");
    EXPECT_EQ(this->Tree->Selected(), 0u);
    const char* gone[] = {"A", "A1", "A11"};
    for (size_t i = 0; i < std::size(gone); ++i) {
        SCOPED_TRACE(gone[i]);
        EXPECT_FALSE(this->Tree->Contains(this->N(gone[i])));
        EXPECT_EQ(UtlTV::FindNodeByData(*this->Tree, 100 + i), 0u); // the data went with the nodes
    }
    EXPECT_EQ(UtlTV::FindNodeByData(*this->Tree, 104), this->N("B"));
    EXPECT_EQ(this->Tree->IndexOf(this->N("B")), 0);
}

// After Clear the outline has no nodes and no selection, old handles are unknown, and inserting
// works as on a new outline.
TYPED_TEST(OutlinePortTest, ClearEmptiesTheOutlineAndTheSelection)
{
    this->Build({"A", "  A1", "B"});
    this->Tree->Select(this->N("A1"));
    this->Tree->Clear();
    EXPECT_EQ(this->Tree->ChildCount(0), 0);
    EXPECT_EQ(this->Tree->Selected(), 0u);
    EXPECT_FALSE(this->Tree->Contains(this->N("A")));
    EXPECT_EQ(UtlTV::FindNodeByData(*this->Tree, 100), 0u);
    this->Tree->Insert(0, -1, "C", 0);
    EXPECT_EQ(this->Texts(), "C\n");
}

// A handle from another outline raises std::logic_error in every query and every change, and none
// of those calls alters this tree or its selection.
TYPED_TEST(OutlinePortTest, UnknownNodesRaise)
{
    auto other = MakeOutline<TypeParam>("tvOutline");
    const TNodeHandle stranger = other->Insert(0, -1, "X", 0);
    this->Build({"A"});
    TOutline& tree = *this->Tree;
    EXPECT_THROW(tree.Parent(stranger), std::logic_error);
    EXPECT_THROW(tree.Text(stranger), std::logic_error);
    EXPECT_THROW(tree.Data(stranger), std::logic_error);
    EXPECT_THROW(tree.ChildCount(stranger), std::logic_error);
    EXPECT_THROW(tree.Insert(stranger, 0, "Y", 0), std::logic_error);
    EXPECT_THROW(tree.Move(stranger, 0, 0), std::logic_error);
    EXPECT_THROW(tree.Move(this->N("A"), stranger, 0), std::logic_error);
    EXPECT_THROW(tree.Select(stranger), std::logic_error);
    EXPECT_EQ(this->Texts(), "A\n");
    EXPECT_EQ(tree.Selected(), 0u);
}

// A node that is gone raises even when it was the last one asked for: nothing answers for it from
// before its removal, and a node made afterwards in its place answers only for itself.
TYPED_TEST(OutlinePortTest, NodesGoneRaiseThoughAskedForJustBefore)
{
    // The three ways a node can disappear: deleting it, deleting its parent, or clearing the whole
    // outline.
    const struct {
        const char* Name;
        std::function<void(TOutline&, TNodeHandle)> Remove;
    } cases[] = {
        {"deleted", [](TOutline& tree, TNodeHandle node) { tree.Delete(node); }},
        {"parent deleted", [](TOutline& tree, TNodeHandle node) { tree.Delete(tree.Parent(node)); }},
        {"cleared", [](TOutline& tree, TNodeHandle) { tree.Clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOutline& tree = *this->Tree;
        // Clear, rather than a new outline, so that the same instance goes through all cases.
        // Build overwrites the FByText entries of the earlier case.
        tree.Clear();
        this->Build({"A", "  A1"});
        const TNodeHandle node = this->N("A1");
        // Asking for the node just before it goes is the point: an answer kept from this query
        // must not be given after the removal.
        EXPECT_EQ(tree.Data(node), 101u);
        c.Remove(tree, node);
        EXPECT_THROW(tree.Data(node), std::logic_error);
        EXPECT_THROW(tree.Insert(node, -1, "C", 7), std::logic_error);
        // A node made after the removal must not inherit the old handle. The old handle still
        // raises, and the new one answers with its own text and data.
        const TNodeHandle again = tree.Insert(0, -1, "D", 8);
        EXPECT_THROW(tree.Text(node), std::logic_error);
        EXPECT_EQ(tree.Text(again), "D");
        EXPECT_EQ(tree.Data(again), 8u);
    }
}

// SelectNext and SelectPrevious step in preorder (A, A1, A11, A2, B). At either end they return
// false and leave the selection where it was.
TYPED_TEST(OutlinePortTest, SelectsAndStepsThroughTheTree)
{
    this->Build({"A", "  A1", "    A11", "  A2", "B"});
    TOutline& tree = *this->Tree;
    tree.Select(this->N("A"));
    const struct {
        bool Next;
        const char* Selected;
        bool Moved;
    } steps[] = {{true, "A1", true}, {true, "A11", true}, {true, "A2", true},   {true, "B", true},
                 {true, "B", false}, {false, "A2", true}, {false, "A11", true}, {false, "A1", true},
                 {false, "A", true}, {false, "A", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Selected);
        EXPECT_EQ(step.Next ? UtlTV::SelectNext(tree) : UtlTV::SelectPrevious(tree), step.Moved);
        EXPECT_EQ(tree.Selected(), this->N(step.Selected));
    }
    // Select(0) clears the selection, and ClearTree clears both the nodes and the selection.
    tree.Select(0);
    EXPECT_EQ(tree.Selected(), 0u);
    tree.Select(this->N("A2"));
    UtlTV::ClearTree(tree);
    EXPECT_EQ(tree.Selected(), 0u);
    EXPECT_EQ(tree.ChildCount(0), 0);
}

TYPED_TEST(OutlinePortTest, CopiesNodesLikeTheReference)
{
    // The four placements these cases expect from CopyNode: a copy made downwards goes after the
    // target, one made upwards goes before it, a copy onto the source itself goes right after it,
    // and a copy onto its own child is refused and leaves the tree unchanged.
    const struct {
        const char* Name;
        const char* Source;
        const char* Target;
        const char* Result;
    } cases[] = {
        {"downwards: after the target", "A", "B", "A\n  A1\n  A2\nB\nA\n  A1\n  A2\nC\n"},
        {"upwards: before the target", "C", "A1", "A\n  C\n  A1\n  A2\nB\nC\n"},
        {"onto the source itself: right after it", "A", "A", "A\n  A1\n  A2\nA\n  A1\n  A2\nB\nC\n"},
        {"onto its own child: refused", "A", "A1", "A\n  A1\n  A2\nB\nC\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        this->Tree = MakeOutline<TypeParam>("tvOutline");
        this->FByText.clear();
        this->Build({"A", "  A1", "  A2", "B", "C"});
        TNodeList made, sources;
        UtlTV::CopyNode(*this->Tree, this->N(c.Source), *this->Tree, this->N(c.Target), made, sources);
        EXPECT_EQ(this->Texts(), c.Result);
        // made and sources are parallel lists: each new node is paired with the node it was copied
        // from, and carries the same data.
        ASSERT_EQ(made.size(), sources.size());
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(this->Tree->Data(made[i]), this->Tree->Data(sources[i]));
    }
    auto other = MakeOutline<TypeParam>("tvOther");
    TNodeList made, sources;
    // CopyNodeToTree puts the copy of A and its subtree at the top level of the other outline.
    UtlTV::CopyNodeToTree(*this->Tree, this->N("A"), *other, made, sources);
    EXPECT_EQ(TextsOnly(Dump(*other)), "A\n  A1\n  A2\n");
    EXPECT_FALSE(UtlTV::SameTree(this->Tree.get(), other.get()));
}

// FindNodeByData answers with the last node in tree order that holds the data.
TYPED_TEST(OutlinePortTest, FindsTheLastNodeOfTheDataInTreeOrder)
{
    this->Build({"A", "  A1", "    A11", "  A2", "B"});
    TOutline& tree = *this->Tree;
    // shared is 101, A1's data. A11 comes after A1 in tree order, so A11 is found.
    const TObjHandle shared = tree.Data(this->N("A1"));
    tree.SetData(this->N("A11"), shared);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, shared), this->N("A11")); // the child comes after its parent
    // A node inserted in front of both does not win; one inserted after them does.
    const TNodeHandle front = tree.Insert(0, 0, "F", shared);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, shared), this->N("A11"));
    const TNodeHandle late = tree.Insert(this->N("A2"), -1, "L", shared);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, shared), late);
    // Moving changes the order; the data index follows SetData.
    tree.Move(front, 0, -1);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, shared), front);
    tree.SetData(front, 999);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, shared), late);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, 999), front);
    EXPECT_EQ(UtlTV::FindNodeByData(tree, 12345), 0u);

    // Removing every node holding shared takes A1 (and A11 with it) and L. F escapes because it
    // now holds 999, which leaves data 100, 103, 104 and 999 in tree order.
    UtlTV::DeleteNodesOfData(tree, shared);
    EXPECT_EQ(this->Texts(), "A\n  A2\nB\nF\n");
    std::vector<TObjHandle> data;
    UtlTV::CollectData(tree, data);
    EXPECT_EQ(data, (std::vector<TObjHandle>{100, 103, 104, 999}));
}

TYPED_TEST(OutlinePortTest, FillTreeAddsEachItemOnceWithItsDescendants)
{
    // Items without a view: their lines are their captions behind three blanks.
    std::vector<std::unique_ptr<TSubdoc>> owned;
    // owned keeps every TSubdoc alive for the whole test. Each child is linked both ways, through
    // Parent and through the parent's Children.
    auto item = [&owned](const std::string& caption, TSubdoc* parent) {
        owned.push_back(std::make_unique<TSubdoc>(caption, nullptr));
        TSubdoc* made = owned.back().get();
        if (parent) {
            made->Parent = parent;
            parent->Children.push_back(made);
        }
        return made;
    };
    TSubdoc* a = item("A", nullptr);
    TSubdoc* a1 = item("A1", a);
    item("A11", a1);
    TSubdoc* b = item("B", nullptr);
    TCreationParameters parameters;
    this->Build({"Old"});
    this->Tree->Select(this->N("Old"));
    // The list names a twice and ends with nullptr. The expected result shows a once and nothing
    // for the null entry, and "Old" and its selection are gone.
    TClassView::FillTree(parameters, {a, b, a, nullptr}, *this->Tree, true, false);
    // Each item's line is its caption behind three blanks, and each level adds the two blanks of
    // Dump.
    EXPECT_EQ(this->Texts(), "   A\n     A1\n       A11\n   B\n");
    // A1's node carries its item's Handle() as data and sits as the first child of the first top
    // node.
    EXPECT_EQ(UtlTV::FindNodeByData(*this->Tree, a1->Handle()),
              this->Tree->Child(this->Tree->Child(0, 0), 0));
    EXPECT_EQ(this->Tree->Selected(), 0u);
    // With false as the fourth argument, the expected rows are only the listed items in list
    // order, without their descendants.
    TClassView::FillTree(parameters, {b, a}, *this->Tree, false, false);
    EXPECT_EQ(this->Texts(), "   B\n   A\n");
}

// One seeded sequence of changes, selections and update brackets applied to the fake and to the
// tree view side by side; after each step both show the same tree, positions, selection and
// data lookups, and the item model's rows agree with the tree whenever no bracket is open. With
// long brackets and no clearing, brackets grow past the point where the view turns them into
// one reset of the model.
void RunRandomChanges(unsigned seed, bool longBrackets)
{
    // The model tester reports its findings as warnings rather than stopping the run, and the end
    // of the run expects warnings.Texts to be empty.
    TWarnings warnings;
    TFakeOutline fake;
    TOutlineView view;
    QAbstractItemModelTester tester(&view.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    std::mt19937 random(seed);
    // pick(n) gives 0 to n-1, so n must be positive. Every use of pick(count) lies in a branch
    // that is reached only when count is above 0, because count == 0 forces an insert.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int counter = 0, depth = 0;
    bool outer = false;
    for (int step = 0; step < 3000; ++step) {
        // With long brackets, an outer bracket opens at steps 0, 600, 1200 and so on, and closes
        // at 599, 1199 and so on. Any inner brackets still open are closed first, so the two
        // outlines stay at the same depth.
        if (longBrackets && step % 600 == 0) {
            fake.BeginUpdate();
            view.BeginUpdate();
            outer = true;
        } else if (longBrackets && step % 600 == 599) {
            for (; depth > 0; --depth) {
                fake.EndUpdate();
                view.EndUpdate();
            }
            fake.EndUpdate();
            view.EndUpdate();
            outer = false;
        }
        // Nodes are listed in tree order on both sides, so one position names matching nodes in
        // the fake and the view even though their handles differ.
        TNodeList fakeNodes, viewNodes;
        UtlTV::CollectNodes(fake, fakeNodes);
        UtlTV::CollectNodes(view, viewNodes);
        ASSERT_EQ(fakeNodes.size(), viewNodes.size());
        const int count = static_cast<int>(fakeNodes.size());
        // A node by its position in tree order, or the top level (-1).
        auto fakeAt = [&](int k) { return k < 0 ? 0 : fakeNodes[static_cast<size_t>(k)]; };
        auto viewAt = [&](int k) { return k < 0 ? 0 : viewNodes[static_cast<size_t>(k)]; };
        const int op = pick(100);
        std::string what;
        if ((op < 40 && count < 150) || count == 0) {
            // A third of the inserts, and every insert into an empty outline, go to the top level.
            const int parent = count == 0 || pick(3) == 0 ? -1 : pick(count);
            // The index runs from -2 to the child count + 1, which covers negative values, every
            // position and the places past the end.
            const int index = pick(fake.ChildCount(fakeAt(parent)) + 4) - 2;
            const std::string text = "n" + std::to_string(++counter);
            const TObjHandle data = static_cast<TObjHandle>(pick(30));
            fake.Insert(fakeAt(parent), index, text, data);
            view.Insert(viewAt(parent), index, text, data);
            what = "insert";
        } else if (op < 55) {
            const int node = pick(count);
            // The parent is turned into the top level when it is the node itself or lies below it,
            // because such a move throws.
            int parent = pick(4) == 0 ? -1 : pick(count);
            if (parent >= 0 && (parent == node || UtlTV::IsAncestorNode(fake, fakeAt(node), fakeAt(parent))))
                parent = -1;
            const int index = pick(6) - 2;
            fake.Move(fakeAt(node), fakeAt(parent), index);
            view.Move(viewAt(node), viewAt(parent), index);
            what = "move";
        } else if (op < 67) {
            const int node = pick(count);
            fake.Delete(fakeAt(node));
            view.Delete(viewAt(node));
            what = "delete";
        } else if (op < 75) {
            const int node = pick(count);
            const TObjHandle data = static_cast<TObjHandle>(pick(30));
            fake.SetData(fakeAt(node), data);
            view.SetData(viewAt(node), data);
            fake.SetText(fakeAt(node), "t" + std::to_string(++counter));
            view.SetText(viewAt(node), "t" + std::to_string(counter));
            what = "set";
        } else if (op < 87) {
            // -1 becomes handle 0, so some of the selects clear the selection.
            const int node = pick(count + 1) - 1;
            fake.Select(fakeAt(node));
            view.Select(viewAt(node));
            what = "select";
        } else if (op < 93) {
            // Inner brackets nest at most three deep. When depth is already 0 and the coin asks to
            // close, the step does nothing.
            if (depth < 3 && pick(2) == 0) {
                fake.BeginUpdate();
                view.BeginUpdate();
                ++depth;
            } else if (depth > 0) {
                fake.EndUpdate();
                view.EndUpdate();
                --depth;
            }
            what = "bracket";
        } else if (op < 94 && !longBrackets) {
            fake.Clear();
            view.Clear();
            what = "clear";
        } else {
            const TObjHandle data = static_cast<TObjHandle>(pick(30));
            const TNodeHandle f = UtlTV::FindNodeByData(fake, data), v = UtlTV::FindNodeByData(view, data);
            ASSERT_EQ(f == 0, v == 0) << step;
            if (f != 0) {
                ASSERT_EQ(Path(fake, f), Path(view, v)) << step;
            }
            what = "find";
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        // Dump includes the data, so this checks texts, nesting and data together.
        ASSERT_EQ(Dump(view), Dump(fake));
        // The view's model lists its data itself, the fake's is walked node by node.
        std::vector<TObjHandle> fakeData, viewData;
        UtlTV::CollectData(fake, fakeData);
        view.Model().DataInTreeOrder(viewData);
        ASSERT_EQ(viewData, fakeData);
        // Collected again because the step's change left the earlier lists out of date.
        UtlTV::CollectNodes(fake, fakeNodes);
        UtlTV::CollectNodes(view, viewNodes);
        // Positions of some nodes (the fake answers each in time of its siblings).
        for (int sample = 0; sample < 20 && !fakeNodes.empty(); ++sample) {
            const size_t i = static_cast<size_t>(pick(static_cast<int>(fakeNodes.size())));
            ASSERT_EQ(view.IndexOf(viewNodes[i]), fake.IndexOf(fakeNodes[i]));
        }
        // The selection is compared by position: the fake's selected node and the view's must
        // stand at the same index of the tree-order lists.
        for (size_t i = 0; i < fakeNodes.size(); ++i)
            if (fake.Selected() == fakeNodes[i]) {
                ASSERT_EQ(view.Selected(), viewNodes[i]);
            }
        ASSERT_EQ(view.Selected() == 0, fake.Selected() == 0);
        // The model rows are compared only with every bracket closed, because inside a bracket the
        // view's model may hold no rows at all.
        if (depth == 0 && !outer) {
            ASSERT_EQ(ModelDump(view.Model()), TextsOnly(Dump(view)));
            ASSERT_EQ(view.Model().NodeOfIndex(view.currentIndex()), view.Selected());
        }
    }
    // Only the view still needs its brackets closed, for the final model check. The fake takes no
    // part after the loop.
    while (depth-- > 0)
        view.EndUpdate();
    if (outer)
        view.EndUpdate();
    EXPECT_EQ(ModelDump(view.Model()), TextsOnly(Dump(view)));
    EXPECT_TRUE(warnings.Texts.empty()) << warnings.Texts.front();
}

TEST(OutlineViewAgainstFake, RandomChangesKeepBothOutlinesAlike)
{
    for (const bool longBrackets : {false, true}) {
        SCOPED_TRACE(longBrackets ? "long brackets" : "short brackets");
        RunRandomChanges(20, longBrackets);
    }
}

// Outlines of many nodes (a large view's fill): filled past several hundred nodes, thinned out
// and filled again (freed nodes used again), cleared and filled once more, the tree view shows the
// same tree, data and positions as the fake, and its item model the same rows.
TEST(OutlineViewAgainstFake, LargeFillsThinnedAndClearedKeepBothOutlinesAlike)
{
    // Seed 7 makes every run pick the same nodes.
    TFakeOutline fake;
    TOutlineView view;
    std::mt19937 random(7);
    int counter = 0;
    const auto fill = [&](int nodes) {
        for (int i = 0; i < nodes; ++i) {
            TNodeList fakeNodes, viewNodes;
            UtlTV::CollectNodes(fake, fakeNodes);
            UtlTV::CollectNodes(view, viewNodes);
            // Mostly under a recent node, so that the tree grows deep as well as wide.
            const size_t count = fakeNodes.size();
            // One insert in five, and every insert into an empty outline, goes to the top level.
            // The others go under one of the last eight nodes in tree order. For example, with 10
            // nodes the parent is at position 2 to 9.
            const size_t parent =
                count == 0 || random() % 5 == 0 ? count : count - 1 - random() % std::min<size_t>(count, 8);
            const std::string text = "n" + std::to_string(++counter);
            const auto data = static_cast<TObjHandle>(random() % 50);
            fake.Insert(parent == count ? 0 : fakeNodes[parent], -1, text, data);
            view.Insert(parent == count ? 0 : viewNodes[parent], -1, text, data);
        }
    };
    const auto expectAlike = [&](const char* stage) {
        SCOPED_TRACE(stage);
        ASSERT_EQ(Dump(view), Dump(fake));
        EXPECT_EQ(ModelDump(view.Model()), TextsOnly(Dump(view)));
        std::vector<TObjHandle> fakeData, viewData;
        UtlTV::CollectData(fake, fakeData);
        view.Model().DataInTreeOrder(viewData);
        EXPECT_EQ(viewData, fakeData);
        // Every node contributes one entry to the data list, so NodeCount must equal its length.
        EXPECT_EQ(view.Model().NodeCount(), fakeData.size());
    };
    fill(700);
    expectAlike("filled");
    // Each delete takes a random node with its whole subtree, so fewer than 120 deletes may empty
    // the outline, and the loop then stops.
    for (int i = 0; i < 120; ++i) {
        TNodeList fakeNodes, viewNodes;
        UtlTV::CollectNodes(fake, fakeNodes);
        UtlTV::CollectNodes(view, viewNodes);
        if (fakeNodes.empty())
            break;
        const size_t node = random() % fakeNodes.size();
        fake.Delete(fakeNodes[node]);
        view.Delete(viewNodes[node]);
    }
    expectAlike("thinned");
    fill(500);
    expectAlike("filled again");
    fake.Clear();
    view.Clear();
    expectAlike("cleared");
    fill(300);
    expectAlike("filled after the clear");
}

// --- the tree view's own behaviour ----------------------------------------------------------------

class OutlineViewTest : public ::testing::Test
{
protected:
    TOutlineView View;
    std::map<std::string, TNodeHandle> FByText;
    // "changing A>B" and "changed A>B" for every announcement, nodes by text ("-" for none);
    // a changing line also tells whether the old node was still selected and in the tree.
    std::vector<std::string> Events;

    OutlineViewTest()
    {
        // At the changing announcement, the old node must still be the selected one and still be
        // in the tree.
        QObject::connect(&View, &TOutlineView::SelectionChanging, [this](TNodeHandle from, TNodeHandle to) {
            std::string line = "changing " + Name(from) + ">" + Name(to);
            if (from != 0 && (View.Selected() != from || !View.Contains(from)))
                line += " (too late)";
            Events.push_back(line);
        });
        // At the changed announcement, the view must already report the new node as selected.
        QObject::connect(&View, &TOutlineView::SelectionChanged, [this](TNodeHandle from, TNodeHandle to) {
            std::string line = "changed " + Name(from) + ">" + Name(to);
            if (View.Selected() != to)
                line += " (not yet)";
            Events.push_back(line);
        });
    }

    // Finds the node's text by a linear search of FByText: "-" for handle 0, "?" for a handle that
    // Build never made.
    std::string Name(TNodeHandle node) const
    {
        if (node == 0)
            return "-";
        for (const auto& [text, handle] : FByText)
            if (handle == node)
                return text;
        return "?";
    }

    void Build(const std::vector<std::string>& lines)
    {
        std::vector<TNodeHandle> parents;
        for (const std::string& line : lines) {
            const size_t depth = line.find_first_not_of(' ') / 2;
            parents.resize(depth);
            const TNodeHandle node = View.Insert(depth ? parents.back() : 0, -1, line.substr(depth * 2), 0);
            FByText[line.substr(depth * 2)] = node;
            parents.push_back(node);
        }
    }
    TNodeHandle N(const std::string& text) const { return FByText.at(text); }
    QModelIndex I(const std::string& text) const { return View.Model().IndexOfNode(N(text)); }
    TNodeHandle Current() const { return View.Model().NodeOfIndex(View.currentIndex()); }

    // Gives the view real geometry and a shown window, which the tests with clicks, key presses or
    // visualRect need.
    void Show()
    {
        View.resize(300, 400);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    }
};

TEST_F(OutlineViewTest, IsSetUpAsTheWindowsOutline)
{
    EXPECT_EQ(View.objectName(), "tvOutline");
    // Name follows the object name, also after a change.
    EXPECT_EQ(View.Name(), "tvOutline");
    View.setObjectName("tvOther");
    EXPECT_EQ(View.Name(), "tvOther");
    EXPECT_EQ(View.indentation(), 19);
    EXPECT_TRUE(View.isHeaderHidden());
    EXPECT_EQ(View.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(View.selectionMode(), QAbstractItemView::SingleSelection);
    Build({"A"});
    EXPECT_FALSE(View.Model().flags(I("A")) & Qt::ItemIsEditable);
    EXPECT_FALSE(View.Model().data(I("A"), Qt::ToolTipRole).isValid());
}

// Select moves the current index and the selection model, and expands the ancestors of the node.
// Selecting the node that is already selected announces nothing, and Select(0) clears both the
// current index and the selection.
TEST_F(OutlineViewTest, SelectionIsTheCurrentIndexAndIsAnnounced)
{
    Build({"A", "  A1", "B"});
    View.Select(N("A1"));
    EXPECT_EQ(Current(), N("A1"));
    EXPECT_TRUE(View.selectionModel()->isSelected(I("A1")));
    EXPECT_TRUE(View.isExpanded(I("A"))); // the selected node is kept in sight
    View.Select(N("A1"));                 // no move, no announcement
    View.Select(0);
    EXPECT_FALSE(View.currentIndex().isValid());
    EXPECT_FALSE(View.selectionModel()->hasSelection());
    EXPECT_EQ(Events,
              (std::vector<std::string>{"changing ->A1", "changed ->A1", "changing A1>-", "changed A1>-"}));
}

// Moves made through the keyboard, the mouse or setCurrentIndex are announced in the same pairs as
// calls to Select.
TEST_F(OutlineViewTest, ThePersonsMovesAreAnnouncedToo)
{
    Build({"A", "B", "C"});
    Show();
    View.Select(N("A"));
    Events.clear();
    QTest::keyClick(&View, Qt::Key_Down);
    EXPECT_EQ(View.Selected(), N("B"));
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, View.visualRect(I("C")).center());
    EXPECT_EQ(View.Selected(), N("C"));
    View.setCurrentIndex(I("A"));
    EXPECT_EQ(View.Selected(), N("A"));
    EXPECT_EQ(Events, (std::vector<std::string>{"changing A>B", "changed A>B", "changing B>C", "changed B>C",
                                                "changing C>A", "changed C>A"}));
}

// Suspends are counted, and announcing resumes only when the last resume arrives. Changes made
// while suspended are never announced afterwards. An extra resume is ignored, so a later suspend
// still silences the selection of A, and only B>C is recorded.
TEST_F(OutlineViewTest, SuspendedSelectionEventsAreNotAnnouncedUntilTheLastResume)
{
    Build({"A", "B", "C"});
    View.SuspendSelectionEvents();
    View.SuspendSelectionEvents();
    View.Select(N("A"));
    View.ResumeSelectionEvents();
    View.setCurrentIndex(I("B")); // the person's move, still suspended
    EXPECT_EQ(View.Selected(), N("B"));
    EXPECT_TRUE(Events.empty());
    View.ResumeSelectionEvents();
    View.ResumeSelectionEvents(); // one resume too many does not unbalance later brackets
    View.Select(N("C"));
    View.SuspendSelectionEvents();
    View.Select(N("A"));
    View.ResumeSelectionEvents();
    EXPECT_EQ(Events, (std::vector<std::string>{"changing B>C", "changed B>C"}));
}

// Deleting a node elsewhere leaves the current index on B. Deleting the selected node leaves no
// selection and no current index.
TEST_F(OutlineViewTest, DeletingTheSelectedNodeAnnouncesItWhileTheNodeStillExists)
{
    Build({"A", "  A1", "B", "C"});
    View.Select(N("B"));
    View.Delete(N("C")); // elsewhere: nothing to announce, the current index stays
    EXPECT_EQ(Current(), N("B"));
    View.Delete(N("B"));
    // Qt would move the current index to a neighbour; the outline keeps no selection.
    EXPECT_EQ(View.Selected(), 0u);
    EXPECT_FALSE(View.currentIndex().isValid());
    View.Select(N("A1"));
    Events.clear();
    // Deleting an ancestor of the selected node announces the change in time: the changing line
    // has no " (too late)", so A1 was still selected and in the tree at that point. Clear
    // announces the same way.
    View.Delete(N("A"));
    EXPECT_EQ(Events, (std::vector<std::string>{"changing A1>-", "changed A1>-"}));
    Build({"X"});
    View.Select(N("X"));
    Events.clear();
    View.Clear();
    EXPECT_EQ(Events, (std::vector<std::string>{"changing X>-", "changed X>-"}));
    EXPECT_FALSE(View.currentIndex().isValid());
}

// Moves, both of the selected node and of its new parent, keep it selected and current, and
// announce nothing.
TEST_F(OutlineViewTest, MovingTheSelectedNodeKeepsItSelected)
{
    Build({"A", "  A1", "B"});
    View.Select(N("A1"));
    Events.clear();
    View.Move(N("A1"), N("B"), 0);
    View.Move(N("B"), 0, 0);
    EXPECT_EQ(View.Selected(), N("A1"));
    EXPECT_EQ(Current(), N("A1"));
    EXPECT_TRUE(Events.empty());
}

// Brackets nest: drawing stays off until the outermost EndUpdate, and an EndUpdate without a
// BeginUpdate leaves the depth at 0.
TEST_F(OutlineViewTest, UpdateBracketsNestAndHoldTheDrawing)
{
    Build({"A"});
    View.BeginUpdate();
    View.BeginUpdate();
    EXPECT_FALSE(View.updatesEnabled());
    View.EndUpdate();
    EXPECT_FALSE(View.updatesEnabled());
    EXPECT_EQ(View.UpdateDepth(), 1);
    View.EndUpdate();
    EXPECT_TRUE(View.updatesEnabled());
    View.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(View.UpdateDepth(), 0);
    View.BeginUpdate();
    EXPECT_FALSE(View.updatesEnabled());
    View.EndUpdate();
}

// A bracket with many changes is expected to end in one reset of the model rather than a row
// signal for each insert. The reset must keep the expansion, the current node and the scroll
// position.
TEST_F(OutlineViewTest, ALargeBracketBecomesAResetThatKeepsTheViewsState)
{
    Build({"A", "  A1", "    A11", "B", "  B1", "C"});
    Show();
    View.expand(I("A"));
    View.expand(I("A1"));
    View.Select(N("B1"));
    View.collapse(I("B"));
    const QPoint firstRow = View.visualRect(I("A")).center();
    int inserts = 0;
    QObject::connect(&View.Model(), &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
    Events.clear();

    // 3000 top nodes, each with one child, give 6000 inserts inside a single bracket.
    const int added = 3000;
    View.BeginUpdate();
    for (int i = 0; i < added; ++i) {
        const TNodeHandle node = View.Insert(0, -1, "N" + std::to_string(i), 0);
        View.Insert(node, -1, "child", 0);
    }
    View.Select(N("A11"));
    // Meanwhile the view holds no row: events processed now cannot reach a node that goes.
    View.Delete(N("C"));
    EXPECT_EQ(View.Model().rowCount(), 0);
    EXPECT_FALSE(View.indexAt(firstRow).isValid());
    QApplication::processEvents();
    View.EndUpdate();

    EXPECT_LT(inserts, added); // not a row signal per node
    // A and B remain at the top level once C is deleted, and the added nodes follow them.
    EXPECT_EQ(View.Model().rowCount(), 2 + added);
    EXPECT_EQ(ModelDump(View.Model()), TextsOnly(Dump(View)));
    EXPECT_TRUE(View.isExpanded(I("A")));
    EXPECT_TRUE(View.isExpanded(I("A1")));
    EXPECT_FALSE(View.isExpanded(I("B")));
    EXPECT_EQ(Current(), N("A11"));
    // The current node is scrolled into sight, and the first row stays where it was.
    EXPECT_TRUE(View.viewport()->rect().intersects(View.visualRect(I("A11"))));
    EXPECT_EQ(View.NodeAt(firstRow), N("A"));
    // The selection moved when Select was called, not later.
    EXPECT_EQ(Events, (std::vector<std::string>{"changing B1>A11", "changed B1>A11"}));
}

// A bracket with few changes is expected to send row signals and no reset, so the expansion of A
// and the current node stay as they were.
TEST_F(OutlineViewTest, ASmallBracketSendsRowSignalsAndKeepsTheView)
{
    Build({"A", "  A1", "  A2", "B"});
    View.expand(I("A"));
    View.Select(N("B"));
    int resets = 0;
    QObject::connect(&View.Model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    View.BeginUpdate();
    const TNodeHandle c = View.Insert(N("B"), -1, "C", 0);
    View.Move(N("A1"), N("B"), 0);
    View.Delete(c);
    View.EndUpdate();
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(View.isExpanded(I("A")));
    EXPECT_EQ(Current(), N("B"));
    EXPECT_EQ(ModelDump(View.Model()), "A\n  A2\nB\n  A1\n");
}

TEST_F(OutlineViewTest, ClearingInABracketAndFillingAgainShowsTheNewTree)
{
    Build({"A", "  A1"});
    View.expand(I("A"));
    View.Select(N("A1"));
    Events.clear();
    // Inside one bracket with announcements suspended, the selection is dropped, the outline is
    // cleared and refilled, and FByText is refilled too. After the bracket, only the selection of
    // X1, from none, is announced.
    View.BeginUpdate();
    View.SuspendSelectionEvents();
    View.Select(0);
    View.Clear();
    FByText.clear();
    Build({"X", "  X1", "Y"});
    View.ResumeSelectionEvents();
    View.EndUpdate();
    View.Select(N("X1"));
    EXPECT_EQ(ModelDump(View.Model()), "X\n  X1\nY\n");
    EXPECT_EQ(Current(), N("X1"));
    EXPECT_EQ(Events, (std::vector<std::string>{"changing ->X1", "changed ->X1"}));
}

// NodeAt answers 0 below the last row. LabelRect lies inside the row, starts at its left edge and
// grows with the text. It is empty for a node under a collapsed parent and for handle 0.
TEST_F(OutlineViewTest, FindsNodesAndLabelsByPosition)
{
    Build({"Short", "A much longer caption of a node", "  Child"});
    Show();
    const QRect shortRow = View.visualRect(I("Short"));
    EXPECT_EQ(View.NodeAt(shortRow.center()), N("Short"));
    const QRect lastRow = View.visualRect(I("A much longer caption of a node"));
    EXPECT_EQ(View.NodeAt(QPoint(lastRow.center().x(), lastRow.bottom() + 40)), 0u);
    const QRect label = View.LabelRect(N("Short"));
    EXPECT_TRUE(shortRow.contains(label));
    EXPECT_EQ(label.left(), shortRow.left());
    EXPECT_LT(label.width(), View.LabelRect(N("A much longer caption of a node")).width());
    EXPECT_TRUE(View.LabelRect(N("Child")).isEmpty()); // under a collapsed parent
    EXPECT_TRUE(View.LabelRect(0).isEmpty());
}

} // namespace
