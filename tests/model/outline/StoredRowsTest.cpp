/*
 * Checks TStoredRows, which collects a memory table's stored records by a key column and then
 * answers key lookups and value reads straight from those records. Every answer is compared with
 * what the table itself gives: FindKey for lookups, and field reads for values. The fixture fills
 * three rows and selects the NoteHdrSK3 index. It then maps FindKey's position back to a stored
 * record, so both sides yield comparable record pointers. The tests cover collecting all at once
 * or in parts, forgetting a key, the index the collection requires, in-place reads and MatchAll
 * pairing with another table.
 */
#include "outline/StoredRows.h"

#include "ModelProject.h"
#include "mtxMemTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

class StoredRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rows go in as B, A, C, so append order differs from the order of the NoteHdrSK3 index.
        for (const char* key : {"B-KEY", "A-KEY", "C-KEY"}) {
            FTable.Append();
            FTable.FieldByName("NoteHdrSK1")->SetAsString(std::string("1-") + key);
            FTable.FieldByName("NoteHdrSK2")->SetAsString(std::string("2-") + key);
            FTable.FieldByName("NoteHdrSK3")->SetAsString(key);
            FTable.FieldByName("TreeText")->SetAsString(std::string("Caption of ") + key);
            FTable.Post();
        }
        // The index is chosen after the rows exist; FindKey in Found and every collection below
        // depend on it ordering rows by NoteHdrSK3 with letter case counting.
        FTable.SetIndexName("NoteHdrSK3");
    }

    // The record FindKey positions on, or null.
    TmtxRecordHeader* Found(const std::string& key)
    {
        // FindKey copies the row into the work buffer, so StoredRecordOf is needed to turn that
        // buffer back into the stored record that Find returns.
        return FTable.FindKey({TVariant(key)}) ? FTable.Common()->StoredRecordOf(FTable.WorkRecordBuffer())
                                               : nullptr;
    }

    TModelProject FProject;
    // FTable is declared before FKey, and members initialise in declaration order, so FKey can
    // look its field up in the table.
    TmtxMemTable& FTable = FProject.Table("memNoteHdr");
    TField* FKey = FTable.FieldByName("NoteHdrSK3");
};

TEST_F(StoredRowsTest, FindGivesTheRecordFindKeyFindsAndNothingForKeysItCannotAnswerExactly)
{
    TStoredRows rows(FTable);
    // CollectKeys gathers every key in one call, so Find can answer at once.
    rows.CollectKeys(FKey);
    // Each stored key is found and names the same record FindKey reaches.
    for (const char* key : {"A-KEY", "B-KEY", "C-KEY"}) {
        TmtxRecordHeader* record = rows.Find(key);
        ASSERT_NE(record, nullptr) << key;
        // Below, "A-KEY" followed by 30 more characters and the six-byte key with a NUL inside
        // must not match "A-KEY" or "A-K", which a cut key would.
        EXPECT_EQ(record, Found(key)) << key;
    }
    // The key index counts letter case; keys FindKey would cut or that name no row.
    for (const std::string& key :
         {std::string("a-key"), std::string(), std::string("A-KEY") + std::string(30, 'x'),
          std::string("A-K\0EY", 6), std::string("D-KEY")})
        EXPECT_EQ(rows.Find(key), nullptr) << key;
}

TEST_F(StoredRowsTest, AForgottenKeyIsNoLongerFoundWhileTheOthersStay)
{
    TStoredRows rows(FTable);
    rows.CollectKeys(FKey);
    // Only B is dropped; A and C must still give the records FindKey reaches.
    rows.Forget("B-KEY");
    EXPECT_EQ(rows.Find("B-KEY"), nullptr);
    EXPECT_EQ(rows.Find("A-KEY"), Found("A-KEY"));
    EXPECT_EQ(rows.Find("C-KEY"), Found("C-KEY"));
    // The forgotten row may go: nothing reads it any more.
    ASSERT_TRUE(FTable.FindKey({TVariant("B-KEY")}));
    FTable.Delete();
    // B's freed record must not come back through Find, and C must still be answered correctly
    // after the deletion.
    EXPECT_EQ(rows.Find("B-KEY"), nullptr);
    EXPECT_EQ(rows.Find("C-KEY"), Found("C-KEY"));
}

// A collection in parts reads a bounded number of rows a call and answers nothing before its end;
// one whose table changed between two calls starts again, so that it never names
// a record the table no longer holds there.
TEST_F(StoredRowsTest, KeysCollectedInPartsAreFoundOnceTheCollectionEndsAndFromTheTableAsItIsThen)
{
    // Change labels the case; Between alters the table after two partial calls, when the
    // collection is part way through.
    struct TCase {
        const char* Change;
        std::function<void(TmtxMemTable&)> Between;
    } cases[] = {
        {"nothing", [](TmtxMemTable&) {}},
        {"a row appended",
         [](TmtxMemTable& table) {
             table.Append();
             table.FieldByName("NoteHdrSK3")->SetAsString("0-KEY");
             table.Post();
         }},
        {"a row's key changed",
         [](TmtxMemTable& table) {
             ASSERT_TRUE(table.FindKey({TVariant("B-KEY")}));
             table.Edit();
             table.FieldByName("NoteHdrSK3")->SetAsString("0-KEY");
             table.Post();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Change);
        // Each case may have added or renamed a row, so the table is emptied and refilled with the
        // three fixture rows.
        FTable.EmptyTable();
        SetUp();
        TStoredRows rows(FTable);
        // The first call clears the slots (16 for a small table), a row's worth of them.
        ASSERT_FALSE(rows.CollectSomeKeys(FKey, 1));
        // One row has been read, so the collection is unfinished and Find must not answer yet.
        ASSERT_FALSE(rows.CollectSomeKeys(FKey, 1));
        EXPECT_EQ(rows.Find("A-KEY"), nullptr) << "nothing is found before the collection ends";
        c.Between(FTable);
        // The call that reads the last row returns true. With nothing changed, the two rows left
        // take 2 calls, which is 3 − 1. After a change there is one call more than rows: 4 + 1 = 5
        // after the append, and 3 + 1 = 4 after the key change.
        int calls = 1;
        while (!rows.CollectSomeKeys(FKey, 1))
            ++calls;
        const bool changed = std::string(c.Change) != "nothing";
        EXPECT_EQ(calls, FTable.RecordCount() + (changed ? 1 : -1))
            << "a row a call, from the first row again after a change";
        // "0-KEY" is found by neither side in the "nothing" case. After the append or rename it is
        // found by both, and after the rename "B-KEY" is found by neither, so Find follows the
        // table as it stands at the end.
        for (const char* key : {"0-KEY", "A-KEY", "B-KEY", "C-KEY"})
            EXPECT_EQ(rows.Find(key), Found(key)) << key;
        EXPECT_TRUE(rows.CollectSomeKeys(FKey, 1)) << "an ended collection stays ended";
    }
}

TEST_F(StoredRowsTest, NothingIsCollectedUnlessTheCurrentIndexOrdersEveryRowByTheKeyWithCase)
{
    // Index names the index selected for the case; Range also limits that index to the A-KEY row.
    struct TCase {
        const char* Index;
        bool Range;
    } cases[] = {
        {"ViewHdrSK3", false}, // another column
        {"NoteHdrSK1", false}, // letter case ignored (and another column)
        {"NoteHdrSK3", true},  // rows hidden by a range
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        FTable.SetIndexName(c.Index);
        if (c.Range)
            FTable.SetRange({TVariant("A-KEY")}, {TVariant("A-KEY")});
        TStoredRows rows(FTable);
        rows.CollectKeys(FKey);
        EXPECT_EQ(rows.Find("A-KEY"), nullptr);
        // Clears the range before the next case selects its index.
        FTable.CancelRange();
    }
    // Letter case ignored on the key column itself.
    TStoredRows rows(FTable);
    // Here the index orders the very column collected, yet it ignores case, so "1-A-KEY" is still
    // refused.
    FTable.SetIndexName("NoteHdrSK1");
    rows.CollectKeys(FTable.FieldByName("NoteHdrSK1"));
    EXPECT_EQ(rows.Find("1-A-KEY"), nullptr);
}

TEST_F(StoredRowsTest, ValuesReadInPlaceAreThoseOfTheFieldReads)
{
    ASSERT_TRUE(FTable.FindKey({TVariant("A-KEY")}));
    // Stores a negative integer, a 14-byte blob holding CR, LF and a NUL, and a 100-character
    // string, so in-place reads are checked past plain short text.
    FTable.Edit();
    FTable.FieldByName("ChildIndex")->SetAsInteger(-7);
    FTable.FieldByName("LocAddresses")->SetBlobBytes(std::string("one\r\ntwo\0three", 14));
    FTable.FieldByName("LocInclude")->SetAsString(std::string(100, 'i'));
    FTable.Post();
    TStoredRows rows(FTable);
    // After Post the table stands on the edited A row, so Current gives A's stored record without
    // any collection.
    TmtxRecordHeader* record = rows.Current();
    ASSERT_NE(record, nullptr);

    std::string_view text;
    ASSERT_TRUE(rows.Text(record, FTable.FieldByName("TreeText"), text));
    EXPECT_EQ(text, "Caption of A-KEY");
    ASSERT_TRUE(rows.Text(record, FTable.FieldByName("LocInclude"), text));
    EXPECT_EQ(text, FTable.FieldByName("LocInclude")->AsString());
    ASSERT_TRUE(rows.Text(record, FTable.FieldByName("LocAddresses"), text));
    EXPECT_EQ(text, FTable.FieldByName("LocAddresses")->BlobBytes());
    // A null text column reads as success with an empty view; a non-text column returns false.
    ASSERT_TRUE(rows.Text(record, FTable.FieldByName("Descriptor"), text)) << "null";
    EXPECT_EQ(text, "");
    EXPECT_FALSE(rows.Text(record, FTable.FieldByName("ChildIndex"), text)) << "no text column";

    std::optional<int32_t> number;
    ASSERT_TRUE(rows.Number(record, FTable.FieldByName("ChildIndex"), number));
    EXPECT_EQ(number, -7);
    // A null integer reads as success with nullopt; a non-integer column returns false.
    ASSERT_TRUE(rows.Number(record, FTable.FieldByName("TreeIndex"), number));
    EXPECT_EQ(number, std::nullopt);
    EXPECT_FALSE(rows.Number(record, FTable.FieldByName("TreeText"), number)) << "no integer column";
}

TEST_F(StoredRowsTest, MatchAllPairsEveryRowOfTheOtherTableWithTheRowFindKeyFinds)
{
    TmtxMemTable& other = FProject.Table("memNoteIndx");
    TField* otherKey = other.FieldByName("NoteHdrSK3");
    // Empties the other table and appends one row per key, in the order given.
    auto fill = [&](const std::vector<std::string>& keys) {
        other.EmptyTable();
        for (const std::string& key : keys) {
            other.Append();
            other.FieldByName("NoteHdrSK1")->SetAsString("1-" + key);
            other.FieldByName("NoteHdrSK2")->SetAsString("2-" + key);
            otherKey->SetAsString(key);
            other.Post();
        }
    };
    TStoredRows rows(FTable), otherRows(other);
    std::vector<std::pair<std::string, TmtxRecordHeader*>> pairs;
    // Records the other row's key with the record matched to it. Returning true asks the walk to
    // go on.
    auto collect = [&](TmtxRecordHeader* row, TmtxRecordHeader* keyed) {
        std::string_view key;
        EXPECT_TRUE(otherRows.Text(row, otherKey, key));
        pairs.emplace_back(std::string(key), keyed);
        return true;
    };

    // The keys go in as C, A, B, yet the pairs come out A, B, C, in the order of the other table's
    // NoteHdrSK3 index.
    fill({"C-KEY", "A-KEY", "B-KEY"});
    ASSERT_TRUE(rows.MatchAll(FKey, otherRows, "NoteHdrSK3", otherKey, collect));
    const std::vector<std::pair<std::string, TmtxRecordHeader*>> expected = {
        {"A-KEY", Found("A-KEY")}, {"B-KEY", Found("B-KEY")}, {"C-KEY", Found("C-KEY")}};
    EXPECT_EQ(pairs, expected);

    // A row whose key the table lacks, wherever it stands, or a pair refused, ends the walk.
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"A-KEY", "B-KEY", "AA-KEY"}, std::vector<std::string>{"0-KEY", "C-KEY"},
          std::vector<std::string>{"C-KEY", "D-KEY"}, std::vector<std::string>{"b-key"}}) {
        fill(keys);
        EXPECT_FALSE(rows.MatchAll(FKey, otherRows, "NoteHdrSK3", otherKey, collect)) << keys.front();
    }
    fill({"A-KEY"});
    // The callback refuses the first pair, so MatchAll returns false. The next call on the same
    // data returns true, so a refused walk does not spoil later ones.
    EXPECT_FALSE(rows.MatchAll(FKey, otherRows, "NoteHdrSK3", otherKey, [](auto, auto) { return false; }));
    EXPECT_TRUE(rows.MatchAll(FKey, otherRows, "NoteHdrSK3", otherKey, collect));
    // The other table's index must order it by its key with letter case counting.
    EXPECT_FALSE(rows.MatchAll(FKey, otherRows, "NoteHdrSK1", otherKey, collect));
    EXPECT_FALSE(rows.MatchAll(FKey, otherRows, "NoSuchIndex", otherKey, collect));
    // So must this table's current one.
    FTable.SetIndexName("NoteHdrSK1");
    EXPECT_FALSE(rows.MatchAll(FKey, otherRows, "NoteHdrSK3", otherKey, collect));
}

} // namespace
