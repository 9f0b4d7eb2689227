/*
 * Tests that a memo field of an in-memory table is read and written through blob streams, in
 * pieces, and through compression handlers, and that a delta handler walks a table's change log.
 * Each test builds a TMemoTable, whose table has an integer key and a memo and is already open,
 * then writes inside Edit or Append and ends with Post or Cancel. A write stream is opened only
 * after Edit and is closed by its block ending before the value is read back or posted. The delta
 * handler tests link a handler to a table and check what either side sees after relinking or
 * destruction.
 */
#include "mtxBlobStream.h"

#include "mtxMemTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A table with a key and a memo, and verbs for the blob cases.
struct TMemoTable {
    TmtxMemTable Table;

    // The field definitions have to be added before CreateTable, and the table has to be created
    // before Open.
    TMemoTable()
    {
        Table.FieldDefs().Add("Key", ftInteger, 0, false);
        Table.FieldDefs().Add("Note", ftMemo, 0, false);
        Table.CreateTable();
        Table.Open();
    }
    TField* Note() { return Table.FieldByName("Note"); }
    void AddRow(int key, const std::string& note)
    {
        Table.Append();
        Table.FieldByName("Key")->SetAsInteger(key);
        // An empty note is never written, so the row's memo stays null; a later test relies on
        // this to get a row with no blob.
        if (!note.empty())
            Note()->SetBlobBytes(note);
        Table.Post();
    }
    std::string ReadNote()
    {
        auto stream = Table.CreateBlobStream(Note(), bmRead);
        return stream->ReadRest();
    }
    // Message of the EMemTableError that opening a stream raises ("" when none).
    std::string OpenError(TBlobStreamMode mode)
    {
        // Only EMemTableError is caught; the stream that is returned is dropped at once, so this
        // only checks whether opening succeeds.
        try {
            Table.CreateBlobStream(Note(), mode);
        } catch (const EMemTableError& e) {
            return e.Message();
        }
        return "";
    }
};

} // namespace

TEST(mtxBlobStream, ReadsTheStoredValueAndACancelledWriteLeavesIt)
{
    TMemoTable t;
    t.AddRow(1, "first note");
    t.Table.First();
    EXPECT_EQ(t.ReadNote(), "first note");

    t.Table.Edit();
    {
        auto stream = t.Table.CreateBlobStream(t.Note(), bmWrite);
        stream->WriteString("replaced");
    }
    EXPECT_EQ(t.ReadNote(), "replaced");
    EXPECT_TRUE(t.Table.Modified());
    // Cancel drops the streamed value, and the posted "first note" reads back again.
    t.Table.Cancel();
    EXPECT_EQ(t.ReadNote(), "first note");

    t.Table.Edit();
    t.Note()->SetBlobBytes("posted");
    t.Table.Post();
    t.Table.First();
    EXPECT_EQ(t.ReadNote(), "posted");
}

TEST(mtxBlobStream, WritingNothingMakesTheFieldNull)
{
    TMemoTable t;
    t.AddRow(1, "something");
    t.Table.First();
    t.Table.Edit();
    {
        // The stream is opened and closed with no write. After Post the field is null rather than
        // holding an empty value.
        auto stream = t.Table.CreateBlobStream(t.Note(), bmWrite);
    }
    t.Table.Post();
    EXPECT_TRUE(t.Note()->IsNull());
    EXPECT_EQ(t.ReadNote(), "");
}

TEST(mtxBlobStream, ReadWriteModeStartsFromTheValue)
{
    TMemoTable t;
    t.AddRow(1, "abc");
    t.Table.First();
    t.Table.Edit();
    {
        auto stream = t.Table.CreateBlobStream(t.Note(), bmReadWrite);
        EXPECT_EQ(stream->Position(), 0);
        // In read-write mode the stream starts at position 0 over the current value, so seeking to
        // the end and writing appends: "abc" becomes "abcdef".
        stream->Seek(0, TSeekOrigin::End);
        stream->WriteString("def");
    }
    t.Table.Post();
    EXPECT_EQ(t.ReadNote(), "abcdef");

    // Writing into a stream opened for reading changes nothing.
    {
        auto stream = t.Table.CreateBlobStream(t.Note(), bmRead);
        stream->WriteString("zzz");
    }
    EXPECT_EQ(t.ReadNote(), "abcdef");
}

TEST(mtxBlobStream, WritingOutsideEditOrIntoAReadOnlyFieldIsRefused)
{
    TMemoTable t;
    t.AddRow(1, "x");
    t.Table.First();
    // Both write modes need the table in an edit state; reading does not.
    EXPECT_EQ(t.OpenError(bmWrite), mtxSNotInEditMode);
    EXPECT_EQ(t.OpenError(bmReadWrite), mtxSNotInEditMode);
    EXPECT_EQ(t.OpenError(bmRead), "");

    t.Note()->SetReadOnly(true);
    t.Table.Edit();
    EXPECT_EQ(t.OpenError(bmWrite), "Field Note is read only");
    // Ignoring read-only lets a write stream open on the read-only field; the flag is turned off
    // again before Cancel.
    t.Table.SetIgnoreReadOnly(true); // copying records from another data set
    EXPECT_EQ(t.OpenError(bmWrite), "");
    t.Table.SetIgnoreReadOnly(false);
    t.Table.Cancel();
}

TEST(mtxBlobStream, CompressionHandlersStandBetweenTheStreamAndTheStore)
{
    TMemoTable t;
    std::vector<std::string> stored;
    // The handler rewinds the plain stream before reading it whole, records the reversed bytes,
    // and writes them as the packed value. The single Post in AddRow makes exactly one call.
    t.Table.OnCompressBlobStream = [&](TDataSet*, TStream& plain, TStream& packed) {
        plain.SetPosition(0);
        std::string bytes = plain.ReadRest();
        std::string reversed(bytes.rbegin(), bytes.rend());
        stored.push_back(reversed);
        packed.WriteString(reversed);
    };
    t.Table.OnDecompressBlobStream = [](TDataSet*, TStream& packed, TStream& plain) {
        std::string bytes = packed.ReadRest();
        plain.WriteString(std::string(bytes.rbegin(), bytes.rend()));
    };
    t.AddRow(1, "hello");
    ASSERT_EQ(stored, std::vector<std::string>{"olleh"});
    t.Table.First();
    EXPECT_EQ(t.ReadNote(), "hello");
    // With no decompress handler the reader gets the packed bytes exactly as the store holds them.
    t.Table.OnDecompressBlobStream = nullptr;
    EXPECT_EQ(t.ReadNote(), "olleh"); // the store holds what the handler returned
}

// A blob is read in pieces from where it is held (the record's own edit, else the stored
// value), as the stream reads it whole; a table whose blobs are packed reads through the stream.
TEST(mtxBlobStream, PiecesOfABlobAreReadWithoutTheWhole)
{
    TMemoTable t;
    t.AddRow(1, "0123456789");
    t.AddRow(2, "");
    t.Table.First();
    EXPECT_EQ(t.Note()->BlobSize(), 10);
    EXPECT_EQ(t.Note()->BlobBytes(), "0123456789");
    const struct {
        int64_t Offset, Count;
        std::string Read;
    } cases[] = {
        {0, 10, "0123456789"}, {0, 100, "0123456789"},
        {3, 4, "3456"},        {9, 5, "9"},
        {10, 5, ""},           {20, 5, ""},
        {-1, 5, ""},           {2, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Offset) + "," + std::to_string(c.Count));
        // ReadBlob appends to its target, so the "kept:" prefix must survive. The return value is
        // the count appended: a count past the end is cut short (offset 9 with count 5 gives "9"),
        // while an offset at or past the end, a negative offset or a zero count gives nothing.
        std::string to = "kept:";
        EXPECT_EQ(t.Note()->ReadBlob(c.Offset, c.Count, to), static_cast<int64_t>(c.Read.size()));
        EXPECT_EQ(to, "kept:" + c.Read);
    }

    // An unposted edit is what pieces and the size come from: "edited, not posted" is 18 bytes,
    // and bytes 8 to 10 are "not".
    t.Table.Edit();
    t.Note()->SetBlobBytes("edited, not posted");
    std::string edited;
    t.Note()->ReadBlob(8, 3, edited);
    EXPECT_EQ(edited, "not");
    EXPECT_EQ(t.Note()->BlobSize(), 18);
    t.Table.Cancel();
    EXPECT_EQ(t.Note()->BlobBytes(), "0123456789");

    // Row 2 was added with an empty note, so its memo is null and reads as size 0.
    t.Table.Next();
    std::string none;
    EXPECT_EQ(t.Note()->BlobSize(), 0);
    EXPECT_EQ(t.Note()->ReadBlob(0, 10, none), 0);
    EXPECT_EQ(t.Note()->BlobBytes(), "");

    // Once a decompress handler is set, the size and the pieces come from the unpacked value: ten
    // digits plus the two brackets give 12.
    t.Table.OnDecompressBlobStream = [](TDataSet*, TStream& packed, TStream& plain) {
        plain.WriteString("<" + packed.ReadRest() + ">");
    };
    t.Table.First();
    std::string unpacked;
    EXPECT_EQ(t.Note()->BlobSize(), 12);
    t.Note()->ReadBlob(0, 3, unpacked);
    EXPECT_EQ(unpacked, "<01");
    EXPECT_EQ(t.Note()->BlobBytes(), "<0123456789>");
}

// The store counts the values written outside its records: a reader of a blob in pieces sees by
// it that one may have changed. Reading and moving leave the count; writing, emptying or
// nulling a blob moves it, posted or cancelled.
TEST(mtxBlobStream, TheStoreCountsTheBlobsWritten)
{
    TMemoTable t;
    t.AddRow(1, "first");
    t.AddRow(2, "second");
    t.AddRow(3, "");
    const auto writes = [&] { return t.Table.Common()->OutsideWrites(); };
    uint64_t count = writes();
    t.Table.First();
    std::string read;
    t.Note()->ReadBlob(0, 3, read);
    t.Note()->BlobBytes();
    t.ReadNote();
    t.Table.Next();
    t.Table.Next();
    t.Table.Locate("Key", TVariant(2), {});
    t.Table.Edit();
    t.Table.Cancel();
    EXPECT_EQ(writes(), count) << "nothing written";

    // Each of these changes is posted on row 1 in turn, and each must raise the count past the
    // last value seen.
    const std::function<void()> changes[] = {
        [&] { t.Note()->SetBlobBytes("changed"); },
        [&] { t.Note()->Clear(); },
        [&] { t.Note()->SetBlobBytes(""); },
        [&] { t.Table.CreateBlobStream(t.Note(), bmWrite)->WriteString("streamed"); },
    };
    for (const auto& change : changes) {
        t.Table.Locate("Key", TVariant(1), {});
        t.Table.Edit();
        change();
        t.Table.Post();
        EXPECT_GT(writes(), count);
        count = writes();
    }
    // A write that is later cancelled still raises the count.
    t.Table.Edit();
    t.Note()->SetBlobBytes("cancelled");
    t.Table.Cancel();
    EXPECT_GT(writes(), count);
}

namespace
{

// Records the reports of a change-log walk as "kind:key".
class TRecordingHandler : public TmtxCustomDeltaHandler
{
public:
    std::vector<std::string> Reports;
    void InsertedRecord() override { Report("inserted"); }
    void DeletedRecord() override { Report("deleted"); }
    void ModifiedRecord() override { Report("modified"); }
    void UnmodifiedRecord() override { Report("unchanged"); }

private:
    void Report(const char* kind)
    {
        // The work record is pointed at the reported record so that FieldByName reads its key,
        // then is reset to null.
        TmtxCustomMemTable* table = Table();
        table->SetWorkRecord(Record());
        Reports.push_back(std::string(kind) + ":" + table->FieldByName("Key")->AsString());
        table->SetWorkRecord(nullptr);
    }
};

} // namespace

TEST(mtxDeltaHandler, WalksTheChangeLogByKind)
{
    TRecordingHandler handler;
    // Walking before any table is linked must raise mtxSDeltaHandlerNotAssigned.
    try {
        handler.WalkChangeLog();
        ADD_FAILURE() << "no error";
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSDeltaHandlerNotAssigned);
    }

    TMemoTable t;
    t.AddRow(1, "kept");
    t.AddRow(2, "changed");
    t.AddRow(3, "deleted");
    // Versioning starts after rows 1 to 3, so only later changes count. The walk reports row 2 as
    // modified, row 3 as deleted and row 4 as inserted, while row 5, inserted and deleted after
    // that point, is reported as unchanged.
    t.Table.SetEnableVersioning(true);
    t.AddRow(4, "new");
    t.AddRow(5, "new and deleted");
    t.Table.First();
    t.Table.Next();
    t.Table.Edit();
    t.Note()->SetBlobBytes("changed again");
    t.Table.Post();
    for (int key : {3, 5}) {
        ASSERT_TRUE(t.Table.Locate("Key", TVariant(key), 0));
        t.Table.Delete();
    }

    t.Table.SetDeltaHandler(&handler);
    EXPECT_EQ(handler.Table(), &t.Table);
    handler.WalkChangeLog();
    EXPECT_EQ(handler.Reports, (std::vector<std::string>{"unchanged:1", "modified:2", "deleted:3",
                                                         "inserted:4", "unchanged:5"}));

    // A handler serves one table: the next table takes it from the first.
    TMemoTable other;
    // Linking the handler to a second table clears the first table's link to it.
    other.Table.SetDeltaHandler(&handler);
    EXPECT_EQ(t.Table.DeltaHandler(), nullptr);
    EXPECT_EQ(handler.Table(), &other.Table);
}

TEST(mtxDeltaHandler, FreeingEitherSideUnlinksTheOther)
{
    TMemoTable t;
    {
        // The handler is destroyed when its block ends, and the table's link to it must then be
        // null.
        TRecordingHandler handler;
        t.Table.SetDeltaHandler(&handler);
    }
    EXPECT_EQ(t.Table.DeltaHandler(), nullptr);

    TRecordingHandler handler;
    {
        // The table is destroyed when its block ends, leaving the handler with no table.
        TMemoTable u;
        u.Table.SetDeltaHandler(&handler);
    }
    EXPECT_EQ(handler.Table(), nullptr);
}
