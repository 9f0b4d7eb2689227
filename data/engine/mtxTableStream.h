#pragma once
// Bytes of a binary table stream ("TPF0"): the definitions and records of one table in the
// tagged value encoding of ValueStream.h. The stream format classes drive these coders; they
// know the byte layout and the format versions, nothing about tables.
//
// Layout of format version 251 (the version written):
//   "TPF0"                          4 raw bytes
//   integer 251                     03 FB 00
//   field definition list           01, per field 10 values, 00:
//       string name, string type name, integer size, string display label, string edit mask,
//       integer display width, boolean required, boolean read-only, string kind name, string ""
//   index definition list           01, per index 7 values, 00:
//       string name, string fields (";"-separated), string name again, boolean descending,
//       boolean case-insensitive, boolean false, boolean unique
//   record list                     01, per record, 00:
//       01, per version (the record, then older versions): integer update status, per field
//       boolean null flag and, when false, the value; 00
//
// Older versions that still load:
//   version       field entry            index list   record
//   100 (absent)  8 values (no kind,     absent       the field values only, no list
//   ..199         no reserved string)
//   200..229      8 values               present      the field values only, no list
//   230..248      8 values               present      list of versions with status, no null flags
//   249           8 values               present      with null flags
//   250           9 values (kind name)   present      with null flags
//   251 and above 10 values              present      with null flags
//
// Field values by type: SmallInt, Integer, Word, AutoInc as integers; Boolean as a boolean;
// Float as a float; Currency and BCD as a float of the currency amount / 10000 (the value is
// scaled first: 0.00005 is written as 0.0001, FloatToCurrency); Date, Time and DateTime
// as a float of the date-time number (0 reads as null); every other type as a string.

#include "DataSet.h"
#include "ValueStream.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr const char* TableStreamSignature = "TPF0";
inline constexpr int32_t TableStreamVersion = 251;
inline constexpr int32_t TableStreamVersionWithoutNumber = 100;

inline constexpr const char* SInvalidStreamFormat = "Invalid stream format";
inline constexpr const char* SUnknownFieldType = "Unknown field type (%s)";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
// The largest size a String, Bytes or VarBytes field may declare.
inline constexpr int32_t MaxStreamStringSize = 8192;

// The field type number of a type name of FieldTypeNames (exact match), or -1.
int StreamFieldTypeOf(std::string_view typeName);
// The field kind number of a kind name of FieldKindNames; an unknown name is the data kind 0.
int StreamFieldKindOf(std::string_view kindName);

// Raised for a field type the stream cannot hold ("Unknown field type (%s)").
class EStreamFieldType : public Exception
{
public:
    using Exception::Exception;
};

struct TStreamFieldDef {
    std::string Name;
    int FieldType = 0; // field type number (1..21 for types that load)
    int32_t Size = 0;
    std::string DisplayLabel;
    std::string EditMask;
    int32_t DisplayWidth = 0;
    bool Required = false;
    bool ReadOnly = false;
    int Kind = 0; // field kind number
};

struct TStreamIndexDef {
    std::string Name;
    std::string Fields;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
};

// How a field of a given type is written and read.
enum class TStreamValueKind { Integer, Boolean, Float, Currency, DateTime, Text };
TStreamValueKind StreamValueKindOf(int fieldType);

// One field value as it travels through the stream. Text views bytes owned elsewhere
// (by the caller when writing, by the reader's buffer when reading).
struct TStreamValue {
    int32_t Integer = 0;
    bool Boolean = false;
    double Float = 0;     // Float, DateTime and Currency (written as its currency amount / 10000)
    int64_t Currency = 0; // read: the currency amount (Float is that / 10000)
    std::string_view Text;
};

// Writes one stream of the current version. Every Write call appends through the value writer.
class TTableStreamWriter
{
public:
    explicit TTableStreamWriter(TValueWriter& writer) : FWriter(writer) {}

    void WriteHeader();
    void BeginList() { FWriter.WriteListBegin(); }
    void EndList() { FWriter.WriteListEnd(); }
    void WriteFieldDef(const TStreamFieldDef& def);
    void WriteIndexDef(const TStreamIndexDef& def);
    void WriteStatus(int32_t updateStatus) { FWriter.WriteInteger(updateStatus); }
    void WriteNullFlag(bool isNull) { FWriter.WriteBoolean(isNull); }
    // EWriteError for a float that is not finite, and for a currency value beyond the currency range.
    void WriteValue(TStreamValueKind kind, const TStreamValue& value);

private:
    TValueWriter& FWriter;
};

// Reads one stream of any version that still loads. Every read is bounded by the value
// reader; errors are EReadError (SReadError, SInvalidPropertyValue, SInvalidStreamFormat) and
// EStreamFieldType.
class TTableStreamReader
{
public:
    explicit TTableStreamReader(TValueReader& reader) : FReader(reader) {}

    // Reads the signature and the format version (a list start after the signature means 100).
    void ReadHeader();
    int32_t Version() const { return FVersion; }
    bool HasIndexDefs() const { return FVersion >= 200; }
    bool HasVersionLists() const { return FVersion >= 230; }
    bool HasNullFlags() const { return FVersion >= 249; }

    void BeginList() { FReader.ReadListBegin(); }
    bool AtListEnd() const { return FReader.EndOfList(); }
    void EndList() { FReader.ReadListEnd(); }

    // One entry of the field definition list; an unknown type name, "Unknown" and "Cursor"
    // raise EStreamFieldType; a negative size, or a String, Bytes or VarBytes size above
    // MaxStreamStringSize, raises EReadError(SInvalidFieldSize).
    void ReadFieldDef(TStreamFieldDef& def);
    void ReadIndexDef(TStreamIndexDef& def);
    int32_t ReadStatus() { return FReader.ReadInteger(); }
    // The null flag where the version has one, else false.
    bool ReadNullFlag() { return HasNullFlags() && FReader.ReadBoolean(); }
    // Reads a value; returns false when it stands for null (a date-time number of 0).
    // A currency whose amount leaves the 64-bit range raises SInvalidPropertyValue.
    bool ReadValue(TStreamValueKind kind, TStreamValue& value);
    void SkipValue() { FReader.SkipValue(); }

    TValueReader& Values() { return FReader; }

private:
    TValueReader& FReader;
    int32_t FVersion = 0;
};
