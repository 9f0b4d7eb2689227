/*
 * Holds the records behind one or more memory tables. Field definitions give each record a
 * fixed-width buffer, taken from pooled chunks, and the store keeps the records in a slot array
 * whose ids are reused. Values too large for the fixed part live in separate length-prefixed
 * blocks that the record references. Tables take slots of the store and are told, through listener
 * calls, when records change, when indexes must be rebuilt, or when the store is freed. Comparison
 * helpers order field values for indexes and searches. Most operations take the store lock through
 * TGuard unless the store is standalone. Older versions hang off stored records through
 * PreviousVersion.
 */
#include "mtxMemTableStore.h"

#include "mtxPoison.h"

#include "AsciiText.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <random>

bool mtxFieldTypeSupported(TFieldType type)
{
    // Relies on the enum order: every type from ftString to ftTypedBinary counts as supported.
    return type >= ftString && type <= ftTypedBinary;
}

bool mtxFieldTypeIndexable(TFieldType type)
{
    // Only strings and fixed-size scalar types can be index keys.
    switch (type) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

int mtxFieldWidth(TFieldType type, int size)
{
    // A negative size is treated as zero before the type's data size is asked for.
    if (size < 0)
        size = 0;
    return FieldTypeDataSize(type, size);
}

// ---- outside values ----

PmtxOutsideValue mtxNewOutsideValue(const void* bytes, int32_t length)
{
    // Layout is a four-byte length followed by the bytes; for example, length 5 allocates 9 bytes.
    // calloc zeroes the block, so a null `bytes` gives zero-filled content of the stated length. A
    // negative length becomes an empty value.
    if (length < 0)
        length = 0;
    auto* value = static_cast<uint8_t*>(std::calloc(1, sizeof(int32_t) + static_cast<size_t>(length)));
    // A failed allocation is reported as std::bad_alloc, as `new` would report it.
    if (!value)
        throw std::bad_alloc();
    std::memcpy(value, &length, sizeof length);
    if (bytes && length > 0)
        std::memcpy(value + sizeof(int32_t), bytes, static_cast<size_t>(length));
    return value;
}

void mtxFreeOutsideValue(PmtxOutsideValue value)
{
    std::free(value);
}

int32_t mtxOutsideLength(PmtxOutsideValue value)
{
    // A null value has length 0. memcpy reads the prefix without assuming alignment.
    int32_t length = 0;
    if (value)
        std::memcpy(&length, value, sizeof length);
    return length;
}

uint8_t* mtxOutsideBytes(PmtxOutsideValue value)
{
    // A null value gives a null pointer, so callers must check before reading.
    return value ? value + sizeof(int32_t) : nullptr;
}

// ---- field lists ----

int TmtxFieldList::Add(TField* field, TmtxMemTableCompareOptions options)
{
    // Duplicates are allowed. Returns the position of the new entry.
    FItems.push_back({field, options});
    return Count() - 1;
}

int TmtxFieldList::IndexOf(const TField* field) const
{
    // Linear search that returns the first match, or -1 when the field is absent.
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].Field == field)
            return i;
    return -1;
}

// ---- comparison ----

namespace
{

template <typename T> int Sign(T a, T b)
{
    // Three-way result without subtraction, so it cannot overflow; Sign(INT32_MIN, 1) is -1. For
    // doubles with a NaN, both tests are false and the result is 0.
    return (a > b) - (a < b);
}

} // namespace

TmtxFieldComparison CompareFieldValues(const uint8_t* key, int keyLength, const uint8_t* other,
                                       int otherLength, TFieldType type, bool localeValid, int32_t localeId,
                                       TmtxMemTableCompareOptions options)
{
    // `fullCompare` turns false only for a partial string key whose length differs from the other
    // value's. In mode 0, CompareRecordKeys stops on such a result even when it is 0.
    bool fullCompare = true;
    int result = 0;
    switch (type) {
    case ftString: {
        int otherLen = otherLength;
        // A partial key truncates the other value to the key's length. "AB" against "ABC"
        // therefore compares equal, but with fullCompare false.
        if (options & mtcoPartialKey) {
            if (otherLen > keyLength)
                otherLen = keyLength;
            fullCompare = keyLength == otherLength;
        }
        // Unless the locale is ignored, a store whose locale id was not accepted makes every
        // string comparison throw.
        if (!(options & mtcoIgnoreLocale) && !localeValid)
            throw EMemTableError(std::string(mtxSInvalidLocale) + std::to_string(localeId));
        const bool fold = options & mtcoCaseInsensitive;
        const int n = std::min(keyLength, otherLen);
        int i = 0;
        if (!fold) {
            // When the bytes differ, the result is the difference of the first differing byte
            // pair. An equal prefix falls back to the length difference, so "ab" against "abc"
            // gives -1 and the shorter text sorts first.
            int c = n > 0 ? std::memcmp(key, other, static_cast<size_t>(n)) : 0;
            if (c != 0) {
                while (key[i] == other[i])
                    ++i;
                result = static_cast<int>(key[i]) - static_cast<int>(other[i]);
            } else {
                result = keyLength - otherLen;
            }
        } else {
            for (; i < n; ++i) {
                unsigned char a = AsciiUpper(key[i]), b = AsciiUpper(other[i]);
                if (a != b)
                    break;
            }
            result = i < n ? static_cast<int>(AsciiUpper(key[i])) - static_cast<int>(AsciiUpper(other[i]))
                           : keyLength - otherLen;
        }
        // Without mtcoIgnoreLocale the result is reduced to -1, 0 or 1. With it, the raw
        // difference is returned.
        if (!(options & mtcoIgnoreLocale))
            result = Sign(result, 0);
        break;
    }
    case ftSmallint:
        result = Sign(mtxLoad<int16_t>(key), mtxLoad<int16_t>(other));
        break;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        result = Sign(mtxLoad<int32_t>(key), mtxLoad<int32_t>(other));
        break;
    case ftWord:
        result = Sign(mtxLoad<uint16_t>(key), mtxLoad<uint16_t>(other));
        break;
    case ftBoolean:
        // Any non-zero stored word counts as true, and false sorts before true.
        result = Sign(mtxLoad<uint16_t>(key) != 0, mtxLoad<uint16_t>(other) != 0);
        break;
    case ftFloat:
    case ftCurrency:
        result = Sign(mtxLoad<double>(key), mtxLoad<double>(other));
        break;
    case ftDateTime: {
        double d = mtxLoad<double>(key) - mtxLoad<double>(other);
        result = Sign(d, 0.0);
        break;
    }
    default:
        // Other types, blobs among them, always compare equal.
        result = 0;
        break;
    }
    // Descending order flips the result after everything else is decided.
    if (options & mtcoDescending)
        result = -result;
    return {result, fullCompare};
}

// ---- store ----

namespace
{

bool LocaleAccepted(int32_t id)
{
    // Splits the id the way the locale setters below compose it: bits 0 to 9 language, 10 to 15
    // sub-language, 16 to 19 sort. Ids beyond 20 bits and sort values above 5 are rejected, and
    // language 0 accepts sub-languages up to 2 only.
    if (id < 0 || id > 0xFFFFF)
        return false;
    const int32_t language = id & 1023, sub = (id >> 10) & 63, sort = (id >> 16) & 15;
    if (sort > 5)
        return false;
    if (language == 0)
        return sub <= 2;
    return sub >= 1 || language != 0;
}

int32_t RandomIdentity(int32_t previous)
{
    // Stores of different tables are emptied on different threads while a project loads.
    static std::mutex mutex;
    // The draw is always non-negative and differs from `previous`, so an emptied store never keeps
    // its old identity. The constructor passes -1, which the draw can never produce.
    std::lock_guard<std::mutex> lock(mutex);
    // Seeded once, on the first call, while the mutex is held.
    static std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int32_t> distribution(0, INT32_MAX);
    int32_t value;
    do
        value = distribution(generator);
    while (value == previous);
    return value;
}

} // namespace

// Under AddressSanitizer every byte of the pool that is not a handed-out record buffer is
// poisoned: free blocks, the unused tail of a chunk, the size prefixes and chunks kept for the
// next store. A use after free of a record then fails as it would with the system allocator.

namespace
{
constexpr size_t PoolPrefix = 16; // keeps the record's alignment
constexpr size_t PoolChunkSize = 64 * 1024;
// Chunks of freed stores are kept for the next store (a project's tables are
// opened and closed often), up to a bound, instead of going back to the system.
constexpr size_t PoolCacheLimit = 1024; // chunks, 64 MiB

std::mutex& ChunkCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::unique_ptr<uint8_t[]>>& ChunkCache()
{
    static std::vector<std::unique_ptr<uint8_t[]>> cache;
    return cache;
}

std::unique_ptr<uint8_t[]> NewChunk(size_t size)
{
    // Standard-size chunks come from the cache first. A larger chunk, made for a single record
    // wider than 64 KiB, is always newly allocated.
    if (size == PoolChunkSize) {
        std::lock_guard<std::mutex> lock(ChunkCacheMutex());
        auto& cache = ChunkCache();
        if (!cache.empty()) {
            std::unique_ptr<uint8_t[]> chunk = std::move(cache.back());
            cache.pop_back();
            return chunk; // poisoned while it waited in the cache
        }
    }
    // The bytes are left uninitialised and poisoned until PoolAlloc hands them out.
    auto chunk = std::make_unique_for_overwrite<uint8_t[]>(size);
    MTX_POISON(chunk.get(), size);
    return chunk;
}

// Chunks go back to the system allocator unpoisoned.
void DeleteChunk(std::unique_ptr<uint8_t[]>& chunk, size_t size)
{
    MTX_UNPOISON(chunk.get(), size);
    chunk.reset();
}

// `sizes` runs parallel to `chunks`. Standard chunks are poisoned and cached until the limit is
// reached; every other chunk is freed.
void ReleaseChunks(std::vector<std::unique_ptr<uint8_t[]>>& chunks, const std::vector<size_t>& sizes)
{
    std::lock_guard<std::mutex> lock(ChunkCacheMutex());
    auto& cache = ChunkCache();
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (sizes[i] == PoolChunkSize && cache.size() < PoolCacheLimit) {
            MTX_POISON(chunks[i].get(), sizes[i]);
            cache.push_back(std::move(chunks[i]));
        } else {
            DeleteChunk(chunks[i], sizes[i]);
        }
    }
    chunks.clear();
}

} // namespace

// Empties only the process-wide cache; chunks held by live stores stay with them.
void mtxReleaseCachedChunks()
{
    std::lock_guard<std::mutex> lock(ChunkCacheMutex());
    for (auto& chunk : ChunkCache())
        DeleteChunk(chunk, PoolChunkSize);
    ChunkCache().clear();
}

// Starts with one empty slot; the owning table takes a slot through Attach. The owner's value
// events are kept for the decompression and comparison hooks.
TmtxCommon::TmtxCommon(TmtxStoreListener* owner)
    : FOwner(owner), FOwnerEvents(owner ? &owner->ValueEvents() : nullptr), FSlots(1, nullptr)
{
    FTableIdentity = RandomIdentity(-1);
}

// Every other attached table hears StoreFreed before any record goes. The owner is skipped, since
// it is the one destroying the store. Each slot is cleared first, so a reacting table no longer
// finds itself there.
TmtxCommon::~TmtxCommon()
{
    for (size_t i = 0; i < FSlots.size(); ++i) {
        TmtxStoreListener* table = FSlots[i];
        if (table && table != FOwner) {
            FSlots[i] = nullptr;
            table->StoreFreed();
        }
    }
    // Records, with their chains and outside values, are freed before the chunks are released,
    // because the record buffers live inside those chunks.
    for (PmtxRecord& record : FRecords)
        if (record)
            FreeRecordBuffer(record, true, true);
    FRecords.clear();
    ReleaseChunks(FPoolChunks, FPoolChunkSizes);
}

void TmtxCommon::Lock()
{
    // A standalone store never takes its mutex.
    if (!FStandalone)
        FMutex.lock();
}

void TmtxCommon::Unlock()
{
    if (!FStandalone)
        FMutex.unlock();
}

void TmtxCommon::SetStandalone(bool value)
{
    // Refused once the slot array has more than one entry, even if those slots are empty.
    if (FSlots.size() > 1)
        throw EMemTableError(mtxSChildrenAttached);
    FStandalone = value;
}

void TmtxCommon::BuildLayout(const TFieldDefs& defs, int calcFieldsSize, TmtxStoreListener* table)
{
    // Each data field gets a presence byte followed by its value width in the fixed part; a field
    // 4 bytes wide takes 5. After the data fields come the calculated-field area, then the
    // bookmark area, sized for AttachMaxCount tables, then one outside slot per outside field.
    TGuard guard(this);
    if (defs.Count() < 1)
        throw EMemTableError(mtxSNoFields);
    if (defs.Count() > MTX_MAX_FIELDS)
        throw Exception(mtxSTooManyFieldDefs);
    const int bookmarkPartSize = AttachMaxCount() * mtxBookmarkSlotSize;
    int running = 0;
    FFieldCount = defs.Count();
    FOutsideFields.clear();
    FFlags.fill(0);
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& def = defs.Items(i);
        // Field numbers are 1-based, and the per-field arrays are indexed by them.
        const int no = i + 1;
        if (!mtxFieldTypeSupported(def.DataType))
            throw EMemTableError(mtxSFieldDefPrefix + def.Name +
                                 FmtMessage(mtxSDatatypeNotSupported, {std::to_string(def.DataType)}));
        FTypes[no] = def.DataType;
        FSizes[no] = std::max(def.Size, 0);
        FWidths[no] = mtxFieldWidth(def.DataType, def.Size);
        TField* field = table ? table->ListenerDataSet().FindField(def.Name) : nullptr;
        const bool dataKind = !field || field->FieldKind() == fkData;
        const bool blob = IsBlobFieldType(def.DataType);
        const bool text = def.DataType == ftString || def.DataType == ftBytes || def.DataType == ftVarBytes;
        uint8_t flags = 0;
        // Bit 1 marks an outside field. That covers every blob, and data-kind strings or bytes
        // longer than 12 unless Performance is fast. OnSetupField is called only for non-blob
        // candidates and receives their flags. Blobs get bit 1 back afterwards in every case.
        if (blob || (dataKind && text && def.Size > 12 && Performance != mtpfFast))
            flags |= 1;
        if ((flags & 1) && !blob && table && field && table->ValueEvents().OnSetupField)
            table->ValueEvents().OnSetupField(&table->ListenerDataSet(), field, flags);
        if (blob)
            flags |= 1;
        FFlags[no] = flags;
        if (!(flags & 1)) {
            FOffsets[no] = running;
            running += mtxFieldWidth(def.DataType, def.Size) + 1;
        }
    }
    FCalcStart = running;
    FBookmarkStart = FCalcStart + std::max(calcFieldsSize, 0);
    FOutsideStart = FBookmarkStart + bookmarkPartSize;
    FFixedSize = FOutsideStart;
    for (int no = 1; no <= FFieldCount; ++no) {
        if (!(FFlags[no] & 1))
            continue;
        // In small performance mode, every outside field also gets bit 2.
        if (Performance == mtpfSmall)
            FFlags[no] |= 2;
        // Outside slots follow the bookmark area in field order, each mtxOutsideSlotSize wide.
        FOffsets[no] = FOutsideStart + mtxOutsideSlotSize * static_cast<int>(FOutsideFields.size());
        FOutsideFields.push_back(no);
    }
    FDataSize = FFixedSize + mtxOutsideSlotSize * static_cast<int>(FOutsideFields.size());
    FRecordBufferSize = static_cast<int>(sizeof(TmtxRecordHeader)) + FDataSize;
    FDataChanged = false;
    // The compact layout is chosen only at layout time, from FCompactWanted.
    FCompact = FCompactWanted;
    if (FCompact)
        BuildCompactLayout();
}

void* TmtxCommon::PoolAlloc()
{
    TGuard guard(this);
    const size_t size = static_cast<size_t>(FRecordBufferSize);
    // The pool hands out blocks of one size. When the buffer size changes, the free list is
    // dropped and the next allocation opens a new chunk.
    if (FPoolBlockSize != FRecordBufferSize) {
        FPoolBlockSize = FRecordBufferSize;
        FPoolFree.clear(); // blocks of an older size stay in their chunks until the store goes
        FPoolChunkUsed = FPoolChunkSize = 0;
    }
    uint8_t* block;
    if (!FPoolFree.empty()) {
        block = static_cast<uint8_t*>(FPoolFree.back());
        FPoolFree.pop_back();
    } else {
        // Each block sits behind a 16-byte prefix holding its size, and the stride rounds the size
        // up to 16. A 100-byte buffer has a stride of 16 + 112 = 128, so 512 blocks fit in a 64
        // KiB chunk.
        const size_t stride = PoolPrefix + ((size + 15) & ~size_t(15));
        if (FPoolChunkUsed + stride > FPoolChunkSize) {
            // A record wider than a standard chunk gets a chunk of its own, exactly one stride
            // long.
            FPoolChunkSize = std::max(PoolChunkSize, stride);
            FPoolChunks.push_back(NewChunk(FPoolChunkSize));
            FPoolChunkSizes.push_back(FPoolChunkSize);
            FPoolChunkUsed = 0;
        }
        block = FPoolChunks.back().get() + FPoolChunkUsed + PoolPrefix;
        FPoolChunkUsed += stride;
        const int32_t blockSize = FRecordBufferSize;
        MTX_UNPOISON(block - PoolPrefix, sizeof blockSize);
        std::memcpy(block - PoolPrefix, &blockSize, sizeof blockSize);
        MTX_POISON(block - PoolPrefix, sizeof blockSize);
    }
    MTX_UNPOISON(block, size);
    // Every block is zeroed before it is returned.
    std::memset(block, 0, size);
    return block;
}

void TmtxCommon::PoolFree(void* block)
{
    TGuard guard(this);
    uint8_t* prefix = static_cast<uint8_t*>(block) - PoolPrefix;
    int32_t blockSize = 0;
    MTX_UNPOISON(prefix, sizeof blockSize);
    std::memcpy(&blockSize, prefix, sizeof blockSize);
    MTX_POISON(prefix, sizeof blockSize);
    // A block of an older layout stays in its chunk unused until the store goes.
    MTX_POISON(block, static_cast<size_t>(blockSize));
    // Only blocks of the current size go back on the free list.
    if (blockSize == FPoolBlockSize)
        FPoolFree.push_back(block);
}

PmtxRecord TmtxCommon::AllocRecordBuffer()
{
    void* memory = PoolAlloc();
    // The header is constructed at the start of the block, and the data follows right after it.
    auto* record = new (memory) TmtxRecordHeader();
    record->Data = static_cast<uint8_t*>(memory) + sizeof(TmtxRecordHeader);
    return record;
}

void TmtxCommon::InitRecordBuffer(PmtxRecord record, bool wholeData)
{
    if (!record)
        return;
    // Ids are set to the sentinel -1. With `wholeData` false only the outside-slot area is
    // cleared, and the fixed values stay.
    record->Position = -1;
    record->RecordId = -1;
    record->UniqueId = -1;
    record->VersionLevel = -1;
    record->Reserved = 0;
    record->PreviousVersion = nullptr;
    record->StateFlags = 0;
    record->UpdateStatus = 0;
    if (wholeData)
        std::memset(record->Data, 0, static_cast<size_t>(FDataSize));
    else
        std::memset(record->Data + FFixedSize, 0, static_cast<size_t>(FDataSize - FFixedSize));
}

void TmtxCommon::ReleaseOwnOutsideValues(PmtxRecord record)
{
    if (!record)
        return;
    if (IsCompact(record)) {
        ReleaseCompactOutside(record);
        return;
    }
    // Frees every outside value the record owns and clears the references; the presence bytes are
    // left as they were.
    for (int no : FOutsideFields) {
        uint8_t* slot = Slot(record, no);
        PmtxOutsideValue value = mtxReadReference(slot);
        if (value) {
            mtxFreeOutsideValue(value);
            mtxWriteReference(slot, nullptr);
        }
    }
}

void TmtxCommon::FreeRecordBuffer(PmtxRecord& record, bool releaseOutside, bool releaseVersions)
{
    if (!record)
        return;
    if (releaseOutside)
        ReleaseOwnOutsideValues(record);
    // The version chain is followed only for stored records; a work buffer's PreviousVersion is
    // never freed through it.
    if (releaseVersions && (record->StateFlags & mtxStoredRecord)) {
        PmtxRecord previous = record->PreviousVersion;
        if (previous)
            FreeRecordBuffer(previous, true, true);
    }
    if (IsCompact(record)) {
        FreeCompact(record);
        record = nullptr;
        return;
    }
    record->~TmtxRecordHeader();
    PoolFree(record);
    // The caller's pointer is set to null, since it is passed by reference.
    record = nullptr;
}

void TmtxCommon::CopyRecordBuffer(PmtxRecord source, PmtxRecord target)
{
    if (!source || !target || source == target)
        return;
    if (IsCompact(target)) {
        // Only a post writes into a compact record (MoveOutsideValuesOnPost).
        throw EMemTableError(mtxSInvalidRecord);
    }
    if (IsCompact(source)) {
        UnpackCompact(source, target);
        return;
    }
    // Only the header and the fixed part are copied. For each outside slot, just the presence byte
    // comes across; the target keeps its own reference, so no value ends up owned twice.
    mtxCopyRecordHeader(*source, *target);
    std::memcpy(target->Data, source->Data, static_cast<size_t>(FFixedSize));
    for (int no : FOutsideFields)
        target->Data[FOffsets[no]] = source->Data[FOffsets[no]];
}

PmtxRecord TmtxCommon::DuplicateRecordBuffer(PmtxRecord source, bool withOutside)
{
    TGuard guard(this);
    if (IsCompact(source)) {
        // The fixed values through a buffer of the full layout; the outside values the source holds
        // are copied (or left out).
        PmtxRecord full = AllocRecordBuffer();
        UnpackCompact(source, full);
        std::vector<TOutsideInput> outside(FOutsideFields.size());
        for (size_t k = 0; k < FOutsideFields.size(); ++k) {
            const uint8_t* slot = Slot(source, FOutsideFields[k]);
            outside[k].Flag = slot[0];
            outside[k].Value = withOutside && slot[0] != 0 ? CompactOutside(source, slot) : nullptr;
        }
        PmtxRecord copy = nullptr;
        try {
            copy = MakeCompact(source, full->Data, outside.data());
        } catch (...) {
            FreeRecordBuffer(full, false, false);
            throw;
        }
        FreeRecordBuffer(full, false, false);
        return copy;
    }
    PmtxRecord copy = AllocRecordBuffer();
    CopyRecordBuffer(source, copy);
    if (withOutside) {
        for (int no : FOutsideFields) {
            uint8_t* slot = Slot(copy, no);
            PmtxOutsideValue value = nullptr;
            // A value the source buffer does not hold itself is taken from its stored record. The
            // copy owns a fresh duplicate, flagged 2. Without `withOutside`, the copy keeps the
            // presence flags, and its references are not filled in here.
            if (source->Data[FOffsets[no]] != 0) {
                value = OwnOutsideValue(source, no);
                if (!value && !(source->StateFlags & mtxStoredRecord)) {
                    PmtxRecord stored = StoredRecordOf(source);
                    if (stored)
                        value = OwnOutsideValue(stored, no);
                }
            }
            if (value) {
                mtxWriteReference(slot, mtxNewOutsideValue(mtxOutsideBytes(value), mtxOutsideLength(value)));
                slot[0] = 2;
            } else {
                slot[0] = 0;
            }
        }
    }
    return copy;
}

PmtxRecord TmtxCommon::NewStoredRecord(PmtxRecord buffer, bool takeOwn)
{
    TGuard guard(this);
    // Without the compact layout, or when the buffer is already compact, the record is duplicated.
    // With `takeOwn`, the buffer's own values are then released, since the copy holds duplicates
    // of them.
    if (!FCompact || IsCompact(buffer)) {
        PmtxRecord copy = DuplicateRecordBuffer(buffer, true);
        if (takeOwn)
            ReleaseOwnOutsideValues(buffer);
        return copy;
    }
    std::vector<TOutsideInput> outside(FOutsideFields.size());
    PmtxRecord stored = nullptr;
    for (size_t k = 0; k < FOutsideFields.size(); ++k) {
        const int no = FOutsideFields[k];
        uint8_t* slot = Slot(buffer, no);
        TOutsideInput& input = outside[k];
        input.Flag = slot[0];
        if (slot[0] == 0)
            continue;
        input.Value = mtxReadReference(slot);
        // With `takeOwn`, the buffer's values move into the compact record. Their references are
        // cleared in the buffer after MakeCompact, so they are not freed twice. Values the buffer
        // lacks are taken from the record already stored.
        input.Take = takeOwn && input.Value;
        if (!input.Value) {
            if (!stored)
                stored = StoredRecordOf(buffer);
            if (stored)
                input.Value = OwnOutsideValue(stored, no);
        }
    }
    PmtxRecord record = MakeCompact(buffer, buffer->Data, outside.data());
    if (takeOwn)
        for (size_t k = 0; k < FOutsideFields.size(); ++k)
            if (outside[k].Take)
                mtxWriteReference(Slot(buffer, FOutsideFields[k]), nullptr);
    return record;
}

void TmtxCommon::MoveOutsideValuesOnPost(PmtxRecord work, PmtxRecord stored)
{
    TGuard guard(this);
    Changed();
    if (IsCompact(stored)) {
        PostCompact(work, stored);
        return;
    }
    // A new value in the work buffer replaces the stored one, which is freed. A field marked
    // absent (flag 0) clears the stored value. A field that is present but has no value of its own
    // keeps the stored value.
    for (int no : FOutsideFields) {
        uint8_t* workSlot = Slot(work, no);
        uint8_t* storedSlot = Slot(stored, no);
        PmtxOutsideValue own = mtxReadReference(workSlot);
        if (own) {
            mtxFreeOutsideValue(mtxReadReference(storedSlot));
            mtxWriteReference(storedSlot, own);
            mtxWriteReference(workSlot, nullptr);
        } else if (workSlot[0] == 0) {
            mtxFreeOutsideValue(mtxReadReference(storedSlot));
            mtxWriteReference(storedSlot, nullptr);
            storedSlot[0] = 0;
        }
    }
    CopyRecordBuffer(work, stored);
}

void TmtxCommon::Changed()
{
    // One count for every store of the process: a store made where a freed one stood never
    // repeats the numbers the freed one gave.
    static std::atomic<uint64_t> changes{0};
    // The count is shared by every store in the process, so no two changes anywhere get the same
    // stamp.
    FChangeStamp = changes.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TmtxCommon::AddRecord(PmtxRecord record)
{
    TGuard guard(this);
    Changed();
    if (FNextUniqueId >= INT32_MAX)
        throw EMemTableError(mtxSBookmarkCounter);
    bool appended = false;
    // Freed ids are reused newest first, but unique ids are always fresh. With records 0 to 4 and
    // record 2 removed, the next add gets RecordId 2 and UniqueId 5.
    if (!FFreeSlots.empty()) {
        record->RecordId = FFreeSlots.back();
        FFreeSlots.pop_back();
        record->UniqueId = FNextUniqueId++;
        FRecords[static_cast<size_t>(record->RecordId)] = record;
    } else {
        record->RecordId = static_cast<int32_t>(FRecords.size());
        record->UniqueId = FNextUniqueId++;
        FRecords.push_back(record);
        appended = true;
    }
    record->StateFlags |= mtxStoredRecord;
    // With versioning on, every added record starts out as inserted.
    if (EnableVersioning)
        record->UpdateStatus = mtusInserted;
    if (appended && FNextUniqueId > mtxMaxUniqueId)
        throw EMemTableError(mtxSBookmarkCounter);
}

void TmtxCommon::AppendLoadedRecord(PmtxRecord record)
{
    TGuard guard(this);
    Changed();
    if (FNextUniqueId >= INT32_MAX)
        throw EMemTableError(mtxSBookmarkCounter);
    // Always appended, never placed in a freed slot. Its deleted status is counted here because it
    // was loaded rather than made by a delete.
    record->RecordId = static_cast<int32_t>(FRecords.size());
    record->UniqueId = FNextUniqueId++;
    // Older versions belong to the store as the record does, as those made by a post do, so
    // that freeing the record frees its whole chain.
    for (PmtxRecord version = record; version; version = version->PreviousVersion)
        version->StateFlags |= mtxStoredRecord;
    FRecords.push_back(record);
    if (record->UpdateStatus == mtusDeleted)
        ++FDeletedCount;
}

void TmtxCommon::ReplaceRecord(PmtxRecord record, PmtxRecord replacement)
{
    TGuard guard(this);
    // Ignored unless `record` is the current occupant of its slot.
    if (!record || !replacement || Records(record->RecordId) != record)
        return;
    Changed();
    // The replacement takes over both ids, so bookmarks and positions still find the record.
    replacement->RecordId = record->RecordId;
    replacement->UniqueId = record->UniqueId;
    replacement->StateFlags |= mtxStoredRecord;
    FRecords[static_cast<size_t>(record->RecordId)] = replacement;
    if (record->PreviousVersion == replacement)
        record->PreviousVersion = nullptr;
    // The old buffer's outside values are freed, but not its chain, which carries on in the
    // replacement.
    FreeRecordBuffer(record, true, false);
}

void TmtxCommon::RemoveRecord(PmtxRecord record, bool free)
{
    TGuard guard(this);
    // Ignored unless `record` currently occupies its slot. The slot is emptied and its id queued
    // for reuse. With `free` false, the buffer is left to the caller. The deleted count is not
    // touched.
    if (!record || record->RecordId < 0 || record->RecordId >= RecordCount() ||
        FRecords[static_cast<size_t>(record->RecordId)] != record)
        return;
    Changed();
    FRecords[static_cast<size_t>(record->RecordId)] = nullptr;
    FFreeSlots.push_back(record->RecordId);
    if (free)
        FreeRecordBuffer(record, true, true);
}

void TmtxCommon::EmptyStore()
{
    TGuard guard(this);
    Changed();
    for (PmtxRecord& record : FRecords)
        if (record)
            FreeRecordBuffer(record, true, true);
    FRecords.clear();
    FFreeSlots.clear();
    // Unique ids start again at 0, and the table identity changes to a value different from the
    // old one.
    FNextUniqueId = 0;
    FDeletedCount = 0;
    FTableIdentity = RandomIdentity(FTableIdentity);
    ResetSharedTexts();
}

PmtxRecord TmtxCommon::StoredRecordOf(PmtxRecord buffer) const
{
    if (!buffer)
        return nullptr;
    if (buffer->StateFlags & mtxStoredRecord)
        return buffer;
    // A buffer's slot may hold a different record by now; matching unique ids tell them apart.
    // Example: a buffer of RecordId 2 and UniqueId 2 finds UniqueId 5 in slot 2 and gets null.
    PmtxRecord stored = Records(buffer->RecordId);
    // A slot reused by another record since the buffer was read is not its record.
    if (stored && stored->UniqueId != buffer->UniqueId)
        return nullptr;
    return stored;
}

uint8_t* TmtxCommon::FieldAddress(PmtxRecord record, const TField* field) const
{
    if (!record || !field)
        return nullptr;
    const int no = field->FieldNo();
    // Positive numbers are data fields and address their slot. Others live in the calculated area
    // at the field's offset.
    if (no > 0)
        return no <= FFieldCount ? Slot(record, no) : nullptr;
    return CalcArea(record) + field->Offset();
}

uint8_t* TmtxCommon::FieldAddress(PmtxRecord record, int fieldNo) const
{
    if (!record || fieldNo < 1 || fieldNo > FFieldCount)
        return nullptr;
    return Slot(record, fieldNo);
}

PmtxOutsideValue TmtxCommon::OwnOutsideValue(PmtxRecord record, int fieldNo) const
{
    if (!record || !IsOutside(fieldNo))
        return nullptr;
    const uint8_t* slot = Slot(record, fieldNo);
    // A compact record keeps its outside values in its compact form rather than in slot
    // references.
    return IsCompact(record) ? CompactOutside(record, slot) : mtxReadReference(slot);
}

void TmtxCommon::SetOwnOutsideValue(PmtxRecord record, int fieldNo, PmtxOutsideValue value)
{
    if (!record || !IsOutside(fieldNo))
        return;
    if (IsCompact(record)) {
        ++FOutsideWrites;
        SetCompactOutside(record, fieldNo, value, 0);
        return;
    }
    uint8_t* slot = Slot(record, fieldNo);
    // The write counter moves only when something changes, that is, when a value is set or one was
    // present. The record takes ownership of `value` and frees the previous one. Flag 2 marks an
    // own value.
    if (value || slot[0] != 0 || mtxReadReference(slot))
        ++FOutsideWrites;
    mtxFreeOutsideValue(mtxReadReference(slot));
    mtxWriteReference(slot, value);
    slot[0] = value ? 2 : 0;
}

void TmtxCommon::FreeOwnOutsideValue(PmtxRecord record, int fieldNo)
{
    if (!record || !IsOutside(fieldNo))
        return;
    uint8_t* slot = Slot(record, fieldNo);
    // In the full layout the presence byte is kept, so the field still reads as present and falls
    // back to the stored record's value.
    ++FOutsideWrites;
    if (IsCompact(record)) {
        SetCompactOutside(record, fieldNo, nullptr, slot[0] ? 2 : 0); // present, without a value
        return;
    }
    mtxFreeOutsideValue(mtxReadReference(slot));
    mtxWriteReference(slot, nullptr);
}

PmtxOutsideValue TmtxCommon::OutsideValueOf(PmtxRecord record, int fieldNo) const
{
    PmtxOutsideValue own = OwnOutsideValue(record, fieldNo);
    // A work buffer without its own value falls back to its stored record. A buffer that was never
    // stored (RecordId -1) throws.
    if (own || !record || (record->StateFlags & mtxStoredRecord))
        return own;
    if (record->RecordId == -1)
        throw EMemTableError(mtxSInvalidRecord);
    PmtxRecord stored = StoredRecordOf(record);
    return stored ? OwnOutsideValue(stored, fieldNo) : nullptr;
}

bool TmtxCommon::FieldValue(PmtxRecord record, const TField* field, const uint8_t*& value, int& length,
                            std::string& scratch) const
{
    const uint8_t* p = FieldAddress(record, field);
    // Returns false for a null field.
    if (!p || p[0] == 0)
        return false;
    const int no = field->FieldNo();
    const TFieldType type = field->DataType();
    if (no > 0 && IsOutside(no)) {
        PmtxOutsideValue outside = OutsideValueOf(record, no);
        value = mtxOutsideBytes(outside);
        length = mtxOutsideLength(outside);
        // A present field with no bytes reads as an empty value.
        if (!value) {
            static const uint8_t empty[1] = {0};
            value = empty;
            length = 0;
        } else if (IsCompressed(no) && FOwnerEvents && FOwnerEvents->OnDecompressField) {
            scratch = FOwnerEvents->OnDecompressField(
                &FOwner->ListenerDataSet(), const_cast<TField*>(field),
                std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(length)));
            value = reinterpret_cast<const uint8_t*>(scratch.c_str());
            length = static_cast<int>(scratch.size());
        }
        // String lengths stop at the first zero byte.
        if (type == ftString)
            length =
                static_cast<int>(strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(length)));
        return true;
    }
    value = p + 1;
    const int width = no > 0 ? FWidths[static_cast<size_t>(no)] : field->DataSize();
    length = type == ftString
                 ? static_cast<int>(strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(width)))
                 : width;
    return true;
}

int TmtxCommon::CompareRecordKeys(PmtxRecord key, PmtxRecord record, const TmtxFieldList& fields,
                                  int maxFields, bool partial, bool ignoreNullKeys, int mode) const
{
    if (!key || !record)
        return 0;
    // Mode 0 orders records and returns the first non-zero field result. Modes 1 to 4 return the
    // first field whose result is below 0, above 0, at most 0 or at least 0, and they ignore
    // descending order. `maxFields` limits how many key fields take part.
    int count = fields.Count();
    if (maxFields > 0 && maxFields < count)
        count = maxFields;
    int result = 0;
    std::string keyScratch, recordScratch;
    for (int i = 0; i < count; ++i) {
        const TField* field = fields.Fields(i);
        TmtxMemTableCompareOptions options = fields.Options(i);
        if (mode != 0)
            options &= ~mtcoDescending;
        if (partial)
            options |= mtcoPartialKey;
        // A key with no value is skipped, so it matches any record value.
        const bool ignoreNull = ignoreNullKeys || (options & mtcoIgnoreNullKey);
        const uint8_t *keyValue = nullptr, *recordValue = nullptr;
        int keyLength = 0, recordLength = 0;
        bool keyPresent, recordPresent;
        const int no = field->FieldNo();
        // The fast path applies to fields stored in the fixed part, where the value sits right
        // after the presence byte.
        if (no > 0 && no <= FFieldCount && !(FFlags[static_cast<size_t>(no)] & 1)) {
            // Fast path: both values lie inside their records.
            const size_t width = static_cast<size_t>(FWidths[static_cast<size_t>(no)]);
            const bool text = FTypes[static_cast<size_t>(no)] == ftString;
            const uint8_t* k = Slot(key, no);
            keyPresent = k[0] != 0;
            if (ignoreNull && !keyPresent)
                continue;
            const uint8_t* r = Slot(record, no);
            recordPresent = r[0] != 0;
            keyValue = k + 1;
            recordValue = r + 1;
            if (text && keyPresent && recordPresent && !(options & (mtcoPartialKey | mtcoIgnoreLocale)) &&
                !(FOwnerEvents && FOwnerEvents->OnCompareFields)) {
                // Zero-terminated texts compared up to the terminator: the sign is that of
                // the first differing (folded) byte, a shorter text sorting first.
                if (!FLocaleValid)
                    throw EMemTableError(std::string(mtxSInvalidLocale) + std::to_string(FLocaleID));
                int diff = 0;
                if (options & mtcoCaseInsensitive) {
                    size_t j = 0;
                    // Eight bytes at a time while they are equal as they stand and hold no terminator.
                    for (; j + 8 <= width; j += 8) {
                        uint64_t a, b;
                        std::memcpy(&a, keyValue + j, 8);
                        std::memcpy(&b, recordValue + j, 8);
                        // Stops at the first differing word, or at one holding a zero byte; the
                        // second test is the usual check for a zero byte.
                        if (a != b || ((a - 0x0101010101010101ull) & ~a & 0x8080808080808080ull))
                            break;
                    }
                    for (; j < width; ++j) {
                        const int a = AsciiUpper(keyValue[j]), b = AsciiUpper(recordValue[j]);
                        // Stops at the first folded difference or at the shared terminator, where
                        // `diff` is 0.
                        if (a != b || a == 0) {
                            diff = a - b;
                            break;
                        }
                    }
                } else {
                    // strncmp stops at the first zero byte and never reads beyond the width.
                    diff = std::strncmp(reinterpret_cast<const char*>(keyValue),
                                        reinterpret_cast<const char*>(recordValue), width);
                }
                result = (diff > 0) - (diff < 0);
                if (options & mtcoDescending)
                    result = -result;
                if (mode == 0) {
                    if (result != 0)
                        return result;
                    continue;
                }
                if ((mode == 1 && result < 0) || (mode == 2 && result > 0) || (mode == 3 && result <= 0) ||
                    (mode == 4 && result >= 0))
                    return result;
                continue;
            }
            keyLength = text ? static_cast<int>(strnlen(reinterpret_cast<const char*>(keyValue), width))
                             : static_cast<int>(width);
            recordLength = text ? static_cast<int>(strnlen(reinterpret_cast<const char*>(recordValue), width))
                                : static_cast<int>(width);
        } else {
            keyPresent = FieldValue(key, field, keyValue, keyLength, keyScratch);
            if (ignoreNull && !keyPresent)
                continue;
            recordPresent = FieldValue(record, field, recordValue, recordLength, recordScratch);
        }
        TmtxFieldComparison comparison;
        if (keyPresent && recordPresent) {
            if (FOwnerEvents && FOwnerEvents->OnCompareFields)
                comparison = FOwnerEvents->OnCompareFields(&FOwner->ListenerDataSet(), keyValue, recordValue,
                                                           field->DataType(), options);
            else
                comparison = CompareFieldValues(keyValue, keyLength, recordValue, recordLength,
                                                field->DataType(), FLocaleValid, FLocaleID, options);
        } else {
            // A null value sorts before any value.
            comparison.Result = keyPresent ? 1 : recordPresent ? -1 : 0;
        }
        result = comparison.Result;
        const bool full = comparison.Full;
        switch (mode) {
        case 0:
            if (result != 0 || !full)
                return result;
            break;
        case 1:
            if (result < 0)
                return result;
            break;
        case 2:
            if (result > 0)
                return result;
            break;
        case 3:
            if (result <= 0)
                return result;
            break;
        case 4:
            if (result >= 0)
                return result;
            break;
        default:
            break;
        }
    }
    // When no field decides, the last field's result is returned, or 0 when every field was
    // skipped.
    return result;
}

void TmtxCommon::SetAutoIncMinValue(int32_t value)
{
    FAutoIncMinValue = value;
    // A maximum below the new minimum is raised to value - 1; lowering the minimum leaves the
    // maximum as it is.
    if (FAutoIncMax < value - 1)
        FAutoIncMax = value - 1;
}

void TmtxCommon::SetLocaleID(int32_t value)
{
    FLocaleID = value;
    // An id that is not accepted is still stored, but string comparisons that use the locale will
    // throw.
    FLocaleValid = LocaleAccepted(value);
}

void TmtxCommon::SetLanguageID(int32_t value)
{
    // The id is composed as sub-language * 1024 + language + sort * 65536. Each setter replaces
    // one part, masked to its width, and keeps the others. Language 9, sub-language 1 and sort 0
    // give 1033.
    SetLocaleID(SubLanguageID() * 1024 + (value & 1023) + SortID() * 65536);
}

void TmtxCommon::SetSubLanguageID(int32_t value)
{
    SetLocaleID((value & 63) * 1024 + LanguageID() + SortID() * 65536);
}

void TmtxCommon::SetSortID(int32_t value)
{
    SetLocaleID(SubLanguageID() * 1024 + LanguageID() + (value & 15) * 65536);
}

bool TmtxCommon::AnyTableOpen() const
{
    for (TmtxStoreListener* table : FSlots)
        if (table && table->ListenerActive())
            return true;
    return false;
}

void TmtxCommon::SetAttachMaxCount(int value)
{
    // The slot count can be changed only while every table is closed, and it cannot shrink below
    // an occupied slot.
    if (value < 1)
        throw EMemTableError(mtxSInvalidArgument);
    if (AnyTableOpen())
        throw EMemTableError(mtxSTableMustBeClosed);
    for (size_t i = static_cast<size_t>(value); i < FSlots.size(); ++i)
        if (FSlots[i])
            throw EMemTableError(mtxSInvalidArgument);
    FSlots.resize(static_cast<size_t>(value), nullptr);
}

int TmtxCommon::Attach(TmtxStoreListener* table)
{
    // Takes the first free slot. Growing the array beyond its size is allowed only while no table
    // on the store is open.
    for (size_t i = 0; i < FSlots.size(); ++i) {
        if (!FSlots[i]) {
            FSlots[i] = table;
            return static_cast<int>(i);
        }
    }
    if (AnyTableOpen())
        throw EMemTableError(mtxSTableMustBeClosed);
    FSlots.push_back(table);
    return static_cast<int>(FSlots.size()) - 1;
}

void TmtxCommon::Detach(TmtxStoreListener* table)
{
    // Clears every slot that holds the table.
    for (TmtxStoreListener*& slot : FSlots)
        if (slot == table)
            slot = nullptr;
}

void TmtxCommon::CloseTablesExcept(TmtxStoreListener* table)
{
    // Works on a copy of the slots, because closing a table may detach it.
    for (TmtxStoreListener* other : std::vector<TmtxStoreListener*>(FSlots))
        if (other && other != table)
            other->StoreCloseTable();
}

void TmtxCommon::RefreshOtherTables(TmtxStoreListener* table)
{
    // Iterates a copy of the slots, as CloseTablesExcept does.
    for (TmtxStoreListener* other : std::vector<TmtxStoreListener*>(FSlots))
        if (other && other != table)
            other->StoreRefreshTable();
}

void TmtxCommon::RebuildAllIndexes()
{
    TGuard guard(this);
    for (TmtxStoreListener* table : FSlots)
        if (table)
            table->StoreRebuildIndexes();
}

void TmtxCommon::MarkAllIndexesUnordered()
{
    for (TmtxStoreListener* table : FSlots)
        if (table)
            table->StoreMarkIndexesUnordered();
}

void TmtxCommon::UpdateIndexesFromDefs()
{
    TGuard guard(this);
    for (TmtxStoreListener* table : FSlots)
        if (table)
            table->StoreSyncIndexes();
}

void TmtxCommon::ApplyRecordChange(TmtxStoreListener* origin, TmtxRecordChange op, PmtxRecord stored,
                                   PmtxRecord buffer, int position)
{
    TGuard guard(this);
    Changed();
    // Only the table the change came from gets the position; every other table gets -1.
    for (TmtxStoreListener* table : FSlots)
        if (table)
            table->StoreRecordChanged(op, stored, buffer, table == origin ? position : -1);
}
