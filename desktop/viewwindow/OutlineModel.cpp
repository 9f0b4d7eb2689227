/*
 * Keeps the outline's tree in pooled nodes and serves it to Qt views as a one-column item model.
 * Public calls name nodes by handle, and At turns a handle into a node through FNodes, with a
 * one-entry cache in front of it. Each node caches its row among its siblings, and its parent
 * counts how many of those rows are still right, so RowOf renumbers only the stale tail. Tree
 * changes pair the begin/end row signals around Link and Unlink unless a reset is open. While a
 * reset is open, index and rowCount report an empty tree.
 */
#include "viewwindow/OutlineModel.h"

#include <algorithm>
#include <stdexcept>

namespace
{

// The room a node's list of children gets with its first child.
constexpr size_t kFirstChildren = 3;

} // namespace

// --- the model -------------------------------------------------------------------------------

TOutlineModel::TOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}

TOutlineModel::~TOutlineModel() = default;

// The first call finds FLastBlockUsed equal to kBlockNodes and allocates a block. A node's address
// stays fixed until Clear, because the vector moves only the owning pointers and never the arrays.
TOutlineModel::TNode* TOutlineModel::NewNode()
{
    if (FFree.empty()) {
        if (FLastBlockUsed == kBlockNodes) {
            FBlocks.push_back(std::make_unique<TNode[]>(kBlockNodes));
            FLastBlockUsed = 0;
        }
        return &FBlocks.back()[FLastBlockUsed++];
    }
    TNode* node = FFree.back();
    FFree.pop_back();
    return node;
}

void TOutlineModel::FreeNode(TNode* node)
{
    // The cache entry is dropped so that At cannot hand out a recycled node under its old handle.
    if (node == FLastNode) {
        FLastHandle = 0;
        FLastNode = nullptr;
    }
    *node = TNode();
    FFree.push_back(node);
}

// Throws for handle 0 and for any handle not in FNodes. A hit on the last handle skips the index
// lookup.
TOutlineModel::TNode* TOutlineModel::At(TNodeHandle node) const
{
    if (node != 0 && node == FLastHandle)
        return FLastNode;
    TNode* found = node ? FNodes.First(node) : nullptr;
    if (!found)
        throw std::logic_error("node " + std::to_string(node) + " is not in the outline");
    FLastHandle = node;
    FLastNode = found;
    return found;
}

TOutlineModel::TNode* TOutlineModel::ParentAt(TNodeHandle parent) const
{
    return parent == 0 ? &FRoot : At(parent);
}

// A cached row is trusted only if it lies in the numbered prefix and the sibling at that position
// is this node. For example, a parent has five numbered children and the child at 1 is erased, so
// NumberedRows becomes 1. Asking for the child that was at 3 (Row 3, now at 2) fails the check and
// renumbers positions 1 to 3. It then sets NumberedRows to 4 and returns 2.
int TOutlineModel::RowOf(const TNode* node) const
{
    const TNode* parent = node->Parent;
    const int row = node->Row;
    if (row >= 0 && row < parent->NumberedRows && parent->Children[static_cast<size_t>(row)] == node)
        return row;
    const int count = static_cast<int>(parent->Children.size());
    for (int i = parent->NumberedRows; i < count; ++i)
        parent->Children[static_cast<size_t>(i)]->Row = i;
    parent->NumberedRows = count;
    return node->Row;
}

QModelIndex TOutlineModel::IndexOf(const TNode* node) const
{
    return node == &FRoot ? QModelIndex() : createIndex(RowOf(node), 0, const_cast<TNode*>(node));
}

void TOutlineModel::Unlink(TNode* node)
{
    TNode* parent = node->Parent;
    const int row = RowOf(node);
    parent->Children.erase(parent->Children.begin() + row);
    // Rows before the erased one are still right, and those from it on are stale.
    parent->NumberedRows = std::min(parent->NumberedRows, row);
    node->Row = -1;
}

void TOutlineModel::Link(TNode* node, TNode* parent, int index)
{
    const int count = static_cast<int>(parent->Children.size());
    // The allocator's smallest block holds three children as well as one.
    if (parent->Children.capacity() == 0)
        parent->Children.reserve(kFirstChildren);
    parent->Children.insert(parent->Children.begin() + index, node);
    node->Parent = parent;
    // Appending to a fully numbered parent keeps it numbered: with 3 children all numbered,
    // inserting at 3 gives Row 3 and NumberedRows 4. Inserting at 1 instead leaves Row -1 and cuts
    // NumberedRows to 1.
    if (index == count && parent->NumberedRows == count) {
        node->Row = index;
        parent->NumberedRows = count + 1;
    } else {
        node->Row = -1;
        parent->NumberedRows = std::min(parent->NumberedRows, index);
    }
}

void TOutlineModel::ForgetData(TNode* node)
{
    FByData.Remove(node->Data, node);
}

TNodeHandle TOutlineModel::Parent(TNodeHandle node) const
{
    const TNode* parent = At(node)->Parent;
    return parent->Handle;
}

int TOutlineModel::ChildCount(TNodeHandle parent) const
{
    return static_cast<int>(ParentAt(parent)->Children.size());
}

TNodeHandle TOutlineModel::Child(TNodeHandle parent, int index) const
{
    const auto& children = ParentAt(parent)->Children;
    return index >= 0 && static_cast<size_t>(index) < children.size()
               ? children[static_cast<size_t>(index)]->Handle
               : 0;
}

int TOutlineModel::IndexOf(TNodeHandle node) const
{
    return RowOf(At(node));
}

const std::string& TOutlineModel::Text(TNodeHandle node) const
{
    return At(node)->Text;
}

void TOutlineModel::SetText(TNodeHandle node, const std::string& text)
{
    TNode* n = At(node);
    n->Text = text;
    if (!FResetting) {
        const QModelIndex index = IndexOf(n);
        emit dataChanged(index, index, {Qt::DisplayRole});
    }
}

TObjHandle TOutlineModel::Data(TNodeHandle node) const
{
    return At(node)->Data;
}

// The old data entry is removed before the new one is added, so FByData maps the node only under
// its current data.
void TOutlineModel::SetData(TNodeHandle node, TObjHandle data)
{
    TNode* n = At(node);
    if (n->Data == data)
        return;
    ForgetData(n);
    n->Data = data;
    FByData.Add(data, n);
}

TNodeHandle TOutlineModel::Insert(TNodeHandle parent, int index, const std::string& text, TObjHandle data)
{
    TNode* p = ParentAt(parent);
    const int count = static_cast<int>(p->Children.size());
    // An out-of-range index appends: with 4 children, -1 or 9 becomes 4.
    if (index < 0 || index > count)
        index = count;
    TNode* n = NewNode();
    n->Handle = TOutline::NewHandle();
    n->Text = text;
    n->Data = data;
    // beginInsertRows runs before the node is linked, as Qt expects, and uses the row the node is
    // about to take.
    if (!FResetting)
        beginInsertRows(IndexOf(p), index, index);
    FNodes.Add(n->Handle, n);
    FByData.Add(data, n);
    Link(n, p, index);
    if (!FResetting)
        endInsertRows();
    return n->Handle;
}

void TOutlineModel::Move(TNodeHandle node, TNodeHandle newParent, int index)
{
    TNode* n = At(node);
    TNode* to = ParentAt(newParent);
    // Walking up from the destination through the root (whose Parent is null) finds the node if
    // the destination lies in its own sub-tree.
    for (const TNode* p = to; p; p = p->Parent)
        if (p == n)
            throw std::logic_error("a node cannot move into its own sub-tree");
    TNode* from = n->Parent;
    const int row = RowOf(n);
    // The index counts the new parent's children without the node.
    const int count = static_cast<int>(to->Children.size()) - (to == from ? 1 : 0);
    if (index < 0 || index > count)
        index = count;
    if (to == from && index == row)
        return;
    // Qt counts the destination row with the node still in place.
    const int destination = to == from && index > row ? index + 1 : index;
    // If beginMoveRows refuses the move, a whole-model reset surrounds the relink instead.
    const bool signal = !FResetting && beginMoveRows(IndexOf(from), row, row, IndexOf(to), destination);
    if (!FResetting && !signal)
        beginResetModel();
    Unlink(n);
    Link(n, to, index);
    if (signal)
        endMoveRows();
    else if (!FResetting)
        endResetModel();
}

void TOutlineModel::Delete(TNodeHandle node)
{
    TNode* n = At(node);
    TNode* parent = n->Parent;
    const int row = RowOf(n);
    if (!FResetting)
        beginRemoveRows(IndexOf(parent), row, row);
    Unlink(n);
    if (!FResetting)
        endRemoveRows();
    // The nodes are freed only after the views have let go of their rows.
    std::vector<TNode*> doomed{n};
    while (!doomed.empty()) {
        TNode* d = doomed.back();
        doomed.pop_back();
        // The children are queued before FreeNode resets d and empties its child list.
        doomed.insert(doomed.end(), d->Children.begin(), d->Children.end());
        ForgetData(d);
        FNodes.Remove(d->Handle, d);
        FreeNode(d);
    }
}

void TOutlineModel::Clear()
{
    if (!FResetting)
        beginResetModel();
    // The root's child list is emptied before the blocks are freed, because its pointers point
    // into them.
    FRoot.Children.clear();
    FRoot.NumberedRows = 0;
    FByData.Clear();
    FNodes.Clear();
    // FFree holds pointers into the blocks being freed. Setting FLastBlockUsed to kBlockNodes
    // makes the next NewNode start a fresh block.
    FFree.clear();
    FBlocks.clear();
    FLastBlockUsed = kBlockNodes;
    FLastHandle = 0;
    FLastNode = nullptr;
    if (!FResetting)
        endResetModel();
}

void TOutlineModel::NodesOfData(TObjHandle data, std::vector<TNodeHandle>& nodes) const
{
    nodes.clear();
    std::vector<TNode*> found;
    FByData.Find(data, found);
    for (const TNode* node : found)
        nodes.push_back(node->Handle);
}

void TOutlineModel::DataInTreeOrder(std::vector<TObjHandle>& data) const
{
    data.clear();
    data.reserve(FNodes.Count());
    // The nodes are followed by their pointers: no node is looked up by its handle.
    std::vector<const TNode*> stack(FRoot.Children.rbegin(), FRoot.Children.rend());
    while (!stack.empty()) {
        const TNode* node = stack.back();
        stack.pop_back();
        data.push_back(node->Data);
        stack.insert(stack.end(), node->Children.rbegin(), node->Children.rend());
    }
}

bool TOutlineModel::InSubtree(TNodeHandle node, TNodeHandle top) const
{
    const TNode* t = At(top);
    // The walk ends past the root, whose Parent is null. Both handles must be known, or At throws.
    for (const TNode* n = At(node); n; n = n->Parent)
        if (n == t)
            return true;
    return false;
}

void TOutlineModel::ForEachParentNode(const std::function<void(TNodeHandle)>& function) const
{
    FNodes.ForEach([&](uint64_t handle, const TNode* node) {
        if (!node->Children.empty())
            function(handle);
    });
}

QModelIndex TOutlineModel::IndexOfNode(TNodeHandle node) const
{
    // Unlike At, an unknown handle yields an invalid index rather than an exception.
    const TNode* found = node ? FNodes.First(node) : nullptr;
    return FResetting || !found ? QModelIndex() : IndexOf(found);
}

TNodeHandle TOutlineModel::NodeOfIndex(const QModelIndex& index) const
{
    // Indexes of another model are rejected, because their internal pointer is not a TNode.
    return index.isValid() && index.model() == this
               ? static_cast<const TNode*>(index.internalPointer())->Handle
               : 0;
}

// FResetting flips between beginResetModel and endResetModel, so the views re-query after the flag
// is set and see zero rows.
void TOutlineModel::BeginReset()
{
    if (FResetting)
        throw std::logic_error("the outline's reset is already open");
    beginResetModel();
    FResetting = true;
    endResetModel();
}

void TOutlineModel::EndReset()
{
    if (!FResetting)
        return;
    // The flag is cleared inside the reset, so the views re-read the whole tree when it ends.
    beginResetModel();
    FResetting = false;
    endResetModel();
}

QModelIndex TOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (FResetting || column != 0 || row < 0 || parent.column() > 0)
        return QModelIndex();
    const TNode* p = parent.isValid() ? static_cast<const TNode*>(parent.internalPointer()) : &FRoot;
    if (static_cast<size_t>(row) >= p->Children.size())
        return QModelIndex();
    TNode* child = p->Children[static_cast<size_t>(row)];
    // The view asks row by row: a stale number is put right on the way.
    child->Row = row;
    return createIndex(row, 0, child);
}

QModelIndex TOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    // The root maps to an invalid index, so top-level rows report no parent.
    return IndexOf(static_cast<const TNode*>(child.internalPointer())->Parent);
}

int TOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (FResetting || parent.column() > 0)
        return 0;
    const TNode* p = parent.isValid() ? static_cast<const TNode*>(parent.internalPointer()) : &FRoot;
    return static_cast<int>(p->Children.size());
}

int TOutlineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TOutlineModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return QString::fromStdString(static_cast<const TNode*>(index.internalPointer())->Text);
}

Qt::ItemFlags TOutlineModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
