#pragma once
// Indexes of a memory table: TmtxIndex keeps references to the stored records of
// the table's store in key order (or, for the row-order index "__MT__ROWORDER", in
// the order the records were stored); TmtxIndexes is the collection of one table,
// kept in step with its index definitions and maintained on every record change.
//
// References live in TmtxReferenceList, a counted B+ tree: position lookup,
// insertion and removal at a position, and key search take logarithmic time, so
// that many records sharing one key cost no more than distinct keys. An index's list holds
// the records' ids in the store (four bytes each), which the store's record list turns back
// into records.
//
// For the stream format: TmtxIndexes::MarkAllUnordered / RebuildAll rebuild every
// index once after records were appended straight into the store. A rebuild is a bulk
// build (mtxIndexBuild.cpp): the references are sorted once and the tree is built
// bottom-up; with the table's work pool set, the indexes of a table build in parallel.
//
// Indexes reach their table only through TmtxIndexListener (below).

#include "mtxMemTableStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* mtxRowOrderIndexName = "__MT__ROWORDER";

// One reference of a list: a record id of the store the list is bound to, else a position in the
// list's own table of the references it was given.
using TmtxRefEntry = uint32_t;

// An ordered list of record references with positional access.
class TmtxReferenceList
{
public:
    TmtxReferenceList() = default;
    ~TmtxReferenceList();
    TmtxReferenceList(const TmtxReferenceList&) = delete;
    TmtxReferenceList& operator=(const TmtxReferenceList&) = delete;

    // Binds the list to a store's record list (TmtxCommon::RecordList): from then on it keeps
    // record ids, and every reference given must be a record of that store in its slot. A list
    // bound elsewhere before is emptied first. Unbound, it keeps any references in a table of
    // its own.
    void Bind(const std::vector<PmtxRecord>* records);
    PmtxRecord Resolve(TmtxRefEntry entry) const { return (*FRecords)[entry]; }
    // The entry a reference is kept as (a bound list's: the record's id, whether or not the list
    // holds it); an unbound list takes the reference into its table.
    TmtxRefEntry EntryOf(PmtxRecord record);
    bool Bound() const { return FRecords != &FOwn; }

    int Count() const;
    PmtxRecord At(int position) const;
    void Insert(int position, PmtxRecord record);
    // Grows with every change of the list; a remembered position is only good while it stays.
    uint64_t ChangeCount() const { return FChangeCount; }
    void Append(PmtxRecord record) { Insert(Count(), record); }
    void Remove(int position);
    void Clear();
    // Replaces the contents by the given references, in order.
    void Assign(const std::vector<PmtxRecord>& records);
    // Bound lists: replaces the contents by the records of the given ids, in order; AssignFirst
    // by the ids 0 to count - 1.
    void AssignEntries(const std::vector<TmtxRefEntry>& entries);
    void AssignFirst(size_t count);
    std::vector<PmtxRecord> ToVector() const;
    // First position whose record does not sort before the key: before(record)
    // tells whether the record sorts before the key. The list must be ordered.
    template <typename Before> int LowerBound(const Before& before) const;

    // Walks the list from a position in either direction.
    class TCursor
    {
    public:
        TCursor(const TmtxReferenceList& list, int position);
        bool Valid() const { return FLeaf != nullptr; }
        PmtxRecord Record() const;
        int Position() const { return FPosition; }
        void Next();
        void Prior();
        // The entries from the cursor to the end of its leaf (count in `n`), read in one
        // sweep; NextLeaf moves past them to the first entry of the next leaf.
        const TmtxRefEntry* LeafRest(int& n) const;
        void NextLeaf();
        // The entries from the start of the cursor's leaf to the cursor, its own the last (count
        // in `n`); PriorLeaf moves before them to the last entry of the leaf before.
        const TmtxRefEntry* LeafFront(int& n) const;
        void PriorLeaf();

    private:
        const TmtxReferenceList* FList;
        struct TmtxRefLeaf* FLeaf;
        int FIndex;
        int FPosition;
    };

private:
    friend class TCursor;
    template <typename Entry> void AssignLeaves(size_t count, const Entry& entry);
    struct TmtxRefNode* FRoot = nullptr;
    uint64_t FChangeCount = 0;
    std::vector<PmtxRecord> FOwn; // an unbound list's references
    const std::vector<PmtxRecord>* FRecords = &FOwn;
};

// Nodes of the reference list (a counted B+ tree).
constexpr int mtxLeafCapacity = 64;
constexpr int mtxInnerCapacity = 64;

struct TmtxRefNode {
    explicit TmtxRefNode(bool leaf) : Leaf(leaf) {}
    bool Leaf;
    int N = 0;    // entries in this node
    int Size = 0; // references in this subtree
    TmtxRefEntry First = 0;
};

struct TmtxRefLeaf : TmtxRefNode {
    TmtxRefLeaf() : TmtxRefNode(true) {}
    TmtxRefLeaf* Prev = nullptr;
    TmtxRefLeaf* Next = nullptr;
    TmtxRefEntry Items[mtxLeafCapacity];
};

struct TmtxRefInner : TmtxRefNode {
    TmtxRefInner() : TmtxRefNode(false) {}
    TmtxRefNode* Children[mtxInnerCapacity];
    TmtxRefEntry Firsts[mtxInnerCapacity]; // Children[i]->First, kept here for the key descent
    int Sizes[mtxInnerCapacity];           // Children[i]->Size, kept here for the descent by position
};

template <typename Before> int TmtxReferenceList::LowerBound(const Before& before) const
{
    if (!FRoot)
        return 0;
    int rank = 0;
    const TmtxRefNode* node = FRoot;
    while (!node->Leaf) {
        auto* inner = static_cast<const TmtxRefInner*>(node);
        int lo = 1, hi = inner->N;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (before(Resolve(inner->Firsts[mid])))
                lo = mid + 1;
            else
                hi = mid;
        }
        const int chosen = lo - 1;
        for (int i = 0; i < chosen; ++i)
            rank += inner->Sizes[i];
        node = inner->Children[chosen];
    }
    auto* leaf = static_cast<const TmtxRefLeaf*>(node);
    int lo = 0, hi = leaf->N;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (before(Resolve(leaf->Items[mid])))
            lo = mid + 1;
        else
            hi = mid;
    }
    return rank + lo;
}

enum TmtxProgressCode {
    mtpcLoad,
    mtpcSave,
    mtpcEmpty,
    mtpcPack,
    mtpcCheckPoint,
    mtpcSearch,
    mtpcCopy,
    mtpcUpdate,
    mtpcSort
};
using TmtxProgressCodes = unsigned; // bit (1 << code)
constexpr TmtxProgressCodes mtxProgressBit(TmtxProgressCode code)
{
    return 1u << static_cast<unsigned>(code);
}

class TmtxIndex;
class TWorkPool;

// The table of a collection of indexes, as its indexes see it: the store and the field lists they
// are built on, the table's visibility test, handlers and settings, and its cursor, which follows
// the current index.
class TmtxIndexListener
{
public:
    virtual ~TmtxIndexListener() = default;
    virtual TmtxCommon* IndexStore() const = 0;
    // Builds a field list from "Name;Name:CD;..." on the table's fields (raising the field list
    // errors).
    virtual void BuildIndexFieldList(TmtxFieldList& list, const std::string& fieldNames) = 0;
    // The table's own value events (its store compares with those of the store's owner).
    virtual const TmtxValueEvents& ValueEvents() const = 0;
    virtual void IndexProgress(int percent, TmtxProgressCode code) = 0;
    // The table is open: its indexes hold its records.
    virtual bool IndexTableOpen() const = 0;
    // EnableIndexes: every record change is applied to every index.
    virtual bool IndexesEnabled() const = 0;
    // The table hides records now, and whether it shows this one.
    virtual bool IndexHidesRecords() const = 0;
    virtual bool IndexRecordVisible(PmtxRecord record) = 0;
    // Called before a record is compared while searching (RecalcOnIndex recomputes its
    // calculated fields).
    virtual void PrepareRecordForSearch(PmtxRecord record) = 0;
    // OnFilterIndex: whether a record enters the index (true without a handler).
    virtual bool AcceptIntoIndex(TmtxIndex* index, PmtxRecord record) = 0;
    // The work pool on which the indexes may build in parallel; nullptr for none.
    virtual TWorkPool* IndexWorkPool() const = 0;
    // OnFilterIndex is set: records are offered to the handler one by one.
    virtual bool IndexFilterSet() const = 0;

    virtual bool IsCurrentIndex(const TmtxIndex* index) const = 0;
    // The index was rebuilt: a current position past its end comes back to its last record.
    virtual void IndexRebuilt(TmtxIndex* index) = 0;
    // A change put the record at this position of the current index (-1: it left the index).
    virtual void RepositionTo(int position) = 0;
    // The index leaves the collection; when it is current, rowOrder becomes current.
    virtual void IndexRemoved(TmtxIndex* index, TmtxIndex* rowOrder) = 0;
};

class TmtxIndex
{
public:
    // A row-order index has no field names; a definition index builds its field
    // list from them on the table (raising the field list errors).
    TmtxIndex(TmtxIndexListener* table, const std::string& name, const std::string& fieldNames,
              TIndexOptions options, bool rowOrder);

    const std::string& Name() const { return FName; }
    const std::string& FieldNames() const { return FFieldNames; }
    const TmtxFieldList& FieldList() const { return FFieldList; }
    TIndexOptions Options() const { return FOptions; }
    bool Ordered() const { return FOrdered; }
    void SetOrdered(bool value) { FOrdered = value; }
    bool SortedKind() const { return !FRowOrder; }
    bool RowOrderKind() const { return FRowOrder; }
    int Number() const { return FNumber; }
    void SetNumber(int value) { FNumber = value; }
    // The references, bound to the table's store (see TmtxReferenceList::Bind).
    TmtxReferenceList& References();
    const TmtxReferenceList& References() const { return FReferences; }
    int Count() const { return FReferences.Count(); }

    // Key comparison along a field list (the index's own when none is given).
    int CompareIndexKeys(PmtxRecord key, PmtxRecord record, const TmtxFieldList* fields, bool partial,
                         bool tieBreak) const;

    void Clear();
    void LoadFromStore();
    // Raises mtxSDuplicateIndexValue for a unique index with two equal keys (the
    // references stay sorted).
    void Sort();
    void Rebuild();
    // Makes refs the index's references in key order and marks the index ordered: one
    // sort, then the tree built bottom-up. Records with equal keys end as the tie-break
    // orders them and, where it leaves them equal, in the order given, which is where
    // inserting refs one by one (each after every reference that sorts before or with
    // it) puts them. Needs no store lock of its own and calls no handler of the table
    // unless the table compares through OnCompareFields; safe beside the builds of other
    // indexes. With checkUnique, raises mtxSDuplicateIndexValue for a unique index with
    // two equal keys (the references stay sorted).
    void BuildSorted(std::vector<PmtxRecord>& refs, bool checkUnique);

    // Key search: found flag; position (the insertion point with nearest when
    // nothing equal is found; -1 when nothing was found otherwise); last comparison.
    bool FindKeyPosition(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly,
                         int& position, int& lastCompare);
    // Position of this very record, or -1.
    int FindRecordPosition(PmtxRecord record, bool visibleOnly);
    int FindRecordIdPosition(int32_t recordId);
    // The table's OnFilterIndex handler decides whether a record enters.
    bool PassesFilter(PmtxRecord record);
    // Insertion point for key (the first position whose record does not sort before
    // it); reuses the last search's position when the list has not changed since.
    int InsertionPoint(PmtxRecord key);

private:
    bool BinarySearch(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly,
                      int& position, int& lastCompare);
    bool LinearSearch(PmtxRecord key, const TmtxFieldList* fields, bool nearest, bool visibleOnly, int lo,
                      int& position, int& lastCompare);
    // The position of the record in the run of its equal keys that begins at `start`, or -1;
    // progress(from, to) is told of the positions looked at, counted from `start`.
    int FindInRun(PmtxRecord record, int start, const std::function<void(int, int)>& progress);
    void QuickSort(std::vector<PmtxRecord>& refs, int lo, int hi);
    // The records in the order given stand in key order (tie-break included).
    bool InKeyOrder(const std::vector<PmtxRecord>& refs) const;
    // Builds the index from every record of the list (the store's own, DenseRecords): in order
    // already, the list is taken as it stands; else a copy is sorted. REQUIRES: the store's lock.
    void BuildFromList(const std::vector<PmtxRecord>& all);
    std::vector<PmtxRecord> LoadedReferences();
    void SortReferences(std::vector<PmtxRecord>& refs, bool checkUnique);
    bool KeyedSortApplies() const;
    void KeyedSort(std::vector<PmtxRecord>& refs) const;
    void CheckUniqueKeys(const std::vector<PmtxRecord>& refs) const;
    friend class TmtxIndexes;

    TmtxIndexListener* FTable;
    std::string FName;
    std::string FFieldNames;
    TmtxFieldList FFieldList;
    TIndexOptions FOptions;
    bool FRowOrder;
    bool FOrdered = false;
    bool FStale = false; // changes were skipped while indexes were off
    // Insertion point of the last binary key search and the list state it belongs to.
    int FHintPosition = -1;
    uint64_t FHintChange = ~uint64_t(0);
    // Key searches left that go straight to the descent from the root: set when a search did not
    // find its key near the last one, so that keys looked up at random pay for the look near the
    // last only now and then.
    int FNearSkips = 0;
    int FNumber = 0;
    TmtxReferenceList FReferences;
};

class TmtxIndexes
{
public:
    explicit TmtxIndexes(TmtxIndexListener* table);

    TmtxIndex* RowOrderIndex() const { return FItems.front().get(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TmtxIndex* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }

    TmtxIndex* Add(std::unique_ptr<TmtxIndex> index);
    // Raises mtxSMissingIndexFields for a definition without field names.
    TmtxIndex* AddFromDef(const TIndexDef& def);
    TmtxIndex* FindByName(const std::string& name) const;
    TmtxIndex* FindByFieldNames(const std::string& fieldNames) const;
    void Remove(TmtxIndex* index);
    void Clear();
    void MarkAllUnordered();
    // Rebuilds every index; on the table's work pool, when it has more than one thread and
    // the table compares without handlers, the sorts run in parallel (same result).
    void RebuildAll();
    void EmptyAll();

    // Raises mtxSDuplicateIndexValue when a unique index already holds the key of
    // buffer on a record other than replaced.
    void CheckUnique(PmtxRecord buffer, PmtxRecord replaced);
    // Keeps every index in step with one record change; position is the
    // originating table's current position (-1 for other tables).
    void ApplyRecordChange(TmtxRecordChange op, PmtxRecord stored, PmtxRecord buffer, int position);

private:
    void InsertInto(TmtxIndex* index, PmtxRecord stored, PmtxRecord keyBuffer, int position);

    TmtxIndexListener* FTable;
    std::vector<std::unique_ptr<TmtxIndex>> FItems;
};
