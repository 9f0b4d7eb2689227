// Records of the binary table stream read and written straight in their record buffers.
//
// Loading a member file puts hundreds of thousands of values into records; through the fields
// each value costs a field call, a state check and a temporary string. The direct path puts the
// bytes where the field setters would put them (mtxMemTableStore.h gives the layout):
//   kind         types                   read                              written
//   Text         String held inside      null byte 2, the text cut to the  the text up to its
//                                        field's size on a character       terminator
//                                        boundary, zero-filled
//   Integer      Integer, AutoInc        null byte 2, int32                the int32
//   Boolean      Boolean                 null byte 2, uint16 0 or 1        the uint16, non-zero true
//   Blob         blob types held outside the outside value, all its bytes  the outside value
//   Field        every other type        through the field, as before      through the field
// A null value clears the null byte (and frees a blob's outside value). Records come fresh from
// the store (zeroed), so nothing else needs clearing. Records are read in the full layout (a
// compact store packs them afterwards) and written from either layout.
//
// The direct path applies only when nothing can observe the field calls: no OnLoadField or
// OnSaveField, only data fields in definition order, no compressed values, no blob stream
// handlers, no calculated fields on a save.

#include "mtxMemTable.h"
#include "mtxStreamFormat.h"
#include "mtxTableStream.h"

#include "AsciiText.h"
#include "ValueStream.h"

#include <cstring>

namespace
{

enum : uint8_t { dkText, dkInteger, dkAutoInc, dkBoolean, dkBlob, dkField };

} // namespace

std::vector<TmtxCustomBinaryStreamFormat::TDirectField>
TmtxCustomBinaryStreamFormat::PlanDirect(TmtxCustomMemTable& table, bool loading) const
{
    std::vector<TDirectField> plan;
    TmtxCommon* store = table.Common();
    if (loading ? bool(table.OnLoadField) : (bool(table.OnSaveField) || table.CalcFieldsSize() > 0))
        return plan;
    const bool blobHandler = loading ? bool(table.OnCompressBlobStream) : bool(table.OnDecompressBlobStream);
    for (int i = 0; i < table.FieldCount(); ++i) {
        TField* field = table.Fields(i);
        const int no = field->FieldNo();
        if (field->FieldKind() != fkData || no != i + 1 || no > store->FieldCount() ||
            store->IsCompressed(no))
            return {};
        if (!loading && SaveMap()[size_t(i)] == NotSaved)
            continue;
        const TFieldType type = field->DataType();
        const bool outside = store->IsOutside(no);
        uint8_t kind = dkField;
        if (type == ftString && !outside)
            kind = dkText;
        else if (type == ftInteger && !outside)
            kind = dkInteger;
        else if (type == ftAutoInc && !outside)
            kind = dkAutoInc;
        else if (type == ftBoolean && !outside)
            kind = dkBoolean;
        else if (IsBlobFieldType(type) && outside && !blobHandler)
            kind = dkBlob;
        const int width = outside ? 0 : mtxFieldWidth(type, store->FieldSize(no));
        plan.push_back({field, no, store->FieldOffset(no), width, kind});
    }
    return plan;
}

void TmtxCustomBinaryStreamFormat::ReadRecordDirect(TmtxCustomMemTable& table, void* recordPtr)
{
    auto record = static_cast<PmtxRecord>(recordPtr);
    TTableStreamReader& reader = *FTableReader;
    TValueReader& values = *FReader;
    TmtxCommon* store = table.Common();
    table.SetWorkRecord(record); // for the values that go through their fields
    if (reader.HasVersionLists())
        record->UpdateStatus = uint8_t(reader.ReadStatus());
    uint8_t* data = record->Data;
    for (const TDirectField& f : FDirect) {
        uint8_t* slot = data + f.Offset;
        if (reader.ReadNullFlag()) {
            if (f.Kind == dkField)
                f.Field->Clear();
            else if (f.Kind == dkBlob)
                store->SetOwnOutsideValue(record, f.FieldNo, nullptr);
            else
                std::memset(slot, 0, size_t(f.Width) + 1);
            continue;
        }
        switch (f.Kind) {
        case dkText: {
            const std::string_view text = values.ReadStringView();
            const size_t limit = size_t(f.Width) - 1;
            // Longer than the member file itself declares: counted, so that the caller can treat the
            // member as damaged rather than save it short. Cut to the size, never inside a character.
            if (text.size() > limit)
                ++table.LoadedCutTexts;
            const size_t n = Utf8CutLength(text, limit);
            slot[0] = 2;
            std::memcpy(slot + 1, text.data(), n);
            std::memset(slot + 1 + n, 0, size_t(f.Width) - n);
            break;
        }
        case dkInteger:
        case dkAutoInc: {
            const int32_t value = values.ReadInteger();
            slot[0] = 2;
            mtxStore(slot + 1, value);
            if (f.Kind == dkAutoInc && store->AutoIncMax() < value)
                store->SetAutoIncMax(value);
            break;
        }
        case dkBoolean: {
            slot[0] = 2;
            mtxStore<uint16_t>(slot + 1, values.ReadBoolean() ? 1 : 0);
            break;
        }
        case dkBlob: {
            // Every byte of a blob is kept; no size applies.
            const std::string_view bytes = values.ReadStringView();
            store->SetOwnOutsideValue(
                record, f.FieldNo,
                bytes.empty() ? nullptr : mtxNewOutsideValue(bytes.data(), int32_t(bytes.size())));
            break;
        }
        default:
            ReadFieldValue(table, f.Field);
            break;
        }
    }
}

void TmtxCustomBinaryStreamFormat::WriteRecordDirect(TmtxCustomMemTable& table, void* recordPtr)
{
    auto record = static_cast<PmtxRecord>(recordPtr);
    TmtxCommon* store = table.Common();
    TTableStreamWriter writer(*FWriter);
    TValueWriter& values = *FWriter;
    table.SetWorkRecord(record); // for the values that go through their fields
    writer.WriteStatus(record->UpdateStatus);
    const uint8_t* data = record->Data;
    const bool compact = TmtxCommon::IsCompact(record);
    std::string scratch;
    for (const TDirectField& f : FDirect) {
        if (f.Kind == dkField) {
            TField* field = f.Field;
            if (field->IsNull()) {
                writer.WriteNullFlag(true);
                continue;
            }
            const TStreamValueKind kind = StreamValueKindOf(field->DataType());
            std::string text;
            const TStreamValue value = FieldStreamValue(*field, kind, text);
            writer.WriteNullFlag(false);
            writer.WriteValue(kind, value);
            continue;
        }
        const uint8_t* slot = compact ? store->FieldAddress(record, f.FieldNo) : data + f.Offset;
        if (slot[0] == 0) {
            writer.WriteNullFlag(true);
            continue;
        }
        writer.WriteNullFlag(false);
        switch (f.Kind) {
        case dkText: {
            const char* text = reinterpret_cast<const char*>(slot + 1);
            values.WriteString(std::string_view(text, strnlen(text, size_t(f.Width))));
            break;
        }
        case dkInteger:
        case dkAutoInc:
            values.WriteInteger(mtxLoad<int32_t>(slot + 1));
            break;
        case dkBoolean:
            values.WriteBoolean(mtxLoad<uint16_t>(slot + 1) != 0);
            break;
        case dkBlob: {
            const uint8_t* bytes = nullptr;
            int length = 0;
            if (!store->FieldValue(record, f.Field, bytes, length, scratch))
                length = 0;
            values.WriteString(std::string_view(reinterpret_cast<const char*>(bytes), size_t(length)));
            break;
        }
        default:
            break;
        }
    }
}
