#pragma once
// Lowest layer of the memory table engine: field types and their widths, record
// buffers and their layout, value and record comparison, field lists, and
// TmtxCommon, the record store of one table (shared with the tables attached to it).
//
// Record buffer (one allocation; the header is TmtxRecordHeader, the data area follows it):
//   offset                 size               meaning
//   0                      sizeof header      position, record id, unique id, state flags, update
//                                             status, version level, reserved word, previous version, data
//   Data + 0               FixedPart          per field held inside, in definition order: null byte
//                                             (0 null, non-zero present; 2 written) + value of its width
//   Data + CalcStart       CalcFieldsSize     calculated fields at their framework offsets
//   Data + BookmarkStart   12 x AttachMax     per attachment slot: int32 record id, int32 unique id of
//                                             the stored record read, uint8 bookmark flag, 3 spare
//   Data + OutsideStart    (1 + ptr) x n      per field held outside: null byte + reference to an
//                                             outside value (int32 length + bytes, one allocation)
// Widths: String Size+1 (zero-terminated), SmallInt/Word/Boolean 2, Integer/AutoInc 4, Float/Currency/
// Date/Time/DateTime 8 (Date and Time use the first 4), BCD 34, Bytes Size, VarBytes Size+2.
//
// Compact records (a store with CompactStorage on, from the layout built after it was set): the
// stored records keep their data in the compact layout below, so that a text takes the bytes it
// holds rather than its field's width; work, browse and key buffers keep the layout above. A stored
// record is the header and then its data, cut from the store's record arena (records loaded
// together lie together); a post that needs more room than the record has moves the head and runs
// into a block of their own (Data points there).
//   offset                 size               meaning
//   Data + 0               4                  capacity: bytes from Data that head and runs may use
//   Data + 4 ...           per field          fields held inside that are no variable text, in
//                                             definition order: null byte + value of its width
//   Data + CompactCalc     CalcFieldsSize     calculated fields at their framework offsets
//   then                   5 x n              outside slots: null byte + uint32. Null byte 2: the
//                                             uint32 is the offset from Data of a cell holding the
//                                             address of the value's own allocation (0: present
//                                             without a value); 3: the offset from the record of
//                                             the value in its own allocation (0: empty value)
//   then                   RefWidth x m       per variable text (a String of Size 4 or more held
//                                             inside): offset from Data of its run, 0 when null;
//                                             with the top bit set, the number of a run the store
//                                             shares among its records (a text many records hold
//                                             alike, kept once until the store is emptied)
//   then                   runs               per present variable text: 2, the text, 0
//   then                   8 x c              cells (see the outside slots)
//   after the capacity     values             the outside values of null byte 3 (int32 length +
//                                             bytes), in the record's first allocation only
// RefWidth is 2 when every offset fits 15 bits, else 4. FieldAddress gives the same null byte +
// value for both layouts (a null variable text reads as a shared zero run); a compact text is
// zero-terminated but not padded to its width, so readers stop at the terminator. A word read from
// a text may pass its end by up to 7 bytes: every block records are cut from has 8 spare bytes.
//
// For the blob stream and the stream format the store offers: outside slots of a
// record (OwnOutsideValue / SetOwnOutsideValue / FreeOwnOutsideValue /
// OutsideValueOf), the stored record of a work buffer (StoredRecordOf), direct
// appends of loaded records (AppendLoadedRecord) and version chains
// (TmtxRecordHeader::PreviousVersion, UpdateStatus, VersionLevel).
//
// The store is the engine's lowest layer: it knows the tables that use it only as
// TmtxStoreListener (below), and their value events as TmtxValueEvents.
//
// Concurrency: every store operation takes the store's re-entrant lock (none while
// Standalone); another thread may read records through the store while holding it.

#include "DataSet.h"

#include <array>
#include <functional>
#include <memory>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Fixed texts of the engine.
inline constexpr const char* mtxSInvalidRecord = "Invalid record ";
inline constexpr const char* mtxSBookmarkCounter =
    "Bookmark counter is out of range. Please close and reopen table.";
inline constexpr const char* mtxSNoFields = "There must be at least one field";
inline constexpr const char* mtxSFieldDefPrefix = "Fielddef ";
inline constexpr const char* mtxSDatatypeNotSupported = " Datatype %d not supported.";
inline constexpr const char* mtxSInvalidLocale = "Invalid locale. ";
inline constexpr const char* mtxSInvalidArgument = "Invalid argument.";
inline constexpr const char* mtxSTableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* mtxSChildrenAttached = "Children are attached to this table.";
inline constexpr const char* mtxSTableIsAttached = "Table is attached to another table.";
inline constexpr const char* mtxSCantIndexOnField = "Can't index on field %s";
inline constexpr const char* mtxSDuplicateIndexValue = "Duplicate index value. Operation aborted.";
inline constexpr const char* mtxSMissingIndexFields = "Missing Name or FieldNames in IndexDef!";
inline constexpr const char* mtxSNoFormat = "No format specified.";
inline constexpr const char* mtxSNotInEditMode = "Dataset is not in edit mode.";
inline constexpr const char* mtxSFieldReadOnly = "Field %s is read only";
inline constexpr const char* mtxSBookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* mtxSTooManyFieldDefs = "Too many fielddefs. Please raise MTX_MAX_FIELDS value.";
inline constexpr const char* mtxSMoreFieldsThanValues = "More fields than values";
inline constexpr const char* mtxSInvalidDimensions = "Values variant array has invalid dimension count";

// Every engine failure except the field-count limit (a plain Exception).
class EMemTableError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

constexpr int MTX_MAX_FIELDS = 256;
// The last unique id an appended record may take before the counter is exhausted.
constexpr int32_t mtxMaxUniqueId = 2147483599;

using TmtxMemTableCompareOptions = unsigned;
constexpr TmtxMemTableCompareOptions mtcoDescending = 1, mtcoCaseInsensitive = 2, mtcoPartialKey = 4,
                                     mtcoIgnoreNullKey = 8, mtcoIgnoreLocale = 16;

enum TmtxPerformance { mtpfFast, mtpfBalanced, mtpfSmall };
enum TmtxVersioningMode { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };
enum TmtxUpdateStatus : uint8_t { mtusUnmodified = 0, mtusModified = 1, mtusInserted = 2, mtusDeleted = 3 };

bool mtxFieldTypeSupported(TFieldType type);
bool mtxFieldTypeIndexable(TFieldType type);
// Value bytes of a field held inside a record (its null byte comes on top).
int mtxFieldWidth(TFieldType type, int size);

struct TmtxRecordHeader {
    int32_t Position = -1;
    int32_t RecordId = -1;
    int32_t UniqueId = -1;
    uint8_t StateFlags = 0; // bit 0: a record of the store
    uint8_t UpdateStatus = 0;
    uint16_t Chunk = 0; // compact records: the arena chunk the record was cut from
    int32_t VersionLevel = -1;
    uint32_t Reserved = 0;
    TmtxRecordHeader* PreviousVersion = nullptr;
    uint8_t* Data = nullptr;
};
using PmtxRecord = TmtxRecordHeader*;
// Copies what travels with a record's contents from one header to another: position, ids, update
// status, version level, reserved word and previous version; not the state flags, chunk or data.
inline void mtxCopyRecordHeader(const TmtxRecordHeader& from, TmtxRecordHeader& to)
{
    to.Position = from.Position;
    to.RecordId = from.RecordId;
    to.UniqueId = from.UniqueId;
    to.UpdateStatus = from.UpdateStatus;
    to.VersionLevel = from.VersionLevel;
    to.Reserved = from.Reserved;
    to.PreviousVersion = from.PreviousVersion;
}
constexpr uint8_t mtxStoredRecord = 1;
// State flag bit 1: the record's data is in the compact layout (a stored record of a compact store).
constexpr uint8_t mtxCompactRecord = 2;

inline PmtxRecord AsRecord(TRecordBuffer buffer)
{
    return reinterpret_cast<PmtxRecord>(buffer);
}
inline TRecordBuffer AsBuffer(PmtxRecord record)
{
    return reinterpret_cast<TRecordBuffer>(record);
}

// An outside value: int32 length followed by that many bytes, one allocation.
using PmtxOutsideValue = uint8_t*;
PmtxOutsideValue mtxNewOutsideValue(const void* bytes, int32_t length);
void mtxFreeOutsideValue(PmtxOutsideValue value);
int32_t mtxOutsideLength(PmtxOutsideValue value);
uint8_t* mtxOutsideBytes(PmtxOutsideValue value);

// Values in record buffers, read and written at any alignment.
template <typename T> T mtxLoad(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
template <typename T> void mtxStore(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}
// The reference an outside slot of the full layout holds after its null byte.
inline PmtxOutsideValue mtxReadReference(const uint8_t* slot)
{
    return mtxLoad<PmtxOutsideValue>(slot + 1);
}
inline void mtxWriteReference(uint8_t* slot, PmtxOutsideValue value)
{
    mtxStore(slot + 1, value);
}

constexpr int mtxOutsideSlotSize = 1 + static_cast<int>(sizeof(void*));
constexpr int mtxBookmarkSlotSize = 12;
// Bookmarks: int32 record id, int32 unique id, int32 table identity.
constexpr int mtxBookmarkSize = 12;

// Ordered (field, options) pairs naming the fields of an index or key. Holds
// references only; fields belong to their data set.
class TmtxFieldList
{
public:
    int Add(TField* field, TmtxMemTableCompareOptions options);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TField* Fields(int index) const { return FItems[static_cast<size_t>(index)].Field; }
    TmtxMemTableCompareOptions Options(int index) const { return FItems[static_cast<size_t>(index)].Options; }
    void SetOptions(int index, TmtxMemTableCompareOptions options)
    {
        FItems.at(static_cast<size_t>(index)).Options = options;
    }
    int IndexOf(const TField* field) const;
    void CopyTo(TmtxFieldList& target) const { target.FItems = FItems; }

private:
    struct TItem {
        TField* Field;
        TmtxMemTableCompareOptions Options;
    };
    std::vector<TItem> FItems;
};

// What a comparison of two field values gives: their order (below, at or above 0) and whether it
// was a full comparison (false when a partial key ended before the other value).
struct TmtxFieldComparison {
    int Result = 0;
    bool Full = true;
};

// Compares two field values (see TmtxCommon::CompareRecordKeys); text lengths are
// the lengths of the zero-terminated texts.
TmtxFieldComparison CompareFieldValues(const uint8_t* key, int keyLength, const uint8_t* other,
                                       int otherLength, TFieldType type, bool localeValid, int32_t localeId,
                                       TmtxMemTableCompareOptions options);

// The events of a table that decide how its records are laid out, compared and unpacked. The
// store of a table raises those of its owner table on that table's data set.
struct TmtxValueEvents {
    // A field held outside the record that is not a blob: the handler may change its flags
    // (bit 0 held outside, bit 1 compressed).
    std::function<void(TDataSet*, TField*, uint8_t& flags)> OnSetupField;
    // Given a value's bytes, returns the bytes to keep (compress) or the stored bytes back (decompress).
    std::function<std::string(TDataSet*, TField*, const std::string&bytes)> OnCompressField,
        OnDecompressField;
    // Decides a comparison of two present values.
    std::function<TmtxFieldComparison(TDataSet*, const uint8_t* key, const uint8_t* other, TFieldType,
                                      TmtxMemTableCompareOptions)>
        OnCompareFields;
};

enum TmtxRecordChange { mtrcInsert, mtrcChange, mtrcDelete };

// A table that uses a record store, as the store sees it: the owner, which the store was made
// for, and each table in an attachment slot. The broadcasts do nothing on a table that is closed.
class TmtxStoreListener
{
public:
    virtual ~TmtxStoreListener() = default;
    // The data set whose fields the layout's definitions name and on which events are raised.
    virtual TDataSet& ListenerDataSet() = 0;
    virtual const TmtxValueEvents& ValueEvents() const = 0;
    virtual bool ListenerActive() const = 0;

    virtual void StoreCloseTable() = 0;
    // Refreshes the table when it is browsing.
    virtual void StoreRefreshTable() = 0;
    virtual void StoreRebuildIndexes() = 0;
    virtual void StoreMarkIndexesUnordered() = 0;
    // Brings the table's indexes in step with its index definitions.
    virtual void StoreSyncIndexes() = 0;
    // Keeps the table's indexes in step with one record change (position: the originating table's
    // current position, -1 for the others).
    virtual void StoreRecordChanged(TmtxRecordChange op, PmtxRecord stored, PmtxRecord buffer,
                                    int position) = 0;
    // The store goes while the table still uses it: the table takes a store of its own.
    virtual void StoreFreed() = 0;
};

// Gives back the record chunks that freed stores left for future stores (see the record pool).
// Safe from any thread.
void mtxReleaseCachedChunks();

// The memory compact records are cut from: chunks filled one record after another, each given
// back when its last record goes. A record names its chunk (TmtxRecordHeader::Chunk). The owner's
// lock guards it.
class TmtxRecordArena
{
public:
    TmtxRecordArena() = default;
    ~TmtxRecordArena();
    TmtxRecordArena(const TmtxRecordArena&) = delete;
    TmtxRecordArena& operator=(const TmtxRecordArena&) = delete;

    // A block of at least `bytes` bytes, 8-aligned, followed by at least 8 readable bytes.
    void* Allocate(size_t bytes, uint16_t& chunk);
    void Release(void* block, uint16_t chunk);
    // Bytes the arena holds from the system.
    size_t HeldBytes() const;
    // A load is about to store about `bytes` of records: enough for a large block goes into large
    // blocks from the start rather than after the small chunks a growing arena fills first.
    void Expect(size_t bytes);

private:
    struct TChunk {
        uint8_t* Memory = nullptr;
        size_t Size = 0;
        size_t Used = 0;
        uint32_t Live = 0;
        bool Large = false; // a large block (LargeBlocks), not the system allocator's
    };
    void FreeChunk(TChunk& chunk);
    std::vector<TChunk> FChunks;
    size_t FSmallMade = 0; // small chunks made so far: a growing arena moves on to large ones
    std::vector<uint16_t> FFreeChunks;
    int FCurrent = -1;
};

class TmtxCommon
{
public:
    explicit TmtxCommon(TmtxStoreListener* owner);
    ~TmtxCommon();
    TmtxCommon(const TmtxCommon&) = delete;
    TmtxCommon& operator=(const TmtxCommon&) = delete;

    // Lock: re-entrant; not taken while Standalone.
    void Lock();
    void Unlock();
    class TGuard
    {
    public:
        explicit TGuard(TmtxCommon* store) : FStore(store) { FStore->Lock(); }
        ~TGuard() { FStore->Unlock(); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TmtxCommon* FStore;
    };
    bool Standalone() const { return FStandalone; }
    // Raises "Children are attached to this table." when more than one attachment slot exists.
    void SetStandalone(bool value);

    TmtxStoreListener* Owner() const { return FOwner; }
    // The owner's value events; nullptr for a store without an owner.
    const TmtxValueEvents* OwnerEvents() const { return FOwnerEvents; }

    // Layout (built when the owner table opens); table: the listener whose fields and
    // OnSetupField take part (none: the definitions alone).
    void BuildLayout(const TFieldDefs& defs, int calcFieldsSize, TmtxStoreListener* table);
    int FieldCount() const { return FFieldCount; }
    bool IsOutside(int fieldNo) const
    {
        return fieldNo >= 1 && fieldNo <= FFieldCount && (FFlags[fieldNo] & 1);
    }
    bool IsCompressed(int fieldNo) const
    {
        return fieldNo >= 1 && fieldNo <= FFieldCount && (FFlags[fieldNo] & 2);
    }
    uint8_t FieldFlags(int fieldNo) const { return FFlags.at(static_cast<size_t>(fieldNo)); }
    int FieldOffset(int fieldNo) const { return FOffsets.at(static_cast<size_t>(fieldNo)); }
    TFieldType FieldType(int fieldNo) const { return FTypes.at(static_cast<size_t>(fieldNo)); }
    int FieldSize(int fieldNo) const { return FSizes.at(static_cast<size_t>(fieldNo)); }
    int CalcStart() const { return FCalcStart; }
    int BookmarkStart() const { return FBookmarkStart; }
    int OutsideStart() const { return FOutsideStart; }
    int FixedSize() const { return FFixedSize; }
    int DataSize() const { return FDataSize; }
    int RecordBufferSize() const { return FRecordBufferSize; }

    // Compact storage (the compact layout above). Takes effect when the layout is next built (the
    // owner's next open); the store is empty then, so its records all share one layout choice.
    bool CompactStorage() const { return FCompactWanted; }
    void SetCompactStorage(bool value) { FCompactWanted = value; }
    // The layout in force makes stored records compact.
    bool CompactLayout() const { return FCompact; }
    static bool IsCompact(PmtxRecord record) { return record && (record->StateFlags & mtxCompactRecord); }
    // Where a compact record holds a field (for readers that take many fields of every record in
    // one pass): a value held inside at Data + Offset (null byte + value), a variable text whose
    // reference (CompactRefWidth bytes) is at Data + Offset, or an outside slot at Data + Offset.
    // Valid while CompactLayout() holds and the layout stands.
    enum class TCompactKind : uint8_t { Inside, Variable, Outside };
    struct TCompactField {
        TCompactKind Kind = TCompactKind::Inside;
        int Offset = 0;
    };
    TCompactField CompactField(int fieldNo) const
    {
        const auto no = static_cast<size_t>(fieldNo);
        return {static_cast<TCompactKind>(FCKinds[no]), FCOffsets[no]};
    }
    int CompactRefWidth() const { return FRefWidth; }
    // The calculated part of a record of either layout.
    uint8_t* CalcArea(PmtxRecord record) const
    {
        return record->Data + (IsCompact(record) ? FCCalcStart : FCalcStart);
    }
    // Bytes the record holds, its own outside values included (what the store keeps for it).
    size_t RecordFootprint(PmtxRecord record) const;
    // Bytes the store's record arena holds from the system.
    size_t ArenaBytes() const { return FArena.HeldBytes(); }

    // Record buffers.
    PmtxRecord AllocRecordBuffer();
    // Initialises the header and clears the data area (all of it, or only the part past
    // the fixed part when the caller copies a fixed part over it next).
    void InitRecordBuffer(PmtxRecord record, bool wholeData = true);
    void FreeRecordBuffer(PmtxRecord& record, bool releaseOutside = true, bool releaseVersions = true);
    void CopyRecordBuffer(PmtxRecord source, PmtxRecord target);
    // A copy in the source's layout; withOutside: with its own copy of every outside value the
    // source reads (its own, else its stored record's).
    PmtxRecord DuplicateRecordBuffer(PmtxRecord source, bool withOutside);
    // A record to store made from a work buffer: compact with the compact layout, else as
    // DuplicateRecordBuffer(buffer, true). takeOwn: the outside values the buffer owns move into
    // the new record (the buffer's references are cleared) instead of being copied.
    PmtxRecord NewStoredRecord(PmtxRecord buffer, bool takeOwn);
    // Load path, compact layout only: the stored record (with its chain of older versions) made
    // from a buffer just read and the versions chained to it; the outside values they own are
    // taken. The buffer is left initialised and alone, ready for the next record.
    PmtxRecord TakeLoadedRecord(PmtxRecord buffer);
    // The same in two steps, so that the copying runs on other threads while the stream is read:
    // PlanLoadedRecord (the loading thread, records in stream order) works out the compact form of
    // a buffer just read, without older versions, and cuts its room from the arena; lengths must
    // hold FieldCount() + 1 entries and go with the plan. FillLoadedRecord (any thread, once per
    // plan, with no other use of the buffer meanwhile) writes the record into its room, takes the
    // buffer's outside values and leaves the buffer initialised, like TakeLoadedRecord; the values
    // it copied are left in `spent` for the loading thread to free (mtxFreeOutsideValue), which
    // allocated them. A plan that is never filled gives its room back through DropLoadedPlan (the
    // loading thread).
    struct TLoadedPlan {
        void* Memory = nullptr;
        uint16_t Chunk = 0;
        size_t Head = 0;
    };
    void PlanLoadedRecord(PmtxRecord buffer, TLoadedPlan& plan, int64_t* lengths);
    PmtxRecord FillLoadedRecord(PmtxRecord buffer, const TLoadedPlan& plan, const int64_t* lengths,
                                std::vector<PmtxOutsideValue>& spent);
    void DropLoadedPlan(TLoadedPlan& plan);
    // A post: the work buffer's own outside values replace the stored record's, a null one frees
    // it, and the work buffer's header and values go into the stored record (which stays where it
    // is; a compact one whose values outgrow its room moves them into a block of their own).
    void MoveOutsideValuesOnPost(PmtxRecord work, PmtxRecord stored);
    // Frees the buffer's own outside values and clears their references (null flags stay).
    void ReleaseOwnOutsideValues(PmtxRecord record);

    // Records of the store.
    void AddRecord(PmtxRecord record);
    // Appends a record read from a stream: next record id and unique id, marked stored.
    void AppendLoadedRecord(PmtxRecord record);
    void RemoveRecord(PmtxRecord record, bool free);
    // Puts replacement into the slot of record (same record id and unique id) and frees
    // record without its older versions.
    void ReplaceRecord(PmtxRecord record, PmtxRecord replacement);
    void EmptyStore();
    int RecordCount() const { return static_cast<int>(FRecords.size()); }
    PmtxRecord Records(int recordId) const
    {
        return recordId >= 0 && recordId < RecordCount() ? FRecords[static_cast<size_t>(recordId)] : nullptr;
    }
    // Record id -> stored record (empty slots hold nullptr); the list lives as long as the store.
    const std::vector<PmtxRecord>& RecordList() const { return FRecords; }
    // The record list itself when every slot holds a record that is no deleted version (what a
    // rebuilt index holds, unfiltered); nullptr otherwise. Good while the store does not change.
    const std::vector<PmtxRecord>* DenseRecords() const
    {
        return FFreeSlots.empty() && FDeletedCount == 0 ? &FRecords : nullptr;
    }
    // The stored record a buffer was read from (by its record id); nullptr when none.
    PmtxRecord StoredRecordOf(PmtxRecord buffer) const;
    void ReserveRecords(int count) { FRecords.reserve(static_cast<size_t>(count)); }
    // A load is about to store about `bytes` of records (the record arena's blocks follow).
    void ExpectRecordBytes(size_t bytes) { FArena.Expect(bytes); }
    // Gives back the room of the record list that a load reserved and did not fill.
    void TrimRecords()
    {
        if (FRecords.capacity() > FRecords.size() + FRecords.size() / 4 + 64)
            FRecords.shrink_to_fit();
    }
    int32_t NextRecordId() const { return static_cast<int32_t>(FRecords.size()); }
    int32_t NextUniqueId() const { return FNextUniqueId; }
    void SetNextUniqueIdForTest(int32_t value) { FNextUniqueId = value; }
    int DeletedCount() const { return FDeletedCount; }
    void SetDeletedCount(int value) { FDeletedCount = value; }
    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value) { FDataChanged = value; }
    int32_t TableIdentity() const { return FTableIdentity; }
    // A number for the state of the store's records, unique in the process: every record added,
    // loaded, changed or removed and every emptying gives a new one. Whoever saw a number sees the
    // same records while the store gives that number.
    uint64_t ChangeStamp() const { return FChangeStamp; }

    // Field values. FieldAddress: the null byte of a field inside the record (its
    // outside slot for a field held outside); nullptr when the buffer is missing.
    uint8_t* FieldAddress(PmtxRecord record, const TField* field) const;
    uint8_t* FieldAddress(PmtxRecord record, int fieldNo) const;
    PmtxOutsideValue OwnOutsideValue(PmtxRecord record, int fieldNo) const;
    void SetOwnOutsideValue(PmtxRecord record, int fieldNo, PmtxOutsideValue value);
    void FreeOwnOutsideValue(PmtxRecord record, int fieldNo);
    // Grows with every value a record is given or loses outside it (a blob or memo written,
    // emptied or set null); reading and moving between records leave it. A reader that copies a
    // value in pieces, letting go of the lock between them, sees by it whether any such value
    // may have changed meanwhile.
    uint64_t OutsideWrites() const { return FOutsideWrites; }
    // The value of a field held outside: the buffer's own, else the stored record's.
    // Raises mtxSInvalidRecord when the buffer has none and no record id.
    PmtxOutsideValue OutsideValueOf(PmtxRecord record, int fieldNo) const;
    // Value bytes and length of a present field (text length for text types);
    // false when the field is null. Compressed values are decompressed into scratch.
    bool FieldValue(PmtxRecord record, const TField* field, const uint8_t*& value, int& length,
                    std::string& scratch) const;

    // Record comparison along a field list (modes 0 to 4).
    int CompareRecordKeys(PmtxRecord key, PmtxRecord record, const TmtxFieldList& fields, int maxFields,
                          bool partial, bool ignoreNullKeys, int mode) const;

    // Auto-increment.
    int32_t AutoIncMinValue() const { return FAutoIncMinValue; }
    void SetAutoIncMinValue(int32_t value);
    int32_t AutoIncMax() const { return FAutoIncMax; }
    void SetAutoIncMax(int32_t value) { FAutoIncMax = value; }

    // Locale (checked, never used for collation).
    int32_t LocaleID() const { return FLocaleID; }
    void SetLocaleID(int32_t value);
    int32_t LanguageID() const { return FLocaleID & 1023; }
    int32_t SubLanguageID() const { return (FLocaleID >> 10) & 63; }
    int32_t SortID() const { return (FLocaleID >> 16) & 15; }
    void SetLanguageID(int32_t value);
    void SetSubLanguageID(int32_t value);
    void SetSortID(int32_t value);
    bool LocaleValid() const { return FLocaleValid; }

    TmtxPerformance Performance = mtpfFast;
    TmtxVersioningMode VersioningMode = mtvm1SinceCheckPoint;
    bool EnableVersioning = false;
    int32_t TransactionLevel = 0;

    // Attachment slots.
    int AttachMaxCount() const { return static_cast<int>(FSlots.size()); }
    void SetAttachMaxCount(int value);
    int Attach(TmtxStoreListener* table);
    void Detach(TmtxStoreListener* table);
    TmtxStoreListener* AttachedTable(int slot) const { return FSlots.at(static_cast<size_t>(slot)); }
    bool AnyTableOpen() const;

    // Broadcasts to the open tables of the store.
    void CloseTablesExcept(TmtxStoreListener* table);
    void RefreshOtherTables(TmtxStoreListener* table);
    void RebuildAllIndexes();
    void MarkAllIndexesUnordered();
    void UpdateIndexesFromDefs();
    void ApplyRecordChange(TmtxStoreListener* origin, TmtxRecordChange op, PmtxRecord stored,
                           PmtxRecord buffer, int position);

private:
    void DrawTableIdentity();
    void* PoolAlloc();
    void PoolFree(void* block);

    // ---- compact layout (mtxCompactRecord.cpp) ----
    // An outside value going into a compact record: its null byte, the value, and whether the
    // record takes the value's allocation over (else it copies the bytes).
    struct TOutsideInput {
        uint8_t Flag = 0;
        PmtxOutsideValue Value = nullptr;
        bool Take = false;
    };
    void BuildCompactLayout();
    uint8_t* CompactSlot(PmtxRecord record, int fieldNo) const;
    // Head and runs of the compact form of a record of the full layout: the size they take
    // (lengths receives each variable text's length), and writing them (outside slots left clear).
    // lengths[no]: -1 null, -2 - n the shared run n, else the text's length. Takes texts into the
    // shared runs as it finds them worth sharing.
    size_t CompactHeadSize(const uint8_t* data, int64_t* lengths);
    // Returns where the runs end.
    size_t WriteCompactHead(const uint8_t* data, const int64_t* lengths, uint8_t* target) const;
    void ResetSharedTexts();
    PmtxRecord MakeCompact(PmtxRecord header, const uint8_t* data, const TOutsideInput* outside);
    // MakeCompact's sizes: bytes of head and cells, and of the values kept in the allocation.
    void CompactSizes(const uint8_t* data, const TOutsideInput* outside, int64_t* lengths, size_t& head,
                      size_t& inlined);
    // MakeCompact's writing, into room cut for it; copies[k] (when copies is set) replaces a large
    // value that is not taken. Taken values that the record copied are freed, or put into `spent`
    // when it is set. Touches nothing of the store but its layout.
    PmtxRecord WriteCompact(void* memory, uint16_t chunk, size_t head, PmtxRecord header, const uint8_t* data,
                            const TOutsideInput* outside, const PmtxOutsideValue* copies,
                            const int64_t* lengths, std::vector<PmtxOutsideValue>* spent) const;
    // The outside values of a buffer just read, every present one to be taken.
    struct TLoadedOutside;
    void LoadedOutside(PmtxRecord version, TOutsideInput* outside) const;
    // The outside value of a compact record's slot (nullptr for none); setting one (a slot that
    // holds a cell only) or clearing it to the given null byte; freeing the values with cells.
    PmtxOutsideValue CompactOutside(PmtxRecord record, const uint8_t* slot) const;
    void SetCompactOutside(PmtxRecord record, int fieldNo, PmtxOutsideValue value, uint8_t flag);
    void ReleaseCompactOutside(PmtxRecord record);
    void UnpackCompact(PmtxRecord source, PmtxRecord target) const;
    void PostCompact(PmtxRecord work, PmtxRecord stored);
    void FreeCompact(PmtxRecord record);
    // The address of a field's slot (null byte, value or outside reference) in either layout.
    uint8_t* Slot(PmtxRecord record, int fieldNo) const
    {
        if (!(record->StateFlags & mtxCompactRecord))
            return record->Data + FOffsets[static_cast<size_t>(fieldNo)];
        return CompactSlot(record, fieldNo);
    }

    TmtxStoreListener* FOwner;
    const TmtxValueEvents* FOwnerEvents;
    std::recursive_mutex FMutex;
    bool FStandalone = false;

    int FFieldCount = 0;
    std::array<int, MTX_MAX_FIELDS + 1> FOffsets{};
    std::array<uint8_t, MTX_MAX_FIELDS + 1> FFlags{};
    std::array<TFieldType, MTX_MAX_FIELDS + 1> FTypes{};
    std::array<int, MTX_MAX_FIELDS + 1> FSizes{};
    std::array<int, MTX_MAX_FIELDS + 1> FWidths{};
    std::vector<int> FOutsideFields;
    int FCalcStart = 0;
    int FBookmarkStart = 0;
    int FOutsideStart = 0;
    int FFixedSize = 0;
    int FDataSize = 0;
    int FRecordBufferSize = static_cast<int>(sizeof(TmtxRecordHeader));

    std::vector<PmtxRecord> FRecords;
    std::vector<int32_t> FFreeSlots;
    int32_t FNextUniqueId = 0;
    int FDeletedCount = 0;
    bool FDataChanged = false;
    uint64_t FOutsideWrites = 0;
    int32_t FAutoIncMinValue = 0;
    int32_t FAutoIncMax = -1;
    int32_t FLocaleID = 1024;
    bool FLocaleValid = true;
    int32_t FTableIdentity = 0;
    uint64_t FChangeStamp = 0;
    void Changed();
    std::vector<TmtxStoreListener*> FSlots;

    bool FCompactWanted = false;
    bool FCompact = false;
    // Per field of the compact layout: kind (inside, variable text, outside) and offset from Data.
    std::array<uint8_t, MTX_MAX_FIELDS + 1> FCKinds{};
    std::array<int, MTX_MAX_FIELDS + 1> FCOffsets{};
    std::vector<int> FVariableFields;
    int FCCalcStart = 0;
    int FCHeadSize = 0;
    int FRefWidth = 2;
    struct TSharedTexts;
    struct TSharedTextsDeleter {
        void operator()(TSharedTexts* texts) const;
    };
    std::unique_ptr<TSharedTexts, TSharedTextsDeleter> FShared;
    TmtxRecordArena FArena;

    // Record buffers of the current layout come from chunks of equal blocks; each
    // block is preceded by its size so that blocks of an older layout are told apart.
    int FPoolBlockSize = 0;
    std::vector<void*> FPoolFree;
    std::vector<std::unique_ptr<uint8_t[]>> FPoolChunks;
    std::vector<size_t> FPoolChunkSizes;
    size_t FPoolChunkUsed = 0;
    size_t FPoolChunkSize = 0;
};
