/*
 * Keeps each index of the memory table as an ordered list of record references, stored in a
 * counted B+ tree whose nodes hold the number of entries beneath them, so a position is found by
 * walking down subtree sizes rather than by key. TmtxReferenceList owns the tree and, when bound
 * to the store's record list, stores record ids as entries; TCursor walks it along the chain of
 * linked leaves. TmtxIndex fills, sorts and searches one such list through the table's listener
 * and store, remembering where its last key search ended. TmtxIndexes holds the row-order index
 * first and the others after it, carrying each insert, change or delete into every index. Every
 * edit of a list bumps its change count, which is how a remembered search position is known to be
 * still valid.
 */
#include "mtxMemTableIndex.h"
#include "AsciiText.h"

#include <algorithm>
#include <cstring>

// ---- counted B+ tree of references ----

namespace
{
constexpr int LeafCapacity = mtxLeafCapacity;
constexpr int InnerCapacity = mtxInnerCapacity;
// A bulk build fills its nodes as far as an insertion leaves them at most: a node that an
// insertion brings to its capacity splits.
constexpr int BulkFill = LeafCapacity - 1;
// The bulk build below uses one fill for both kinds of node, which matches what insertion leaves
// behind only when the two capacities are equal.
static_assert(InnerCapacity - 1 == BulkFill);
// The tree must stay within this many inner levels, since Insert and Remove record their descent
// in arrays of this length.
constexpr int MaxDepth = 32;
} // namespace

namespace
{

// Deletes through the concrete type named by the Leaf flag, so each node kind is destroyed as what
// it is.
void DeleteNode(TmtxRefNode* node)
{
    if (node->Leaf)
        delete static_cast<TmtxRefLeaf*>(node);
    else
        delete static_cast<TmtxRefInner*>(node);
}

// Frees a subtree depth-first, children before their parent; a null root is accepted so an empty
// list can be freed.
void FreeTree(TmtxRefNode* node)
{
    if (!node)
        return;
    if (!node->Leaf) {
        auto* inner = static_cast<TmtxRefInner*>(node);
        for (int i = 0; i < inner->N; ++i)
            FreeTree(inner->Children[i]);
    }
    DeleteNode(node);
}

// Moves the upper half of a full leaf into a new leaf linked right after it in the leaf chain; the
// left keeps N / 2 entries, so a leaf of 9 keeps 4 and gives 5. The parent's Firsts and Sizes are
// left to the caller.
TmtxRefLeaf* SplitLeaf(TmtxRefLeaf* leaf)
{
    auto* right = new TmtxRefLeaf();
    const int half = leaf->N / 2;
    right->N = leaf->N - half;
    std::memcpy(right->Items, leaf->Items + half, sizeof(TmtxRefEntry) * static_cast<size_t>(right->N));
    leaf->N = half;
    leaf->Size = leaf->N;
    right->Size = right->N;
    right->First = right->Items[0];
    right->Next = leaf->Next;
    if (right->Next)
        right->Next->Prev = right;
    right->Prev = leaf;
    leaf->Next = right;
    return right;
}

// Splits an inner node the same way, the left keeping N / 2 children; each half's Size is summed
// afresh from its Sizes, since the split divides children, not entries. The caller links the new
// node into the parent.
TmtxRefInner* SplitInner(TmtxRefInner* inner)
{
    auto* right = new TmtxRefInner();
    const int half = inner->N / 2;
    right->N = inner->N - half;
    std::memcpy(right->Children, inner->Children + half,
                sizeof(TmtxRefNode*) * static_cast<size_t>(right->N));
    std::memcpy(right->Firsts, inner->Firsts + half, sizeof(TmtxRefEntry) * static_cast<size_t>(right->N));
    std::memcpy(right->Sizes, inner->Sizes + half, sizeof(int) * static_cast<size_t>(right->N));
    inner->N = half;
    inner->Size = 0;
    for (int i = 0; i < inner->N; ++i)
        inner->Size += inner->Sizes[i];
    right->Size = 0;
    for (int i = 0; i < right->N; ++i)
        right->Size += right->Sizes[i];
    right->First = right->Children[0]->First;
    return right;
}

} // namespace

TmtxReferenceList::~TmtxReferenceList()
{
    Clear();
}

// Rebinding to the same vector keeps the tree; any other binding clears it first, because entries
// mean record ids under one binding and slots in FOwn under the other. A null vector binds the
// list to its own FOwn.
void TmtxReferenceList::Bind(const std::vector<PmtxRecord>* records)
{
    if (records == FRecords)
        return;
    Clear();
    FRecords = records ? records : &FOwn;
}

// A bound list stores the record's id as its entry; an unbound one appends the record to FOwn and
// stores its slot, so each call on an unbound list adds a slot, even for a record already held.
TmtxRefEntry TmtxReferenceList::EntryOf(PmtxRecord record)
{
    if (Bound())
        return static_cast<TmtxRefEntry>(record->RecordId);
    FOwn.push_back(record);
    return static_cast<TmtxRefEntry>(FOwn.size() - 1);
}

int TmtxReferenceList::Count() const
{
    return FRoot ? FRoot->Size : 0;
}

// Bumps the change count so remembered positions expire; FOwn is emptied only when the list owns
// its records, never the bound vector.
void TmtxReferenceList::Clear()
{
    ++FChangeCount;
    FreeTree(FRoot);
    FRoot = nullptr;
    if (!Bound())
        FOwn.clear();
}

// Out-of-range positions give null. Each level subtracts the sizes of the children it skips until
// the position falls inside one: with Sizes {5, 7}, position 8 goes to child 1 as 3.
PmtxRecord TmtxReferenceList::At(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    TmtxRefNode* node = FRoot;
    while (!node->Leaf) {
        auto* inner = static_cast<TmtxRefInner*>(node);
        int i = 0;
        while (position >= inner->Sizes[i]) {
            position -= inner->Sizes[i];
            ++i;
        }
        node = inner->Children[i];
    }
    return Resolve(static_cast<TmtxRefLeaf*>(node)->Items[position]);
}

// Any position is clamped into 0..Count(), so a negative one inserts first and a large one
// appends. An empty list gets a single leaf as root before the descent.
void TmtxReferenceList::Insert(int position, PmtxRecord record)
{
    const TmtxRefEntry entry = EntryOf(record);
    ++FChangeCount;
    position = std::clamp(position, 0, Count());
    if (!FRoot)
        FRoot = new TmtxRefLeaf();
    TmtxRefInner* path[MaxDepth];
    int pathIndex[MaxDepth];
    int depth = 0;
    TmtxRefNode* node = FRoot;
    while (!node->Leaf) {
        auto* inner = static_cast<TmtxRefInner*>(node);
        int i = 0;
        // Unlike At, the scan never passes the last child, so position Count() (an append) lands
        // at the end of the rightmost leaf instead of past the array.
        while (i < inner->N - 1 && position >= inner->Sizes[i]) {
            position -= inner->Sizes[i];
            ++i;
        }
        path[depth] = inner;
        pathIndex[depth] = i;
        ++depth;
        node = inner->Children[i];
    }
    auto* leaf = static_cast<TmtxRefLeaf*>(node);
    std::memmove(leaf->Items + position + 1, leaf->Items + position,
                 sizeof(TmtxRefEntry) * static_cast<size_t>(leaf->N - position));
    leaf->Items[position] = entry;
    ++leaf->N;
    ++leaf->Size;
    leaf->First = leaf->Items[0];
    // A leaf that reaches its capacity splits at once, so leaves hold at most capacity - 1 entries
    // between calls and the memmove above always has room.
    TmtxRefNode* sibling = leaf->N == LeafCapacity ? SplitLeaf(leaf) : nullptr;
    for (int k = depth - 1; k >= 0; --k) {
        TmtxRefInner* inner = path[k];
        const int i = pathIndex[k];
        ++inner->Size;
        // Every ancestor on the path gains one entry, and its record of the child it descended
        // into is refreshed, since that child's first entry or size may have changed or it may
        // have split.
        inner->Firsts[i] = inner->Children[i]->First;
        inner->Sizes[i] = inner->Children[i]->Size;
        // The new right half goes in just after the child it split from, shifting later children
        // one slot; the parent may then reach capacity and split, carrying a new node one level
        // up.
        if (sibling) {
            std::memmove(inner->Children + i + 2, inner->Children + i + 1,
                         sizeof(TmtxRefNode*) * static_cast<size_t>(inner->N - i - 1));
            std::memmove(inner->Firsts + i + 2, inner->Firsts + i + 1,
                         sizeof(TmtxRefEntry) * static_cast<size_t>(inner->N - i - 1));
            std::memmove(inner->Sizes + i + 2, inner->Sizes + i + 1,
                         sizeof(int) * static_cast<size_t>(inner->N - i - 1));
            inner->Children[i + 1] = sibling;
            inner->Firsts[i + 1] = sibling->First;
            inner->Sizes[i + 1] = sibling->Size;
            ++inner->N;
            sibling = inner->N == InnerCapacity ? SplitInner(inner) : nullptr;
        }
        inner->First = inner->Firsts[0];
    }
    // A split that reached the root grows the tree by one level: a new root holds the old root and
    // its new sibling.
    if (sibling) {
        auto* root = new TmtxRefInner();
        root->Children[0] = FRoot;
        root->Children[1] = sibling;
        root->Firsts[0] = FRoot->First;
        root->Firsts[1] = sibling->First;
        root->Sizes[0] = FRoot->Size;
        root->Sizes[1] = sibling->Size;
        root->N = 2;
        root->Size = FRoot->Size + sibling->Size;
        root->First = FRoot->First;
        FRoot = root;
    }
}

void TmtxReferenceList::Remove(int position)
{
    // The change count is bumped even when the position is out of range and nothing is removed.
    ++FChangeCount;
    if (position < 0 || position >= Count())
        return;
    TmtxRefInner* path[MaxDepth];
    int pathIndex[MaxDepth];
    int depth = 0;
    TmtxRefNode* node = FRoot;
    while (!node->Leaf) {
        auto* inner = static_cast<TmtxRefInner*>(node);
        int i = 0;
        while (position >= inner->Sizes[i]) {
            position -= inner->Sizes[i];
            ++i;
        }
        path[depth] = inner;
        pathIndex[depth] = i;
        ++depth;
        node = inner->Children[i];
    }
    auto* leaf = static_cast<TmtxRefLeaf*>(node);
    std::memmove(leaf->Items + position, leaf->Items + position + 1,
                 sizeof(TmtxRefEntry) * static_cast<size_t>(leaf->N - position - 1));
    --leaf->N;
    --leaf->Size;
    // An emptied leaf's First falls to 0; such a leaf is unlinked and deleted below.
    leaf->First = leaf->N > 0 ? leaf->Items[0] : 0;
    // A small leaf gives its references to its left neighbour under the same parent.
    if (depth > 0 && leaf->N > 0 && leaf->N < LeafCapacity / 4 && pathIndex[depth - 1] > 0) {
        auto* left = static_cast<TmtxRefLeaf*>(path[depth - 1]->Children[pathIndex[depth - 1] - 1]);
        // The merge happens only when the left neighbour shares the parent and both fit in half a
        // leaf; the leaf is then emptied so the code below deletes it like any leaf that lost its
        // last entry. Levels above the parent need no size change for this, since both leaves lie
        // under the same parent.
        if (left->N + leaf->N <= LeafCapacity / 2) {
            std::memcpy(left->Items + left->N, leaf->Items,
                        sizeof(TmtxRefEntry) * static_cast<size_t>(leaf->N));
            left->N += leaf->N;
            left->Size = left->N;
            path[depth - 1]->Sizes[pathIndex[depth - 1] - 1] = left->Size;
            leaf->N = 0;
            leaf->Size = 0;
        }
    }
    // removeChild tells each level whether the child it descended into must be dropped; it
    // cascades upward while a parent is left with no children.
    bool removeChild = leaf->N == 0;
    if (removeChild) {
        if (leaf->Prev)
            leaf->Prev->Next = leaf->Next;
        if (leaf->Next)
            leaf->Next->Prev = leaf->Prev;
    }
    for (int k = depth - 1; k >= 0; --k) {
        TmtxRefInner* inner = path[k];
        const int i = pathIndex[k];
        // Each ancestor loses exactly one entry, whether or not a merge happened.
        --inner->Size;
        if (removeChild) {
            DeleteNode(inner->Children[i]);
            std::memmove(inner->Children + i, inner->Children + i + 1,
                         sizeof(TmtxRefNode*) * static_cast<size_t>(inner->N - i - 1));
            std::memmove(inner->Firsts + i, inner->Firsts + i + 1,
                         sizeof(TmtxRefEntry) * static_cast<size_t>(inner->N - i - 1));
            std::memmove(inner->Sizes + i, inner->Sizes + i + 1,
                         sizeof(int) * static_cast<size_t>(inner->N - i - 1));
            --inner->N;
            removeChild = inner->N == 0;
        } else {
            inner->Firsts[i] = inner->Children[i]->First;
            inner->Sizes[i] = inner->Children[i]->Size;
        }
        inner->First = inner->N > 0 ? inner->Firsts[0] : 0;
    }
    // A tree with no entries left, or an emptied root, is freed whole and the list becomes empty.
    if (removeChild || FRoot->Size == 0) {
        FreeTree(FRoot);
        FRoot = nullptr;
        return;
    }
    // Removal never merges inner nodes, but a root left with one child is replaced by that child,
    // level by level, so no single-child levels stay at the top.
    while (!FRoot->Leaf && FRoot->N == 1) {
        auto* old = static_cast<TmtxRefInner*>(FRoot);
        FRoot = old->Children[0];
        delete old;
    }
}

// Builds a fresh tree bottom-up from count entries produced by entry(i): leaves of BulkFill
// entries chained left to right, then levels of inner nodes of BulkFill children until one node
// remains. With count = 2 * BulkFill + 1 the leaves hold BulkFill, BulkFill and 1 entries, and one
// inner node over them becomes the root.
template <typename Entry> void TmtxReferenceList::AssignLeaves(size_t count, const Entry& entry)
{
    ++FChangeCount;
    // The old root is detached before it is freed; FOwn is not touched here, so each caller
    // decides whether it is reset.
    TmtxRefNode* old = FRoot;
    FRoot = nullptr;
    FreeTree(old);
    if (count == 0)
        return;
    std::vector<TmtxRefNode*> level;
    TmtxRefLeaf* previous = nullptr;
    for (size_t start = 0; start < count; start += BulkFill) {
        auto* leaf = new TmtxRefLeaf();
        leaf->N = static_cast<int>(std::min<size_t>(BulkFill, count - start));
        for (int i = 0; i < leaf->N; ++i)
            leaf->Items[i] = entry(start + static_cast<size_t>(i));
        leaf->Size = leaf->N;
        leaf->First = leaf->Items[0];
        leaf->Prev = previous;
        if (previous)
            previous->Next = leaf;
        previous = leaf;
        level.push_back(leaf);
    }
    // Only the last node of each level may be short; a count of at most BulkFill leaves a single
    // leaf as root.
    while (level.size() > 1) {
        std::vector<TmtxRefNode*> upper;
        for (size_t start = 0; start < level.size(); start += BulkFill) {
            auto* inner = new TmtxRefInner();
            inner->N = static_cast<int>(std::min<size_t>(BulkFill, level.size() - start));
            for (int i = 0; i < inner->N; ++i) {
                inner->Children[i] = level[start + static_cast<size_t>(i)];
                inner->Firsts[i] = inner->Children[i]->First;
                inner->Sizes[i] = inner->Children[i]->Size;
                inner->Size += inner->Sizes[i];
            }
            inner->First = inner->Children[0]->First;
            upper.push_back(inner);
        }
        level.swap(upper);
    }
    FRoot = level.front();
}

void TmtxReferenceList::Assign(const std::vector<PmtxRecord>& records)
{
    // An unbound list restarts FOwn so the new entries number 0..n-1 in the order of records; a
    // bound one stores each record's id.
    if (!Bound())
        FOwn.clear();
    AssignLeaves(records.size(), [&](size_t i) { return EntryOf(records[i]); });
}

void TmtxReferenceList::AssignEntries(const std::vector<TmtxRefEntry>& entries)
{
    // Entries are taken as they are, so they must already be valid under the list's current
    // binding.
    AssignLeaves(entries.size(), [&](size_t i) { return entries[i]; });
}

void TmtxReferenceList::AssignFirst(size_t count)
{
    // Entries 0..count-1: under a binding these are record ids, so this suits a record list whose
    // ids run densely from 0.
    AssignLeaves(count, [](size_t i) { return static_cast<TmtxRefEntry>(i); });
}

std::vector<PmtxRecord> TmtxReferenceList::ToVector() const
{
    std::vector<PmtxRecord> result;
    result.reserve(static_cast<size_t>(Count()));
    // Walks every leaf in order, resolving each entry to its record.
    for (TCursor cursor(*this, 0); cursor.Valid(); cursor.Next())
        result.push_back(cursor.Record());
    return result;
}

TmtxReferenceList::TCursor::TCursor(const TmtxReferenceList& list, int position)
    : FList(&list), FLeaf(nullptr), FIndex(0), FPosition(position)
{
    // A position outside 0..Count()-1 leaves the cursor with no leaf; otherwise it descends like
    // At and keeps the leaf and the index within it.
    if (position < 0 || position >= list.Count())
        return;
    TmtxRefNode* node = list.FRoot;
    while (!node->Leaf) {
        auto* inner = static_cast<TmtxRefInner*>(node);
        int i = 0;
        while (position >= inner->Sizes[i]) {
            position -= inner->Sizes[i];
            ++i;
        }
        node = inner->Children[i];
    }
    FLeaf = static_cast<TmtxRefLeaf*>(node);
    FIndex = position;
}

PmtxRecord TmtxReferenceList::TCursor::Record() const
{
    return FLeaf ? FList->Resolve(FLeaf->Items[FIndex]) : nullptr;
}

void TmtxReferenceList::TCursor::Next()
{
    // Steps within the leaf and follows Next at its end; past the last leaf the cursor has no leaf
    // and every later step does nothing.
    if (!FLeaf)
        return;
    ++FPosition;
    if (++FIndex >= FLeaf->N) {
        FLeaf = FLeaf->Next;
        FIndex = 0;
    }
}

// Exposes the entries from the cursor to the end of its leaf, for scans that handle a whole leaf
// at once; the cursor itself does not move.
const TmtxRefEntry* TmtxReferenceList::TCursor::LeafRest(int& n) const
{
    if (!FLeaf) {
        n = 0;
        return nullptr;
    }
    n = FLeaf->N - FIndex;
    return FLeaf->Items + FIndex;
}

void TmtxReferenceList::TCursor::NextLeaf()
{
    if (!FLeaf)
        return;
    // Jumps to the first entry of the next leaf, advancing the position by the entries skipped in
    // this one.
    FPosition += FLeaf->N - FIndex;
    FLeaf = FLeaf->Next;
    FIndex = 0;
}

// The mirror of LeafRest: entries from the start of the leaf up to and including the cursor, so n
// = FIndex + 1.
const TmtxRefEntry* TmtxReferenceList::TCursor::LeafFront(int& n) const
{
    if (!FLeaf) {
        n = 0;
        return nullptr;
    }
    n = FIndex + 1;
    return FLeaf->Items;
}

void TmtxReferenceList::TCursor::PriorLeaf()
{
    if (!FLeaf)
        return;
    // Lands on the last entry of the previous leaf: with FIndex 3 the position drops by 4.
    FPosition -= FIndex + 1;
    FLeaf = FLeaf->Prev;
    FIndex = FLeaf ? FLeaf->N - 1 : 0;
}

void TmtxReferenceList::TCursor::Prior()
{
    if (!FLeaf)
        return;
    --FPosition;
    if (--FIndex < 0) {
        FLeaf = FLeaf->Prev;
        FIndex = FLeaf ? FLeaf->N - 1 : 0;
    }
}

// ---- index ----

TmtxReferenceList& TmtxIndex::References()
{
    // Binds the list to the store's record list on each access, so entries are record ids; binding
    // to the same list again keeps the tree, while a different one empties it.
    FReferences.Bind(&FTable->IndexStore()->RecordList());
    return FReferences;
}

TmtxIndex::TmtxIndex(TmtxIndexListener* table, const std::string& name, const std::string& fieldNames,
                     TIndexOptions options, bool rowOrder)
    : FTable(table), FName(name), FFieldNames(rowOrder ? std::string() : fieldNames), FOptions(options),
      FRowOrder(rowOrder)
{
    // A row-order index has no field names or field list. Otherwise the index's descending and
    // case-insensitive options are added to every field's compare options.
    if (!rowOrder) {
        table->BuildIndexFieldList(FFieldList, fieldNames);
        for (int i = 0; i < FFieldList.Count(); ++i) {
            TmtxMemTableCompareOptions o = FFieldList.Options(i);
            if (options & ixDescending)
                o |= mtcoDescending;
            if (options & ixCaseInsensitive)
                o |= mtcoCaseInsensitive;
            FFieldList.SetOptions(i, o);
        }
    }
    // An index created over an empty store already counts as ordered; over stored records it
    // starts unordered until sorted or rebuilt.
    FOrdered = table->IndexStore()->RecordCount() == 0;
}

int TmtxIndex::CompareIndexKeys(PmtxRecord key, PmtxRecord record, const TmtxFieldList* fields, bool partial,
                                bool tieBreak) const
{
    const TmtxFieldList& list = fields ? *fields : FFieldList;
    int result = FTable->IndexStore()->CompareRecordKeys(key, record, list, 0, partial, false, 0);
    // Equal keys are ordered further: two records with negative Position compare by RecordId, a
    // record with Position >= 0 sorts after one with a negative Position, and two with Positions
    // >= 0 stay equal.
    if (result == 0 && tieBreak) {
        const int kp = key->Position, rp = record->Position;
        if (kp < 0 && rp < 0)
            result = (key->RecordId > record->RecordId) - (key->RecordId < record->RecordId);
        else if (kp >= 0 && rp < 0)
            result = 1;
        else if (kp < 0 && rp >= 0)
            result = -1;
        else
            result = 0;
        // A descending first field reverses the tie-break too, so it agrees with the reversed key
        // order.
        if (list.Count() > 0 && (list.Options(0) & mtcoDescending))
            result = -result;
    }
    return result;
}

void TmtxIndex::Clear()
{
    FReferences.Clear();
    // A cleared index is neither ordered nor stale until it is loaded or rebuilt again.
    FOrdered = false;
    FStale = false;
}

std::vector<PmtxRecord> TmtxIndex::LoadedReferences()
{
    TmtxCommon* store = FTable->IndexStore();
    // The store stays under its guard for the whole scan by id.
    TmtxCommon::TGuard guard(store);
    std::vector<PmtxRecord> refs;
    refs.reserve(static_cast<size_t>(store->RecordCount()));
    for (int id = 0; id < store->RecordCount(); ++id) {
        PmtxRecord record = store->Records(id);
        // Records lie far apart in memory: ask for the headers a little ahead while this one is read.
        if (PmtxRecord ahead = store->Records(id + 16))
            __builtin_prefetch(ahead);
        // A record kept as a deleted version left every index when it was deleted; a rebuild
        // leaves it out as well, so that it never holds a unique key again.
        if (record && record->UpdateStatus != mtusDeleted && PassesFilter(record))
            refs.push_back(record);
    }
    return refs;
}

void TmtxIndex::LoadFromStore()
{
    // The references are gathered before Clear, then assigned in store order, which leaves
    // FOrdered false.
    std::vector<PmtxRecord> refs = LoadedReferences();
    Clear();
    References().Assign(refs);
}

// Sorts a[lo..hi] with the tie-breaking comparison. Ranges of five or fewer entries are left as
// they are for the insertion pass in SortReferences.
void TmtxIndex::QuickSort(std::vector<PmtxRecord>& a, int lo, int hi)
{
    auto cmp = [this](PmtxRecord x, PmtxRecord y) { return CompareIndexKeys(x, y, nullptr, false, true); };
    while (hi - lo > 4) {
        const int mid = (lo + hi) / 2;
        // Median of three: afterwards a[lo] <= a[mid] <= a[hi]. The median is parked at hi - 1,
        // and a[lo] and a[hi] then stop the two inner scans without bounds checks.
        if (cmp(a[lo], a[mid]) > 0)
            std::swap(a[lo], a[mid]);
        if (cmp(a[lo], a[hi]) > 0)
            std::swap(a[lo], a[hi]);
        if (cmp(a[mid], a[hi]) > 0)
            std::swap(a[mid], a[hi]);
        std::swap(a[mid], a[hi - 1]);
        PmtxRecord pivot = a[hi - 1];
        int i = lo, j = hi - 1;
        for (;;) {
            while (cmp(a[++i], pivot) < 0) {
            }
            while (cmp(a[--j], pivot) > 0) {
            }
            // The scans crossing ends the partition; the pivot is swapped into place at i, with
            // lo..j before it and i + 1..hi after.
            if (i > j)
                break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[i], a[hi - 1]);
        // Recurse into the smaller part, loop on the larger (bounded stack).
        if (j - lo < hi - (i + 1)) {
            QuickSort(a, lo, j);
            lo = i + 1;
        } else {
            QuickSort(a, i + 1, hi);
            hi = j;
        }
    }
}

// The quicksort leaves short runs unsorted and the insertion pass finishes them, each element
// moving only within its short run.
void TmtxIndex::SortReferences(std::vector<PmtxRecord>& refs, bool checkUnique)
{
    const int n = static_cast<int>(refs.size());
    QuickSort(refs, 0, n - 1);
    for (int i = 1; i < n; ++i) {
        PmtxRecord x = refs[static_cast<size_t>(i)];
        int j = i;
        while (j > 0 && CompareIndexKeys(refs[static_cast<size_t>(j - 1)], x, nullptr, false, true) > 0) {
            refs[static_cast<size_t>(j)] = refs[static_cast<size_t>(j - 1)];
            --j;
        }
        refs[static_cast<size_t>(j)] = x;
    }
    // The sorted list replaces the references and the index counts as ordered before any duplicate
    // check.
    References().Assign(refs);
    FOrdered = true;
    // Uniqueness is checked on neighbours without the tie-break; a duplicate throws after the
    // sorted references are already in place.
    if (checkUnique && (FOptions & ixUnique)) {
        for (int i = 1; i < n; ++i)
            if (CompareIndexKeys(refs[static_cast<size_t>(i - 1)], refs[static_cast<size_t>(i)], nullptr,
                                 false, false) == 0)
                throw EMemTableError(mtxSDuplicateIndexValue);
    }
}

void TmtxIndex::Sort()
{
    // Row-order indexes keep their order and are never sorted. Others are re-sorted from their own
    // current references under the store's guard, with progress reported at 0 and 100.
    if (FRowOrder)
        return;
    FTable->IndexProgress(0, mtpcSort);
    {
        TmtxCommon::TGuard guard(FTable->IndexStore());
        std::vector<PmtxRecord> refs = FReferences.ToVector();
        BuildSorted(refs, true);
    }
    FTable->IndexProgress(100, mtpcSort);
}

void TmtxIndex::Rebuild()
{
    TmtxCommon* store = FTable->IndexStore();
    TmtxCommon::TGuard guard(store);
    // DenseRecords is used only when the table is open and no filter is set; otherwise a null
    // pointer sends the rebuild through LoadedReferences, which skips deleted and filtered
    // records.
    const std::vector<PmtxRecord>* all =
        FTable->IndexTableOpen() && !FTable->IndexFilterSet() ? store->DenseRecords() : nullptr;
    if (all) {
        // Every stored record goes in as it stands: no list of them is gathered.
        Clear();
        if (!all->empty()) {
            if (FRowOrder) {
                References().AssignFirst(all->size()); // ids 0 to n - 1, in order
            } else {
                FTable->IndexProgress(0, mtpcSort);
                BuildFromList(*all);
                FTable->IndexProgress(100, mtpcSort);
            }
        }
    } else if (FTable->IndexTableOpen()) {
        std::vector<PmtxRecord> refs = LoadedReferences();
        Clear();
        if (!refs.empty()) {
            if (FRowOrder) {
                References().Assign(refs);
            } else {
                FTable->IndexProgress(0, mtpcSort);
                BuildSorted(refs, true);
                FTable->IndexProgress(100, mtpcSort);
            }
        }
    } else {
        // A closed table leaves the references as they are and only marks the index ordered.
        FOrdered = true;
    }
    // The table is told of every rebuild, whichever branch ran.
    FTable->IndexRebuilt(this);
}

bool TmtxIndex::FindKeyPosition(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly,
                                int& position, int& lastCompare)
{
    FTable->IndexProgress(0, mtpcSearch);
    bool found;
    {
        TmtxCommon::TGuard guard(FTable->IndexStore());
        // Binary search needs an ordered key index of more than 20 entries; small or unordered
        // indexes, and the row-order index, are searched linearly.
        if (FOrdered && !FRowOrder && Count() > 20)
            found = BinarySearch(key, fields, nearest, visibleOnly, position, lastCompare);
        else
            found = LinearSearch(key, fields, nearest, visibleOnly, 0, position, lastCompare);
    }
    FTable->IndexProgress(100, mtpcSearch);
    return found;
}

namespace
{

// The first position whose record does not sort before the key (as LowerBound) when it lies in
// the leaf of `position` or in the leaf after it, found with a comparison at each end of a leaf
// and a binary search inside it; -1 when it lies elsewhere.
template <typename Before>
int LowerBoundNear(const TmtxReferenceList& list, int position, const Before& before)
{
    // The cursor is clamped to the last entry so a hint of Count() still starts in the last leaf;
    // an empty list gives -1.
    TmtxReferenceList::TCursor cursor(list, std::min(position, list.Count() - 1));
    if (!cursor.Valid())
        return -1;
    int front = 0, rest = 0;
    const TmtxRefEntry* items = cursor.LeafFront(front);
    cursor.LeafRest(rest);
    // front - 1 entries lie before the cursor in its leaf, so start is the leaf's first position
    // and n its full length.
    int start = cursor.Position() - (front - 1);
    int n = front - 1 + rest;
    for (int leaf = 0; leaf < 2; ++leaf) {
        // items[0, n): the leaf at `start`; the entries before it sort before the key when leaf > 0.
        if (!before(list.Resolve(items[0])))
            return leaf > 0 || start == 0 ? start : -1;
        // The first entry sorts before the key and the last does not, so the bound lies in 1..n-1
        // of this leaf: with start 40 and n 10 the search covers positions 41 to 49.
        if (!before(list.Resolve(items[n - 1]))) {
            int lo = 1, hi = n - 1;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (before(list.Resolve(items[mid])))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return start + lo;
        }
        // The whole leaf sorts before the key: the next leaf is tried, and its first entry closes
        // the bound if it does not sort before.
        cursor.NextLeaf();
        if (!cursor.Valid())
            return list.Count(); // every record sorts before the key
        start = cursor.Position();
        items = cursor.LeafRest(n);
    }
    return -1;
}

} // namespace

// Positions of equal keys are contiguous, so the first position whose record does
// not sort before the key is the first of several equal keys (or the insertion point).
bool TmtxIndex::BinarySearch(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly,
                             int& position, int& lastCompare)
{
    // before(record) holds while the record's key sorts below the search key, so the bound is the
    // first equal or greater key; the tie-break is left out so all equal keys form one run.
    const auto before = [&](PmtxRecord record) {
        return CompareIndexKeys(key, record, fields, false, false) > 0;
    };
    int lo = -1;
    // A search by the index's own key looks first around where the last one ended: keys looked up
    // in their order (the notes of items in the order they were made) are each found within a leaf
    // or two, with a few comparisons instead of a descent from the root. After a miss the next
    // searches descend at once: a miss costs comparisons with records far from the key.
    if (!fields && FHintChange == FReferences.ChangeCount() && FHintPosition >= 0) {
        // While FNearSkips is above zero each search goes straight to the full descent, counting
        // it down; a miss of the near search sets it to 16, so the next 16 searches by the index's
        // key skip the near look.
        if (FNearSkips > 0) {
            --FNearSkips;
        } else {
            lo = LowerBoundNear(FReferences, FHintPosition, before);
            if (lo < 0)
                FNearSkips = 16;
        }
    }
    if (lo < 0)
        lo = FReferences.LowerBound(before);
    // Only searches by the index's own fields leave a hint, tagged with the change count so any
    // later edit of the list voids it; InsertionPoint checks the same tag.
    if (!fields) {
        FHintPosition = lo;
        FHintChange = FReferences.ChangeCount();
    }
    bool found = false;
    // A bound at Count() means every key sorts before the search key; lastCompare stays 1 then.
    lastCompare = 1;
    if (lo < Count()) {
        lastCompare = CompareIndexKeys(key, FReferences.At(lo), fields, false, false);
        found = lastCompare == 0;
    }
    // When the table hides records and the one at the bound is hidden, the scan moves forward: an
    // exact search takes the first visible equal key, a nearest one the first visible equal or
    // greater key, and no match yields position -1.
    if (lo < Count() && visibleOnly && FTable->IndexHidesRecords() &&
        !FTable->IndexRecordVisible(FReferences.At(lo))) {
        int match = -1;
        TmtxReferenceList::TCursor cursor(FReferences, lo + 1);
        for (; cursor.Valid(); cursor.Next()) {
            PmtxRecord record = cursor.Record();
            const int c = CompareIndexKeys(key, record, fields, false, false);
            if (!nearest && c < 0)
                break; // past the equal keys: nothing equal follows
            if ((c == 0 || (nearest && c < 0)) && FTable->IndexRecordVisible(record)) {
                match = cursor.Position();
                lastCompare = c;
                found = c == 0;
                break;
            }
        }
        if (match < 0) {
            position = -1;
            return false;
        }
        lo = match;
    }
    position = lo;
    return found;
}

bool TmtxIndex::LinearSearch(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly,
                             int lo, int& position, int& lastCompare)
{
    // Scans from lo in list order, whatever the ordering, and stops at the first equal key that
    // passes the visibility rule or, in a nearest search, at the first greater key; with no stop,
    // position stays -1.
    const int hi = Count() - 1;
    position = -1;
    lastCompare = 0;
    for (TmtxReferenceList::TCursor cursor(FReferences, lo); cursor.Valid(); cursor.Next()) {
        const int p = cursor.Position();
        // Progress is a share of lo..hi taken every hundredth position: with lo 0 and 1000
        // entries, position 500 reports 50.
        if (p % 100 == 0)
            FTable->IndexProgress(static_cast<int>(static_cast<double>(p - lo) / (hi - lo + 1) * 100),
                                  mtpcSearch);
        PmtxRecord record = cursor.Record();
        // Each record is prepared by the table before its key is compared.
        FTable->PrepareRecordForSearch(record);
        const int c = CompareIndexKeys(key, record, fields, false, false);
        lastCompare = c;
        if ((c == 0 && (!visibleOnly || FTable->IndexRecordVisible(record))) || (nearest && c < 0)) {
            position = p;
            return true;
        }
    }
    return false;
}

int TmtxIndex::FindRecordPosition(PmtxRecord record, bool visibleOnly)
{
    // Returns the record's position in this index, or -1 when it is null, hidden under
    // visibleOnly, or absent.
    if (!record)
        return -1;
    TmtxCommon::TGuard guard(FTable->IndexStore());
    if (visibleOnly && FTable->IndexHidesRecords() && !FTable->IndexRecordVisible(record))
        return -1;
    // The record's Position is tried first as a direct hint, accepted only if that slot holds this
    // very record.
    const int hint = record->Position;
    if (hint >= 0 && hint < Count() && FReferences.At(hint) == record)
        return hint;
    int start = 0;
    bool bounded = false;
    // Ordered indexes above 20 entries narrow the walk: the row-order index looks up the record's
    // id, a key index finds the first of the record's equal keys. That key search by the record
    // itself also updates the index's search hint.
    if (FOrdered && Count() > 20) {
        if (FRowOrder) {
            int p = FindRecordIdPosition(record->RecordId);
            if (p >= 0 && FReferences.At(p) == record)
                return p;
        } else {
            int p = -1, last = 0;
            if (BinarySearch(record, nullptr, false, false, p, last) && p >= 0) {
                start = p;
                bounded = true;
            }
        }
    }
    const int hi = Count() - 1;
    // Reports each multiple of 100 within from..to: from 250 to 420 it reports 300 and 400.
    const auto progress = [&](int from, int to) { // every hundredth position visited, as reached
        for (int p = (from + 99) / 100 * 100; p <= to; p += 100)
            FTable->IndexProgress(static_cast<int>(static_cast<double>(p - start) / (hi - start + 1) * 100),
                                  mtpcSearch);
    };
    if (bounded)
        return FindInRun(record, start, progress);
    // The walk looks for the record itself, leaf by leaf, from the start.
    for (TmtxReferenceList::TCursor cursor(FReferences, start); cursor.Valid(); cursor.NextLeaf()) {
        // The first leaf may be entered partway, from the cursor; every entry is compared by
        // identity, not by key.
        int n = 0;
        const TmtxRefEntry* entries = cursor.LeafRest(n);
        if (n == 0)
            continue;
        const auto reference = [&](int i) { return FReferences.Resolve(entries[i]); };
        const int first = cursor.Position();
        for (int i = 0; i < n; ++i)
            if (reference(i) == record) {
                progress(first, first + i);
                return first + i;
            }
        progress(first, first + n - 1);
    }
    return -1;
}

int TmtxIndex::FindInRun(PmtxRecord record, int start, const std::function<void(int, int)>& progress)
{
    // In an ordered index the record lies among its equal keys, which run from `start` to the first
    // greater key. The run is walked leaf by leaf from both of its ends at once, looking for the
    // record itself: a record inserted goes before the equal keys there, so records changed in the
    // order they were inserted in stand each at the run's end, and in the reverse order each at
    // its start; either way every one is found at once, however long the run (an index on a field
    // that most rows share until a save gives each its own value).
    const int end = FReferences.LowerBound([&](PmtxRecord reference) {
        // The predicate holds for every equal or lower key, so end is the first position with a
        // greater key and the run is start..end - 1.
        return CompareIndexKeys(record, reference, nullptr, false, false) >= 0;
    });
    // front walks up from the run's start and back walks down from its last position.
    TmtxReferenceList::TCursor front(FReferences, start);
    TmtxReferenceList::TCursor back(FReferences, end - 1);
    int visited = 0; // positions looked at so far, from either end
    const auto looked = [&](int n) {
        progress(start + visited, start + visited + n - 1);
        visited += n;
    };
    // between counts the run positions neither end has looked at; the walk stops when it reaches
    // zero.
    const auto between = [&] { return back.Position() - front.Position() + 1; };
    while (front.Valid() && back.Valid() && between() > 0) {
        int n = 0;
        const TmtxRefEntry* entries = front.LeafRest(n);
        // Only the part of the front leaf inside the unvisited run is compared, so the two ends
        // never look at a position twice.
        n = std::min(n, between());
        for (int i = 0; i < n; ++i)
            if (FReferences.Resolve(entries[i]) == record) {
                looked(i + 1);
                return front.Position() + i;
            }
        looked(n);
        front.NextLeaf();
        if (!front.Valid() || between() <= 0)
            break;
        // back's leaf is read from its start up to the cursor and compared from the cursor
        // downward, entries[n - 1 - i] lying i places below back.
        entries = back.LeafFront(n);
        const int count = std::min(n, between());
        for (int i = 0; i < count; ++i)
            if (FReferences.Resolve(entries[n - 1 - i]) == record) {
                looked(i + 1);
                return back.Position() - i;
            }
        looked(count);
        back.PriorLeaf();
    }
    return -1;
}

int TmtxIndex::FindRecordIdPosition(int32_t recordId)
{
    TmtxCommon::TGuard guard(FTable->IndexStore());
    // In an ordered row-order index ids ascend, so a lower bound on RecordId finds the id at once;
    // otherwise, or when that slot holds another id, every position is scanned from the start.
    if (FOrdered && FRowOrder) {
        int p = FReferences.LowerBound([recordId](PmtxRecord r) { return r->RecordId < recordId; });
        if (p < Count() && FReferences.At(p)->RecordId == recordId)
            return p;
    }
    for (TmtxReferenceList::TCursor cursor(FReferences, 0); cursor.Valid(); cursor.Next())
        if (cursor.Record()->RecordId == recordId)
            return cursor.Position();
    return -1;
}

int TmtxIndex::InsertionPoint(PmtxRecord key)
{
    const int count = Count();
    // The remembered hint is reused when the list has not changed, the key sorts above the entry
    // before it and not above the entry at it; that makes the hint the first position of equal or
    // greater keys. A binary key search by the same key, such as CheckUnique can make, leaves such
    // a hint.
    if (FHintChange == FReferences.ChangeCount() && FHintPosition >= 0 && FHintPosition <= count &&
        (FHintPosition == 0 ||
         CompareIndexKeys(key, FReferences.At(FHintPosition - 1), nullptr, false, false) > 0) &&
        (FHintPosition == count ||
         CompareIndexKeys(key, FReferences.At(FHintPosition), nullptr, false, false) <= 0))
        return FHintPosition;
    int position = -1, last = 0;
    FindKeyPosition(key, nullptr, true, false, position, last);
    // A nearest search that finds no equal or greater key means the key goes at the end.
    return position < 0 ? count : position;
}

bool TmtxIndex::PassesFilter(PmtxRecord record)
{
    return FTable->AcceptIntoIndex(this, record);
}

// ---- collection ----

TmtxIndexes::TmtxIndexes(TmtxIndexListener* table) : FTable(table)
{
    // The row-order index always occupies slot 0 and takes no field names.
    FItems.push_back(std::make_unique<TmtxIndex>(table, mtxRowOrderIndexName, "", 0, true));
}

TmtxIndex* TmtxIndexes::Add(std::unique_ptr<TmtxIndex> index)
{
    // Number is the index's slot in FItems, kept in step by Remove.
    index->SetNumber(Count());
    FItems.push_back(std::move(index));
    return FItems.back().get();
}

TmtxIndex* TmtxIndexes::AddFromDef(const TIndexDef& def)
{
    // An index definition must name fields; the row-order index is the only one built without
    // them.
    if (def.Fields.empty())
        throw EMemTableError(mtxSMissingIndexFields);
    return Add(std::make_unique<TmtxIndex>(FTable, def.Name, def.Fields, def.Options, false));
}

TmtxIndex* TmtxIndexes::FindByName(const std::string& name) const
{
    // Names match case-insensitively in ASCII, and the first match in slot order wins.
    for (const auto& index : FItems)
        if (AsciiSameText(index->Name(), name))
            return index.get();
    return nullptr;
}

TmtxIndex* TmtxIndexes::FindByFieldNames(const std::string& fieldNames) const
{
    // The row-order index has empty field names, so a search for an empty string finds it.
    for (const auto& index : FItems)
        if (AsciiSameText(index->FieldNames(), fieldNames))
            return index.get();
    return nullptr;
}

void TmtxIndexes::Remove(TmtxIndex* index)
{
    // The row-order index cannot be removed. The table is told before the index is destroyed, with
    // the row-order index handed over alongside.
    if (!index || index->RowOrderKind())
        return;
    FTable->IndexRemoved(index, RowOrderIndex());
    auto it = std::find_if(FItems.begin(), FItems.end(), [index](const auto& p) { return p.get() == index; });
    if (it != FItems.end())
        FItems.erase(it);
    // Later indexes shift down one slot and are renumbered to match.
    for (int i = 0; i < Count(); ++i)
        FItems[static_cast<size_t>(i)]->SetNumber(i);
}

void TmtxIndexes::Clear()
{
    // Removing from the back never meets the row-order index at slot 0, so the loop ends with only
    // it left, which is then emptied.
    while (Count() > 1)
        Remove(FItems.back().get());
    RowOrderIndex()->Clear();
}

void TmtxIndexes::MarkAllUnordered()
{
    for (auto& index : FItems)
        index->SetOrdered(false);
}

void TmtxIndexes::EmptyAll()
{
    // An empty index is trivially ordered, so each one is cleared and marked ordered.
    for (auto& index : FItems) {
        index->References().Clear();
        index->SetOrdered(true);
    }
}

void TmtxIndexes::CheckUnique(PmtxRecord buffer, PmtxRecord replaced)
{
    // With indexes enabled, every unique index is searched for buffer's key; a match at any record
    // other than replaced throws, so a record keeping its own key passes.
    if (!FTable->IndexesEnabled())
        return;
    for (auto& index : FItems) {
        if (!(index->Options() & ixUnique))
            continue;
        int position = -1, last = 0;
        if (index->FindKeyPosition(buffer, nullptr, false, false, position, last) && position >= 0 &&
            index->References().At(position) != replaced)
            throw EMemTableError(mtxSDuplicateIndexValue);
    }
}

void TmtxIndexes::InsertInto(TmtxIndex* index, PmtxRecord stored, PmtxRecord keyBuffer, int)
{
    // The key comes from keyBuffer, which may differ from stored when a change moves a record; an
    // empty index takes it at 0 without a search.
    const int place = index->Count() == 0 ? 0 : index->InsertionPoint(keyBuffer);
    index->References().Insert(place, stored);
    // For the table's current index the table is repositioned to the new place and the record
    // remembers it in Position.
    if (FTable->IsCurrentIndex(index)) {
        FTable->RepositionTo(place);
        stored->Position = place;
    }
}

void TmtxIndexes::ApplyRecordChange(TmtxRecordChange op, PmtxRecord stored, PmtxRecord buffer, int position)
{
    // Carries one record operation into every index in slot order.
    for (auto& holder : FItems) {
        TmtxIndex* index = holder.get();
        const bool current = FTable->IsCurrentIndex(index);
        // With indexes off, inserts and changes only mark each index unordered and stale; deletes
        // still go through, reloading a stale index first.
        if (!(FTable->IndexesEnabled() || op == mtrcDelete)) {
            index->SetOrdered(false);
            index->FStale = true;
            continue;
        }
        // An index left unordered (changes made while indexes were off) may miss
        // records or hold them out of order: reload it before marking it ordered.
        bool reloaded = false;
        // A stale index is refilled from the store; a key index is sorted without the unique
        // check.
        if (index->FStale) {
            std::vector<PmtxRecord> refs = index->LoadedReferences();
            if (index->RowOrderKind())
                index->References().Assign(refs);
            else
                index->BuildSorted(refs, false);
            reloaded = true;
            index->FStale = false;
        }
        index->SetOrdered(true);
        switch (op) {
        case mtrcInsert: {
            // The reload has read the store, so the record is not inserted again; only the current
            // index looks up its position.
            if (reloaded) {
                if (current) {
                    int p = index->FindRecordPosition(stored, false);
                    FTable->RepositionTo(p);
                    stored->Position = p;
                }
                break;
            }
            // A record the index's filter rejects is left out.
            if (!index->PassesFilter(stored))
                break;
            // Sorted indexes place the record by its own key; others append it, except that the
            // current index puts it at position - 1 when that lies in 0..Count(): position 3 puts
            // it at slot 2.
            if (index->SortedKind()) {
                InsertInto(index, stored, stored, position);
            } else {
                int place = index->Count();
                if (current && position >= 1 && position - 1 <= index->Count())
                    place = position - 1;
                index->References().Insert(place, stored);
                if (current) {
                    FTable->RepositionTo(place);
                    stored->Position = place;
                }
            }
            break;
        }
        case mtrcChange: {
            if (index->RowOrderKind())
                break;
            // Only a change of key moves the record. stored still holds the key it is indexed by,
            // so it is found by that key, removed, and reinserted at the place of buffer's key if
            // buffer passes the filter.
            if (index->CompareIndexKeys(buffer, stored, nullptr, false, false) != 0) {
                int p = -1;
                // The caller's position is used for the current index only when that slot holds
                // stored.
                if (current && position >= 0 && position < index->Count() &&
                    index->References().At(position) == stored)
                    p = position;
                else
                    p = index->FindRecordPosition(stored, false);
                if (p >= 0)
                    index->References().Remove(p);
                if (index->PassesFilter(buffer))
                    InsertInto(index, stored, buffer, position);
            } else if (current) {
                // An unchanged key leaves the index as it is; the current index only repositions
                // to buffer's Position.
                FTable->RepositionTo(buffer->Position);
            }
            break;
        }
        case mtrcDelete: {
            // An empty index has nothing to delete.
            if (index->Count() == 0)
                break;
            int p = index->FindRecordPosition(stored, false);
            if (p >= 0)
                index->References().Remove(p);
            // The current index repositions to the slot the record held, or to -1 when it was not
            // found.
            if (current)
                FTable->RepositionTo(p);
            break;
        }
        }
    }
}
