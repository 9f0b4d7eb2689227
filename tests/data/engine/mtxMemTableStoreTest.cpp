// Field values, comparisons, record layout and the record store.

#include "mtxMemTable.h"

#include "AddressSanitizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

int CompareText(const std::string& key, const std::string& other, TmtxMemTableCompareOptions options,
                bool* full = nullptr)
{
    const TmtxFieldComparison comparison =
        CompareFieldValues(reinterpret_cast<const uint8_t*>(key.c_str()), static_cast<int>(key.size()),
                           reinterpret_cast<const uint8_t*>(other.c_str()), static_cast<int>(other.size()),
                           ftString, true, 1024, options);
    if (full)
        *full = comparison.Full;
    return comparison.Result;
}

// Each case is checked only by the sign of the result, because the magnitude depends on the
// options; the last two cases show that mtcoIgnoreLocale compares raw bytes and that case folding
// leaves non-ASCII letters apart.
TEST(mtxCompareFieldValues, TextRules)
{
    struct Case {
        const char* key;
        const char* other;
        TmtxMemTableCompareOptions options;
        // Expected sign of the comparison: -1, 0 or 1.
        int sign;
    } cases[] = {
        {"abc", "ABC", mtcoCaseInsensitive, 0},
        {"abc", "ABC", 0, 1},
        {"ABC", "abc", 0, -1},
        {"abc", "ABD", mtcoCaseInsensitive, -1},
        {"ab", "abc", 0, -1},
        {"abc", "ab", 0, 1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"a", "b", mtcoDescending, 1},
        {"\xc3\xa9", "z", mtcoIgnoreLocale, 1},           // bytes, not collation
        {"\xc3\xa9", "\xc3\x89", mtcoCaseInsensitive, 1}, // only a-z fold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " vs " + c.other);
        int r = CompareText(c.key, c.other, c.options);
        // (r > 0) - (r < 0) reduces any result to -1, 0 or 1, so 32 becomes 1 - 0 = 1 and -5
        // becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    // Without the locale the difference of the codes is returned.
    EXPECT_EQ(CompareText("abc", "ABC", mtcoIgnoreLocale), 32);
    // 'a' is 97 and 'A' is 65, so the plain byte compare above yields 32; adding
    // mtcoCaseInsensitive folds both to the same letter and yields 0.
    EXPECT_EQ(CompareText("abc", "ABC", mtcoIgnoreLocale | mtcoCaseInsensitive), 0);
}

// Under mtcoPartialKey a key that is a prefix of the other compares equal with Full cleared, a
// longer key does not match, and an exact match reports Full.
TEST(mtxCompareFieldValues, PartialKeys)
{
    // Starts true so the EXPECT_FALSE below proves that the call cleared it.
    bool full = true;
    EXPECT_EQ(CompareText("Ab", "Abc", mtcoPartialKey, &full), 0);
    EXPECT_FALSE(full);
    EXPECT_NE(CompareText("Abc", "Ab", mtcoPartialKey, &full), 0);
    EXPECT_EQ(CompareText("Ab", "Ab", mtcoPartialKey, &full), 0);
    EXPECT_TRUE(full);
}

TEST(mtxCompareFieldValues, NumbersAndAlwaysEqualTypes)
{
    // Both lengths are 0: the fixed-size types tested here are read straight from the pointers, so
    // the length argument plays no part in their result.
    auto cmp = [](const void* a, const void* b, TFieldType type) {
        return CompareFieldValues(static_cast<const uint8_t*>(a), 0, static_cast<const uint8_t*>(b), 0, type,
                                  true, 1024, 0)
            .Result;
    };
    int32_t i1 = -5, i2 = 7;
    EXPECT_LT(cmp(&i1, &i2, ftInteger), 0);
    // As unsigned 16-bit values 65535 is greater than 1; read as signed it would be -1 and compare
    // lower.
    uint16_t w1 = 65535, w2 = 1;
    EXPECT_GT(cmp(&w1, &w2, ftWord), 0);
    int16_t s1 = -1, s2 = 1;
    EXPECT_LT(cmp(&s1, &s2, ftSmallint), 0);
    // ftBoolean compares truth only: 0 is below 77, while 1 and 77 are both true and compare
    // equal.
    uint16_t b1 = 0, b2 = 77;
    EXPECT_LT(cmp(&b1, &b2, ftBoolean), 0);
    uint16_t b3 = 1;
    EXPECT_EQ(cmp(&b3, &b2, ftBoolean), 0);
    double d1 = 1.5, d2 = 1.25;
    EXPECT_GT(cmp(&d1, &d2, ftFloat), 0);
    // ftDateTime values are laid out as doubles here and compare like ftFloat.
    EXPECT_GT(cmp(&d1, &d2, ftDateTime), 0);
    // The two buffers differ in their first byte, yet ftBCD, ftBytes and ftMemo all report 0.
    uint8_t bcd1[34] = {1}, bcd2[34] = {2};
    EXPECT_EQ(cmp(bcd1, bcd2, ftBCD), 0);
    EXPECT_EQ(cmp(bcd1, bcd2, ftBytes), 0);
    EXPECT_EQ(cmp(bcd1, bcd2, ftMemo), 0);
}

TEST(mtxCompareFieldValues, RefusedLocaleRaises)
{
    const uint8_t a[] = "a";
    try {
        // The false argument together with locale 4095 makes the call raise; the message is
        // mtxSInvalidLocale followed by the locale number.
        CompareFieldValues(a, 1, a, 1, ftString, false, 4095, 0);
        FAIL() << "no error";
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), std::string(mtxSInvalidLocale) + "4095");
    }
    // With mtcoIgnoreLocale the locale is not checked at all and equal bytes give 0.
    EXPECT_EQ(CompareFieldValues(a, 1, a, 1, ftString, false, 4095, mtcoIgnoreLocale).Result, 0);
}

// Fixture with one unopened table; Define adds field definitions before a test opens it.
class mtxStoreTest : public ::testing::Test
{
protected:
    TmtxMemTable FTable;
    void Define(TFieldType type, int size, const std::string& name = "F")
    {
        FTable.FieldDefs().Add(name, type, size, false);
    }
};

// The locale id packs language, sublanguage and sort id: 1031 = 1 * 1024 + 7 gives language 7 and
// sublanguage 1, sort id 1 adds 65536, and setting language 9 keeps both the sublanguage (1024)
// and the sort id.
TEST_F(mtxStoreTest, LocaleParts)
{
    TmtxCommon* store = FTable.Common();
    EXPECT_EQ(store->LocaleID(), 1024);
    store->SetLocaleID(1031);
    EXPECT_EQ(store->LanguageID(), 7);
    EXPECT_EQ(store->SubLanguageID(), 1);
    EXPECT_EQ(store->SortID(), 0);
    store->SetSortID(1);
    EXPECT_EQ(store->LocaleID(), 1031 + 65536);
    store->SetLanguageID(9);
    EXPECT_EQ(store->LocaleID(), 1024 + 9 + 65536);
}

TEST_F(mtxStoreTest, UnsupportedTypesCannotBeOpened)
{
    // Each rejected type raises a table error naming the field and the type number, and leaves the
    // table inactive.
    for (TFieldType type : {ftCursor, ftUnknown}) {
        SCOPED_TRACE(type);
        TmtxMemTable table;
        table.FieldDefs().Add("F", type, 0, false);
        try {
            table.Open();
            FAIL() << "opened";
        } catch (const EMemTableError& e) {
            EXPECT_EQ(e.Message(), std::string(mtxSFieldDefPrefix) + "F" +
                                       FmtMessage(mtxSDatatypeNotSupported, {std::to_string(type)}));
        }
        EXPECT_FALSE(table.Active());
    }
    // Opening twice shows that a failed Open can be retried and raises the same error again; the
    // second attempt checks the literal message text.
    TmtxMemTable table;
    table.FieldDefs().Add("F", ftCursor, 0, false);
    EXPECT_THROW(table.Open(), EMemTableError);
    try {
        table.Open();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Fielddef F Datatype 22 not supported.");
    }
}

// A table without field definitions raises mtxSNoFields on Open.
TEST_F(mtxStoreTest, NoFieldsCannotBeOpened)
{
    try {
        FTable.Open();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSNoFields);
    }
}

// The loop runs MTX_MAX_FIELDS + 1 times, one definition over the limit.
TEST_F(mtxStoreTest, TooManyFieldDefsIsAGeneralException)
{
    for (int i = 0; i <= MTX_MAX_FIELDS; ++i)
        Define(ftInteger, 0, "F" + std::to_string(i));
    // The first handler turns a table-specific error into a failure, so only the general Exception
    // handler may match.
    try {
        FTable.CreateTable();
        FAIL();
    } catch (const EMemTableError&) {
        FAIL() << "must not be a table error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), mtxSTooManyFieldDefs);
    }
}

// Under mtpfBalanced a string of width 12 stays inside the record and one of width 13 goes
// outside, as does the memo; fixed-size fields stay inside. Field numbers here are 1-based.
TEST_F(mtxStoreTest, WhereTextLiesDependsOnPerformance)
{
    Define(ftString, 12, "Small");
    Define(ftString, 13, "Large");
    Define(ftMemo, 0, "Note");
    Define(ftInteger, 0, "N");
    FTable.SetPerformance(mtpfBalanced);
    FTable.Open();
    TmtxCommon* store = FTable.Common();
    EXPECT_FALSE(store->IsOutside(1));
    EXPECT_TRUE(store->IsOutside(2));
    EXPECT_TRUE(store->IsOutside(3));
    EXPECT_FALSE(store->IsOutside(4));
    // Inside: null byte + width each; outside slots after the bookmark part.
    EXPECT_EQ(store->FieldOffset(1), 0);
    // Small takes 13 + 1 bytes, so N, the next inside field, begins at 14.
    EXPECT_EQ(store->FieldOffset(4), 13 + 1);
    // N adds a null byte and four integer bytes, so the inside part ends at 14 + 5 = 19.
    EXPECT_EQ(store->CalcStart(), 14 + 5);
    EXPECT_EQ(store->FieldOffset(2), store->OutsideStart());
    // Outside fields get consecutive slots of mtxOutsideSlotSize in definition order, starting at
    // OutsideStart.
    EXPECT_EQ(store->FieldOffset(3), store->OutsideStart() + mtxOutsideSlotSize);
    EXPECT_EQ(store->DataSize(), store->FixedSize() + 2 * mtxOutsideSlotSize);
    FTable.Close();

    // The same store pointer stays valid across Close and Open; only the layout is recomputed for
    // the new performance setting.
    FTable.SetPerformance(mtpfFast);
    FTable.Open();
    // mtpfFast keeps the 13-wide string inside, while the memo stays outside.
    EXPECT_FALSE(store->IsOutside(2));
    EXPECT_TRUE(store->IsOutside(3));
    FTable.Close();

    FTable.SetPerformance(mtpfSmall);
    FTable.Open();
    // mtpfSmall marks both the longer string and the memo as compressed.
    EXPECT_TRUE(store->IsCompressed(2));
    EXPECT_TRUE(store->IsCompressed(3));
}

// OnSetupField runs during Open and may change the layout flags of a field; clearing them keeps a
// 40-wide text inside, where Balanced would place it outside.
TEST_F(mtxStoreTest, SetupFieldMayKeepATextInside)
{
    Define(ftString, 40, "Text");
    FTable.SetPerformance(mtpfBalanced);
    int calls = 0;
    FTable.OnSetupField = [&](TDataSet*, TField* field, uint8_t& flags) {
        ++calls;
        EXPECT_EQ(field->FieldName(), "Text");
        flags = 0;
    };
    FTable.Open();
    // One field is defined, so the handler runs exactly once.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(FTable.Common()->IsOutside(1));
}

TEST_F(mtxStoreTest, BookmarkCounterRunsOut)
{
    Define(ftInteger, 0);
    FTable.Open();
    TmtxCommon* store = FTable.Common();
    // The counter is set one below the limit, so the second added record reaches mtxMaxUniqueId
    // and raises.
    store->SetNextUniqueIdForTest(mtxMaxUniqueId - 1);
    PmtxRecord first = store->AllocRecordBuffer();
    store->AddRecord(first); // receives 2147483598
    PmtxRecord second = store->AllocRecordBuffer();
    try {
        store->AddRecord(second); // receives 2147483599
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSBookmarkCounter);
    }
    // The failing AddRecord has already stored the record and given it the maximal id before
    // raising.
    EXPECT_EQ(store->Records(second->RecordId), second); // left stored
    EXPECT_EQ(second->UniqueId, mtxMaxUniqueId);
    // EmptyStore also resets the unique-id counter to 0.
    store->EmptyStore();
    EXPECT_EQ(store->NextUniqueId(), 0);
    EXPECT_EQ(store->RecordCount(), 0);
}

// Records get slots 0 to 3 and unique ids 0 to 3. Freeing slot 1 and then slot 2 means the next
// record takes slot 2, the last one freed, while its unique id keeps counting at 4.
TEST_F(mtxStoreTest, FreeSlotsAreReusedLastInFirstOut)
{
    Define(ftInteger, 0);
    FTable.Open();
    TmtxCommon* store = FTable.Common();
    PmtxRecord r[4];
    for (PmtxRecord& record : r) {
        record = store->AllocRecordBuffer();
        store->AddRecord(record);
    }
    store->RemoveRecord(r[1], true);
    store->RemoveRecord(r[2], true);
    PmtxRecord reused = store->AllocRecordBuffer();
    store->AddRecord(reused);
    EXPECT_EQ(reused->RecordId, 2);
    EXPECT_EQ(reused->UniqueId, 4);
    // RecordCount reports 4 while slot 1 is empty, so it counts slots, not live records.
    EXPECT_EQ(store->RecordCount(), 4);
    EXPECT_EQ(store->Records(1), nullptr);
}

// Something other than a table in a slot of a store: what the store tells the tables that use it.
class TRecordingListener : public TmtxStoreListener
{
public:
    // Keeps the data set it reports as its own and records each store notification as a short
    // string in Calls.
    explicit TRecordingListener(TDataSet& dataSet) : FDataSet(dataSet) {}
    TDataSet& ListenerDataSet() override { return FDataSet; }
    const TmtxValueEvents& ValueEvents() const override { return FEvents; }
    // Reports itself inactive.
    bool ListenerActive() const override { return false; }
    void StoreCloseTable() override { Calls.push_back("close"); }
    void StoreRefreshTable() override { Calls.push_back("refresh"); }
    void StoreRebuildIndexes() override { Calls.push_back("rebuild"); }
    void StoreMarkIndexesUnordered() override { Calls.push_back("unordered"); }
    void StoreSyncIndexes() override { Calls.push_back("sync"); }
    // op indexes names, so the insert, change and delete values must map to 0, 1 and 2; the
    // position is appended as given.
    void StoreRecordChanged(TmtxRecordChange op, PmtxRecord, PmtxRecord, int position) override
    {
        static const char* const names[] = {"insert", "change", "delete"};
        Calls.push_back(std::string(names[op]) + " " + std::to_string(position));
    }
    void StoreFreed() override { Calls.push_back("freed"); }
    std::vector<std::string> Calls;

private:
    TDataSet& FDataSet;
    TmtxValueEvents FEvents;
};

// The owner table takes slot 0. Raising the slot count to 2 before Attach leaves slot 1 for the
// listener. Every post or delete sends a record event followed by a refresh, closing the owner
// sends close, and destroying it sends freed.
TEST(mtxStoreListener, TheTablesOfAStoreHearWhatHappensToItsRecords)
{
    auto table = std::make_unique<TmtxMemTable>();
    table->FieldDefs().Add("N", ftInteger, 0, false);
    table->SetAttachMaxCount(2);
    TRecordingListener other(*table);
    ASSERT_EQ(table->Common()->Attach(&other), 1);
    table->Open();
    table->Append();
    table->FieldByName("N")->SetAsInteger(1);
    table->Post();
    table->Edit();
    table->FieldByName("N")->SetAsInteger(2);
    table->Post();
    table->Delete();
    EXPECT_EQ(other.Calls, (std::vector<std::string>{"insert -1", "refresh", "change -1", "refresh",
                                                     "delete -1", "refresh"}));
    other.Calls.clear();
    table->Close(); // the owner closes every other table of its store
    EXPECT_EQ(other.Calls, std::vector<std::string>{"close"});
    other.Calls.clear();
    table.reset(); // the store goes while the other table still uses it
    EXPECT_EQ(other.Calls, std::vector<std::string>{"freed"});
}

// Record buffers come from the store's own chunks; a stale pointer to a freed record must
// still be caught by AddressSanitizer.
TEST_F(mtxStoreTest, FreedRecordBuffersAreUnaddressable)
{
    // Poisoning is only observable under AddressSanitizer, so the test is skipped otherwise.
    if (!AddressSanitizerActive())
        GTEST_SKIP() << "needs AddressSanitizer";
    Define(ftInteger, 0);
    Define(ftMemo, 0, "M");
    FTable.Open();
    TmtxCommon* store = FTable.Common();
    const size_t size = static_cast<size_t>(store->RecordBufferSize());
    PmtxRecord live = store->AllocRecordBuffer();
    PmtxRecord freed = store->AllocRecordBuffer();
    void* const freedAddress = freed;
    // Both addresses are taken before FreeRecordBuffer, so the later checks use them without
    // touching the freed record.
    const uint8_t* const freedLastByte = freed->Data + store->DataSize() - 1;
    EXPECT_TRUE(Addressable(live, size));
    // The chunk beyond the last block handed out is not addressable either.
    EXPECT_TRUE(Unaddressable(reinterpret_cast<uint8_t*>(freed) + size + 64));

    // Freeing poisons the whole block, first byte to last data byte, but not its neighbour.
    store->FreeRecordBuffer(freed);
    EXPECT_TRUE(Unaddressable(freedAddress));
    EXPECT_TRUE(Unaddressable(freedLastByte));
    EXPECT_TRUE(Addressable(live, size));

    // The block is handed out again, addressable as a whole.
    PmtxRecord reused = store->AllocRecordBuffer();
    // The freed block is handed out again first and is unpoisoned as a whole.
    EXPECT_EQ(static_cast<void*>(reused), freedAddress);
    EXPECT_TRUE(Addressable(reused, size));

    // Records of a store that is emptied, and the store's chunks once it is gone.
    store->AddRecord(reused);
    // EmptyStore frees the records it holds, so the added block is poisoned again.
    store->EmptyStore();
    EXPECT_TRUE(Unaddressable(freedAddress));
    store->FreeRecordBuffer(live);
    void* bufferOfFreedStore = nullptr;
    {
        // This table's store hands out a buffer that is never freed, then is destroyed at the end
        // of the block; the check below shows its chunk is poisoned with it.
        TmtxMemTable other;
        other.FieldDefs().Add("N", ftInteger, 0, false);
        other.Open();
        bufferOfFreedStore = other.Common()->AllocRecordBuffer();
    }
    EXPECT_TRUE(Unaddressable(bufferOfFreedStore));
}

// A null value sorts before any value in both directions, so mtcoDescending does not move nulls to
// the end.
TEST_F(mtxStoreTest, NullSortsFirstInBothDirections)
{
    Define(ftInteger, 0, "N");
    FTable.Open();
    TmtxCommon* store = FTable.Common();
    TField* field = FTable.FieldByName("N");
    // A buffer that is never written keeps its field null.
    PmtxRecord null = store->AllocRecordBuffer();
    PmtxRecord value = store->AllocRecordBuffer();
    // SetWorkRecord routes the field write into the value buffer; resetting it to nullptr ends
    // that routing before the comparisons.
    FTable.SetWorkRecord(value);
    field->SetAsInteger(-100);
    FTable.SetWorkRecord(nullptr);
    for (TmtxMemTableCompareOptions options : {0u, mtcoDescending}) {
        TmtxFieldList list;
        list.Add(field, options);
        EXPECT_LT(store->CompareRecordKeys(null, value, list, 0, false, false, 0), 0);
        EXPECT_GT(store->CompareRecordKeys(value, null, list, 0, false, false, 0), 0);
        EXPECT_EQ(store->CompareRecordKeys(null, null, list, 0, false, false, 0), 0);
        // A null key with mtcoIgnoreNullKey matches anything.
        list.SetOptions(0, options | mtcoIgnoreNullKey);
        EXPECT_EQ(store->CompareRecordKeys(null, value, list, 0, false, false, 0), 0);
    }
    store->FreeRecordBuffer(null);
    store->FreeRecordBuffer(value);
}

// AutoIncMax starts at -1; a minimum of 10 raises it to 9, one below the minimum, while a later
// minimum of 20 leaves an already higher maximum of 50 alone.
TEST_F(mtxStoreTest, AutoIncMinimumRaisesTheMaximum)
{
    TmtxCommon* store = FTable.Common();
    EXPECT_EQ(store->AutoIncMax(), -1);
    store->SetAutoIncMinValue(10);
    EXPECT_EQ(store->AutoIncMax(), 9);
    store->SetAutoIncMax(50);
    store->SetAutoIncMinValue(20);
    EXPECT_EQ(store->AutoIncMax(), 50);
}

// A store starts with one slot, held by its owner. A count of 0 is invalid; with more than one
// slot the table cannot become standalone; once the table is open, neither standalone nor the slot
// count may change.
TEST_F(mtxStoreTest, AttachmentSlotRules)
{
    TmtxCommon* store = FTable.Common();
    EXPECT_EQ(store->AttachMaxCount(), 1);
    EXPECT_EQ(store->AttachedTable(0), &FTable);
    try {
        store->SetAttachMaxCount(0);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSInvalidArgument);
    }
    store->SetAttachMaxCount(2);
    try {
        FTable.SetStandalone(true);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSChildrenAttached);
    }
    store->SetAttachMaxCount(1);
    Define(ftInteger, 0);
    FTable.Open();
    try {
        FTable.SetStandalone(true);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSTableMustBeClosed);
    }
    try {
        store->SetAttachMaxCount(3);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSTableMustBeClosed);
    }
}

TEST_F(mtxStoreTest, FieldListOptionsAndErrors)
{
    Define(ftString, 20, "Name");
    Define(ftMemo, 0, "Note");
    FTable.SetName("memT");
    FTable.Open();
    TmtxFieldList list;
    // Spaces around names are trimmed and names match regardless of case; the five letters after
    // the colon set the five options, and a name without them gets none. A field may appear twice.
    FTable.BuildFieldList(list, " Name:cdnpl ; NAME ");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Options(0),
              mtcoCaseInsensitive | mtcoDescending | mtcoIgnoreNullKey | mtcoPartialKey | mtcoIgnoreLocale);
    EXPECT_EQ(list.Options(1), 0u);
    EXPECT_EQ(list.IndexOf(FTable.FieldByName("Name")), 0);
    try {
        // An unknown field raises the data-set error that names the table and the field.
        FTable.BuildFieldList(list, "Name;Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), FmtMessage(SFieldNotFound, {"memT", "Missing"}));
    }
    try {
        // A memo field cannot be used in a field list.
        FTable.BuildFieldList(list, "Note");
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), FmtMessage(mtxSCantIndexOnField, {"Note"}));
    }
    FTable.BuildFieldList(list, "Name;Name");
    // The option is applied to the first entry with that name, matched regardless of case, and
    // replaces its options.
    FTable.ApplyFieldListOption(list, "name", mtcoDescending);
    EXPECT_EQ(list.Options(0), mtcoDescending);
    TmtxFieldList copy;
    list.CopyTo(copy);
    EXPECT_EQ(copy.Count(), 2);
}

} // namespace
