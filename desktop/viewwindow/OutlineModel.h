#pragma once
// The item model behind a view window's outline: a light tree of nodes (handle, text, data
// handle, parent, children) kept in a pool, with an index from handle to node and one from data
// handle to nodes, each one array. The tree view asks only for the rows it lays out and paints, so
// an outline of 100,000 nodes costs one small record per node and nothing per row until it is
// shown.
//
// The node operations keep the outline port's contract (OutlinePort.h): an unknown node, where
// the port requires one of the outline's nodes, raises std::logic_error. Outside a reset every
// change sends its row signal, so the views keep their expanded rows and current index. Between
// BeginReset and EndReset the model shows the views no rows at all and changes send no signals:
// the views let go of every index when the reset begins and see the whole tree when it ends, so
// events processed meanwhile (a progress gauge's) never reach a node that is being changed.
// User-interface thread only.

#include "viewwindow/HandleIndex.h"
#include "OutlinePort.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TOutlineModel(QObject* parent = nullptr);
    ~TOutlineModel() override;

    // --- the node tree (as the outline port) ---------------------------------------------------
    bool Contains(TNodeHandle node) const { return FNodes.First(node) != nullptr; }
    // Raises std::logic_error unless the node belongs to the tree.
    void RequireNode(TNodeHandle node) const { At(node); }
    TNodeHandle Parent(TNodeHandle node) const;
    int ChildCount(TNodeHandle parent) const;
    TNodeHandle Child(TNodeHandle parent, int index) const;
    int IndexOf(TNodeHandle node) const;
    const std::string& Text(TNodeHandle node) const;
    void SetText(TNodeHandle node, const std::string& text);
    TObjHandle Data(TNodeHandle node) const;
    void SetData(TNodeHandle node, TObjHandle data);
    TNodeHandle Insert(TNodeHandle parent, int index, const std::string& text, TObjHandle data);
    void Move(TNodeHandle node, TNodeHandle newParent, int index);
    void Delete(TNodeHandle node);
    void Clear();
    // nodes := every node whose data is the handle, in no particular order.
    void NodesOfData(TObjHandle data, std::vector<TNodeHandle>& nodes) const;
    // data := the data of every node in tree order (pre-order, children in their order).
    void DataInTreeOrder(std::vector<TObjHandle>& data) const;
    // The node is the top node or lies in its sub-tree. REQUIRES: both are nodes of the tree.
    bool InSubtree(TNodeHandle node, TNodeHandle top) const;
    size_t NodeCount() const { return FNodes.Count(); }
    // Calls the function with every node that has children, in no particular order.
    void ForEachParentNode(const std::function<void(TNodeHandle)>& function) const;

    // --- between nodes and model indexes -------------------------------------------------------
    // The index of the node; invalid for 0, for a node not in the tree and during a reset.
    QModelIndex IndexOfNode(TNodeHandle node) const;
    // The node of an index of this model; 0 for an invalid index.
    TNodeHandle NodeOfIndex(const QModelIndex& index) const;

    // --- batching ------------------------------------------------------------------------------
    // Opens a reset: the views are shown an empty model until EndReset. REQUIRES: no reset open.
    void BeginReset();
    void EndReset();
    bool Resetting() const { return FResetting; }

    // --- QAbstractItemModel --------------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNode {
        TNodeHandle Handle = 0;
        TNode* Parent = nullptr; // the invisible root for a top-level node; nil for the root
        std::vector<TNode*> Children;
        // The node's position among its siblings as last numbered, and how many of this node's
        // children are known to carry their right position: a change at position i makes the
        // positions from i on stale, and they are numbered again when one of them is asked for,
        // so that appending stays O(1) and a batch of changes costs one renumbering.
        mutable int Row = -1;
        mutable int NumberedRows = 0;
        std::string Text;
        TObjHandle Data = 0;
    };

    TNode* At(TNodeHandle node) const;
    // The node, or the root for 0.
    TNode* ParentAt(TNodeHandle parent) const;
    int RowOf(const TNode* node) const;
    QModelIndex IndexOf(const TNode* node) const;
    void Unlink(TNode* node);
    void Link(TNode* node, TNode* parent, int index);
    void ForgetData(TNode* node);

    TNode* NewNode();
    void FreeNode(TNode* node);

    mutable TNode FRoot;
    // Every node ever made, in blocks of kBlockNodes (a large fill makes few allocations): the
    // last block is used up to FLastBlockUsed; freed nodes wait in FFree.
    static constexpr size_t kBlockNodes = 256;
    std::vector<std::unique_ptr<TNode[]>> FBlocks;
    size_t FLastBlockUsed = kBlockNodes;
    std::vector<TNode*> FFree;
    THandleIndex<TNode*> FNodes;  // node handle -> node
    THandleIndex<TNode*> FByData; // data handle -> nodes
    // The node At found last: a fill asks for the same parent once per child it adds, and a walk
    // for the same node several times in a row. Forgotten when that node is freed.
    mutable TNodeHandle FLastHandle = 0;
    mutable TNode* FLastNode = nullptr;
    bool FResetting = false;
};
