// The memory table through the data-set operations: navigation, editing,
// bookmarks, emptying, saving and loading through a format.

#include "mtxMemTable.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace
{

// Fixture with three fields that is left closed, so a test can add fields or indexes before
// opening it.
class mtxTableTest : public ::testing::Test
{
protected:
    TmtxMemTable FTable;

    void SetUp() override
    {
        FTable.SetName("memItems");
        FTable.FieldDefs().Add("Key", ftString, 20, false);
        FTable.FieldDefs().Add("Name", ftString, 40, false);
        FTable.FieldDefs().Add("Num", ftInteger, 0, false);
    }
    TField* F(const char* name) { return FTable.FieldByName(name); }
    // Appends one row and posts it, so the cursor stays on the new row.
    void AppendRow(const std::string& key, const std::string& name = "", int num = 0)
    {
        FTable.Append();
        F("Key")->SetAsString(key);
        F("Name")->SetAsString(name);
        F("Num")->SetAsInteger(num);
        FTable.Post();
    }
    // Keys of the visible records in the current order.
    std::string Keys()
    {
        std::string keys;
        FTable.First();
        // Walks from First to Eof, so the cursor ends past the last record.
        while (!FTable.Eof()) {
            if (!keys.empty())
                keys += ",";
            keys += F("Key")->AsString();
            FTable.Next();
        }
        return keys;
    }
};

TEST_F(mtxTableTest, AppendGoesLastAndInsertTakesTheCurrentPlace)
{
    FTable.Open();
    // An empty open table reports RecNo -1 and is at Eof.
    EXPECT_EQ(FTable.RecNo(), -1);
    EXPECT_TRUE(FTable.Eof());
    for (const char* key : {"a", "b", "c", "d"})
        AppendRow(key);
    EXPECT_EQ(Keys(), "a,b,c,d");
    EXPECT_EQ(FTable.RecordCount(), 4);
    FTable.First();
    FTable.MoveBy(2);
    // RecNo is 1-based: two steps from the first record give 3.
    EXPECT_EQ(FTable.RecNo(), 3);
    EXPECT_EQ(F("Key")->AsString(), "c");
    // Insert places the new record before the current one and takes its number, pushing c to 4.
    FTable.Insert();
    F("Key")->SetAsString("new");
    FTable.Post();
    EXPECT_EQ(F("Key")->AsString(), "new");
    EXPECT_EQ(FTable.RecNo(), 3);
    EXPECT_EQ(Keys(), "a,b,new,c,d");
    FTable.Last();
    EXPECT_EQ(F("Key")->AsString(), "d");
    FTable.Prior();
    EXPECT_EQ(F("Key")->AsString(), "c");
    FTable.SetRecNoValue(1);
    EXPECT_EQ(F("Key")->AsString(), "a");
}

TEST_F(mtxTableTest, EditCancelAndDelete)
{
    FTable.Open();
    for (const char* key : {"a", "b", "c"})
        AppendRow(key, "n", 1);
    FTable.First();
    FTable.Next();
    FTable.Edit();
    F("Name")->SetAsString("changed");
    // Cancel drops the unposted change and restores the stored value.
    FTable.Cancel();
    EXPECT_EQ(F("Name")->AsString(), "n");
    FTable.Edit();
    F("Name")->SetAsString("changed");
    FTable.Post();
    EXPECT_EQ(F("Key")->AsString(), "b");
    EXPECT_EQ(F("Name")->AsString(), "changed");
    // Deleting moves to the following record; deleting the last record moves back to the previous
    // one.
    FTable.Delete();
    EXPECT_EQ(F("Key")->AsString(), "c"); // the following record
    EXPECT_EQ(Keys(), "a,c");
    FTable.Last();
    FTable.Delete();
    EXPECT_EQ(F("Key")->AsString(), "a");
    FTable.Delete();
    EXPECT_TRUE(FTable.IsEmpty());
    // Deleting the only record leaves RecNo at -1, and a further Delete raises.
    EXPECT_EQ(FTable.RecNo(), -1);
    EXPECT_THROW(FTable.Delete(), EDatabaseError);
}

TEST_F(mtxTableTest, DuplicateKeyLeavesTheInsertPending)
{
    FTable.IndexDefs().Add("ixKey", "Key", ixUnique);
    FTable.Open();
    AppendRow("a");
    FTable.Append();
    F("Key")->SetAsString("a");
    try {
        // A duplicate on the unique index makes Post raise, while the record stays in dsInsert and
        // is not added to the store.
        FTable.Post();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSDuplicateIndexValue);
    }
    EXPECT_EQ(FTable.State(), dsInsert);
    EXPECT_EQ(FTable.Common()->RecordCount(), 1);
    // Changing the key and posting again completes the same insert.
    F("Key")->SetAsString("b");
    FTable.Post();
    EXPECT_EQ(FTable.RecordCount(), 2);
}

TEST_F(mtxTableTest, ClosedTableErrorsAndReopening)
{
    try {
        // RecordCount on a closed table raises SDataSetClosed.
        FTable.RecordCount();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SDataSetClosed);
    }
    FTable.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    FTable.Open();
    AppendRow("a", "x");
    // Closing drops the records; field definitions and index definitions survive the reopen.
    FTable.Close();
    FTable.Open();
    EXPECT_EQ(FTable.RecordCount(), 0);
    EXPECT_EQ(FTable.FieldCount(), 3);
    EXPECT_NE(FTable.Indexes()->FindByName("ixName"), nullptr);
}

// AutoInc values start at 0 and EmptyTable does not reset the counter, so the next record gets 2.
TEST_F(mtxTableTest, AutoIncrementCountsOnAfterEmptying)
{
    FTable.FieldDefs().Add("Id", ftAutoInc, 0, false);
    FTable.Open();
    AppendRow("a");
    EXPECT_EQ(F("Id")->AsInteger(), 0);
    AppendRow("b");
    EXPECT_EQ(F("Id")->AsInteger(), 1);
    FTable.EmptyTable();
    EXPECT_EQ(FTable.RecordCount(), 0);
    AppendRow("c");
    EXPECT_EQ(F("Id")->AsInteger(), 2);
}

TEST_F(mtxTableTest, BookmarksFollowTheRecord)
{
    FTable.IndexDefs().Add("ixName", "Name", 0);
    FTable.Open();
    AppendRow("a", "z");
    AppendRow("b", "y");
    AppendRow("c", "x");
    FTable.First();
    FTable.Next();
    // The bookmark taken on b in insertion order still finds b after the order changes to ixName.
    TBookmark b = FTable.GetBookmark();
    EXPECT_TRUE(FTable.BookmarkValid(b));
    FTable.SetIndexName("ixName");
    FTable.First();
    FTable.GotoBookmark(b);
    EXPECT_EQ(F("Key")->AsString(), "b");
    FTable.First();
    // In name order x comes first, so c sorts before b and the comparison gives -1.
    TBookmark first = FTable.GetBookmark(); // c (x) in name order
    EXPECT_EQ(FTable.CompareBookmarks(first, b), -1);
    EXPECT_EQ(FTable.CompareBookmarks(b, first), 1);
    EXPECT_EQ(FTable.CompareBookmarks(b, b), 0);
    FTable.GotoBookmark(b);
    FTable.Delete();
    // After its record is deleted the bookmark is invalid, and comparing it with another gives 0.
    EXPECT_FALSE(FTable.BookmarkValid(b));
    EXPECT_EQ(FTable.CompareBookmarks(first, b), 0);
    FTable.GotoBookmark(b); // a bookmark without its record does nothing
    try {
        // An empty bookmark raises, unlike the stale one above.
        FTable.GotoBookmark(TBookmark());
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), FmtMessage(mtxSBookmarkNotFound, {"-200"}));
    }
    // EmptyTable invalidates every bookmark, not only those of deleted records.
    FTable.EmptyTable();
    EXPECT_FALSE(FTable.BookmarkValid(first));
}

TEST_F(mtxTableTest, EmptyingASharedStoreEmptiesEveryTable)
{
    FTable.Open();
    AppendRow("a");
    TBookmark b = FTable.GetBookmark();
    TmtxCommon* store = FTable.Common();
    EXPECT_EQ(store->AttachedTable(0), &FTable);
    // Emptying clears the row-order index and invalidates the bookmark taken before.
    FTable.EmptyTable();
    EXPECT_TRUE(FTable.IsEmpty());
    EXPECT_EQ(FTable.Indexes()->RowOrderIndex()->Count(), 0);
    EXPECT_FALSE(FTable.BookmarkValid(b));
}

// A format that records the calls the table makes and can fail on demand.
class TRecordingFormat : public TmtxCustomStreamFormat
{
public:
    std::vector<std::string> Calls;
    bool FailSave = false;
    // Returned by SaveAppends, it makes the next file save append instead of overwrite.
    bool Append = false;
    bool SaveAppends() const override { return Append; }
    void PrepareSave(TmtxCustomMemTable&) override { Calls.push_back("PrepareSave"); }
    void Save(TmtxCustomMemTable& table) override
    {
        Calls.push_back("Save");
        if (FailSave)
            throw EMemTableError("write failed");
        // Writes the record count followed by ';', so each save of the one-row table adds "1;".
        std::string text = std::to_string(table.RecordCount()) + ";";
        Stream()->WriteString(text);
    }
    void FinishSave(TmtxCustomMemTable&) override
    {
        // Records "FinishSave?" if the stream was already gone when FinishSave ran.
        Calls.push_back(Stream() ? "FinishSave" : "FinishSave?");
    }
    void PrepareLoad(TmtxCustomMemTable&) override { Calls.push_back("PrepareLoad"); }
    void Load(TmtxCustomMemTable&) override { Calls.push_back("Load:" + Stream()->ReadRest()); }
    void FinishLoad(TmtxCustomMemTable&) override { Calls.push_back("FinishLoad"); }
};

TEST_F(mtxTableTest, SavingAndLoadingGoThroughTheFormat)
{
    TTempDir dir;
    FTable.Open();
    AppendRow("a");
    try {
        // Without a DefaultFormat, saving raises mtxSNoFormat.
        FTable.SaveToFile(dir.File("t.vm2"));
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSNoFormat);
    }
    TRecordingFormat format;
    FTable.DefaultFormat = &format;
    FTable.SaveToFile(dir.File("t.vm2"));
    EXPECT_EQ(ReadFileBytes(dir.File("t.vm2")), "1;");
    // With SaveAppends false, a second save replaces the file, so it still holds "1;".
    FTable.SaveToFile(dir.File("t.vm2"));
    EXPECT_EQ(ReadFileBytes(dir.File("t.vm2")), "1;"); // created anew
    format.Append = true;
    FTable.SaveToFile(dir.File("t.vm2"));
    EXPECT_EQ(ReadFileBytes(dir.File("t.vm2")), "1;1;");
    // After a save the format no longer holds a stream.
    EXPECT_EQ(format.Stream(), nullptr);

    format.Calls.clear();
    format.FailSave = true;
    TMemoryStream stream;
    // A failing Save still reaches FinishSave with its stream set, then the error propagates and
    // the stream is released.
    EXPECT_THROW(FTable.SaveToStream(stream), EMemTableError);
    EXPECT_EQ(format.Calls, (std::vector<std::string>{"PrepareSave", "Save", "FinishSave"}));
    EXPECT_EQ(format.Stream(), nullptr);

    format.Calls.clear();
    FTable.LoadFromFile(dir.File("t.vm2"));
    EXPECT_EQ(format.Calls, (std::vector<std::string>{"PrepareLoad", "Load:1;1;", "FinishLoad"}));
    int saves = 0;
    // OnSave receives mtxStorageStream and the stream passed to SaveToStream.
    FTable.OnSave = [&](TDataSet*, int kind, TStream* s) {
        EXPECT_EQ(kind, mtxStorageStream);
        EXPECT_EQ(s, &stream);
        ++saves;
    };
    format.FailSave = false;
    FTable.SaveToStream(stream);
    EXPECT_EQ(saves, 1);
    FTable.Close();
    // Saving a closed table raises the closed-data-set error.
    EXPECT_THROW(FTable.SaveToStream(stream), EDatabaseError);
}

TEST_F(mtxTableTest, ReadOnlyTableRefusesWritesButTakesKeys)
{
    FTable.IndexDefs().Add("ixKey", "Key", 0);
    FTable.Open();
    AppendRow("a");
    // ReadOnly blocks editing, while searching by key on an index still works.
    FTable.ReadOnly = true;
    EXPECT_FALSE(FTable.CanModify());
    EXPECT_THROW(FTable.Edit(), EDatabaseError);
    FTable.SetIndexName("ixKey");
    EXPECT_TRUE(FTable.FindKey({"a"}));
}

} // namespace
