#pragma once
// The outline port: one tree of nodes as a view window shows it. A node has a text, a data handle
// (the item it shows, or 0), a parent and ordered children. Nodes are not items: a cut deletes
// only nodes, a paste makes nodes before their items exist, one item may have two nodes.
//
// Nodes are named by handles that are unique for the whole run across every outline, so a
// remembered node (the item clipboard's, say) can be asked after once its window is gone. The
// view window implements the port over its tree view's model; UtlTV and the model's tree code
// work through it alone. User-interface thread only.

#include "UBaseObj.h"

#include <cstdint>
#include <string>
#include <vector>

// 0 names no node; as a parent it stands for the outline's invisible root (the top level).
using TNodeHandle = uint64_t;

class TOutline
{
public:
    virtual ~TOutline() = default;

    // The outline's component name; two outlines with equal names are one tree to UtlTV::SameTree.
    virtual std::string Name() const = 0;

    // --- structure ---------------------------------------------------------------------------
    // True while the node belongs to this outline.
    virtual bool Contains(TNodeHandle node) const = 0;
    // The operations below REQUIRE a node of this outline (or 0 where a parent is meant).
    // The parent node; 0 for a top-level node.
    virtual TNodeHandle Parent(TNodeHandle node) const = 0;
    virtual int ChildCount(TNodeHandle parent) const = 0;
    // The child at the index; 0 outside the children.
    virtual TNodeHandle Child(TNodeHandle parent, int index) const = 0;
    // The node's position among its siblings.
    virtual int IndexOf(TNodeHandle node) const = 0;
    virtual std::string Text(TNodeHandle node) const = 0;
    virtual void SetText(TNodeHandle node, const std::string& text) = 0;
    virtual TObjHandle Data(TNodeHandle node) const = 0;
    virtual void SetData(TNodeHandle node, TObjHandle data) = 0;

    // --- changes -----------------------------------------------------------------------------
    // A new node under the parent at the index (below 0 or past the last child: last); returns it.
    virtual TNodeHandle Insert(TNodeHandle parent, int index, const std::string& text, TObjHandle data) = 0;
    // Moves the node with its sub-tree under the new parent, to the index among the new parent's
    // children counted without the node (below 0 or past the last: last).
    // REQUIRES: the new parent is neither the node nor inside its sub-tree.
    virtual void Move(TNodeHandle node, TNodeHandle newParent, int index) = 0;
    // Deletes the node with its sub-tree; a selected node among them leaves no selection.
    virtual void Delete(TNodeHandle node) = 0;
    virtual void Clear() = 0;

    // --- selection and updates ---------------------------------------------------------------
    virtual TNodeHandle Selected() const = 0;
    // Selects the node (0: none).
    virtual void Select(TNodeHandle node) = 0;
    // Suspends and resumes drawing; brackets nest.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // While suspended, selection changes do not reach the window's selection handlers.
    virtual void SuspendSelectionEvents() = 0;
    virtual void ResumeSelectionEvents() = 0;

    // --- optional queries ----------------------------------------------------------------------
    // An outline that keeps its nodes indexed by data sets nodes := every node whose data is the
    // handle, in no particular order, and returns true; one without an index returns false (and
    // leaves nodes empty), and the caller walks the tree instead.
    virtual bool NodesOfData(TObjHandle /*data*/, std::vector<TNodeHandle>& nodes) const
    {
        nodes.clear();
        return false;
    }

    // A node handle never given out before in this run (for implementations). Thread-safe.
    static TNodeHandle NewHandle();
};
