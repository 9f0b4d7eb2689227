/*
 * Reads a fixed list of fields from store records by working out once, at construction, where each
 * field sits, then reading the bytes found there. The constructor gives each field a TSlot with
 * its full-layout place, and for a store with the compact layout BuildCompact sorts the fields
 * into fixed, variable, outside, through-store and none lists. Read chooses a path per record: no
 * record gives all nulls, a full-layout record goes to ReadFull, and a compact record goes to
 * ReadCompact. While FChecksLeft lasts, each compact read is first tested by SlotsHold and then
 * compared by Check with FieldValue's results, and one mismatch sends every later compact read
 * through the store. FCompactDirect, FChecksLeft and FScratch are mutable state changed by the
 * const Read, which is one reason the reader is not shared between threads.
 */
#include "mtxRecordFields.h"

#include <cstring>
#include <utility>

namespace
{

// Direct reads of compact records checked against the store's own before they are trusted.
#ifdef NDEBUG
constexpr int kChecks = 4;
#else
// With NDEBUG only the first 4 compact reads are checked; otherwise the budget is 1 << 30
// (1073741824) reads.
constexpr int kChecks = 1 << 30;
#endif

// Gives a present but empty outside value a non-null Bytes pointer, so Text() yields an empty view
// rather than a view of null.
const uint8_t kEmpty[1] = {0};

// Reads a reference of the compact layout's width: 2 bytes when width is 2, 4 bytes for any other
// width.
uint32_t LoadRef(const uint8_t* p, int width)
{
    return width == 2 ? mtxLoad<uint16_t>(p) : mtxLoad<uint32_t>(p);
}

// Length up to the first zero byte but never past limit, so a text that fills its slot without a
// terminator reads as limit bytes.
int TextLength(const uint8_t* text, int limit)
{
    return static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(limit)));
}

// The same for the few bytes of a short field (a flag), without a call.
int ShortTextLength(const uint8_t* text, int limit)
{
    // For limit above 8, strnlen is used; otherwise a byte loop, e.g. limit 3 over 'a', 'b', 0
    // gives 2.
    if (limit > 8)
        return TextLength(text, limit);
    int length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

} // namespace

// Gives a value only when exactly 4 bytes are present, so a present 2-byte Boolean reads as 0
// here.
int32_t TmtxRecordFields::TValue::Integer() const
{
    return Present && Length == static_cast<int>(sizeof(int32_t)) ? mtxLoad<int32_t>(Bytes) : 0;
}

// FScratch gets one string per field up front, so ReadThroughStore can index it by the slot's
// position without growing it.
TmtxRecordFields::TmtxRecordFields(const TmtxCommon& store, std::vector<const TField*> fields)
    : FStore(store), FScratch(fields.size())
{
    FFields.reserve(fields.size());
    for (const TField* field : fields) {
        TSlot slot;
        slot.Field = field;
        // A null field keeps kNone for both layouts, so ReadFull leaves it null and BuildCompact
        // puts it in FNone.
        slot.No = field ? field->FieldNo() : 0;
        // A field number outside 1..FieldCount() has no place the store can describe, so both
        // layouts leave it to FieldValue and no width or offset is taken.
        if (field && (slot.No < 1 || slot.No > store.FieldCount())) {
            slot.Compact = slot.Full = kStoreOnly;
        } else if (field) {
            const TFieldType type = store.FieldType(slot.No);
            slot.Text = type == ftString;
            slot.Width = mtxFieldWidth(type, store.FieldSize(slot.No));
            if (store.IsOutside(slot.No)) {
                slot.Full = kStoreOnly;
            } else {
                slot.Full = kFixed;
                slot.FullOffset = store.FieldOffset(slot.No);
            }
        }
        FFields.push_back(slot);
    }
    // Without the compact layout the lists stay empty and FCompactDirect stays false, so any
    // compact record is read through the store.
    if (store.CompactLayout())
        BuildCompact();
}

void TmtxRecordFields::BuildCompact()
{
    FRefWidth = FStore.CompactRefWidth();
    for (size_t k = 0; k < FFields.size(); ++k) {
        TSlot& slot = FFields[k];
        // Out-of-range fields, already kStoreOnly, and null fields, still kNone, are not asked of
        // CompactField.
        if (slot.Field && slot.Compact != kStoreOnly) {
            const TmtxCommon::TCompactField place = FStore.CompactField(slot.No);
            slot.Offset = place.Offset;
            switch (place.Kind) {
            case TmtxCommon::TCompactKind::Inside:
                slot.Compact = kFixed;
                break;
            case TmtxCommon::TCompactKind::Variable:
                slot.Compact = kVariable;
                break;
            case TmtxCommon::TCompactKind::Outside:
                // A compressed value is inflated by the store.
                slot.Compact = FStore.IsCompressed(slot.No) ? kStoreOnly : kOutside;
                break;
            }
        }
        // Every slot goes into exactly one list by its compact kind, so one pass of ReadCompact
        // sets each of the Count() values once.
        const TDirect direct{static_cast<int>(k), slot.Offset, slot.Width, slot.Text};
        switch (slot.Compact) {
        case kFixed:
            FFixed.push_back(direct);
            break;
        case kVariable:
            FVariable.push_back(direct);
            break;
        case kOutside:
            FOutside.push_back(direct);
            break;
        case kStoreOnly:
            FThroughStore.push_back(static_cast<int>(k));
            break;
        case kNone:
            FNone.push_back(static_cast<int>(k));
            break;
        }
    }
    FCompactDirect = true;
    // Each store layout starts with the full check budget.
    FChecksLeft = kChecks;
}

void TmtxRecordFields::Read(PmtxRecord record, TValue* values) const
{
    if (!record) {
        for (size_t k = 0; k < FFields.size(); ++k)
            values[k] = {};
        return;
    }
    // Full-layout records need no checking: their offsets come straight from FieldOffset.
    if (!TmtxCommon::IsCompact(record)) {
        ReadFull(record, values);
        return;
    }
    if (!FCompactDirect) {
        for (size_t k = 0; k < FFields.size(); ++k)
            ReadThroughStore(record, FFields[k], values[k]);
        return;
    }
    // During the check budget the caller always gets the store's values when SlotsHold or Check
    // fails, because the values are read again through ReadThroughStore. Once the budget reaches
    // 0, ReadCompact runs unchecked.
    if (FChecksLeft > 0) {
        --FChecksLeft;
        // The slots are compared before anything is read through them.
        const bool slotsHold = SlotsHold(record);
        if (slotsHold)
            ReadCompact(record, values);
        if (!slotsHold || !Check(record, values)) {
            FCompactDirect = false;
            for (size_t k = 0; k < FFields.size(); ++k)
                ReadThroughStore(record, FFields[k], values[k]);
        }
        return;
    }
    ReadCompact(record, values);
}

void TmtxRecordFields::ReadCompact(PmtxRecord record, TValue* values) const
{
    const uint8_t* data = record->Data;
    for (int k : FNone)
        values[k] = {};
    for (const TDirect& field : FFixed) {
        TValue& value = values[field.Index];
        const uint8_t* p = data + field.Offset;
        // A null byte of 0 means the field is null.
        if (p[0] == 0) {
            value = {};
            continue;
        }
        value.Present = true;
        value.Bytes = p + 1;
        value.Length = field.Text ? ShortTextLength(p + 1, field.Width) : field.Width;
    }
    // The top bit of a variable reference marks a shared run, e.g. width 2 with ref 0x8010 is
    // shared.
    const uint32_t sharedBit = FRefWidth == 2 ? 0x8000u : 0x80000000u;
    // A reference past the room of head and runs is not read through (it cannot be the store's).
    const uint32_t capacity = mtxLoad<uint32_t>(data);
    for (const TDirect& field : FVariable) {
        TValue& value = values[field.Index];
        // A reference of 0 is null. A shared reference, or one past the capacity, is resolved by
        // the store's FieldAddress. Any other is an offset from Data.
        const uint32_t ref = LoadRef(data + field.Offset, FRefWidth);
        const uint8_t* p = nullptr;
        if (ref != 0)
            p = (ref & sharedBit) || ref >= capacity ? FStore.FieldAddress(record, FFields[field.Index].No)
                                                     : data + ref;
        // A null address from the store also reads as null.
        if (!p || p[0] == 0) {
            value = {};
            continue;
        }
        value.Present = true;
        value.Bytes = p + 1;
        value.Length = TextLength(p + 1, field.Width);
    }
    for (const TDirect& field : FOutside) {
        TValue& value = values[field.Index];
        const uint8_t* p = data + field.Offset;
        if (p[0] == 0) {
            value = {};
            continue;
        }
        // The uint32 follows the flag byte without alignment, hence mtxLoad.
        const uint32_t ref = mtxLoad<uint32_t>(p + 1);
        const uint8_t* outside = nullptr;
        if (p[0] == 3)
            outside = ref ? reinterpret_cast<const uint8_t*>(record) + ref : nullptr;
        else if (ref)
            outside = mtxLoad<const uint8_t*>(data + ref);
        value.Present = true;
        // A set flag with no value reads as present and empty, not as null.
        if (!outside) {
            value.Bytes = kEmpty;
            value.Length = 0;
            continue;
        }
        // An outside value begins with its int32 byte count, followed by the bytes.
        value.Bytes = outside + sizeof(int32_t);
        value.Length = mtxLoad<int32_t>(outside);
        if (field.Text)
            value.Length = TextLength(value.Bytes, value.Length);
    }
    // Values the slots do not explain are read last, through FieldValue.
    for (int k : FThroughStore)
        ReadThroughStore(record, FFields[size_t(k)], values[k]);
}

void TmtxRecordFields::ReadFull(PmtxRecord record, TValue* values) const
{
    const uint8_t* data = record->Data;
    for (size_t k = 0; k < FFields.size(); ++k) {
        const TSlot& slot = FFields[k];
        TValue& value = values[k];
        // Each value starts null, so kNone slots and null fields stay null.
        value = {};
        if (slot.Full == kStoreOnly) {
            ReadThroughStore(record, slot, value);
        } else if (slot.Full == kFixed) {
            const uint8_t* p = data + slot.FullOffset;
            if (p[0] == 0)
                continue;
            value.Present = true;
            value.Bytes = p + 1;
            value.Length = slot.Text ? ShortTextLength(p + 1, slot.Width) : slot.Width;
        }
    }
}

void TmtxRecordFields::ReadThroughStore(PmtxRecord record, const TSlot& slot, TValue& value) const
{
    value = {};
    if (!slot.Field)
        return;
    // The index comes from the slot's address, so slot must be an element of FFields, as every
    // caller passes FFields[k]. FScratch[k] is that field's own buffer handed to FieldValue.
    const auto k = static_cast<size_t>(&slot - FFields.data());
    value.Present = FStore.FieldValue(record, slot.Field, value.Bytes, value.Length, FScratch[k]);
    // A failed FieldValue is normalised to a null pointer and length 0, whatever it left in Bytes
    // and Length.
    if (!value.Present) {
        value.Bytes = nullptr;
        value.Length = 0;
    }
}

bool TmtxRecordFields::SlotsHold(PmtxRecord record) const
{
    const uint8_t* data = record->Data;
    const uint32_t sharedBit = FRefWidth == 2 ? 0x8000u : 0x80000000u;
    for (const TSlot& slot : FFields) {
        // Only fields read directly are compared; through-store and none fields cannot disagree
        // with the store.
        if (slot.Compact != kFixed && slot.Compact != kVariable && slot.Compact != kOutside)
            continue;
        const uint8_t* address = FStore.FieldAddress(record, slot.No);
        if (!address)
            return false;
        if (slot.Compact != kVariable) {
            // Fixed and outside slots must be exactly where the store finds the field.
            if (address != data + slot.Offset)
                return false;
            continue;
        }
        const uint32_t ref = LoadRef(data + slot.Offset, FRefWidth);
        // A null reference must match a null byte of 0 at the store's address. A non-shared
        // reference must point where the store does. Shared references are not compared, since
        // ReadCompact asks the store for them anyway.
        if ((ref == 0 && address[0] != 0) || (ref != 0 && !(ref & sharedBit) && address != data + ref))
            return false;
    }
    return true;
}

bool TmtxRecordFields::Check(PmtxRecord record, const TValue* values) const
{
    // Every field is compared, including those read through the store, by presence, length and
    // bytes.
    for (size_t k = 0; k < FFields.size(); ++k) {
        TValue expected;
        ReadThroughStore(record, FFields[k], expected);
        const TValue& got = values[k];
        if (got.Present != expected.Present || got.Length != expected.Length ||
            (got.Length > 0 && std::memcmp(got.Bytes, expected.Bytes, static_cast<size_t>(got.Length)) != 0))
            return false;
    }
    return true;
}
