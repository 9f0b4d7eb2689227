// Bulk index builds: one sort and a bottom-up tree, with the order that inserting the records
// one by one gives; a load builds every index once; parallel builds equal serial ones.

#include "mtxMemTable.h"

#include "WorkPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{

// Checks that building an index over records already in a table gives the same reference order as
// inserting those records one at a time. Tests fill tables through AddRows or LoadTable, then
// compare each index's references against OneByOne. OneByOne rebuilds the expected order by
// binary-inserting the store's records in record-id order, using the index's own key comparison.
// Other tests cover an empty index, an already sorted unique index and a unique index with equal
// keys. They also count the sort progress events a stream load reports, and compare a load using a
// four-worker pool with a serial one.
struct TIndexCase {
    const char* Fields;
    TIndexOptions Options;
};

// Keys with many duplicates, mixed case, nulls, texts that share their first 16 bytes and
// texts that fill their field.
const TIndexCase kCases[] = {
    {"Key", 0},
    {"Key", ixCaseInsensitive},
    {"Key", ixDescending},
    {"Key", ixCaseInsensitive | ixDescending},
    {"Code", 0},
    {"Code", ixCaseInsensitive | ixDescending},
    {"Short", 0},
    {"Num", 0},
    {"Num", ixDescending},
    {"Flag", 0},
    {"Amount;Key", ixCaseInsensitive},
    {"Key;Num", 0},
    {"Num;Code", ixDescending},
};

class mtxIndexBuildTest : public ::testing::Test
{
protected:
    // Every table in these tests gets the same six fields, so a saved source and the table that
    // loads it share one layout.
    static void Define(TmtxMemTable& table)
    {
        table.SetName("memT");
        table.FieldDefs().Add("Key", ftString, 20, false);
        table.FieldDefs().Add("Code", ftString, 30, false);
        table.FieldDefs().Add("Short", ftString, 16, false);
        table.FieldDefs().Add("Num", ftInteger, 0, false);
        table.FieldDefs().Add("Flag", ftBoolean, 0, false);
        table.FieldDefs().Add("Amount", ftFloat, 0, false);
    }

    // Appends records through the table (each gets a position in the current index).
    static void AddRows(TmtxMemTable& table, int count, unsigned seed)
    {
        // A fixed seed makes each call with the same seed produce the same rows, so failures
        // repeat.
        std::mt19937 random(seed);
        const char* keys[] = {"alpha", "Alpha", "ALPHA", "beta", "b", "", "gamma", "Gamma"};
        const std::string shared = "0123456789abcdefghijklmnop"; // 26 bytes that many codes share
        for (int i = 0; i < count; ++i) {
            table.Append();
            // About one record in seven leaves Key unset (random() % 7 == 0), as do one in five
            // for Code and one in six for Num, which gives the indexes null keys.
            if (random() % 7 != 0)
                table.FieldByName("Key")->SetAsString(keys[random() % 8]);
            // Half of the set codes are the 26 shared bytes plus one of a, b or c, so they differ
            // only at byte 27; the other half fill all 30 bytes with A or B.
            if (random() % 5 != 0)
                table.FieldByName("Code")->SetAsString(random() % 2
                                                           ? shared + std::string(1, char('a' + random() % 3))
                                                           : std::string(30, char('A' + random() % 2)));
            // The length is 0, 8 or 16 (random() % 3 * 8), and 16 fills the field.
            table.FieldByName("Short")->SetAsString(std::string(random() % 3 * 8, char('x' + random() % 2)));
            // random() % 9 gives 0..8, so Num lies in -4..4, with many duplicates.
            if (random() % 6 != 0)
                table.FieldByName("Num")->SetAsInteger(static_cast<int32_t>(random() % 9) - 4);
            table.FieldByName("Flag")->SetAsBoolean(random() % 2);
            // Amount takes 0, 0.5, 1 or 1.5, so the Amount;Key index has many ties broken by Key.
            table.FieldByName("Amount")->SetAsFloat(static_cast<double>(random() % 4) / 2);
            table.Post();
        }
    }

    // A table holding records read from a stream (no position) and, with `posted`, records
    // appended afterwards (with positions).
    static void LoadTable(TmtxMemTable& table, int posted)
    {
        TmtxMemTable source;
        Define(source);
        source.CreateTable();
        source.Open();
        AddRows(source, 1500, 11);
        TMemoryStream stream;
        TmtxBinaryStreamFormat format;
        source.SaveToStreamViaFormat(stream, &format);
        Define(table);
        table.LoadFromStreamViaFormat(stream, &format);
        // Seed 12 differs from the 11 used for the saved rows, so the posted batch is a different
        // but repeatable set.
        AddRows(table, posted, 12);
    }

    // The index as inserting the store's records one by one, in record-id order, builds it:
    // each record after every reference that sorts before or with it.
    static std::vector<PmtxRecord> OneByOne(TmtxMemTable& table, const TmtxIndex& index)
    {
        std::vector<PmtxRecord> list;
        TmtxCommon* store = table.Common();
        for (int id = 0; id < store->RecordCount(); ++id) {
            PmtxRecord record = store->Records(id);
            // A null entry in the store is skipped, so the list holds only live records.
            if (!record)
                continue;
            // upper_bound places a record after every equal one already in the list, so ties keep
            // record-id order: ids 3 and 9 with equal keys end up 3 then 9.
            auto place = std::upper_bound(list.begin(), list.end(), record, [&](PmtxRecord a, PmtxRecord b) {
                return index.CompareIndexKeys(a, b, nullptr, false, true) < 0;
            });
            list.insert(place, record);
        }
        return list;
    }

    // Record ids, unlike record pointers, can be compared between indexes of two different tables.
    static std::vector<int32_t> RecordIds(const TmtxIndex& index)
    {
        std::vector<int32_t> ids;
        for (PmtxRecord record : index.References().ToVector())
            ids.push_back(record->RecordId);
        return ids;
    }
};

TEST_F(mtxIndexBuildTest, ABulkBuildEqualsInsertingOneByOne)
{
    // Runs once with only loaded records and once with 300 records appended after the load.
    for (int posted : {0, 300}) {
        TmtxMemTable table;
        LoadTable(table, posted);
        for (const TIndexCase& c : kCases) {
            SCOPED_TRACE(std::string(c.Fields) + " options " + std::to_string(c.Options) + " posted " +
                         std::to_string(posted));
            // &c - kCases is the case's position in kCases, so the names run from ix0 to ix12.
            const std::string name = "ix" + std::to_string(&c - kCases);
            table.AddIndex(name, c.Fields, c.Options);
            const TmtxIndex* index = table.Indexes()->FindByName(name);
            ASSERT_NE(index, nullptr);
            EXPECT_TRUE(index->Ordered());
            EXPECT_EQ(index->References().ToVector(), OneByOne(table, *index));
        }
    }
}

TEST_F(mtxIndexBuildTest, AnIndexInOrderAlreadyAndAnEmptyOneBuildToo)
{
    TmtxMemTable table;
    Define(table);
    table.CreateTable();
    table.Open();
    // An index added to a table with no records holds no references.
    table.AddIndex("ixEmpty", "Key", 0);
    EXPECT_EQ(table.Indexes()->FindByName("ixEmpty")->Count(), 0);
    for (int i = 0; i < 50; ++i) {
        table.Append();
        table.FieldByName("Num")->SetAsInteger(i);
        table.Post();
    }
    // Num 0..49 appended in order are already sorted and all distinct, so the unique index matches
    // row order.
    table.AddIndex("ixNum", "Num", ixUnique);
    EXPECT_EQ(RecordIds(*table.Indexes()->FindByName("ixNum")), RecordIds(*table.Indexes()->RowOrderIndex()));
    table.Append();
    table.FieldByName("Num")->SetAsInteger(7);
    // A second record with Num 7 breaks ixNum's uniqueness, so Post throws and Cancel drops the
    // pending record.
    EXPECT_THROW(table.Post(), EMemTableError);
    table.Cancel();
    // Flag is never set here, so all 50 records have equal Flag keys and building a unique index
    // on it must fail.
    EXPECT_THROW(table.AddIndex("ixFlag", "Flag", ixUnique), EMemTableError)
        << "equal keys in a unique index";
}

TEST_F(mtxIndexBuildTest, ALoadBuildsEveryIndexOnce)
{
    TmtxMemTable source;
    Define(source);
    for (const char* fields : {"Key", "Num", "Code"})
        source.IndexDefs().Add(std::string("ix") + fields, fields, ixCaseInsensitive);
    source.CreateTable();
    source.Open();
    AddRows(source, 200, 3);
    TMemoryStream stream;
    TmtxBinaryStreamFormat format;
    source.SaveToStreamViaFormat(stream, &format);

    TmtxMemTable table;
    Define(table);
    int sorts = 0;
    // Each sort start is counted, once per event with percent 0.
    table.ProgressFlags |= mtxProgressBit(mtpcSort);
    table.OnProgress = [&](TDataSet*, int percent, TmtxProgressCode code) {
        if (code == mtpcSort && percent == 0)
            ++sorts;
    };
    table.LoadFromStreamViaFormat(stream, &format);
    // Three index definitions come with the stream, so three sorts means each index was built
    // once.
    EXPECT_EQ(sorts, 3);
    for (const char* name : {"ixKey", "ixNum", "ixCode"}) {
        const TmtxIndex* index = table.Indexes()->FindByName(name);
        ASSERT_NE(index, nullptr) << name;
        EXPECT_EQ(index->Count(), 200);
        EXPECT_EQ(index->References().ToVector(), OneByOne(table, *index)) << name;
    }
}

TEST_F(mtxIndexBuildTest, IndexesBuiltInParallelEqualSerialOnes)
{
    TmtxMemTable source;
    Define(source);
    for (const TIndexCase& c : kCases)
        source.IndexDefs().Add("ix" + std::to_string(&c - kCases), c.Fields, c.Options);
    source.CreateTable();
    source.Open();
    AddRows(source, 3000, 5);
    TMemoryStream stream;
    TmtxBinaryStreamFormat format;
    source.SaveToStreamViaFormat(stream, &format);

    // The parallel table builds through four workers, while the serial one has no pool.
    TWorkPool pool(4);
    TmtxMemTable serial, parallel;
    Define(serial);
    Define(parallel);
    parallel.WorkPool = &pool;
    serial.LoadFromStreamViaFormat(stream, &format);
    parallel.LoadFromStreamViaFormat(stream, &format);
    ASSERT_EQ(parallel.Indexes()->Count(), serial.Indexes()->Count());
    for (int i = 0; i < serial.Indexes()->Count(); ++i) {
        SCOPED_TRACE(serial.Indexes()->Items(i)->Name());
        // Ids are compared because the two tables hold separate records.
        EXPECT_EQ(RecordIds(*parallel.Indexes()->Items(i)), RecordIds(*serial.Indexes()->Items(i)));
        EXPECT_EQ(parallel.Indexes()->Items(i)->Ordered(), serial.Indexes()->Items(i)->Ordered());
    }
    parallel.WorkPool = nullptr;
}

} // namespace
