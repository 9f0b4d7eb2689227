#pragma once
// The stored rows of a project table read in place, for the loads and saves that visit every row
// of a large project: values straight from a stored record (no record buffer copied, no field
// conversion), and records found by their SK3 key without moving the table's cursor.
//
// What is read here is what the data-set reads give for the same row (AsString of a text or memo
// column, AsInteger of an integer column); a value that cannot be read in place (another column
// type) is reported as such, so that callers fall back on the data-set reads. User-interface
// thread only; the table must stay open while the object is used.

#include "mtxMemTableIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TField;
class TmtxCommon;
class TmtxIndex;
class TmtxMemTable;
struct TmtxRecordHeader;

class TStoredRows
{
public:
    explicit TStoredRows(TmtxMemTable& table);

    // The record of the table's current row.
    TmtxRecordHeader* Current() const;

    // The text of a text or memo column ("" when null), as AsString gives it; false for any other
    // column type. The text stays valid until the next read through this object or a change of
    // the record.
    bool Text(TmtxRecordHeader* record, const TField* field, std::string_view& text) const;
    // The value of an integer column (none when null); false for any other column type.
    bool Number(TmtxRecordHeader* record, const TField* field, std::optional<int32_t>& value) const;

    // Collects the stored records by the column's key, for Find: the first record of each key in
    // the order of the table's current index. Nothing is collected (every Find answers null) unless
    // the current index orders the rows by that column alone, letter case counting, and shows
    // every row, so that a record Find gives is the one FindKey would find.
    void CollectKeys(const TField* keyField);
    // CollectKeys in parts, so that a large table's keys are collected between events: each call
    // reads at most `rows` more rows and answers true once the collection has ended. Until then
    // Find answers null and Forget does nothing. A collection goes on only while the table's
    // rows, its current index and the index's order stay as its last part left them, and for the
    // same column; otherwise it starts again.
    bool CollectSomeKeys(const TField* keyField, size_t rows);
    // The record whose key is exactly the text; null when none was collected under it, in which
    // case the table itself must be asked (FindKey), as also for texts FindKey would change on the
    // way (empty, longer than the column, with a zero byte).
    TmtxRecordHeader* Find(std::string_view key) const;
    // Find answers null for the key from now on. Call it before a row of that key is changed,
    // appended or deleted through the table.
    void Forget(std::string_view key);

    // Hints for a walk that will Find the key soon: the slot of the key asked for (FetchSlot), then,
    // some steps later, the record it names (FetchRecord). Nothing changes; a hint that is wrong
    // or late costs only time.
    void FetchSlot(std::string_view key) const;
    void FetchRecord(std::string_view key) const;

    // Pairs every row of `rows` with the row of this table that FindKey on this table's current
    // index would find for its key: both tables are walked once, in the order of their indexes on
    // the key columns (`rows` by its index of the given name, which need not be current). Calls
    // match(row, this table's row) for each pair. False at the first row that has no such row or
    // that match refuses, and when the tables cannot be walked so (the indexes as CollectKeys
    // requires of the current one, a key that is empty or cannot be read in place).
    bool MatchAll(const TField* keyField, const TStoredRows& rows, const std::string& rowsIndex,
                  const TField* rowsKey,
                  const std::function<bool(TmtxRecordHeader* row, TmtxRecordHeader* keyed)>& match) const;

private:
    // A free slot ends a probe; a forgotten one is passed over, its record never read again.
    struct TSlot {
        size_t Hash = 0;
        TmtxRecordHeader* Record = nullptr;
        bool Forgotten = false;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // Slots a collection in parts clears for every row it may read (CollectSomeKeys).
    static constexpr size_t kSlotsPerRow = 16;
    // Asks the memory for the fixed part of the cursor's record and moves the cursor on.
    static void FetchRow(const TStoredRows& rows, TmtxReferenceList::TCursor& cursor);
    bool Read(TmtxRecordHeader* record, const TField* field, std::string_view& text,
              std::string& scratch) const;
    // The slot of the key's record, or kNone.
    size_t SlotOf(std::string_view key, size_t hash) const;

    TmtxMemTable& FTable;
    TmtxCommon* FStore;
    mutable std::string FScratch;
    mutable std::string FKeyScratch;   // for the keys compared while probing
    const TField* FKeyField = nullptr; // the column collected, or being collected
    bool FCollected = false;           // the collection of FKeyField has ended
    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    // Where a collection in parts stands: the index it walks, the table's and the index's change
    // counts it saw, and the position of the next row.
    TmtxIndex* FCollectIndex = nullptr;
    uint64_t FCollectStamp = 0;
    uint64_t FCollectOrder = 0;
    int FCollectNext = 0;
};
