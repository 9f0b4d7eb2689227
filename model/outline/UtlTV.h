#pragma once
// Helpers on outlines whose nodes carry items: copying a node with its sub-tree next to another
// node, deleting and finding nodes, collecting nodes or their data, stepping the selection. They
// act through the outline port alone. Lists of nodes hold handles; "data" is the handle a node
// carries. Every walk is iterative, so a deep outline cannot exhaust the stack.

#include "OutlinePort.h"

#include <string>
#include <vector>

class TSubdoc;

using TNodeList = std::vector<TNodeHandle>;

class UtlTV
{
public:
    UtlTV() = delete;

    // Copies the source node (of the source tree) with its sub-tree next to the target node (of
    // the target tree): after the target when both lie in one tree and the target comes at or
    // after the source in tree order, else before it. The new nodes and the source nodes they
    // copy are appended to the lists in pre-order, position by position. Returns the new top
    // node; the source itself (nothing copied) when the target lies inside the source's sub-tree.
    static TNodeHandle CopyNode(TOutline& sourceTree, TNodeHandle source, TOutline& targetTree,
                                TNodeHandle target, TNodeList& newNodes, TNodeList& sourceNodes);
    // Copies the source node with its sub-tree as a new last top-level node of the tree; the
    // lists as with CopyNode. Returns the new top node.
    static TNodeHandle CopyNodeToTree(TOutline& sourceTree, TNodeHandle source, TOutline& tree,
                                      TNodeList& newNodes, TNodeList& sourceNodes);
    // Copies the source node with its sub-tree in as the first child of the target node; the lists
    // as with CopyNode. Returns the new top node; the source itself (nothing copied) when the
    // target lies below the source in one tree.
    static TNodeHandle CopyNodeAsFirstChild(TOutline& sourceTree, TNodeHandle source, TOutline& targetTree,
                                            TNodeHandle target, TNodeList& newNodes, TNodeList& sourceNodes);
    // A node with a parent becomes its parent's next sibling / the sibling right before it.
    static void MoveAfterParent(TOutline& tree, TNodeHandle node);
    static void MoveBeforeParent(TOutline& tree, TNodeHandle node);
    // Both are outlines and their names are equal.
    static bool SameTree(const TOutline* a, const TOutline* b);
    // Both given and a is b's parent or, recursively, an ancestor of b.
    static bool IsAncestorNode(const TOutline& tree, TNodeHandle a, TNodeHandle b);
    // Deletes every node of the list that still exists, the last entry first; true.
    static bool DeleteNodes(TOutline& tree, const TNodeList& nodes);
    // Deletes every node whose data is the handle, from the last node to the first.
    static void DeleteNodesOfData(TOutline& tree, TObjHandle data);
    // The last node in tree order whose data is the handle; 0 when none.
    static TNodeHandle FindNodeByData(const TOutline& tree, TObjHandle data);
    // The node when it is one of the tree's nodes; 0 otherwise.
    static TNodeHandle FindNode(const TOutline& tree, TNodeHandle node);
    // The tree's first node; 0 when it is empty.
    static TNodeHandle FirstNode(const TOutline& tree);
    // The node's position, level by level from the top: each index among its siblings in decimal,
    // padded on the right with "0" to two characters and cut to two (1 gives "10", 12 "12").
    static std::string NodeIndexPath(const TOutline& tree, TNodeHandle node);
    // The list := the node, then its descendants in pre-order.
    static void CollectSubtree(const TOutline& tree, TNodeHandle node, TNodeList& list);
    // The list := every node in tree order.
    static void CollectNodes(const TOutline& tree, TNodeList& list);
    // The list := the data of every node in tree order.
    static void CollectData(const TOutline& tree, std::vector<TObjHandle>& list);
    // The list := the data of the top-level nodes in order.
    static void CollectRootData(const TOutline& tree, std::vector<TObjHandle>& list);
    // The tree's data list has the list's length and the same handles in the same order.
    static bool SameData(const TOutline& tree, const std::vector<TObjHandle>& list);
    // With selection events suspended (and resumed, also on failure): no selection, no nodes.
    static void ClearTree(TOutline& tree);
    // The selected node moves one node back / on in tree order; true when it moved.
    // REQUIRES: a selected node.
    static bool SelectPrevious(TOutline& tree);
    static bool SelectNext(TOutline& tree);

    // The node after / before the node in tree order (pre-order); 0 at the end / start.
    static TNodeHandle NextNode(const TOutline& tree, TNodeHandle node);
    static TNodeHandle PreviousNode(const TOutline& tree, TNodeHandle node);
    // The item a node shows; nil for a node without a live item.
    static TSubdoc* ItemOf(const TOutline& tree, TNodeHandle node);
};
