/*
 * Maps type and kind names to numbers and encodes or decodes the header, field and index
 * definitions and field values of the binary table stream through the value writer and reader. The
 * writer always emits the current version, reserved entries included. The reader keeps the version
 * found by ReadHeader and uses it to decide which entries a field definition has, so ReadHeader
 * must run before any definition is read. Values travel by the kind StreamValueKindOf picks for
 * the field type.
 */
#include "mtxTableStream.h"

// Exact, case-sensitive match against each name in turn; -1 lets ReadFieldDef refuse a name it
// does not know.
int StreamFieldTypeOf(std::string_view typeName)
{
    for (int i = 0; i < FieldTypeCount; ++i) {
        if (typeName == FieldTypeNames[i])
            return i;
    }
    return -1;
}

// Unlike a type, an unknown kind name does not fail: it falls back to the data kind 0, so the
// field still loads.
int StreamFieldKindOf(std::string_view kindName)
{
    for (int i = 0; i < FieldKindCount; ++i) {
        if (kindName == FieldKindNames[i])
            return i;
    }
    return 0;
}

// Every type not listed here, including strings and blobs, travels as text.
TStreamValueKind StreamValueKindOf(int fieldType)
{
    switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return TStreamValueKind::Integer;
    case ftBoolean:
        return TStreamValueKind::Boolean;
    case ftFloat:
        return TStreamValueKind::Float;
    case ftCurrency:
    case ftBCD:
        return TStreamValueKind::Currency;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TStreamValueKind::DateTime;
    default:
        return TStreamValueKind::Text;
    }
}

// --- TTableStreamWriter -------------------------------------------------------

void TTableStreamWriter::WriteHeader()
{
    FWriter.WriteSignature(TableStreamSignature);
    FWriter.WriteInteger(TableStreamVersion);
}

void TTableStreamWriter::WriteFieldDef(const TStreamFieldDef& def)
{
    // An out-of-range type or kind is written as entry 0 instead of indexing past the name tables.
    const int type = def.FieldType >= 0 && def.FieldType < FieldTypeCount ? def.FieldType : 0;
    const int kind = def.Kind >= 0 && def.Kind < FieldKindCount ? def.Kind : 0;
    FWriter.WriteString(def.Name);
    FWriter.WriteString(FieldTypeNames[type]);
    FWriter.WriteInteger(def.Size);
    FWriter.WriteString(def.DisplayLabel);
    FWriter.WriteString(def.EditMask);
    FWriter.WriteInteger(def.DisplayWidth);
    FWriter.WriteBoolean(def.Required);
    FWriter.WriteBoolean(def.ReadOnly);
    FWriter.WriteString(FieldKindNames[kind]);
    // The reserved string of version 251; readers of versions above 250 read it and drop it.
    FWriter.WriteString("");
}

void TTableStreamWriter::WriteIndexDef(const TStreamIndexDef& def)
{
    FWriter.WriteString(def.Name);
    FWriter.WriteString(def.Fields);
    // The name again in the third slot; ReadIndexDef skips it.
    FWriter.WriteString(def.Name);
    FWriter.WriteBoolean(def.Descending);
    FWriter.WriteBoolean(def.CaseInsensitive);
    FWriter.WriteBoolean(false);
    FWriter.WriteBoolean(def.Unique);
}

void TTableStreamWriter::WriteValue(TStreamValueKind kind, const TStreamValue& value)
{
    switch (kind) {
    case TStreamValueKind::Integer:
        FWriter.WriteInteger(value.Integer);
        break;
    case TStreamValueKind::Boolean:
        FWriter.WriteBoolean(value.Boolean);
        break;
    case TStreamValueKind::Float:
    case TStreamValueKind::DateTime:
        FWriter.WriteFloat(value.Float);
        break;
    case TStreamValueKind::Currency: {
        int64_t amount = 0;
        // The value is scaled to a whole currency amount first: 0.00005 becomes amount 1, written
        // as 1 / 10000 = 0.0001. A value the currency range cannot hold raises instead.
        if (!FloatToCurrency(value.Float, amount))
            throw EWriteError(SInvalidFloatOperation);
        FWriter.WriteFloat(static_cast<double>(amount) / 10000.0);
        break;
    }
    case TStreamValueKind::Text:
        FWriter.WriteString(value.Text);
        break;
    }
}

// --- TTableStreamReader -------------------------------------------------------

void TTableStreamReader::ReadHeader()
{
    if (FReader.ReadSignature(4) != TableStreamSignature)
        throw EReadError(SInvalidStreamFormat);
    // A version-100 stream has no version integer, so its field list starts right after the
    // signature; peeking at the next value tells the two apart without consuming it.
    if (FReader.NextValue() == TValueType::vaList)
        FVersion = TableStreamVersionWithoutNumber;
    else
        FVersion = FReader.ReadInteger();
}

void TTableStreamReader::ReadFieldDef(TStreamFieldDef& def)
{
    def.Name = FReader.ReadString();
    const std::string typeName = FReader.ReadString();
    def.Size = FReader.ReadInteger();
    def.DisplayLabel = FReader.ReadString();
    def.EditMask = FReader.ReadString();
    def.DisplayWidth = FReader.ReadInteger();
    def.Required = FReader.ReadBoolean();
    def.ReadOnly = FReader.ReadBoolean();
    // The kind name exists from version 250 on; an older stream gets the data kind 0.
    def.Kind = FVersion >= 250 ? StreamFieldKindOf(FReader.ReadStringView()) : 0;
    if (FVersion > 250)
        FReader.ReadStringView(); // reserved
    const int type = StreamFieldTypeOf(typeName);
    if (type < 0 || type == ftUnknown || type == ftCursor)
        throw EStreamFieldType(FmtMessage(SUnknownFieldType, {typeName}));
    const bool sized = type == ftString || type == ftBytes || type == ftVarBytes;
    // Only String, Bytes and VarBytes are capped: a String declaring 9000 raises, one declaring
    // 8192 loads.
    if (def.Size < 0 || (sized && def.Size > MaxStreamStringSize))
        throw EReadError(SInvalidFieldSize);
    def.FieldType = type;
}

void TTableStreamReader::ReadIndexDef(TStreamIndexDef& def)
{
    def.Name = FReader.ReadString();
    def.Fields = FReader.ReadString();
    FReader.ReadStringView(); // the name again
    def.Descending = FReader.ReadBoolean();
    def.CaseInsensitive = FReader.ReadBoolean();
    FReader.ReadBoolean(); // reserved
    def.Unique = FReader.ReadBoolean();
}

bool TTableStreamReader::ReadValue(TStreamValueKind kind, TStreamValue& value)
{
    switch (kind) {
    case TStreamValueKind::Integer:
        value.Integer = FReader.ReadInteger();
        return true;
    case TStreamValueKind::Boolean:
        value.Boolean = FReader.ReadBoolean();
        return true;
    case TStreamValueKind::Float:
        value.Float = FReader.ReadFloat();
        return true;
    case TStreamValueKind::DateTime:
        value.Float = FReader.ReadFloat();
        // The value is set either way, but a date-time number of 0 reports null.
        return value.Float != 0;
    case TStreamValueKind::Currency: {
        if (!FloatToCurrency(FReader.ReadFloat(), value.Currency))
            throw EReadError(SInvalidPropertyValue);
        // Float is rebuilt from the checked amount, so the caller sees the scaled value rather
        // than the raw float.
        value.Float = double(value.Currency) / 10000.0;
        return true;
    }
    case TStreamValueKind::Text:
        value.Text = FReader.ReadStringView();
        return true;
    }
    return true;
}
