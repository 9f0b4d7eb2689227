// Bulk builds of an index: the references are sorted once and the counted B+ tree is built from
// the sorted list bottom-up (TmtxReferenceList::Assign), instead of inserting record after record.
//
// Order. A build orders records by the index comparison with the tie-break (CompareIndexKeys);
// records that still compare equal (both positioned, see the tie-break) keep the order in which
// they were given. The result is a total order, so it does not depend on the sort algorithm, and
// it is the order that inserting the given references one by one, each after every reference
// that sorts before or with it, produces. Records read from a stream (position -1) given in
// record-id order therefore stand in ascending record-id order among equal keys (descending
// when the first field is descending).
//
// Speed. Each reference carries the first 24 bytes of its first key field (texts folded for a
// case-insensitive index, inverted for a descending one), so most comparisons are a few integer
// comparisons; a key that the 24 bytes hold whole (a row key of 20 characters, say) needs no
// record comparison at all, and a few such keys over many records (a view key over the items) are
// gathered key by key instead of sorted. A list that
// is in order already (the usual case for row keys, which the store saved in key order) is
// checked in one pass and not sorted. Indexes whose options or handlers the keyed comparison
// cannot follow (partial keys, ignored nulls or locale, OnCompareFields, an invalid locale) are
// sorted as before, by the quick sort and insertion sort of SortReferences.

#include "mtxMemTableIndex.h"

#include "AsciiText.h"
#include "WorkPool.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>

namespace
{

// One reference during a keyed sort; the record is the Seq-th of the list given.
constexpr size_t kPrefixWords = 3;
constexpr size_t kPrefixBytes = 8 * kPrefixWords;

// Seq and three flags share one word, so that a reference takes 32 bytes.
constexpr uint32_t kPresent = 1u << 31;    // the first key field holds a value
constexpr uint32_t kWhole = 1u << 30;      // Key holds the whole key: equal keys compare equal alone
constexpr uint32_t kPositioned = 1u << 29; // the record's position is 0 or more (see the tie-break)
constexpr uint32_t kSeqMask = kPositioned - 1;

struct TKeyedRef {
    uint64_t Key[kPrefixWords];
    uint32_t Bits;    // Seq and the flags above
    int32_t RecordId; // the record's, for the tie-break
    uint32_t Seq() const { return Bits & kSeqMask; }
    bool Present() const { return Bits & kPresent; }
    bool Whole() const { return Bits & kWhole; }
    bool Positioned() const { return Bits & kPositioned; }
};
static_assert(sizeof(TKeyedRef) == 32);

uint64_t BigEndian(const unsigned char* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The tie-break of CompareIndexKeys for two records whose keys compare equal, from what the
// references carry of them (so that the records need not be read again).
int TieBreak(const TKeyedRef& a, const TKeyedRef& b, bool descending)
{
    int result;
    if (!a.Positioned() && !b.Positioned())
        result = (a.RecordId > b.RecordId) - (a.RecordId < b.RecordId);
    else if (a.Positioned() && !b.Positioned())
        result = 1;
    else if (!a.Positioned() && b.Positioned())
        result = -1;
    else
        result = 0;
    return descending ? -result : result;
}

// The key a whole-key reference sorts by.
struct TWholeKey {
    uint64_t Key[kPrefixWords];
    uint8_t Present;
    bool operator==(const TWholeKey& other) const
    {
        return Present == other.Present && std::equal(Key, Key + kPrefixWords, other.Key);
    }
    bool operator<(const TWholeKey& other) const
    {
        if (Present != other.Present)
            return Present < other.Present;
        return std::lexicographical_compare(Key, Key + kPrefixWords, other.Key, other.Key + kPrefixWords);
    }
};

struct TWholeKeyHash {
    size_t operator()(const TWholeKey& key) const
    {
        uint64_t hash = key.Present;
        for (uint64_t word : key.Key)
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return size_t(hash ^ (hash >> 29));
    }
};

// Orders references whose keys the prefixes hold whole and that are few (a view key over many
// items, say) by gathering the references of each key, instead of a sort's n log n comparisons.
// Equal keys of records read from a stream stand in record-id order (reversed when descending),
// as the tie-break orders them. keyOf(i) gives the i-th reference's key; the keys are made as they
// are needed and not kept. Gives the positions in their order; false, with nothing given, when it
// does not apply (found out within the first n/16 distinct keys).
template <typename KeyOf>
bool GatherFewKeys(size_t n, const KeyOf& keyOf, bool descending, std::vector<uint32_t>& order)
{
    const size_t most = n / 16;
    if (n < 256)
        return false;
    std::unordered_map<TWholeKey, uint32_t, TWholeKeyHash> buckets;
    std::vector<TWholeKey> keys;
    std::vector<uint32_t> bucketOf(n);
    std::vector<int32_t> recordIds(n);
    for (size_t i = 0; i < n; ++i) {
        const TKeyedRef ref = keyOf(i);
        if (!ref.Whole() || ref.Positioned())
            return false;
        TWholeKey key{};
        std::copy(ref.Key, ref.Key + kPrefixWords, key.Key);
        key.Present = ref.Present();
        const auto [it, fresh] = buckets.try_emplace(key, uint32_t(keys.size()));
        if (fresh) {
            keys.push_back(key);
            if (keys.size() > most)
                return false;
        }
        bucketOf[i] = it->second;
        recordIds[i] = ref.RecordId;
    }
    std::vector<uint32_t> bucketOrder(keys.size());
    for (uint32_t b = 0; b < bucketOrder.size(); ++b)
        bucketOrder[b] = b;
    std::sort(bucketOrder.begin(), bucketOrder.end(),
              [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<size_t> counts(keys.size(), 0);
    for (uint32_t bucket : bucketOf)
        ++counts[bucket];
    std::vector<size_t> start(keys.size());
    size_t at = 0;
    for (uint32_t bucket : bucketOrder) {
        start[bucket] = at;
        at += counts[bucket];
    }
    order.assign(n, 0);
    std::vector<size_t> fill = start;
    for (size_t i = 0; i < n; ++i)
        order[fill[bucketOf[i]]++] = uint32_t(i);
    for (uint32_t bucket : bucketOrder) {
        const auto first = order.begin() + std::ptrdiff_t(start[bucket]);
        const auto last = order.begin() + std::ptrdiff_t(fill[bucket]);
        const auto ascending = [&](uint32_t a, uint32_t b) { return recordIds[a] < recordIds[b]; };
        if (!std::is_sorted(first, last, ascending))
            std::sort(first, last, ascending);
        if (descending)
            std::reverse(first, last);
    }
    return true;
}

} // namespace

bool TmtxIndex::KeyedSortApplies() const
{
    if (FRowOrder || FFieldList.Count() == 0)
        return false;
    const TmtxCommon* store = FTable->IndexStore();
    const TmtxValueEvents* owner = store->OwnerEvents();
    if (!store->LocaleValid() || FTable->ValueEvents().OnCompareFields || (owner && owner->OnCompareFields))
        return false;
    for (int i = 0; i < FFieldList.Count(); ++i)
        if (FFieldList.Options(i) & ~(mtcoCaseInsensitive | mtcoDescending))
            return false;
    return true;
}

void TmtxIndex::KeyedSort(std::vector<PmtxRecord>& refs) const
{
    const TmtxCommon* store = FTable->IndexStore();
    const TField* first = FFieldList.Fields(0);
    const TmtxMemTableCompareOptions options = FFieldList.Options(0);
    const bool descending = (options & mtcoDescending) != 0;
    const bool fold = (options & mtcoCaseInsensitive) != 0;
    const bool single = FFieldList.Count() == 1;
    const int no = first->FieldNo();
    const bool inside = no > 0 && no <= store->FieldCount() && !store->IsOutside(no);
    const TFieldType type = inside ? store->FieldType(no) : ftUnknown;
    const bool text = type == ftString;
    const bool integer = type == ftInteger || type == ftAutoInc;
    const size_t width = text ? static_cast<size_t>(store->FieldSize(no)) + 1 : 0;

    // A list in order already (row keys, which grow as rows are made, usually are) needs no sort:
    // one pass over the records tells, before any reference is prepared.
    if (InKeyOrder(refs))
        return;

    // The reference of the i-th record: its sort key and what the tie-break needs of it.
    const auto keyOf = [&](size_t i) {
        // Records lie far apart in memory: ask for the ones a little ahead while this one is read.
        constexpr size_t kAhead = 16;
        if (i + kAhead < refs.size()) {
            __builtin_prefetch(refs[i + kAhead]);
            if (text || integer)
                __builtin_prefetch(store->FieldAddress(refs[i + kAhead], no));
        }
        TKeyedRef k{};
        k.Bits = static_cast<uint32_t>(i) | (refs[i]->Position >= 0 ? kPositioned : 0);
        k.RecordId = refs[i]->RecordId;
        if (!text && !integer)
            return k; // no prefix: every comparison goes to the records
        const uint8_t* slot = store->FieldAddress(refs[i], no);
        if (slot[0] == 0) {
            if (single)
                k.Bits |= kWhole;
            return k;
        }
        k.Bits |= kPresent;
        if (integer) {
            k.Key[0] = static_cast<uint32_t>(mtxLoad<int32_t>(slot + 1)) ^ 0x80000000u;
            if (single)
                k.Bits |= kWhole;
        } else {
            // The text up to its terminator (or the field's width), zero-padded.
            unsigned char bytes[kPrefixBytes] = {};
            size_t n = 0;
            while (n < kPrefixBytes && n < width && slot[1 + n] != 0) {
                bytes[n] = fold ? AsciiUpper(slot[1 + n]) : slot[1 + n];
                ++n;
            }
            if (single && (n < kPrefixBytes || n == width))
                k.Bits |= kWhole;
            for (size_t w = 0; w < kPrefixWords; ++w)
                k.Key[w] = BigEndian(bytes + 8 * w);
        }
        if (descending)
            for (uint64_t& word : k.Key)
                word = ~word;
        return k;
    };

    std::vector<uint32_t> order;
    if (GatherFewKeys(refs.size(), keyOf, descending, order)) {
        std::vector<PmtxRecord> sorted(refs.size());
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = refs[order[i]];
        refs.swap(sorted);
        return;
    }
    std::vector<TKeyedRef> keyed(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        keyed[i] = keyOf(i);

    const auto before = [&](const TKeyedRef& a, const TKeyedRef& b) {
        if (a.Present() != b.Present())
            return a.Present() < b.Present(); // no value sorts first, also when descending
        for (size_t w = 0; w < kPrefixWords; ++w)
            if (a.Key[w] != b.Key[w])
                return a.Key[w] < b.Key[w];
        const PmtxRecord ra = refs[a.Seq()], rb = refs[b.Seq()];
        int result = a.Whole() && b.Whole() ? 0 : CompareIndexKeys(ra, rb, nullptr, false, false);
        if (result == 0)
            result = TieBreak(a, b, descending);
        if (result != 0)
            return result < 0;
        return a.Seq() < b.Seq();
    };
    std::sort(keyed.begin(), keyed.end(), before);
    std::vector<PmtxRecord> sorted(refs.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        sorted[i] = refs[keyed[i].Seq()];
    refs.swap(sorted);
}

bool TmtxIndex::InKeyOrder(const std::vector<PmtxRecord>& refs) const
{
    const TmtxCommon* store = FTable->IndexStore();
    const int no = FFieldList.Count() > 0 ? FFieldList.Fields(0)->FieldNo() : 0;
    for (size_t i = 1; i < refs.size(); ++i) {
        if (i + 8 < refs.size() && no > 0)
            __builtin_prefetch(store->FieldAddress(refs[i + 8], no));
        if (CompareIndexKeys(refs[i - 1], refs[i], nullptr, false, true) > 0)
            return false;
    }
    return true;
}

void TmtxIndex::BuildFromList(const std::vector<PmtxRecord>& all)
{
    if (KeyedSortApplies() && InKeyOrder(all)) {
        References().AssignFirst(all.size()); // the store's records are ids 0 to n - 1
        FOrdered = true;
        if (FOptions & ixUnique)
            CheckUniqueKeys(all);
        return;
    }
    std::vector<PmtxRecord> refs(all);
    BuildSorted(refs, true);
}

void TmtxIndex::CheckUniqueKeys(const std::vector<PmtxRecord>& refs) const
{
    for (size_t i = 1; i < refs.size(); ++i)
        if (CompareIndexKeys(refs[i - 1], refs[i], nullptr, false, false) == 0)
            throw EMemTableError(mtxSDuplicateIndexValue);
}

void TmtxIndex::BuildSorted(std::vector<PmtxRecord>& refs, bool checkUnique)
{
    if (!KeyedSortApplies() || refs.size() > kSeqMask) {
        SortReferences(refs, checkUnique);
        return;
    }
    if (refs.size() > 1)
        KeyedSort(refs);
    References().Assign(refs);
    FOrdered = true;
    if (checkUnique && (FOptions & ixUnique))
        CheckUniqueKeys(refs);
}

void TmtxIndexes::RebuildAll()
{
    TWorkPool* pool = FTable->IndexWorkPool();
    const TmtxCommon* store = FTable->IndexStore();
    const TmtxValueEvents& own = FTable->ValueEvents();
    const TmtxValueEvents* owner = store->OwnerEvents();
    // Handlers of the table may not be called from other threads.
    const bool parallel = pool && pool->Threads() > 1 && FTable->IndexTableOpen() && Count() > 2 &&
                          !own.OnCompareFields && !own.OnDecompressField &&
                          !(owner && (owner->OnCompareFields || owner->OnDecompressField));
    if (!parallel) {
        for (auto& index : FItems)
            index->Rebuild();
        return;
    }
    // The records are gathered (and offered to the index filter) here, under the store lock that
    // the caller's thread holds; the sorts and tree builds then touch nothing but their own index.
    // Without a filter every index takes the store's own list of records, which nothing changes
    // while the lock is held, and copies it only to sort it.
    std::vector<std::vector<PmtxRecord>> refs(FItems.size());
    std::vector<TWorkPool::TTask> tasks;
    {
        TmtxCommon::TGuard guard(FTable->IndexStore());
        const std::vector<PmtxRecord>* all =
            FTable->IndexFilterSet() ? nullptr : FTable->IndexStore()->DenseRecords();
        for (size_t i = 0; i < FItems.size(); ++i) {
            TmtxIndex* index = FItems[i].get();
            if (!all)
                refs[i] = index->LoadedReferences();
            index->Clear();
            index->References(); // bound here, on the thread that holds the store
            const std::vector<PmtxRecord>& list = all ? *all : refs[i];
            if (list.empty())
                continue;
            if (index->RowOrderKind()) {
                tasks.push_back([index, &list, all] {
                    if (all)
                        index->FReferences.AssignFirst(list.size());
                    else
                        index->FReferences.Assign(list);
                });
            } else {
                FTable->IndexProgress(0, mtpcSort);
                if (all)
                    tasks.push_back([index, &list] { index->BuildFromList(list); });
                else
                    tasks.push_back([index, &list = refs[i]] { index->BuildSorted(list, true); });
            }
        }
        std::exception_ptr error;
        try {
            pool->Run(tasks);
        } catch (...) {
            error = std::current_exception();
        }
        for (size_t i = 0; i < FItems.size(); ++i) {
            TmtxIndex* index = FItems[i].get();
            if (!(all ? all->empty() : refs[i].empty()) && index->SortedKind())
                FTable->IndexProgress(100, mtpcSort);
            FTable->IndexRebuilt(index);
        }
        if (error)
            std::rethrow_exception(error);
    }
}
