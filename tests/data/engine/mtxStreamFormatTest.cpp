/*
 * Tests of the binary table stream: a saved table gives known bytes, and a load brings back
 * fields, field attributes, index definitions, rows and record versions. TTableFixture pairs each
 * table with its own format object as the default format and runs saves and loads through memory
 * streams. LoadError turns a failing load into its message, Rows renders the current order as
 * text, and ExpectReleased checks that the table is back at rest after each operation. Other cases
 * cover cut-off streams, older versions, zero and out-of-range dates, currency rounding, streams
 * saved one after another, compression handlers, index order, member files and Assign on the
 * format.
 */
#include "mtxStreamFormat.h"

#include "mtxMemTable.h"
#include "mtxTableStream.h"

#include "AddressSanitizer.h"
#include "FileStream.h"
#include "HexBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The 85 bytes of a table with one required String field Name of size 20, a unique index
// ixName on it and one record Name = abc.
const char* const ExampleHex =
    "54 50 46 30 03 FB 00 01 06 04 4E 61 6D 65 06 06 53 74 72 69 6E 67 02 14 06 04 4E 61 "
    "6D 65 06 00 02 14 09 08 06 04 44 61 74 61 06 00 00 01 06 06 69 78 4E 61 6D 65 06 04 "
    "4E 61 6D 65 06 06 69 78 4E 61 6D 65 08 08 08 09 00 01 01 02 00 08 06 03 61 62 63 00 00";

// A table with its own binary format, and verbs for what the tests do with it.
struct TTableFixture {
    // Format is declared before Table, so it is built first and destroyed after the table that
    // points at it.
    TmtxBinaryStreamFormat Format; // outlives the table
    TmtxMemTable Table;

    // SaveToStream and LoadFromStream without a format argument go through this object, so tests
    // set flags and handlers on Format.
    TTableFixture() { Table.DefaultFormat = &Format; }

    // Each tuple is a name, a type, a size and a required flag. Fields and index definitions must
    // be added before Build creates the table from them.
    void Define(const std::vector<std::tuple<std::string, TFieldType, int, bool>>& fields)
    {
        for (const auto& [name, type, size, required] : fields)
            Table.FieldDefs().Add(name, type, size, required);
    }
    void Build()
    {
        Table.CreateTable();
        Table.Open();
    }
    std::string Save()
    {
        TMemoryStream out;
        Table.SaveToStream(out);
        return out.Bytes();
    }
    void Load(const std::string& bytes)
    {
        TMemoryStream in(bytes);
        Table.LoadFromStream(in);
    }
    // Message of the exception a load raises ("" when it loads).
    std::string LoadError(const std::string& bytes)
    {
        // Only Exception is caught, so any other throw still ends the test. Success returns "",
        // which is why callers that expect a failure assert that the message is non-empty.
        try {
            Load(bytes);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }
    TField* F(const std::string& name) { return Table.FieldByName(name); }
    // The table's rows in its current order, each as "v1|v2|..." with "<null>" for nulls.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // The cursor starts at First and ends at Eof, and rows come in the current index order. A
        // test that wants storage order clears the index name first.
        Table.First();
        while (!Table.Eof()) {
            std::string row;
            for (int i = 0; i < Table.FieldCount(); ++i) {
                TField* f = Table.Fields(i);
                // "|" goes only between fields, and a null shows as "<null>" so it differs from an
                // empty text.
                row += (i ? "|" : "") + (f->IsNull() ? std::string("<null>") : f->AsString());
            }
            rows.push_back(row);
            Table.Next();
        }
        return rows;
    }
    // The table is back to rest after a save or load, whatever happened in it.
    void ExpectReleased()
    {
        EXPECT_FALSE(Table.ControlsDisabled());
        EXPECT_FALSE(Table.Loading());
        EXPECT_EQ(Table.OperationState(), mtxOpNone);
        EXPECT_EQ(Table.WorkRecord(), nullptr);
    }
};

// Every field type a table can hold, with attributes the stream keeps.
void DefineEveryType(TTableFixture& t)
{
    t.Define(
        {{"Str", ftString, 10, true},     {"Small", ftSmallint, 0, false}, {"Int", ftInteger, 0, false},
         {"Wrd", ftWord, 0, false},       {"Bool", ftBoolean, 0, false},   {"Flt", ftFloat, 0, false},
         {"Cur", ftCurrency, 0, false},   {"Bcd", ftBCD, 0, false},        {"Dat", ftDate, 0, false},
         {"Tim", ftTime, 0, false},       {"DT", ftDateTime, 0, false},    {"Byt", ftBytes, 4, false},
         {"VBy", ftVarBytes, 6, false},   {"Auto", ftAutoInc, 0, false},   {"Blb", ftBlob, 0, false},
         {"Mem", ftMemo, 0, false},       {"Gra", ftGraphic, 0, false},    {"Fmt", ftFmtMemo, 0, false},
         {"Pox", ftParadoxOle, 0, false}, {"Dbo", ftDBaseOle, 0, false},   {"Typ", ftTypedBinary, 0, false}});
    // A unique case-insensitive index on Str and a descending index on Int;Small. Both are
    // compared again after a round trip.
    t.Table.IndexDefs().Add("ixStr", "Str", ixUnique | ixCaseInsensitive);
    t.Table.IndexDefs().Add("ixIntDesc", "Int;Small", ixDescending);
    t.Build();
    // The display label, edit mask, width and read-only flag belong to field objects, so they are
    // set once Build has made them.
    t.F("Str")->SetDisplayLabel("The text");
    t.F("Flt")->SetEditMask("999.99");
    t.F("Int")->SetDisplayWidth(7);
    t.F("Wrd")->SetReadOnly(true);
}

// n numbers the row. With nulls set, every field but Str stays null, while Str, which is required
// and unique, still gets a distinct "rowN".
void AppendEveryTypeRow(TTableFixture& t, int n, bool nulls)
{
    t.Table.Append();
    t.F("Str")->SetAsString("row" + std::to_string(n));
    if (!nulls) {
        t.F("Small")->SetAsInteger(-300 + n);
        t.F("Int")->SetAsInteger(100000 * n - 7);
        // Wrd is read-only, so writes to it are allowed only around this one assignment.
        t.Table.SetIgnoreReadOnly(true);
        t.F("Wrd")->SetAsInteger(65535 - n);
        t.Table.SetIgnoreReadOnly(false);
        t.F("Bool")->SetAsBoolean(n % 2 == 0);
        t.F("Flt")->SetAsFloat(n / 3.0);
        // For example, n = 0 gives 123456 / 10000 = 12.3456, which has exactly four places, so the
        // value needs no rounding.
        t.F("Cur")->SetAsCurrency(double(123456 * (n + 1)) / 10000.0); // a currency amount: 4 places
        t.F("Bcd")->SetAsFloat(-0.5 * (n + 1));
        t.F("Dat")->SetAsDateTime(45000 + n);
        t.F("Tim")->SetAsDateTime(0.25 + n / 100.0);
        t.F("DT")->SetAsDateTime(45000.5 + n);
        // The explicit length 4 keeps the embedded zero byte; a plain C string would stop there.
        t.F("Byt")->SetAsString(std::string("\x01\x02\x00\x04", 4));
        t.F("VBy")->SetAsString("var" + std::to_string(n));
        t.F("Blb")->SetBlobBytes(std::string("\x00\xFF\x10 blob", 8));
        t.F("Mem")->SetBlobBytes(std::string(300 + n, 'm'));
        t.F("Gra")->SetBlobBytes("graphic");
        t.F("Fmt")->SetBlobBytes("{\\rtf1 x}");
        t.F("Pox")->SetBlobBytes("p");
        t.F("Dbo")->SetBlobBytes("d");
        t.F("Typ")->SetBlobBytes("t");
    }
    t.Table.Post();
}

} // namespace

TEST(mtxStreamFormat, TheExampleTableSavesToItsBytes)
{
    TTableFixture t;
    t.Define({{"Name", ftString, 20, true}});
    t.Table.IndexDefs().Add("ixName", "Name", ixUnique);
    t.Build();
    t.Table.Append();
    t.F("Name")->SetAsString("abc");
    t.Table.Post();
    // Compared as hex so that a mismatch shows the differing bytes readably.
    EXPECT_EQ(ToHex(t.Save()), ToHex(FromHex(ExampleHex)));
    t.ExpectReleased();
}

TEST(mtxStreamFormat, TheExampleLoadsIntoAnEmptyTable)
{
    TTableFixture t;
    // The fixture has no definitions, so every field and index definition comes from the stream.
    t.Load(FromHex(ExampleHex));
    t.ExpectReleased();
    EXPECT_TRUE(t.Table.Active());
    EXPECT_TRUE(t.Table.LoadedCompletely);
    EXPECT_EQ(t.Table.LoadedCount, 1);
    ASSERT_EQ(t.Table.FieldCount(), 1);
    EXPECT_EQ(t.F("Name")->DataType(), ftString);
    EXPECT_EQ(t.F("Name")->Size(), 20);
    EXPECT_TRUE(t.Table.FieldDefs().Items(0).Required);
    ASSERT_EQ(t.Table.IndexDefs().Count(), 1);
    EXPECT_EQ(t.Table.IndexDefs().Items(0).Name, "ixName");
    EXPECT_EQ(t.Table.IndexDefs().Items(0).Options, ixUnique);
    EXPECT_EQ(t.Rows(), std::vector<std::string>{"abc"});
    // The loaded index definition is usable: FindKey on ixName must find abc.
    t.Table.SetIndexName("ixName");
    EXPECT_TRUE(t.Table.FindKey({TVariant(std::string("abc"))}));
}

TEST(mtxStreamFormat, EveryFieldTypeRoundTripsByteForByte)
{
    TTableFixture t;
    DefineEveryType(t);
    for (int n = 0; n < 5; ++n)
        AppendEveryTypeRow(t, n, n == 3);
    const std::string first = t.Save();
    const std::vector<std::string> rows = t.Rows();

    TTableFixture u;
    u.Load(first);
    EXPECT_TRUE(u.Table.LoadedCompletely);
    // Saving the loaded copy must reproduce the first stream exactly, so the round trip loses and
    // reorders nothing.
    EXPECT_EQ(u.Save(), first);
    EXPECT_EQ(u.Rows(), rows);

    ASSERT_EQ(u.Table.FieldCount(), t.Table.FieldCount());
    for (int i = 0; i < t.Table.FieldCount(); ++i) {
        TField* a = t.Table.Fields(i);
        TField* b = u.Table.Fields(i);
        SCOPED_TRACE(a->FieldName());
        EXPECT_EQ(b->FieldName(), a->FieldName());
        EXPECT_EQ(b->DataType(), a->DataType());
        EXPECT_EQ(b->Size(), a->Size());
        EXPECT_EQ(b->DisplayName(), a->DisplayName());
        EXPECT_EQ(b->EditMask(), a->EditMask());
        EXPECT_EQ(b->DisplayWidth(), a->DisplayWidth());
        EXPECT_EQ(b->ReadOnly(), a->ReadOnly());
        EXPECT_EQ(b->FieldKind(), a->FieldKind());
        EXPECT_EQ(u.Table.FieldDefs().Items(i).Required, t.Table.FieldDefs().Items(i).Required);
    }
    ASSERT_EQ(u.Table.IndexDefs().Count(), 2);
    EXPECT_EQ(u.Table.IndexDefs().Items(0).Options, ixUnique | ixCaseInsensitive);
    EXPECT_EQ(u.Table.IndexDefs().Items(1).Fields, "Int;Small");
    EXPECT_EQ(u.Table.IndexDefs().Items(1).Options, ixDescending);
}

TEST(mtxStreamFormat, EveryProperPrefixIsRefusedAndLeavesTheTableIncomplete)
{
    TTableFixture t;
    DefineEveryType(t);
    for (int n = 0; n < 3; ++n)
        AppendEveryTypeRow(t, n, n == 1);
    const std::string bytes = t.Save();
    // Every length from 0 to one byte short is tried, each in a fresh fixture. Each must raise an
    // error, stay marked incomplete and still end released.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        TTableFixture u;
        const std::string error = u.LoadError(bytes.substr(0, length));
        ASSERT_FALSE(error.empty());
        EXPECT_FALSE(u.Table.LoadedCompletely);
        u.ExpectReleased();
    }
}

TEST(mtxStreamFormat, AFailedLoadKeepsWhatItReadButSaysSo)
{
    TTableFixture t;
    t.Define({{"Name", ftString, 20, false}, {"Note", ftMemo, 0, false}});
    t.Build();
    for (int n = 0; n < 10; ++n) {
        t.Table.Append();
        t.F("Name")->SetAsString("n" + std::to_string(n));
        t.F("Note")->SetBlobBytes(std::string(100, char('a' + n)));
        t.Table.Post();
    }
    const std::string bytes = t.Save();
    TTableFixture u;
    // Each record carries a 100-byte note, so cutting 150 bytes reaches into the last two records.
    // The test expects the 8 records read before the cut to stay.
    EXPECT_EQ(u.LoadError(bytes.substr(0, bytes.size() - 150)), SReadError);
    EXPECT_FALSE(u.Table.LoadedCompletely);
    EXPECT_TRUE(u.Table.Active());
    EXPECT_EQ(u.Table.FieldCount(), 2);
    EXPECT_EQ(u.Table.RecordCount(), 8);
    u.ExpectReleased();
    // The table still works: a complete load afterwards says so.
    u.Load(bytes);
    EXPECT_TRUE(u.Table.LoadedCompletely);
    EXPECT_EQ(u.Table.RecordCount(), 10);
}

TEST(mtxStreamFormat, OlderVersionsLoad)
{
    const std::string integerEntry = "06 01 4E 06 07 49 6E 74 65 67 65 72 02 00 06 01 4E 06 00 02 0A 08 08";
    const std::string memoEntry = "06 01 4D 06 04 4D 65 6D 6F 02 00 06 01 4D 06 00 02 0A 08 08";
    const std::string index = "01 06 02 69 78 06 01 4E 06 02 69 78 09 08 08 08 00";
    const struct {
        const char* Name;
        std::string Hex;
        int Indexes;
        std::vector<std::string> Rows;
    } cases[] = {
        {"100",
         "54 50 46 30 01 " + integerEntry + memoEntry + "00 01 02 07 06 01 61 03 00 01 06 00 00",
         0,
         {"7|a", "256|<null>"}}, // an empty memo has no value
        {"200",
         "54 50 46 30 03 C8 00 01 " + integerEntry + memoEntry + "00 " + index + "01 02 07 06 01 61 00",
         1,
         {"7|a"}},
        {"230",
         "54 50 46 30 03 E6 00 01 " + integerEntry + memoEntry + "00 " + index +
             "01 01 02 00 02 07 06 01 62 00 00",
         1,
         {"7|b"}},
        {"249",
         "54 50 46 30 03 F9 00 01 " + integerEntry + memoEntry + "00 " + index +
             "01 01 02 00 08 02 07 09 00 01 02 00 09 08 06 01 63 00 00",
         1,
         {"7|<null>", "<null>|c"}},
        {"250",
         "54 50 46 30 03 FA 00 01 " + integerEntry + "06 04 44 61 74 61 " + memoEntry +
             "06 04 44 61 74 61 00 " + index + "01 01 02 00 08 02 07 08 06 01 7A 00 00",
         1,
         {"7|z"}},
    };
    // Each case must load completely with its number of index definitions, and its rows are
    // compared in storage order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTableFixture t;
        t.Load(FromHex(c.Hex));
        EXPECT_TRUE(t.Table.LoadedCompletely);
        EXPECT_EQ(t.Table.IndexDefs().Count(), c.Indexes);
        t.Table.SetIndexName("");
        EXPECT_EQ(t.Rows(), c.Rows);
    }
}

TEST(mtxStreamFormat, EveryOlderVersionLoadsAndGoesWithItsRecord)
{
    TTableFixture source;
    source.Define({{"Key", ftInteger, 0, false}, {"Note", ftMemo, 0, false}});
    source.Build();
    // With versioning on since the checkpoint, the two edits keep the earlier notes as older
    // versions of the one record.
    source.Table.SetEnableVersioning(true);
    source.Table.SetVersioningMode(mtvmAllSinceCheckPoint);
    source.Table.Append();
    source.F("Key")->SetAsInteger(1);
    source.F("Note")->SetAsString("first");
    source.Table.Post();
    for (const char* note : {"second", "third"}) {
        source.Table.Edit();
        source.F("Note")->SetAsString(note);
        source.Table.Post();
    }
    // Only the source format is told to save deltas. The target loads with its own format, and the
    // test expects all three versions back.
    source.Format.sfDeltas = sfSaveDeltas | sfLoadDeltas;

    TTableFixture target;
    target.Load(source.Save());
    TmtxCommon* store = target.Table.Common();
    ASSERT_EQ(store->RecordCount(), 1);
    std::vector<std::string> notes;
    std::vector<const void*> versions;
    // The walk starts at the newest version and follows PreviousVersion to null. Each version is
    // made the work record just long enough to read Note through its field, then cleared.
    for (PmtxRecord version = store->Records(0); version; version = version->PreviousVersion) {
        target.Table.SetWorkRecord(version);
        notes.push_back(target.F("Note")->AsString());
        target.Table.SetWorkRecord(nullptr);
        versions.push_back(version);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"third", "second", "first"}));

    // Emptying the table frees the record with every version and its values (a version left
    // behind is also a leak that the leak checker reports at exit).
    target.Table.EmptyTable();
    // The freed versions are only checked under the address sanitizer, where Unaddressable tells
    // whether each saved pointer was released.
    if (AddressSanitizerActive()) {
        for (const void* version : versions)
            EXPECT_TRUE(Unaddressable(version));
    }
}

TEST(mtxStreamFormat, ADateTimeOfZeroComesBackNull)
{
    TTableFixture t;
    t.Define({{"D", ftDateTime, 0, false}, {"E", ftDate, 0, false}});
    t.Build();
    t.Table.Append();
    t.F("D")->SetAsDateTime(0);
    t.F("E")->SetAsDateTime(45000);
    t.Table.Post();
    const std::string bytes = t.Save();
    // The save must contain this byte sequence. On load D comes back null, while E keeps its
    // ordinary date of 45000.
    EXPECT_NE(bytes.find(FromHex("08 05 00 00 00 00 00 00 00 00 00 00")), std::string::npos);
    TTableFixture u;
    u.Load(bytes);
    u.Table.First();
    EXPECT_TRUE(u.F("D")->IsNull());
    EXPECT_EQ(u.F("E")->AsDateTime(), 45000);
}

TEST(mtxStreamFormat, ADateBeyondTheCalendarIsRefused)
{
    TTableFixture source;
    source.Define({{"When", ftFloat, 0, false}});
    source.Build();
    source.Table.Append();
    source.F("When")->SetAsFloat(1e300);
    source.Table.Post();
    std::string bytes = source.Save();
    // The same stream with the field declared a date-time.
    const std::string from("\x06\x05"
                           "Float"),
        to("\x06\x08"
           "DateTime");
    // The value is saved as a float, then its type name is swapped so that the loader reads 1e300
    // as a date-time and refuses it.
    bytes.replace(bytes.find(from), from.size(), to);
    TTableFixture target;
    EXPECT_EQ(target.LoadError(bytes), FmtMessage(SInvalidDateTimeValue, {"1e+300"}));
    target.ExpectReleased();
}

TEST(mtxStreamFormat, UnknownFieldTypesAreNamedInTheError)
{
    // the example with the type name String replaced by Cursor
    std::string bytes = FromHex(ExampleHex);
    // Cursor has the same six letters as String, so every byte after it keeps its place.
    bytes.replace(bytes.find("String"), 6, "Cursor");
    TTableFixture t;
    EXPECT_EQ(t.LoadError(bytes), "Unknown field type (Cursor)");
    EXPECT_FALSE(t.Table.LoadedCompletely);
    t.ExpectReleased();
}

TEST(mtxStreamFormat, AnEmptyDefinitionListLoadsIntoTheExistingFields)
{
    // signature, 251, empty field list, empty index list, one record Name = xyz
    const std::string bytes = FromHex("54 50 46 30 03 FB 00 01 00 01 00 01 01 02 00 08 06 03 78 79 7A 00 00");
    TTableFixture t;
    t.Define({{"Name", ftString, 20, false}});
    t.Build();
    // An empty definition list loads into the fields the table already has. The fixture called
    // none has no fields, so the same bytes fail.
    t.Load(bytes);
    EXPECT_EQ(t.Rows(), std::vector<std::string>{"xyz"});

    TTableFixture none;
    EXPECT_EQ(none.LoadError(bytes), mtxSCouldntDetermineFieldCount);
    none.ExpectReleased();
}

TEST(mtxStreamFormat, TooManyFieldsIsTheGeneralException)
{
    std::string bytes;
    // The writer buffers up to 16384 bytes before calling the sink, so Flush must run before the
    // bytes are loaded.
    TValueWriter values([&](const char* p, size_t n) { bytes.append(p, n); }, 16384);
    TTableStreamWriter writer(values);
    writer.WriteHeader();
    writer.BeginList();
    // 257 definitions are written. The load must fail with the plain Exception, and because
    // EMemTableError is caught first, a table-specific error counts as a failure.
    for (int i = 0; i < 257; ++i) {
        TStreamFieldDef def;
        def.Name = "F" + std::to_string(i);
        def.FieldType = ftInteger;
        writer.WriteFieldDef(def);
    }
    writer.EndList();
    values.Flush();
    TTableFixture t;
    try {
        t.Load(bytes);
        ADD_FAILURE() << "no error";
    } catch (const EMemTableError&) {
        ADD_FAILURE() << "not the general exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), mtxSTooManyFieldDefs);
    }
    EXPECT_FALSE(t.Table.LoadedCompletely);
    t.ExpectReleased();
}

TEST(mtxStreamFormat, TextIsCutToItsFieldButBlobsKeepEveryByte)
{
    // one String(3) field and one Memo, values longer than 3 bytes
    std::string bytes;
    TValueWriter values([&](const char* p, size_t n) { bytes.append(p, n); }, 16384);
    TTableStreamWriter writer(values);
    writer.WriteHeader();
    writer.BeginList();
    TStreamFieldDef s;
    s.Name = "S";
    s.FieldType = ftString;
    s.Size = 3;
    writer.WriteFieldDef(s);
    TStreamFieldDef m;
    m.Name = "M";
    m.FieldType = ftMemo;
    writer.WriteFieldDef(m);
    writer.EndList();
    // An empty index list comes first, then a record list with one record: status 0, then a null
    // flag and a value for each field in order.
    writer.BeginList();
    writer.EndList();
    writer.BeginList();
    writer.BeginList();
    writer.WriteStatus(0);
    // The 100000-byte memo must come back whole, while "abcdef" is cut to S's width of 3.
    const std::string big(100000, 'b');
    TStreamValue v;
    writer.WriteNullFlag(false);
    v.Text = "abcdef";
    writer.WriteValue(TStreamValueKind::Text, v);
    writer.WriteNullFlag(false);
    v.Text = big;
    writer.WriteValue(TStreamValueKind::Text, v);
    writer.EndList();
    writer.EndList();
    values.Flush();

    TTableFixture t;
    t.Load(bytes);
    t.Table.First();
    EXPECT_EQ(t.F("S")->AsString(), "abc");
    EXPECT_EQ(t.F("M")->BlobBytes(), big);
}

TEST(mtxStreamFormat, NonFiniteFloatsAreRefusedOnSave)
{
    TTableFixture t;
    t.Define({{"F", ftFloat, 0, false}});
    t.Build();
    t.Table.Append();
    t.F("F")->SetAsFloat(std::numeric_limits<double>::infinity());
    t.Table.Post();
    TMemoryStream out;
    // An infinite float stops the save with EWriteError, and the table must still be released.
    EXPECT_THROW(t.Table.SaveToStream(out), EWriteError);
    t.ExpectReleased();
    // Nothing stays locked: once the value is finite the table saves and loads again.
    t.Table.First();
    t.Table.Edit();
    t.F("F")->SetAsFloat(2.5);
    t.Table.Post();
    TTableFixture u;
    u.Load(t.Save());
    EXPECT_EQ(u.Rows(), std::vector<std::string>{"2.5"});
}

TEST(mtxStreamFormat, CurrencyAndBcdTravelAsCurrencyAmounts)
{
    const struct {
        double Value;
        double Loaded;
    } cases[] = {
        {0.00005, 0.0001}, // the float lies just above the half: rounds up
        {-0.00005, -0.0001}, {0.00004, 0},
        {1.23456, 1.2346},   {0.03125, 0.0312}, // an exact half goes to the even amount
        {-2.5, -2.5},        {922337203685477.0, 922337203685477.0},
    };
    // Bcd is set through SetAsFloat but must load the same as the currency field, so both travel
    // as four-place amounts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        TTableFixture t;
        t.Define({{"Cur", ftCurrency, 0, false}, {"Bcd", ftBCD, 0, false}});
        t.Build();
        t.Table.Append();
        t.F("Cur")->SetAsCurrency(c.Value);
        t.F("Bcd")->SetAsFloat(c.Value);
        t.Table.Post();
        TTableFixture u;
        u.Load(t.Save());
        u.Table.First();
        EXPECT_DOUBLE_EQ(u.F("Cur")->AsCurrency(), c.Loaded);
        EXPECT_DOUBLE_EQ(u.F("Bcd")->AsFloat(), c.Loaded);
    }
    // Beyond the currency range nothing can be written.
    for (double value : {1e300, 922337203685478.0, -922337203685478.0}) {
        SCOPED_TRACE(value);
        TTableFixture t;
        t.Define({{"Cur", ftCurrency, 0, false}});
        t.Build();
        t.Table.Append();
        t.F("Cur")->SetAsCurrency(value);
        t.Table.Post();
        TMemoryStream out;
        EXPECT_THROW(t.Table.SaveToStream(out), EWriteError);
        t.ExpectReleased();
    }
}

TEST(mtxStreamFormat, StreamsSavedOneAfterAnotherAreReadInTurn)
{
    TTempDir dir;
    const std::string path = dir.File("tables.bin");
    const std::vector<std::string> names = {"first", "second", "third"};
    {
        TFileStream out(path, TFileStream::fmCreate);
        for (const std::string& name : names) {
            TTableFixture t;
            t.Define({{"Name", ftString, 10, false}});
            t.Build();
            t.Table.Append();
            t.F("Name")->SetAsString(name);
            t.Table.Post();
            // sfSaveAppend writes each table after the previous one in the shared file stream.
            t.Format.sfAppend = sfSaveAppend;
            t.Table.SaveToStream(out);
        }
    }
    // ReadRest leaves the file at its end, so each source is set back to 0 before reading.
    TFileStream file(path, TFileStream::fmOpenRead);
    TMemoryStream memory(file.ReadRest());
    for (TStream* in : {static_cast<TStream*>(&file), static_cast<TStream*>(&memory)}) {
        in->SetPosition(0);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TTableFixture t;
            // With sfFromStart cleared, each load starts at the current position. The final check
            // that the position equals the size shows that the three loads used up exactly the
            // three streams.
            t.Format.sfFromStart = 0;
            t.Table.LoadFromStream(*in);
            EXPECT_EQ(t.Rows(), std::vector<std::string>{name});
        }
        EXPECT_EQ(in->Position(), in->Size());
    }
}

TEST(mtxStreamFormat, CompressionHandlersSeeTheWholeStream)
{
    TTableFixture t;
    t.Define({{"Name", ftString, 20, true}});
    t.Table.IndexDefs().Add("ixName", "Name", ixUnique);
    t.Build();
    t.Table.Append();
    t.F("Name")->SetAsString("abc");
    t.Table.Post();
    // a reversible "compression": every byte inverted
    t.Format.OnCompress = [](TDataSet*, TStream& plain, TStream& packed) {
        std::string bytes = static_cast<TMemoryStream&>(plain).Bytes();
        for (char& c : bytes)
            c = char(~c);
        packed.WriteString(bytes);
    };
    const std::string packed = t.Save();
    std::string expected = FromHex(ExampleHex);
    for (char& c : expected)
        c = char(~c);
    EXPECT_EQ(packed, expected);

    TTableFixture u;
    u.Format.OnDeCompress = [](TDataSet*, TStream& packedStream, TStream& plain) {
        std::string bytes = packedStream.ReadRest();
        for (char& c : bytes)
            c = char(~c);
        plain.WriteString(bytes);
    };
    u.Load(packed);
    EXPECT_EQ(u.Rows(), std::vector<std::string>{"abc"});
}

TEST(mtxStreamFormat, RecordsAreWrittenInTheOrderOfTheCurrentIndex)
{
    TTableFixture t;
    t.Define({{"Name", ftString, 20, false}});
    t.Table.IndexDefs().Add("ixName", "Name", 0);
    t.Build();
    for (const char* name : {"c", "a", "b"}) {
        t.Table.Append();
        t.F("Name")->SetAsString(name);
        t.Table.Post();
    }
    // Saving while ixName is current writes the records in name order, and the loaded copy shows
    // that order as its storage order.
    t.Table.SetIndexName("ixName");
    const std::string sorted = t.Save();
    TTableFixture u;
    u.Load(sorted);
    EXPECT_EQ(u.Rows(), (std::vector<std::string>{"a", "b", "c"})); // storage order is that order

    // Clearing sfUsingIndex writes the records in storage order (c, a, b) even though ixName is
    // still current.
    t.Format.sfUsingIndex = 0;
    TTableFixture w;
    w.Load(t.Save());
    EXPECT_EQ(w.Rows(), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(mtxStreamFormat, MemberFilesHoldExactlyOneStream)
{
    TTempDir dir;
    TTableFixture t;
    t.Define({{"Name", ftString, 20, true}});
    t.Table.IndexDefs().Add("ixName", "Name", ixUnique);
    t.Build();
    t.Table.Append();
    t.F("Name")->SetAsString("abc");
    t.Table.Post();
    const std::string path = dir.File("vm_Example.vm2");
    // The older file is 500 bytes, so any leftover tail would show; the file must hold exactly the
    // example's bytes.
    ASSERT_TRUE(WriteFileBytes(path, std::string(500, 'x'))); // an older, longer file is replaced
    t.Table.SaveToFile(path);
    EXPECT_EQ(ToHex(ReadFileBytes(path)), ToHex(FromHex(ExampleHex)));

    TTableFixture u;
    u.Table.LoadFromFile(path);
    EXPECT_EQ(u.Rows(), std::vector<std::string>{"abc"});
    u.ExpectReleased();
}

TEST(mtxStreamFormat, AssignCopiesTheFifteenFlagPropertiesOnly)
{
    TmtxBinaryStreamFormat a;
    TmtxBinaryStreamFormat b;
    a.sfUsingIndex = 0;
    a.sfDeltas = sfSaveDeltas | sfLoadDeltas;
    a.sfFromStart = 0;
    a.SetBufferSize(100000);
    // b takes over the delta flags and sfFromStart from a, but keeps its own buffer size of 16384.
    // A later SetBufferSize(10) also leaves it at 16384.
    b.Assign(a);
    EXPECT_EQ(b.sfDeltas, sfSaveDeltas | sfLoadDeltas);
    EXPECT_EQ(b.sfFromStart, 0u);
    EXPECT_EQ(b.sfUsingIndex, sfSaveUsingIndex);
    EXPECT_EQ(b.BufferSize(), 16384);
    b.SetBufferSize(10);
    EXPECT_EQ(b.BufferSize(), 16384);
    EXPECT_EQ(a.Version(), "3.00");
}
