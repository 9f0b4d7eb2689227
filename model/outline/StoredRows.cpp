/*
 * Reads text and integer fields straight from a table's records and looks up rows by a text key
 * column. CollectSomeKeys builds, a budget of rows per call, an open-addressed hash table from
 * each key to its first record in a case-sensitive index's order. Find, Forget, FetchSlot and
 * FetchRecord then probe that table. MatchAll instead pairs another table's rows with this one's
 * in a single ordered pass over both indexes. The slots stay valid only for the key field, index,
 * store stamp and index order they were built under.
 */
#include "outline/StoredRows.h"

#include "mtxMemTable.h"
#include "mtxMemTableIndex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

TStoredRows::TStoredRows(TmtxMemTable& table) : FTable(table), FStore(table.Common()) {}

TmtxRecordHeader* TStoredRows::Current() const
{
    return FTable.WorkRecordBuffer();
}

bool TStoredRows::Text(TmtxRecordHeader* record, const TField* field, std::string_view& text) const
{
    return Read(record, field, text, FScratch);
}

// Only text and memo columns are read: false means the field can't be read this way. A missing
// value reads as an empty text, with true.
bool TStoredRows::Read(TmtxRecordHeader* record, const TField* field, std::string_view& text,
                       std::string& scratch) const
{
    const TFieldType type = field->DataType();
    if (type != ftString && type != ftMemo)
        return false;
    // A memo's bytes as its blob stream gives them: only where neither unpacks them on the way.
    if (type == ftMemo && (FTable.OnDecompressBlobStream || FStore->IsCompressed(field->FieldNo())))
        return false;
    const uint8_t* value = nullptr;
    int length = 0;
    if (!FStore->FieldValue(record, field, value, length, scratch)) {
        text = std::string_view();
        return true;
    }
    // A negative length counts as zero, and a text column is cut to its declared size: 30 bytes
    // from a 20-wide column give 20.
    size_t size = static_cast<size_t>(std::max(length, 0));
    // A text column reads no further than its declared size.
    if (type == ftString)
        size = std::min(size, static_cast<size_t>(std::max(field->Size(), 0)));
    text = std::string_view(reinterpret_cast<const char*>(value), size);
    return true;
}

// Integer columns only. A missing value leaves value empty and returns true, and a value that is
// not exactly four bytes gives false.
bool TStoredRows::Number(TmtxRecordHeader* record, const TField* field, std::optional<int32_t>& value) const
{
    if (field->DataType() != ftInteger)
        return false;
    const uint8_t* bytes = nullptr;
    int length = 0;
    value.reset();
    if (!FStore->FieldValue(record, field, bytes, length, FScratch))
        return true;
    int32_t number = 0;
    if (length != static_cast<int>(sizeof number))
        return false;
    std::memcpy(&number, bytes, sizeof number);
    value = number;
    return true;
}

namespace
{

// The index when it orders every row of its table by the key column alone, letter case counting;
// null otherwise.
TmtxIndex* KeyIndex(TmtxMemTable& table, TmtxIndex* index, const TField* keyField)
{
    // These tests make every row reachable through the index in key byte order, so equal keys
    // stand together and string_view comparison agrees with the index.
    if (!keyField || keyField->DataType() != ftString || !index || !index->SortedKind() ||
        !index->Ordered() || table.HidesRecords() || index->FieldList().Count() != 1 ||
        index->FieldList().Fields(0) != keyField || (index->FieldList().Options(0) & mtcoCaseInsensitive))
        return nullptr;
    return index;
}

} // namespace

// Asks for the cursor's record, FixedSize bytes in 64-byte steps from its field address, then
// moves the cursor on. An invalid cursor is left as it is.
void TStoredRows::FetchRow(const TStoredRows& rows, TmtxReferenceList::TCursor& cursor)
{
    if (!cursor.Valid())
        return;
    if (const uint8_t* bytes = rows.FStore->FieldAddress(cursor.Record(), 1))
        for (int offset = 0; offset < rows.FStore->FixedSize(); offset += 64)
            __builtin_prefetch(bytes + offset);
    cursor.Next();
}

void TStoredRows::CollectKeys(const TField* keyField)
{
    // Clearing the key field forces a restart even when nothing changed, and SIZE_MAX lets this
    // one call read every row.
    FKeyField = nullptr; // from the first row again
    CollectSomeKeys(keyField, SIZE_MAX);
}

// Returns true once every key is placed, or when the index is unusable (then no slots are kept and
// Find gives null). rows is this call's budget: clearing slots spends part of it and reading
// records spends the rest, and false asks for another call.
bool TStoredRows::CollectSomeKeys(const TField* keyField, size_t rows)
{
    TmtxIndex* index = KeyIndex(FTable, FTable.CurrentIndex(), keyField);
    if (!index) {
        FSlots.clear();
        FMask = 0;
        FKeyField = nullptr;
        FCollected = false;
        FCollectIndex = nullptr;
        return true;
    }
    TmtxReferenceList& references = index->References();
    // A change of key field, index, store records or index order makes the placed records stale,
    // so collection restarts from the first row.
    if (FKeyField != keyField || FCollectIndex != index || FCollectStamp != FStore->ChangeStamp() ||
        FCollectOrder != references.ChangeCount()) {
        // The smallest power of two, at least 16, that is twice the row count: 100 rows give 256
        // slots and mask 255, so the slots are at most half full and every probe reaches an empty
        // slot.
        size_t capacity = 16;
        while (capacity < static_cast<size_t>(index->Count()) * 2)
            capacity *= 2;
        // The slots are cleared over the first parts, some for every row a part may read: the
        // memory of a large table's slots takes as long to get as its rows take to read.
        FSlots.clear();
        FSlots.reserve(capacity);
        FMask = capacity - 1;
        FKeyField = keyField;
        FCollected = false;
        FCollectIndex = index;
        FCollectStamp = FStore->ChangeStamp();
        FCollectOrder = references.ChangeCount();
        FCollectNext = 0;
    }
    if (FCollected)
        return true;
    // Each row of budget buys kSlotsPerRow cleared slots. All slots must exist before any record
    // is placed, since probing wraps over the whole table.
    if (FSlots.size() <= FMask) {
        const size_t wanted = FMask + 1 - FSlots.size();
        const size_t spent = std::min(rows, (wanted + kSlotsPerRow - 1) / kSlotsPerRow);
        FSlots.resize(FSlots.size() + std::min(wanted, spent * kSlotsPerRow));
        rows -= spent;
        if (FSlots.size() <= FMask)
            return false;
    }
    TmtxReferenceList::TCursor cursor(references, FCollectNext);
    for (; cursor.Valid() && rows > 0; cursor.Next(), --rows, ++FCollectNext) {
        TmtxRecordHeader* record = cursor.Record();
        std::string_view key;
        if (!Text(record, keyField, key) || key.empty())
            continue;
        const size_t hash = std::hash<std::string_view>()(key);
        if (SlotOf(key, hash) != kNone)
            continue; // the first record of a key is the one FindKey finds
        for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
            if (!FSlots[i].Record) {
                FSlots[i] = {hash, record, false};
                break;
            }
        }
    }
    // An unfinished pass keeps FCollectNext, so the next call resumes at that row with the slots
    // as they are.
    FCollected = !cursor.Valid();
    return FCollected;
}

// A slot with neither a record nor the Forgotten mark ends the probe, while a forgotten slot is
// stepped over. Stored hashes are compared before a key is read again from its record.
size_t TStoredRows::SlotOf(std::string_view key, size_t hash) const
{
    for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (!slot.Record && !slot.Forgotten)
            return kNone;
        std::string_view stored;
        if (slot.Record && slot.Hash == hash && Read(slot.Record, FKeyField, stored, FKeyScratch) &&
            stored == key)
            return i;
    }
}

TmtxRecordHeader* TStoredRows::Find(std::string_view key) const
{
    // Returns null for a key that is empty, longer than the column's declared size or holding a
    // NUL byte, and for every key until collection is complete.
    if (!FCollected || key.empty() || key.size() > static_cast<size_t>(std::max(FKeyField->Size(), 0)) ||
        key.find('\0') != std::string_view::npos)
        return nullptr;
    const size_t slot = SlotOf(key, std::hash<std::string_view>()(key));
    return slot == kNone ? nullptr : FSlots[slot].Record;
}

void TStoredRows::Forget(std::string_view key)
{
    if (!FCollected || key.empty())
        return;
    const size_t slot = SlotOf(key, std::hash<std::string_view>()(key));
    // The slot becomes a marked empty slot: emptying it outright would cut the probe chain of keys
    // placed after it.
    if (slot != kNone)
        FSlots[slot] = {FSlots[slot].Hash, nullptr, true};
}

// True only when every row of rows, walked by the index named rowsIndex, has a non-empty key
// present in this table's current index and match accepts the pair. Any other outcome returns
// false at once.
bool TStoredRows::MatchAll(
    const TField* keyField, const TStoredRows& rows, const std::string& rowsIndex, const TField* rowsKey,
    const std::function<bool(TmtxRecordHeader* row, TmtxRecordHeader* keyed)>& match) const
{
    TmtxIndex* keyed = KeyIndex(FTable, FTable.CurrentIndex(), keyField);
    TmtxIndex* walked = KeyIndex(rows.FTable, rows.FTable.Indexes()->FindByName(rowsIndex), rowsKey);
    if (!keyed || !walked)
        return false;
    // Both indexes order their keys as texts compare (bytes, letter case counting): the first
    // keyed row whose key is not below a row's key is the one FindKey finds, when the keys equal.
    TmtxReferenceList::TCursor next(keyed->References(), 0);
    std::string_view nextKey;
    bool nextRead = false;
    // The records stand anywhere in memory: each is asked for some rows ahead of its reading.
    constexpr int kAhead = 24;
    TmtxReferenceList::TCursor rowAhead(walked->References(), kAhead), nextAhead(keyed->References(), kAhead);
    for (TmtxReferenceList::TCursor row(walked->References(), 0); row.Valid(); row.Next()) {
        FetchRow(rows, rowAhead);
        FetchRow(*this, nextAhead);
        std::string_view key;
        if (!rows.Text(row.Record(), rowsKey, key) || key.empty())
            return false;
        // The keyed cursor only moves forward, and nextRead keeps its key while it waits: walked
        // keys A, B, B, D against keyed A, B, C, D pair both Bs with one record, and D skips C.
        for (;; next.Next(), nextRead = false) {
            if (!next.Valid())
                return false;
            if (!nextRead && !Read(next.Record(), keyField, nextKey, FKeyScratch))
                return false;
            nextRead = true;
            if (nextKey >= key)
                break;
        }
        if (nextKey != key || !match(row.Record(), next.Record()))
            return false;
    }
    return true;
}

void TStoredRows::FetchSlot(std::string_view key) const
{
    if (FCollected && !key.empty())
        __builtin_prefetch(&FSlots[std::hash<std::string_view>()(key) & FMask]);
}

// Probes as SlotOf does but stops at the first record with the same hash without reading its key,
// so a hash collision fetches another key's record.
void TStoredRows::FetchRecord(std::string_view key) const
{
    if (!FCollected || key.empty())
        return;
    const size_t hash = std::hash<std::string_view>()(key);
    for (size_t i = hash & FMask;; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (!slot.Record && !slot.Forgotten)
            return;
        if (slot.Record && slot.Hash == hash) {
            const uint8_t* bytes = FStore->FieldAddress(slot.Record, 1);
            if (bytes)
                for (int offset = 0; offset < FStore->FixedSize(); offset += 64)
                    __builtin_prefetch(bytes + offset);
            return;
        }
    }
}
