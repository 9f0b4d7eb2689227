/*
 * Checks the table stream coder against fixed byte images: the writer must reproduce a known table
 * byte for byte, and the reader must load that table, older layouts built by hand, and single
 * values of each kind. DecodeAll drives a TTableStreamReader over a TValueReader in the order the
 * stream needs: header, field definitions, index definitions when present, then records that may
 * each hold a list of versions. TStreamBuilder pairs a TValueWriter with a TTableStreamWriter so
 * tests emit the same structure in the same order, and Finish flushes before handing back the
 * bytes. Refused input is checked through the exception type and message the reader throws.
 */
#include "mtxTableStream.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{

// The 85 bytes of a table with one required String field Name of size 20, a unique index
// ixName on it and one record Name = abc.
const char* const ExampleHex =
    "54 50 46 30 03 FB 00 01 06 04 4E 61 6D 65 06 06 53 74 72 69 6E 67 02 14 06 04 4E 61 "
    "6D 65 06 00 02 14 09 08 06 04 44 61 74 61 06 00 00 01 06 06 69 78 4E 61 6D 65 06 04 "
    "4E 61 6D 65 06 06 69 78 4E 61 6D 65 08 08 08 09 00 01 01 02 00 08 06 03 61 62 63 00 00";

// Everything a stream holds, with each value rendered as text so that tests compare simply.
struct TDecoded {
    int32_t Version = 0;
    // Filled in stream order, and the record loop below reads one value per entry in this order,
    // so field order decides how record bytes are split.
    std::vector<TStreamFieldDef> Fields;
    std::vector<TStreamIndexDef> Indexes;
    // per record, per version: status then "null" or the value's text per field
    std::vector<std::vector<std::vector<std::string>>> Records;
};

// Float, DateTime and Currency all print v.Float with the stream's default formatting, so values
// compare equal here when they agree to about six significant digits, not bit for bit.
std::string Render(TStreamValueKind kind, const TStreamValue& v)
{
    std::ostringstream out;
    switch (kind) {
    case TStreamValueKind::Integer:
        out << v.Integer;
        break;
    case TStreamValueKind::Boolean:
        out << (v.Boolean ? "true" : "false");
        break;
    case TStreamValueKind::Float:
    case TStreamValueKind::DateTime:
    case TStreamValueKind::Currency:
        out << v.Float;
        break;
    case TStreamValueKind::Text:
        out << v.Text;
        break;
    }
    return out.str();
}

// Reads a whole stream; the record values are read by the types of the definitions read.
TDecoded DecodeAll(const std::string& bytes)
{
    TDecoded d;
    TValueReader values(bytes.data(), bytes.size());
    TTableStreamReader reader(values);
    reader.ReadHeader();
    // Version is only valid after ReadHeader; the OlderVersionsLoad cases show 100 and 199 without
    // an index list, and records before 230 without version lists.
    d.Version = reader.Version();
    reader.BeginList();
    // Each section is a list: the loop runs until AtListEnd reports its end, and EndList must
    // follow before the next section is read.
    while (!reader.AtListEnd()) {
        d.Fields.emplace_back();
        reader.ReadFieldDef(d.Fields.back());
    }
    reader.EndList();
    if (reader.HasIndexDefs()) {
        reader.BeginList();
        while (!reader.AtListEnd()) {
            d.Indexes.emplace_back();
            reader.ReadIndexDef(d.Indexes.back());
        }
        reader.EndList();
    }
    reader.BeginList();
    while (!reader.AtListEnd()) {
        // Each record is a vector of versions; without version lists the do-while body runs
        // exactly once because its condition is false, giving one version.
        auto& record = d.Records.emplace_back();
        if (reader.HasVersionLists())
            reader.BeginList();
        do {
            auto& version = record.emplace_back();
            // The status slot is "-" when the stream has no statuses, which is what the expected
            // records for versions 100, 199 and 200 contain.
            version.push_back(reader.HasVersionLists() ? std::to_string(reader.ReadStatus()) : "-");
            for (const auto& f : d.Fields) {
                const auto kind = StreamValueKindOf(f.FieldType);
                TStreamValue v;
                // A set null flag short-circuits, so no value is read for that field; ReadValue
                // returning false also gives "null", as a zero DateTime does in
                // ADateTimeOfZeroReadsAsNull.
                if (reader.ReadNullFlag() || !reader.ReadValue(kind, v))
                    version.push_back("null");
                else
                    version.push_back(Render(kind, v));
            }
        } while (reader.HasVersionLists() && !reader.AtListEnd());
        if (reader.HasVersionLists())
            reader.EndList();
    }
    reader.EndList();
    // Rejects trailing bytes, so input that parses only as a prefix does not pass as a whole
    // stream.
    if (values.Remaining() != 0)
        throw std::runtime_error("bytes after the stream");
    return d;
}

// Returns the message of an Exception thrown while decoding, or an empty string when decoding
// finishes without one.
std::string ReadErrorOf(const std::string& bytes)
{
    try {
        DecodeAll(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// Writes a stream through the coder into a string.
struct TStreamBuilder {
    std::string Bytes;
    // Values is declared after Bytes and Writer after Values, so members are constructed in the
    // order the lambda and the writer depend on; each chunk Values emits is appended to Bytes.
    TValueWriter Values{[this](const char* p, size_t n) { Bytes.append(p, n); }, 16384};
    TTableStreamWriter Writer{Values};
    std::string Finish()
    {
        // Flush pushes out whatever Values still buffers; reading Bytes before it could miss the
        // tail.
        Values.Flush();
        return Bytes;
    }
};

// Repeats the name as display label and the size as display width, the pattern TheExampleReadsBack
// expects on read-back.
TStreamFieldDef Field(const std::string& name, int type, int32_t size, bool required = false)
{
    TStreamFieldDef f;
    f.Name = name;
    f.FieldType = type;
    f.Size = size;
    f.DisplayLabel = name;
    f.DisplayWidth = size;
    f.Required = required;
    return f;
}

// Lets a case table set one member of a default TStreamValue inline.
template <typename F> TStreamValue With(F set)
{
    TStreamValue v;
    set(v);
    return v;
}

} // namespace

// Writes the sequence DecodeAll reads: header, one field, one index, then a records list holding
// one version list with status 0, a false null flag and the text.
TEST(TableStream, TheExampleTableComesOutByteForByte)
{
    TStreamBuilder b;
    b.Writer.WriteHeader();
    b.Writer.BeginList();
    b.Writer.WriteFieldDef(Field("Name", 1, 20, true));
    b.Writer.EndList();
    b.Writer.BeginList();
    TStreamIndexDef ix;
    ix.Name = "ixName";
    ix.Fields = "Name";
    ix.Unique = true;
    b.Writer.WriteIndexDef(ix);
    b.Writer.EndList();
    b.Writer.BeginList();
    b.Writer.BeginList();
    b.Writer.WriteStatus(0);
    b.Writer.WriteNullFlag(false);
    TStreamValue v;
    v.Text = "abc";
    b.Writer.WriteValue(TStreamValueKind::Text, v);
    b.Writer.EndList();
    b.Writer.EndList();
    const std::string bytes = b.Finish();
    EXPECT_EQ(bytes.size(), 85u);
    EXPECT_EQ(ToHex(bytes), ToHex(FromHex(ExampleHex)));
}

TEST(TableStream, TheExampleReadsBack)
{
    // Also checks members never set when writing, such as ReadOnly, Kind, Descending and
    // CaseInsensitive, which must come back false or 0.
    const TDecoded d = DecodeAll(FromHex(ExampleHex));
    EXPECT_EQ(d.Version, 251);
    ASSERT_EQ(d.Fields.size(), 1u);
    EXPECT_EQ(d.Fields[0].Name, "Name");
    EXPECT_EQ(d.Fields[0].FieldType, 1);
    EXPECT_EQ(d.Fields[0].Size, 20);
    EXPECT_EQ(d.Fields[0].DisplayLabel, "Name");
    EXPECT_EQ(d.Fields[0].DisplayWidth, 20);
    EXPECT_TRUE(d.Fields[0].Required);
    EXPECT_FALSE(d.Fields[0].ReadOnly);
    EXPECT_EQ(d.Fields[0].Kind, 0);
    ASSERT_EQ(d.Indexes.size(), 1u);
    EXPECT_EQ(d.Indexes[0].Name, "ixName");
    EXPECT_EQ(d.Indexes[0].Fields, "Name");
    EXPECT_FALSE(d.Indexes[0].Descending);
    EXPECT_FALSE(d.Indexes[0].CaseInsensitive);
    EXPECT_TRUE(d.Indexes[0].Unique);
    ASSERT_EQ(d.Records.size(), 1u);
    EXPECT_EQ(d.Records[0], (std::vector<std::vector<std::string>>{{"0", "abc"}}));
}

TEST(TableStream, EveryProperPrefixOfTheExampleIsRefused)
{
    const std::string bytes = FromHex(ExampleHex);
    // Tries every length from 0 to 84, so a cut at any byte, inside a value or between sections,
    // must raise SReadError rather than another error or success.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string error = ReadErrorOf(bytes.substr(0, length));
        // A prefix that ends inside the signature reads short; one cut after it ends early.
        EXPECT_EQ(error, SReadError);
    }
}

TEST(TableStream, ASignatureOtherThanTPF0IsRefused)
{
    std::string bytes = FromHex(ExampleHex);
    // Changes only the fourth signature character and keeps the length, so the error comes from
    // the signature check, not a short read.
    bytes[3] = '1';
    EXPECT_EQ(ReadErrorOf(bytes), SInvalidStreamFormat);
}

// Older versions, each built by hand: one Integer field N and one Memo field M, two records.
TEST(TableStream, OlderVersionsLoad)
{
    // These entries are shared by every case, so only the header, the optional sections and the
    // records differ between versions.
    const std::string integerEntry = "06 01 4E 06 07 49 6E 74 65 67 65 72 02 00 06 01 4E 06 00 02 0A 08 08";
    const std::string memoEntry = "06 01 4D 06 04 4D 65 6D 6F 02 00 06 01 4D 06 00 02 0A 08 08";
    const std::string index = "01 06 02 69 78 06 01 4E 06 02 69 78 09 08 08 08 00";
    const struct {
        const char* Name;
        std::string Hex;
        int32_t Version;
        size_t Indexes;
        std::vector<std::vector<std::vector<std::string>>> Records;
    } cases[] = {
        {"100 without a version number",
         "54 50 46 30 01 " + integerEntry + memoEntry + "00 01 02 07 06 01 61 03 00 01 06 00 00",
         100,
         0,
         {{{"-", "7", "a"}}, {{"-", "256", ""}}}},
        {"199",
         "54 50 46 30 03 C7 00 01 " + integerEntry + memoEntry + "00 01 02 07 06 01 61 00",
         199,
         0,
         {{{"-", "7", "a"}}}},
        {"200 with indexes",
         "54 50 46 30 03 C8 00 01 " + integerEntry + memoEntry + "00 " + index + "01 02 07 06 01 61 00",
         200,
         1,
         {{{"-", "7", "a"}}}},
        {"230 with versions",
         "54 50 46 30 03 E6 00 01 " + integerEntry + memoEntry + "00 " + index +
             "01 01 02 01 02 07 06 01 62 02 00 02 06 06 01 61 00 00",
         230,
         1,
         {{{"1", "7", "b"}, {"0", "6", "a"}}}},
        {"249 with null flags",
         "54 50 46 30 03 F9 00 01 " + integerEntry + memoEntry + "00 " + index +
             "01 01 02 02 08 02 07 09 00 01 02 00 09 08 06 01 63 00 00",
         249,
         1,
         {{{"2", "7", "null"}}, {{"0", "null", "c"}}}},
        {"250 with kind names",
         "54 50 46 30 03 FA 00 01 " + integerEntry + "06 04 44 61 74 61 " + memoEntry +
             "06 0A 43 61 6C 63 75 6C 61 74 65 64 00 " + index + "01 01 02 00 08 02 07 09 00 00",
         250,
         1,
         {{{"0", "7", "null"}}}},
    };
    // Each case must decode without throwing; FieldType 3 for N and 16 for M hold in all of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDecoded d;
        ASSERT_NO_THROW(d = DecodeAll(FromHex(c.Hex)));
        EXPECT_EQ(d.Version, c.Version);
        ASSERT_EQ(d.Fields.size(), 2u);
        EXPECT_EQ(d.Fields[0].FieldType, 3);
        EXPECT_EQ(d.Fields[1].FieldType, 16);
        // Only the 250 case carries kind names after each field entry, so only there does M get
        // Kind 1.
        EXPECT_EQ(d.Fields[1].Kind, c.Version == 250 ? 1 : 0);
        EXPECT_EQ(d.Indexes.size(), c.Indexes);
        if (c.Indexes) {
            EXPECT_EQ(d.Indexes[0].Name, "ix");
            EXPECT_TRUE(d.Indexes[0].Descending);
            EXPECT_FALSE(d.Indexes[0].Unique);
        }
        EXPECT_EQ(d.Records, c.Records);
    }
}

TEST(TableStream, UnknownTypeNamesAreRefusedWithTheirName)
{
    // The lower-case "string" beside the known "String" shows the match on type names is
    // case-sensitive.
    for (const char* name : {"Cursor", "Unknown", "Widget", "string"}) {
        SCOPED_TRACE(name);
        TStreamBuilder b;
        // The entry is written with the raw value writer because WriteFieldDef takes the type as a
        // number and cannot carry an arbitrary name.
        b.Values.WriteSignature("TPF0");
        b.Values.WriteInteger(251);
        b.Values.WriteListBegin();
        b.Values.WriteString("F");
        b.Values.WriteString(name);
        b.Values.WriteInteger(0);
        b.Values.WriteString("F");
        b.Values.WriteString("");
        b.Values.WriteInteger(10);
        b.Values.WriteBoolean(false);
        b.Values.WriteBoolean(false);
        b.Values.WriteString("Data");
        b.Values.WriteString("");
        b.Values.WriteListEnd();
        const std::string bytes = b.Finish();
        try {
            DecodeAll(bytes);
            ADD_FAILURE() << "no error";
        } catch (const EStreamFieldType& e) {
            EXPECT_EQ(e.Message(), std::string("Unknown field type (") + name + ")");
        }
    }
}

// Each value is written alone, compared with its expected bytes, then read back and compared
// through Render.
TEST(TableStream, ValuesOfEveryKindRoundTrip)
{
    const struct {
        TStreamValueKind Kind;
        TStreamValue Value;
        const char* Hex;
    } cases[] = {
        {TStreamValueKind::Integer, With([](TStreamValue& v) { v.Integer = 32768; }), "04 00 80 00 00"},
        {TStreamValueKind::Boolean, With([](TStreamValue& v) { v.Boolean = true; }), "09"},
        {TStreamValueKind::Float, With([](TStreamValue& v) { v.Float = -2.0; }),
         "05 00 00 00 00 00 00 00 80 00 C0"},
        {TStreamValueKind::Currency, With([](TStreamValue& v) { v.Float = 1.2345; }),
         "05 00 68 BC 74 93 18 04 9E FF 3F"},
        {TStreamValueKind::DateTime, With([](TStreamValue& v) { v.Float = 0.5; }),
         "05 00 00 00 00 00 00 00 80 FE 3F"},
        {TStreamValueKind::Text, With([](TStreamValue& v) { v.Text = "xy"; }), "06 02 78 79"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        TStreamBuilder b;
        b.Writer.WriteValue(c.Kind, c.Value);
        const std::string bytes = b.Finish();
        EXPECT_EQ(ToHex(bytes), c.Hex);
        TValueReader values(bytes.data(), bytes.size());
        TTableStreamReader reader(values);
        TStreamValue back;
        EXPECT_TRUE(reader.ReadValue(c.Kind, back));
        // Comparing rendered text means Currency, carried in Float, only has to match to Render's
        // six-digit precision.
        EXPECT_EQ(Render(c.Kind, back), Render(c.Kind, c.Value));
    }
}

TEST(TableStream, ADateTimeOfZeroReadsAsNull)
{
    // The bytes hold two DateTime values that must each read as null, yet both must be consumed,
    // as Remaining of 0 shows.
    const std::string bytes = FromHex("02 00 05 00 00 00 00 00 00 00 00 00 00");
    TValueReader values(bytes.data(), bytes.size());
    TTableStreamReader reader(values);
    TStreamValue v;
    EXPECT_FALSE(reader.ReadValue(TStreamValueKind::DateTime, v));
    EXPECT_FALSE(reader.ReadValue(TStreamValueKind::DateTime, v));
    EXPECT_EQ(values.Remaining(), 0u);
}

// The 0.1 case gives 1000, so Amount counts ten-thousandths; likewise -2^49 gives -562949953421312
// × 10000 = -5629499534213120000.
TEST(TableStream, CurrencyAmountsRoundAndStayInRange)
{
    const struct {
        const char* Hex;
        int64_t Amount; // 0 with Error
        bool Error;
    } cases[] = {
        {"02 03", 30000, false},
        {"05 00 D0 CC CC CC CC CC CC FB 3F", 1000, false},                 // 0.1
        {"05 00 00 00 00 00 00 00 80 3D 40", 0, true},                     // 2^62 units
        {"05 00 00 00 00 00 00 00 80 30 C0", -5629499534213120000, false}, // -2^49
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hex);
        const std::string bytes = FromHex(c.Hex);
        TValueReader values(bytes.data(), bytes.size());
        TTableStreamReader reader(values);
        TStreamValue v;
        if (c.Error) {
            // The value marked 2^62 units must be refused with EReadError rather than stored.
            EXPECT_THROW(reader.ReadValue(TStreamValueKind::Currency, v), EReadError);
        } else {
            reader.ReadValue(TStreamValueKind::Currency, v);
            EXPECT_EQ(v.Currency, c.Amount);
        }
    }
}

// Type 1 takes sizes 0 through 8192 and refuses -1 and 8193; 12 and 13 refuse the large sizes
// shown, 3 refuses -28 but takes 5, and 16 takes 0.
TEST(TableStream, FieldSizesOutsideTheirRangeAreRefused)
{
    const struct {
        int Type;
        int32_t Size;
        bool Refused;
    } cases[] = {{1, -1, true},   {1, 0, false},      {1, 8192, false},
                 {1, 8193, true}, {12, 100000, true}, {13, 2147483647, true},
                 {3, -28, true},  {3, 5, false},      {16, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Size));
        TStreamBuilder b;
        b.Writer.WriteHeader();
        b.Writer.BeginList();
        b.Writer.WriteFieldDef(Field("F", c.Type, c.Size));
        b.Writer.EndList();
        // The writer accepts every size here without throwing, so each refusal comes from the
        // reader.
        const std::string bytes = b.Finish();
        TValueReader values(bytes.data(), bytes.size());
        TTableStreamReader reader(values);
        reader.ReadHeader();
        reader.BeginList();
        TStreamFieldDef def;
        if (c.Refused) {
            try {
                reader.ReadFieldDef(def);
                ADD_FAILURE() << "no error";
            } catch (const EReadError& e) {
                // Refusals arrive as EReadError carrying SInvalidFieldSize.
                EXPECT_EQ(e.Message(), SInvalidFieldSize);
            }
        } else {
            reader.ReadFieldDef(def);
            // Accepted sizes come back unchanged.
            EXPECT_EQ(def.Size, c.Size);
        }
    }
}
