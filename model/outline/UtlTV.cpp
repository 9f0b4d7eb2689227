#include "outline/UtlTV.h"

#include "outline/Subdoc.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// The indexes among siblings from the top level down to the node.
std::vector<int> IndexPath(const TOutline& tree, TNodeHandle node)
{
    std::vector<int> path;
    for (TNodeHandle n = node; n != 0; n = tree.Parent(n))
        path.push_back(tree.IndexOf(n));
    std::reverse(path.begin(), path.end());
    return path;
}

// The copy step of CopyNode: a copy of the source's sub-tree inserted under the parent at the
// index (CopyNode puts it first under the destination). A source that is an ancestor of the
// parent is not copied (0). The sub-tree to copy is fixed before anything is inserted, so a copy
// onto the source itself does not copy the new node. The new and the source nodes are put at the
// front of the lists, in pre-order, position by position.
TNodeHandle CopyUnder(TOutline& sourceTree, TNodeHandle source, TOutline& tree, TNodeHandle parent, int index,
                      TNodeList& newNodes, TNodeList& sourceNodes)
{
    if (&sourceTree == &tree && source != parent && UtlTV::IsAncestorNode(tree, source, parent))
        return 0;
    TNodeList copied;
    UtlTV::CollectSubtree(sourceTree, source, copied);
    std::unordered_map<TNodeHandle, TNodeHandle> copyOf; // source node -> its new node
    TNodeList made;
    made.reserve(copied.size());
    for (const TNodeHandle node : copied) {
        const TNodeHandle under = node == source ? parent : copyOf.at(sourceTree.Parent(node));
        made.push_back(
            tree.Insert(under, node == source ? index : -1, sourceTree.Text(node), sourceTree.Data(node)));
        copyOf[node] = made.back();
    }
    newNodes.insert(newNodes.begin(), made.begin(), made.end());
    sourceNodes.insert(sourceNodes.begin(), copied.begin(), copied.end());
    return made[0];
}

// The nodes of the list sorted into tree order (pre-order): an ancestor's path is a prefix of its
// descendants' paths, so comparing paths compares positions in the pre-order.
void SortByTreeOrder(const TOutline& tree, TNodeList& nodes)
{
    if (nodes.size() < 2)
        return;
    std::vector<std::pair<std::vector<int>, TNodeHandle>> keyed;
    keyed.reserve(nodes.size());
    for (const TNodeHandle node : nodes)
        keyed.emplace_back(IndexPath(tree, node), node);
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i)
        nodes[i] = keyed[i].second;
}

} // namespace

TNodeHandle UtlTV::CopyNode(TOutline& sourceTree, TNodeHandle source, TOutline& targetTree,
                            TNodeHandle target, TNodeList& newNodes, TNodeList& sourceNodes)
{
    const bool after =
        &sourceTree == &targetTree && IndexPath(targetTree, target) >= IndexPath(sourceTree, source);
    const TNodeHandle top = CopyUnder(sourceTree, source, targetTree, target, 0, newNodes, sourceNodes);
    if (top == 0)
        return source;
    if (after)
        MoveAfterParent(targetTree, top);
    else
        MoveBeforeParent(targetTree, top);
    return top;
}

TNodeHandle UtlTV::CopyNodeToTree(TOutline& sourceTree, TNodeHandle source, TOutline& tree,
                                  TNodeList& newNodes, TNodeList& sourceNodes)
{
    return CopyUnder(sourceTree, source, tree, 0, -1, newNodes, sourceNodes);
}

TNodeHandle UtlTV::CopyNodeAsFirstChild(TOutline& sourceTree, TNodeHandle source, TOutline& targetTree,
                                        TNodeHandle target, TNodeList& newNodes, TNodeList& sourceNodes)
{
    const TNodeHandle top = CopyUnder(sourceTree, source, targetTree, target, 0, newNodes, sourceNodes);
    return top == 0 ? source : top;
}

void UtlTV::MoveAfterParent(TOutline& tree, TNodeHandle node)
{
    const TNodeHandle parent = tree.Parent(node);
    if (parent == 0)
        return;
    tree.Move(node, tree.Parent(parent), tree.IndexOf(parent) + 1);
}

void UtlTV::MoveBeforeParent(TOutline& tree, TNodeHandle node)
{
    const TNodeHandle parent = tree.Parent(node);
    if (parent == 0)
        return;
    tree.Move(node, tree.Parent(parent), tree.IndexOf(parent));
}

bool UtlTV::SameTree(const TOutline* a, const TOutline* b)
{
    return a && b && a->Name() == b->Name();
}

bool UtlTV::IsAncestorNode(const TOutline& tree, TNodeHandle a, TNodeHandle b)
{
    if (a == 0 || b == 0 || !tree.Contains(a) || !tree.Contains(b))
        return false;
    for (TNodeHandle n = tree.Parent(b); n != 0; n = tree.Parent(n))
        if (n == a)
            return true;
    return false;
}

bool UtlTV::DeleteNodes(TOutline& tree, const TNodeList& nodes)
{
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (tree.Contains(*node))
            tree.Delete(*node);
    return true;
}

void UtlTV::DeleteNodesOfData(TOutline& tree, TObjHandle data)
{
    TNodeList nodes;
    if (tree.NodesOfData(data, nodes))
        SortByTreeOrder(tree, nodes);
    else
        CollectNodes(tree, nodes);
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (tree.Contains(*node) && tree.Data(*node) == data)
            tree.Delete(*node);
}

TNodeHandle UtlTV::FindNodeByData(const TOutline& tree, TObjHandle data)
{
    // An outline with an index answers in time of the nodes found, so filling a window that looks
    // up every item before adding it stays linear.
    TNodeList nodes;
    if (tree.NodesOfData(data, nodes)) {
        SortByTreeOrder(tree, nodes);
        return nodes.empty() ? 0 : nodes.back();
    }
    TNodeHandle found = 0;
    for (TNodeHandle node = FirstNode(tree); node != 0; node = NextNode(tree, node))
        if (tree.Data(node) == data)
            found = node;
    return found;
}

TNodeHandle UtlTV::FindNode(const TOutline& tree, TNodeHandle node)
{
    return node != 0 && tree.Contains(node) ? node : 0;
}

TNodeHandle UtlTV::FirstNode(const TOutline& tree)
{
    return tree.ChildCount(0) > 0 ? tree.Child(0, 0) : 0;
}

std::string UtlTV::NodeIndexPath(const TOutline& tree, TNodeHandle node)
{
    std::string path;
    for (int index : IndexPath(tree, node)) {
        std::string digits = std::to_string(index);
        digits.resize(2, '0');
        path += digits;
    }
    return path;
}

void UtlTV::CollectSubtree(const TOutline& tree, TNodeHandle node, TNodeList& list)
{
    list.clear();
    if (node == 0)
        return;
    std::vector<TNodeHandle> stack{node};
    while (!stack.empty()) {
        const TNodeHandle n = stack.back();
        stack.pop_back();
        list.push_back(n);
        for (int i = tree.ChildCount(n) - 1; i >= 0; --i)
            stack.push_back(tree.Child(n, i));
    }
}

void UtlTV::CollectNodes(const TOutline& tree, TNodeList& list)
{
    list.clear();
    for (TNodeHandle node = FirstNode(tree); node != 0; node = NextNode(tree, node))
        list.push_back(node);
}

void UtlTV::CollectData(const TOutline& tree, std::vector<TObjHandle>& list)
{
    list.clear();
    // In tree order, each node asked for its children once: NextNode would ask every leaf for its
    // parent and its place too, which a tree of a few hundred thousand nodes feels.
    std::vector<std::pair<TNodeHandle, int>> path{{0, 0}}; // a node and its next child
    while (!path.empty()) {
        const TNodeHandle parent = path.back().first;
        const int next = path.back().second;
        if (next >= tree.ChildCount(parent)) {
            path.pop_back();
            continue;
        }
        ++path.back().second;
        const TNodeHandle node = tree.Child(parent, next);
        list.push_back(tree.Data(node));
        path.emplace_back(node, 0);
    }
}

void UtlTV::CollectRootData(const TOutline& tree, std::vector<TObjHandle>& list)
{
    list.clear();
    for (int i = 0; i < tree.ChildCount(0); ++i)
        list.push_back(tree.Data(tree.Child(0, i)));
}

bool UtlTV::SameData(const TOutline& tree, const std::vector<TObjHandle>& list)
{
    std::vector<TObjHandle> data;
    CollectData(tree, data);
    return data == list;
}

void UtlTV::ClearTree(TOutline& tree)
{
    tree.SuspendSelectionEvents();
    try {
        tree.Select(0);
        tree.Clear();
    } catch (...) {
        tree.ResumeSelectionEvents();
        throw;
    }
    tree.ResumeSelectionEvents();
}

bool UtlTV::SelectPrevious(TOutline& tree)
{
    const TNodeHandle previous = PreviousNode(tree, tree.Selected());
    if (previous == 0)
        return false;
    tree.Select(previous);
    return true;
}

bool UtlTV::SelectNext(TOutline& tree)
{
    const TNodeHandle next = NextNode(tree, tree.Selected());
    if (next == 0)
        return false;
    tree.Select(next);
    return true;
}

TNodeHandle UtlTV::NextNode(const TOutline& tree, TNodeHandle node)
{
    if (node == 0)
        return 0;
    if (tree.ChildCount(node) > 0)
        return tree.Child(node, 0);
    for (TNodeHandle n = node; n != 0; n = tree.Parent(n)) {
        const TNodeHandle parent = tree.Parent(n);
        const int next = tree.IndexOf(n) + 1;
        if (next < tree.ChildCount(parent))
            return tree.Child(parent, next);
    }
    return 0;
}

TNodeHandle UtlTV::PreviousNode(const TOutline& tree, TNodeHandle node)
{
    if (node == 0)
        return 0;
    const TNodeHandle parent = tree.Parent(node);
    const int index = tree.IndexOf(node);
    if (index == 0)
        return parent;
    // The last node in tree order of the previous sibling's sub-tree.
    TNodeHandle n = tree.Child(parent, index - 1);
    while (tree.ChildCount(n) > 0)
        n = tree.Child(n, tree.ChildCount(n) - 1);
    return n;
}

TSubdoc* UtlTV::ItemOf(const TOutline& tree, TNodeHandle node)
{
    return node != 0 && tree.Contains(node) ? TSubdoc::FromHandle(tree.Data(node)) : nullptr;
}
