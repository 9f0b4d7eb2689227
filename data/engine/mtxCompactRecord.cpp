// The compact layout of stored records (mtxMemTableStore.h gives the byte layout): building it,
// packing a record of the full layout into it, reading a field's slot in it, unpacking it into a
// buffer, and a post into a compact record.

#include "mtxMemTableStore.h"

#include "LargeBlocks.h"
#include "mtxPoison.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

constexpr auto kInside = static_cast<uint8_t>(TmtxCommon::TCompactKind::Inside);
constexpr auto kVariable = static_cast<uint8_t>(TmtxCommon::TCompactKind::Variable);
constexpr auto kOutside = static_cast<uint8_t>(TmtxCommon::TCompactKind::Outside);
// The capacity, a uint32 at the start of the data.
constexpr int kPrefix = 4;
// Readable bytes after every block records are cut from: a word read from inside a text stays in.
constexpr size_t kSlack = 8;
// Under AddressSanitizer the arena poisons what it has not handed out; each record then carries
// the readable bytes after it itself.
#ifdef MTX_POOL_POISONING
constexpr size_t kRecordSlack = kSlack;
#else
constexpr size_t kRecordSlack = 0;
#endif
// Chunks of the record arena; larger records get an allocation of their own. An arena that has
// filled so many small chunks is a large table's: it goes on in large blocks, which the system
// fills with far fewer page faults.
constexpr size_t kChunkSize = 256 * 1024;
constexpr size_t kSmallChunksBeforeLarge = 8;
constexpr size_t kOwnAllocation = kChunkSize / 4;
constexpr uint16_t kOwnChunk = 0xFFFF;
// A String of this size or more held inside is a variable text in the compact layout; smaller
// ones cost no more at their width.
constexpr int kVariableTextSize = 4;
// A variable text's reference with this bit set numbers a shared run instead (see TSharedTexts).
uint32_t SharedBit(int refWidth)
{
    return refWidth == 2 ? 0x8000u : 0x80000000u;
}
// Shared texts: at most so many distinct texts per field; a field whose texts are found among
// them less than half of the time after so many records stops being looked up.
constexpr size_t kSharedPerField = 64;
constexpr uint32_t kSharedTrial = 512;
// Outside values up to this size are kept in the record's own allocation; larger ones keep an
// allocation of their own, so that nothing copies them when the record changes.
constexpr int32_t kInlineLimit = 64 * 1024;

// What a null variable text reads as: a null byte, then zeros as far as any reader looks ahead.
alignas(8) const uint8_t kNullRun[16] = {};
// The value every empty outside value of a compact record refers to: length 0.
alignas(8) const uint8_t kEmptyValue[8] = {};
// An outside slot of a compact record: null byte, uint32 reference.
constexpr int kCompactSlot = 5;
// Bytes of the cell that holds the address of a value with an allocation of its own.
constexpr size_t kCell = sizeof(PmtxOutsideValue);

uint32_t LoadRef(const uint8_t* p, int width)
{
    return width == 2 ? mtxLoad<uint16_t>(p) : mtxLoad<uint32_t>(p);
}

void StoreRef(uint8_t* p, int width, uint32_t value)
{
    if (width == 2)
        mtxStore(p, static_cast<uint16_t>(value));
    else
        mtxStore(p, value);
}

uint8_t* InlineData(PmtxRecord record)
{
    return reinterpret_cast<uint8_t*>(record) + sizeof(TmtxRecordHeader);
}

// Bytes an outside value takes in a record's allocation (its length word and bytes).
size_t InlineBytes(PmtxOutsideValue value)
{
    return sizeof(int32_t) + static_cast<size_t>(mtxOutsideLength(value));
}

uint8_t* NewBlock(size_t bytes)
{
    auto* block = static_cast<uint8_t*>(std::malloc(bytes + kSlack));
    if (!block)
        throw std::bad_alloc();
    std::memset(block + bytes, 0, kSlack);
    return block;
}

} // namespace

// ---- record arena ----

TmtxRecordArena::~TmtxRecordArena()
{
    for (TChunk& chunk : FChunks)
        FreeChunk(chunk);
}

void TmtxRecordArena::FreeChunk(TChunk& chunk)
{
    if (!chunk.Memory)
        return;
    MTX_UNPOISON(chunk.Memory, chunk.Size + kSlack);
    if (chunk.Large)
        LargeBlocks::Free(chunk.Memory, chunk.Size + kSlack);
    else
        std::free(chunk.Memory);
    chunk = TChunk{};
}

void* TmtxRecordArena::Allocate(size_t bytes, uint16_t& chunk)
{
    bytes = (bytes + kRecordSlack + 7) & ~size_t(7);
    if (bytes > kOwnAllocation) {
        chunk = kOwnChunk;
        return NewBlock(bytes);
    }
    if (FCurrent < 0 || FChunks[size_t(FCurrent)].Used + bytes > FChunks[size_t(FCurrent)].Size) {
        size_t index;
        if (!FFreeChunks.empty()) {
            index = FFreeChunks.back();
        } else if (FChunks.size() < kOwnChunk) {
            index = FChunks.size();
        } else {
            chunk = kOwnChunk; // every chunk number is taken
            return NewBlock(bytes);
        }
        TChunk made;
        if (FSmallMade < kSmallChunksBeforeLarge) {
            made.Memory = NewBlock(kChunkSize);
            made.Size = kChunkSize;
            ++FSmallMade;
        } else {
            // The slack after the chunk is the block's own last bytes, zero as the system gives them.
            made.Memory = static_cast<uint8_t*>(LargeBlocks::Allocate(LargeBlocks::kBlockBytes));
            made.Size = LargeBlocks::kBlockBytes - kSlack;
            made.Large = true;
        }
        MTX_POISON(made.Memory, made.Size + kSlack);
        if (index == FChunks.size())
            FChunks.emplace_back();
        else
            FFreeChunks.pop_back();
        FChunks[index] = made;
        const int previous = FCurrent;
        FCurrent = int(index);
        // A chunk left behind with no record in it goes at once.
        if (previous >= 0 && FChunks[size_t(previous)].Live == 0)
            Release(nullptr, uint16_t(previous));
    }
    TChunk& current = FChunks[size_t(FCurrent)];
    uint8_t* block = current.Memory + current.Used;
    MTX_UNPOISON(block, bytes);
    std::memset(block + bytes - kRecordSlack, 0, kRecordSlack);
    current.Used += bytes;
    ++current.Live;
    chunk = uint16_t(FCurrent);
    return block;
}

void TmtxRecordArena::Release(void* block, uint16_t chunk)
{
    if (chunk == kOwnChunk) {
        std::free(block);
        return;
    }
    TChunk& c = FChunks[chunk];
    if (block) {
        --c.Live;
        // The block's size is not kept: its first bytes are enough to catch a use after free.
        MTX_POISON(block, sizeof(TmtxRecordHeader));
    }
    if (c.Live > 0)
        return;
    if (chunk == FCurrent) {
        c.Used = 0; // cut again from the start
        MTX_POISON(c.Memory, c.Size + kSlack);
        return;
    }
    FreeChunk(c);
    FFreeChunks.push_back(chunk);
}

void TmtxRecordArena::Expect(size_t bytes)
{
    // Three quarters of a block already fill it well: its last quarter is all it may leave unused.
    if (bytes >= LargeBlocks::kBlockBytes / 4 * 3)
        FSmallMade = std::max(FSmallMade, kSmallChunksBeforeLarge);
}

size_t TmtxRecordArena::HeldBytes() const
{
    size_t bytes = 0;
    for (const TChunk& chunk : FChunks)
        bytes += chunk.Size;
    return bytes;
}

// ---- shared texts ----

// The texts that many records of a store hold alike (a view's key, a user's name, an empty
// text), each kept once as a run that the records' variable texts refer to by number. Runs live
// until the store is emptied or laid out anew; only a bounded number per field is taken.
struct TmtxCommon::TSharedTexts {
    struct TField {
        std::unordered_map<std::string_view, uint32_t> Numbers; // text -> run number
        uint32_t Looked = 0, Found = 0;
        bool Off = false;
    };
    std::vector<TField> Fields; // by the field's place among the variable texts
    std::vector<const uint8_t*> Runs;
    std::vector<std::unique_ptr<uint8_t[]>> Chunks;
    size_t Used = 0, Size = 0;
    uint32_t Limit = 0; // run numbers the references can hold

    // The run number of the text for the field, or -1 when it is not shared.
    int64_t Find(size_t field, std::string_view text)
    {
        TField& f = Fields[field];
        if (f.Off)
            return -1;
        ++f.Looked;
        if (const auto found = f.Numbers.find(text); found != f.Numbers.end()) {
            ++f.Found;
            return found->second;
        }
        if (f.Looked >= kSharedTrial && f.Found * 2 < f.Looked) {
            f.Off = true; // texts of this field hardly repeat (keys, captions)
            return -1;
        }
        if (f.Numbers.size() >= kSharedPerField || Runs.size() >= Limit)
            return -1;
        const uint8_t* run = Keep(text);
        const auto number = static_cast<uint32_t>(Runs.size());
        Runs.push_back(run);
        f.Numbers.emplace(std::string_view(reinterpret_cast<const char*>(run + 1), text.size()), number);
        return number;
    }

private:
    // A run of the text (2, the text, 0), followed by readable bytes.
    const uint8_t* Keep(std::string_view text)
    {
        const size_t bytes = (text.size() + 2 + 7) & ~size_t(7);
        if (Used + bytes + kSlack > Size) {
            Size = std::max<size_t>(4096, bytes + kSlack);
            Chunks.push_back(std::make_unique<uint8_t[]>(Size));
            Used = 0;
        }
        uint8_t* run = Chunks.back().get() + Used;
        Used += bytes;
        run[0] = 2;
        std::memcpy(run + 1, text.data(), text.size());
        run[1 + text.size()] = 0;
        return run;
    }
};

void TmtxCommon::TSharedTextsDeleter::operator()(TSharedTexts* texts) const
{
    delete texts;
}

void TmtxCommon::ResetSharedTexts()
{
    FShared.reset();
    if (!FCompact)
        return;
    FShared.reset(new TSharedTexts);
    FShared->Fields.resize(FVariableFields.size());
    FShared->Limit = SharedBit(FRefWidth);
}

// ---- compact layout ----

void TmtxCommon::BuildCompactLayout()
{
    int running = kPrefix;
    FVariableFields.clear();
    size_t runs = 0;
    for (int no = 1; no <= FFieldCount; ++no) {
        if (FFlags[static_cast<size_t>(no)] & 1) {
            FCKinds[static_cast<size_t>(no)] = kOutside;
        } else if (FTypes[static_cast<size_t>(no)] == ftString &&
                   FSizes[static_cast<size_t>(no)] >= kVariableTextSize) {
            FCKinds[static_cast<size_t>(no)] = kVariable;
            FVariableFields.push_back(no);
            runs += static_cast<size_t>(FWidths[static_cast<size_t>(no)]) + 1;
        } else {
            FCKinds[static_cast<size_t>(no)] = kInside;
            FCOffsets[static_cast<size_t>(no)] = running;
            running += FWidths[static_cast<size_t>(no)] + 1;
        }
    }
    FCCalcStart = running;
    running += FBookmarkStart - FCalcStart;
    for (int no : FOutsideFields) {
        FCOffsets[static_cast<size_t>(no)] = running;
        running += kCompactSlot;
    }
    const size_t variables = FVariableFields.size();
    FRefWidth = static_cast<size_t>(running) + 2 * variables + runs < 0x8000 ? 2 : 4;
    for (int no : FVariableFields) {
        FCOffsets[static_cast<size_t>(no)] = running;
        running += FRefWidth;
    }
    FCHeadSize = running;
    ResetSharedTexts();
}

uint8_t* TmtxCommon::CompactSlot(PmtxRecord record, int fieldNo) const
{
    const auto no = static_cast<size_t>(fieldNo);
    uint8_t* data = record->Data;
    if (FCKinds[no] != kVariable)
        return data + FCOffsets[no];
    const uint32_t ref = LoadRef(data + FCOffsets[no], FRefWidth);
    // Nothing writes through the slot of a stored record's field; shared runs are read-only.
    if (ref & SharedBit(FRefWidth))
        return const_cast<uint8_t*>(FShared->Runs[ref & (SharedBit(FRefWidth) - 1)]);
    return ref ? data + ref : const_cast<uint8_t*>(kNullRun);
}

PmtxOutsideValue TmtxCommon::CompactOutside(PmtxRecord record, const uint8_t* slot) const
{
    const uint32_t ref = mtxLoad<uint32_t>(slot + 1);
    switch (slot[0]) {
    case 0:
        return nullptr;
    case 3:
        return ref ? reinterpret_cast<uint8_t*>(record) + ref : const_cast<uint8_t*>(kEmptyValue);
    default:
        return ref ? mtxLoad<PmtxOutsideValue>(record->Data + ref) : nullptr;
    }
}

void TmtxCommon::SetCompactOutside(PmtxRecord record, int fieldNo, PmtxOutsideValue value, uint8_t flag)
{
    uint8_t* slot = Slot(record, fieldNo);
    const uint32_t ref = mtxLoad<uint32_t>(slot + 1);
    const bool cell = slot[0] != 0 && slot[0] != 3 && ref != 0;
    if (cell)
        mtxFreeOutsideValue(mtxLoad<PmtxOutsideValue>(record->Data + ref));
    if (value) {
        // Only a slot with a cell of its own can take an allocation; nothing else gives a stored
        // compact record a value but a post.
        if (!cell)
            throw EMemTableError(mtxSInvalidRecord);
        mtxStore<PmtxOutsideValue>(record->Data + ref, value);
        slot[0] = 2;
        return;
    }
    if (cell)
        mtxStore<PmtxOutsideValue>(record->Data + ref, nullptr);
    else if (slot[0] == 3)
        mtxStore<uint32_t>(slot + 1, 0); // the value in the record's allocation is let go
    slot[0] = flag;
}

void TmtxCommon::ReleaseCompactOutside(PmtxRecord record)
{
    for (int no : FOutsideFields) {
        uint8_t* slot = Slot(record, no);
        const uint32_t ref = mtxLoad<uint32_t>(slot + 1);
        if (slot[0] != 0 && slot[0] != 3 && ref != 0) {
            mtxFreeOutsideValue(mtxLoad<PmtxOutsideValue>(record->Data + ref));
            mtxStore<PmtxOutsideValue>(record->Data + ref, nullptr);
        }
    }
}

size_t TmtxCommon::CompactHeadSize(const uint8_t* data, int64_t* lengths)
{
    size_t size = static_cast<size_t>(FCHeadSize);
    for (size_t v = 0; v < FVariableFields.size(); ++v) {
        const int no = FVariableFields[v];
        const uint8_t* slot = data + FOffsets[static_cast<size_t>(no)];
        if (slot[0] == 0) {
            lengths[no] = -1;
            continue;
        }
        const int width = FWidths[static_cast<size_t>(no)];
        const size_t length = strnlen(reinterpret_cast<const char*>(slot + 1), static_cast<size_t>(width));
        const int64_t shared =
            FShared->Find(v, std::string_view(reinterpret_cast<const char*>(slot + 1), length));
        if (shared >= 0) {
            lengths[no] = -2 - shared;
            continue;
        }
        lengths[no] = static_cast<int64_t>(length);
        size += length + 2;
    }
    return size;
}

size_t TmtxCommon::WriteCompactHead(const uint8_t* data, const int64_t* lengths, uint8_t* target) const
{
    for (int no = 1; no <= FFieldCount; ++no)
        if (FCKinds[static_cast<size_t>(no)] == kInside)
            std::memcpy(target + FCOffsets[static_cast<size_t>(no)], data + FOffsets[static_cast<size_t>(no)],
                        static_cast<size_t>(FWidths[static_cast<size_t>(no)]) + 1);
    std::memcpy(target + FCCalcStart, data + FCalcStart, static_cast<size_t>(FBookmarkStart - FCalcStart));
    for (int no : FOutsideFields)
        std::memset(target + FCOffsets[static_cast<size_t>(no)], 0, kCompactSlot);
    size_t run = static_cast<size_t>(FCHeadSize);
    for (int no : FVariableFields) {
        uint8_t* ref = target + FCOffsets[static_cast<size_t>(no)];
        const int64_t length = lengths[no];
        if (length < 0) {
            // Null, or the shared run of that number.
            StoreRef(ref, FRefWidth,
                     length == -1 ? 0 : SharedBit(FRefWidth) | static_cast<uint32_t>(-2 - length));
            continue;
        }
        StoreRef(ref, FRefWidth, static_cast<uint32_t>(run));
        target[run] = 2;
        std::memcpy(target + run + 1, data + FOffsets[static_cast<size_t>(no)] + 1,
                    static_cast<size_t>(length));
        target[run + 1 + static_cast<size_t>(length)] = 0;
        run += static_cast<size_t>(length) + 2;
    }
    return run;
}

void TmtxCommon::CompactSizes(const uint8_t* data, const TOutsideInput* outside, int64_t* lengths,
                              size_t& head, size_t& inlined)
{
    // Each value goes into the record's allocation, or is the shared empty value, or keeps an
    // allocation of its own whose address a cell after the runs holds.
    const size_t n = FOutsideFields.size();
    size_t cells = 0;
    inlined = 0;
    for (size_t k = 0; k < n; ++k) {
        const int32_t length = outside[k].Value && outside[k].Flag ? mtxOutsideLength(outside[k].Value) : -1;
        if (length > kInlineLimit)
            ++cells;
        else if (length > 0)
            inlined += InlineBytes(outside[k].Value);
    }
    head = CompactHeadSize(data, lengths) + cells * kCell;
    if (sizeof(TmtxRecordHeader) + head + inlined > UINT32_MAX)
        throw std::bad_alloc();
}

PmtxRecord TmtxCommon::WriteCompact(void* memory, uint16_t chunk, size_t head, PmtxRecord header,
                                    const uint8_t* data, const TOutsideInput* outside,
                                    const PmtxOutsideValue* copies, const int64_t* lengths,
                                    std::vector<PmtxOutsideValue>* spent) const
{
    const auto release = [spent](PmtxOutsideValue value) {
        if (spent)
            spent->push_back(value);
        else
            mtxFreeOutsideValue(value);
    };
    const size_t n = FOutsideFields.size();
    auto* record = new (memory) TmtxRecordHeader();
    mtxCopyRecordHeader(*header, *record);
    record->StateFlags = mtxCompactRecord;
    record->Chunk = chunk;
    record->Data = InlineData(record);
    uint8_t* target = record->Data;
    mtxStore<uint32_t>(target, static_cast<uint32_t>(head));
    size_t cell = WriteCompactHead(data, lengths, target);
    uint8_t* values = target + head;
    for (size_t k = 0; k < n; ++k) {
        const TOutsideInput& input = outside[k];
        uint8_t* slot = target + FCOffsets[static_cast<size_t>(FOutsideFields[k])];
        PmtxOutsideValue value = input.Value;
        if (!value || !input.Flag) {
            // Without a value the field is null, as in a copy of the full layout.
            slot[0] = 0;
            if (value && input.Take)
                release(value);
            continue;
        }
        const int32_t length = mtxOutsideLength(value);
        if (length > kInlineLimit) {
            mtxStore<PmtxOutsideValue>(target + cell, input.Take ? value : copies[k]);
            mtxStore<uint32_t>(slot + 1, static_cast<uint32_t>(cell));
            cell += kCell;
            slot[0] = 2;
            continue;
        }
        if (length > 0) {
            const size_t bytes = InlineBytes(value);
            std::memcpy(values, value, bytes);
            mtxStore<uint32_t>(slot + 1, static_cast<uint32_t>(values - reinterpret_cast<uint8_t*>(record)));
            values += bytes;
        }
        slot[0] = 3;
        if (input.Take)
            release(value);
    }
    return record;
}

PmtxRecord TmtxCommon::MakeCompact(PmtxRecord header, const uint8_t* data, const TOutsideInput* outside)
{
    const size_t n = FOutsideFields.size();
    int64_t lengths[MTX_MAX_FIELDS + 1];
    size_t head = 0, inlined = 0;
    CompactSizes(data, outside, lengths, head, inlined);
    uint16_t chunk = 0;
    void* memory = FArena.Allocate(sizeof(TmtxRecordHeader) + head + inlined, chunk);
    // Large values that are copied are copied first: nothing is taken before all that can fail has.
    std::vector<PmtxOutsideValue> copies(n, nullptr);
    try {
        for (size_t k = 0; k < n; ++k)
            if (PmtxOutsideValue value = outside[k].Value;
                value && outside[k].Flag && !outside[k].Take && mtxOutsideLength(value) > kInlineLimit)
                copies[k] = mtxNewOutsideValue(mtxOutsideBytes(value), mtxOutsideLength(value));
    } catch (...) {
        for (PmtxOutsideValue copy : copies)
            mtxFreeOutsideValue(copy);
        FArena.Release(memory, chunk);
        throw;
    }
    return WriteCompact(memory, chunk, head, header, data, outside, copies.data(), lengths, nullptr);
}

// Room for the outside inputs of one record: on the stack for the few fields tables have.
struct TmtxCommon::TLoadedOutside {
    explicit TLoadedOutside(size_t count)
    {
        if (count > Few.size()) {
            Many.resize(count);
            Inputs = Many.data();
        }
    }
    std::array<TOutsideInput, 8> Few;
    std::vector<TOutsideInput> Many;
    TOutsideInput* Inputs = Few.data();
};

void TmtxCommon::LoadedOutside(PmtxRecord version, TOutsideInput* outside) const
{
    for (size_t k = 0; k < FOutsideFields.size(); ++k) {
        const uint8_t* slot = Slot(version, FOutsideFields[k]);
        outside[k].Flag = slot[0];
        outside[k].Value = mtxReadReference(slot);
        outside[k].Take = outside[k].Value != nullptr;
    }
}

void TmtxCommon::PlanLoadedRecord(PmtxRecord buffer, TLoadedPlan& plan, int64_t* lengths)
{
    TGuard guard(this);
    TLoadedOutside outside(FOutsideFields.size());
    LoadedOutside(buffer, outside.Inputs);
    size_t inlined = 0;
    CompactSizes(buffer->Data, outside.Inputs, lengths, plan.Head, inlined);
    plan.Memory = FArena.Allocate(sizeof(TmtxRecordHeader) + plan.Head + inlined, plan.Chunk);
}

PmtxRecord TmtxCommon::FillLoadedRecord(PmtxRecord buffer, const TLoadedPlan& plan, const int64_t* lengths,
                                        std::vector<PmtxOutsideValue>& spent)
{
    TLoadedOutside outside(FOutsideFields.size());
    LoadedOutside(buffer, outside.Inputs);
    // Every value is taken: none is copied.
    PmtxRecord record = WriteCompact(plan.Memory, plan.Chunk, plan.Head, buffer, buffer->Data, outside.Inputs,
                                     nullptr, lengths, &spent);
    record->PreviousVersion = nullptr;
    for (int no : FOutsideFields)
        mtxWriteReference(Slot(buffer, no), nullptr);
    InitRecordBuffer(buffer);
    return record;
}

void TmtxCommon::DropLoadedPlan(TLoadedPlan& plan)
{
    if (!plan.Memory)
        return;
    TGuard guard(this);
    FArena.Release(plan.Memory, plan.Chunk);
    plan.Memory = nullptr;
}

PmtxRecord TmtxCommon::TakeLoadedRecord(PmtxRecord buffer)
{
    TGuard guard(this);
    std::vector<TOutsideInput> outside(FOutsideFields.size());
    PmtxRecord first = nullptr, last = nullptr;
    try {
        for (PmtxRecord version = buffer; version; version = version->PreviousVersion) {
            for (size_t k = 0; k < FOutsideFields.size(); ++k) {
                const uint8_t* slot = Slot(version, FOutsideFields[k]);
                outside[k].Flag = slot[0];
                outside[k].Value = mtxReadReference(slot);
                outside[k].Take = outside[k].Value != nullptr;
            }
            PmtxRecord compact = MakeCompact(version, version->Data, outside.data());
            // The values are the copy's now (moved into it, or their allocations taken over).
            for (int no : FOutsideFields)
                mtxWriteReference(Slot(version, no), nullptr);
            compact->PreviousVersion = nullptr;
            (last ? last->PreviousVersion : first) = compact;
            last = compact;
        }
    } catch (...) {
        if (first)
            FreeRecordBuffer(first, true, true);
        throw;
    }
    // The older buffers go; the first is cleared for the next record.
    PmtxRecord older = buffer->PreviousVersion;
    buffer->PreviousVersion = nullptr;
    while (older) {
        PmtxRecord next = older->PreviousVersion;
        older->PreviousVersion = nullptr;
        FreeRecordBuffer(older, true, false);
        older = next;
    }
    ReleaseOwnOutsideValues(buffer);
    InitRecordBuffer(buffer);
    return first;
}

void TmtxCommon::UnpackCompact(PmtxRecord source, PmtxRecord target) const
{
    mtxCopyRecordHeader(*source, *target);
    uint8_t* data = target->Data;
    for (int no = 1; no <= FFieldCount; ++no) {
        const auto n = static_cast<size_t>(no);
        const uint8_t* slot = CompactSlot(source, no);
        uint8_t* to = data + FOffsets[n];
        switch (FCKinds[n]) {
        case kInside:
            std::memcpy(to, slot, static_cast<size_t>(FWidths[n]) + 1);
            break;
        case kVariable: {
            const size_t width = static_cast<size_t>(FWidths[n]);
            const size_t length = strnlen(reinterpret_cast<const char*>(slot + 1), width);
            to[0] = slot[0];
            std::memcpy(to + 1, slot + 1, length);
            std::memset(to + 1 + length, 0, width - length);
            break;
        }
        default:
            to[0] = slot[0]; // the null byte only: the value stays the stored record's
            break;
        }
    }
    std::memcpy(data + FCalcStart, source->Data + FCCalcStart,
                static_cast<size_t>(FBookmarkStart - FCalcStart));
    std::memset(data + FBookmarkStart, 0, static_cast<size_t>(FOutsideStart - FBookmarkStart));
}

void TmtxCommon::PostCompact(PmtxRecord work, PmtxRecord stored)
{
    // The outside slots as they will be, as the full layout's post leaves them: the work buffer's
    // own value replaces the stored one (and needs a cell), a null one frees it, else the stored
    // slot stays as it is (a value in the record's allocation keeps its place).
    struct TSlot {
        uint8_t Flag;
        uint32_t Ref;           // of a value in the record's allocation (flag 3)
        PmtxOutsideValue Value; // of a value with an allocation of its own (flag 2)
    };
    std::vector<TSlot> slots(FOutsideFields.size());
    size_t cells = 0;
    for (size_t k = 0; k < FOutsideFields.size(); ++k) {
        const int no = FOutsideFields[k];
        uint8_t* workSlot = Slot(work, no);
        const uint8_t* storedSlot = Slot(stored, no);
        PmtxOutsideValue own = mtxReadReference(workSlot);
        const bool celled = storedSlot[0] != 0 && storedSlot[0] != 3;
        TSlot slot{storedSlot[0], storedSlot[0] == 3 ? mtxLoad<uint32_t>(storedSlot + 1) : 0,
                   celled ? CompactOutside(stored, storedSlot) : nullptr};
        if (own || workSlot[0] == 0) {
            if (slot.Value)
                mtxFreeOutsideValue(slot.Value);
            slot = {uint8_t(own ? 2 : 0), 0, own};
            if (own)
                mtxWriteReference(workSlot, nullptr);
        } else if (slot.Flag == 0) {
            slot.Flag = 2; // present without a value of its own, as the work buffer says
        }
        cells += slot.Value ? 1 : 0;
        slots[k] = slot;
    }
    int64_t lengths[MTX_MAX_FIELDS + 1];
    const size_t head = CompactHeadSize(work->Data, lengths) + cells * kCell;
    uint8_t* target = stored->Data;
    if (head > mtxLoad<uint32_t>(target)) {
        // More than the record has room for: head and runs move into a block of their own.
        uint8_t* block = NewBlock(head);
        if (stored->Data != InlineData(stored))
            std::free(stored->Data);
        stored->Data = target = block;
        mtxStore<uint32_t>(target, static_cast<uint32_t>(head));
    }
    size_t cell = WriteCompactHead(work->Data, lengths, target);
    for (size_t k = 0; k < FOutsideFields.size(); ++k) {
        uint8_t* slot = target + FCOffsets[static_cast<size_t>(FOutsideFields[k])];
        slot[0] = slots[k].Flag;
        if (slots[k].Value) {
            mtxStore<PmtxOutsideValue>(target + cell, slots[k].Value);
            mtxStore<uint32_t>(slot + 1, static_cast<uint32_t>(cell));
            cell += kCell;
        } else {
            mtxStore<uint32_t>(slot + 1, slots[k].Ref);
        }
    }
    mtxCopyRecordHeader(*work, *stored);
}

void TmtxCommon::FreeCompact(PmtxRecord record)
{
    TGuard guard(this);
    if (record->Data != InlineData(record))
        std::free(record->Data);
    const uint16_t chunk = record->Chunk;
    record->~TmtxRecordHeader();
    FArena.Release(record, chunk);
}

size_t TmtxCommon::RecordFootprint(PmtxRecord record) const
{
    if (!record)
        return 0;
    if (!IsCompact(record)) {
        size_t bytes = static_cast<size_t>(FRecordBufferSize);
        for (int no : FOutsideFields)
            if (PmtxOutsideValue value = mtxReadReference(Slot(record, no)))
                bytes += InlineBytes(value);
        return bytes;
    }
    const uint8_t* data = record->Data;
    size_t bytes = sizeof(TmtxRecordHeader) + mtxLoad<uint32_t>(data);
    if (data != InlineData(record))
        bytes += mtxLoad<uint32_t>(InlineData(record)); // the head the record was made with
    for (int no : FOutsideFields) {
        const uint8_t* slot = Slot(record, no);
        PmtxOutsideValue value = CompactOutside(record, slot);
        if (value && value != kEmptyValue)
            bytes += InlineBytes(value);
    }
    return bytes;
}
