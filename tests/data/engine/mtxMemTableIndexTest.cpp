// Indexes: the reference list, ordering, searches, uniqueness, index maintenance,
// and a seeded reference model of the store with its indexes.

#include "mtxMemTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace
{

// Builds distinct record pointers for the reference-list tests, which only store and compare them;
// the factor 16 keeps them apart, and their order follows n, which the lower-bound test relies on.
PmtxRecord Fake(intptr_t n)
{
    return reinterpret_cast<PmtxRecord>(n * 16);
}

// Random inserts and removals are applied both to the list and to a vector, and the two must
// always agree in count and, every 997 steps, in content, element access and a backward cursor
// walk.
TEST(mtxReferenceList, AgreesWithAVector)
{
    std::mt19937 random(7);
    TmtxReferenceList list;
    std::vector<PmtxRecord> model;
    intptr_t next = 1;
    for (int step = 0; step < 20000; ++step) {
        // Values 0 to 5 insert and 6 to 9 remove, so the list grows on average; an empty model
        // always inserts, since there is nothing to remove.
        const int op = static_cast<int>(random() % 10);
        if (op < 6 || model.empty()) {
            // The position ranges over 0 to size inclusive, so appends at the very end are covered
            // too.
            int position = static_cast<int>(random() % (model.size() + 1));
            list.Insert(position, Fake(next));
            model.insert(model.begin() + position, Fake(next));
            ++next;
        } else {
            int position = static_cast<int>(random() % model.size());
            list.Remove(position);
            model.erase(model.begin() + position);
        }
        ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
        if (step % 997 == 0) {
            ASSERT_EQ(list.ToVector(), model);
            for (size_t i = 0; i < model.size(); i += 37)
                ASSERT_EQ(list.At(static_cast<int>(i)), model[i]);
            // Walking backwards from the end.
            size_t i = model.size();
            // The cursor starts at the last position and Prior moves it back until it is no longer
            // valid; i counts down alongside, and ending at zero proves every element was visited
            // exactly once.
            for (TmtxReferenceList::TCursor c(list, static_cast<int>(model.size()) - 1); c.Valid(); c.Prior())
                ASSERT_EQ(c.Record(), model[--i]);
            ASSERT_EQ(i, 0u);
        }
    }
    // Shrinking to nothing and growing again.
    while (list.Count() > 0)
        list.Remove(list.Count() / 2);
    EXPECT_EQ(list.At(0), nullptr);
    list.Append(Fake(1));
    EXPECT_EQ(list.At(0), Fake(1));
}

// The sorted input holds runs of equal values: i / 3 + 1 gives 1 twice, then 2, 3, ... three times
// each, up to 1667.
TEST(mtxReferenceList, BulkAssignAndLowerBound)
{
    std::vector<PmtxRecord> sorted;
    for (intptr_t i = 1; i <= 5000; ++i)
        sorted.push_back(Fake(i / 3 + 1)); // runs of equal values
    TmtxReferenceList list;
    list.Assign(sorted);
    EXPECT_EQ(list.ToVector(), sorted);
    // LowerBound takes a "less than the key" predicate and returns the first position where it
    // fails, as std::lower_bound does: key 0 lies below every value and gives 0, and key 5000 lies
    // above the largest value, 1667, and gives the count.
    for (intptr_t key : {0, 1, 2, 700, 1667, 5000}) {
        SCOPED_TRACE(key);
        int expected =
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), Fake(key)) - sorted.begin());
        EXPECT_EQ(list.LowerBound([&](PmtxRecord r) { return r < Fake(key); }), expected);
    }
    // An insert at position 0 after a bulk Assign must shift the old first entry to position 1.
    list.Insert(0, Fake(0));
    EXPECT_EQ(list.At(0), Fake(0));
    EXPECT_EQ(list.At(1), Fake(1));
}

// A table with a few fields whose store and indexes the tests drive directly.
class mtxIndexTest : public ::testing::Test
{
protected:
    TmtxMemTable FTable;

    // The fields are defined but the table is not opened, so each test can add index definitions
    // before calling Open.
    void SetUp() override
    {
        FTable.SetName("memT");
        FTable.FieldDefs().Add("Key", ftString, 20, false);
        FTable.FieldDefs().Add("Name", ftString, 40, false);
        FTable.FieldDefs().Add("Num", ftInteger, 0, false);
    }
    TmtxCommon* Store() { return FTable.Common(); }
    TField* Field(const char* name) { return FTable.FieldByName(name); }

    // Writes the values into a buffer; empty optional = null.
    void Fill(PmtxRecord record, std::optional<std::string> key, std::optional<std::string> name,
              std::optional<int> num)
    {
        // SetWorkRecord points the table's fields at the given buffer, so the field setters below
        // write into it; it is reset afterwards, so no work record stays set between helper calls.
        FTable.SetWorkRecord(record);
        key ? Field("Key")->SetAsString(*key) : Field("Key")->Clear();
        name ? Field("Name")->SetAsString(*name) : Field("Name")->Clear();
        num ? Field("Num")->SetAsInteger(*num) : Field("Num")->Clear();
        FTable.SetWorkRecord(nullptr);
    }
    std::string Read(PmtxRecord record, const char* field)
    {
        FTable.SetWorkRecord(record);
        // "<null>" keeps a null apart from an empty text, which AsString would also give as "".
        std::string value = Field(field)->IsNull() ? "<null>" : Field(field)->AsString();
        FTable.SetWorkRecord(nullptr);
        return value;
    }
    // Posts a new record the way a table does: uniqueness, store, index maintenance.
    PmtxRecord AddRecord(std::optional<std::string> key, std::optional<std::string> name = std::nullopt,
                         std::optional<int> num = std::nullopt, int position = -1)
    {
        // A scratch buffer is filled and checked against the unique indexes first, with no record
        // to ignore; on a refusal the buffer is freed and the error passed on, so nothing reaches
        // the store. Only then is the stored copy made, added, and inserted into every index at
        // the given position.
        PmtxRecord work = Store()->AllocRecordBuffer();
        Fill(work, key, name, num);
        try {
            FTable.Indexes()->CheckUnique(work, nullptr);
        } catch (...) {
            Store()->FreeRecordBuffer(work);
            throw;
        }
        PmtxRecord stored = Store()->DuplicateRecordBuffer(work, true);
        Store()->FreeRecordBuffer(work);
        Store()->AddRecord(stored);
        Store()->ApplyRecordChange(&FTable, mtrcInsert, stored, nullptr, position);
        return stored;
    }
    void ChangeRecord(PmtxRecord stored, std::optional<std::string> key, std::optional<std::string> name,
                      std::optional<int> num)
    {
        // The work buffer starts as a copy of the stored record with its state flags cleared;
        // CheckUnique is given the stored record, so a key left unchanged does not count as a
        // duplicate of itself.
        PmtxRecord work = Store()->DuplicateRecordBuffer(stored, false);
        work->StateFlags = 0;
        Fill(work, key, name, num);
        try {
            FTable.Indexes()->CheckUnique(work, stored);
        } catch (...) {
            Store()->FreeRecordBuffer(work);
            throw;
        }
        // The index change is applied while both the stored record and the work buffer are at
        // hand, and MoveOutsideValuesOnPost runs only afterwards; the test at 456 reads the new
        // name back from the stored record.
        Store()->ApplyRecordChange(&FTable, mtrcChange, stored, work, -1);
        Store()->MoveOutsideValuesOnPost(work, stored);
        Store()->FreeRecordBuffer(work);
    }
    void DeleteRecord(PmtxRecord stored)
    {
        // The indexes drop the record before the store removes it.
        Store()->ApplyRecordChange(&FTable, mtrcDelete, stored, nullptr, -1);
        Store()->RemoveRecord(stored, true);
    }
    std::vector<std::string> Column(TmtxIndex* index, const char* field)
    {
        std::vector<std::string> values;
        for (PmtxRecord r : index->References().ToVector())
            values.push_back(Read(r, field));
        return values;
    }
    // Key search with a key buffer holding the values.
    int Search(TmtxIndex* index, std::optional<std::string> key, std::optional<std::string> name,
               std::optional<int> num, bool* found = nullptr)
    {
        // FindKeyPosition reports whether the key is present; when it is not, position still holds
        // where the key would go (the last test checks this), but this helper returns -1 then, to
        // match TModelIndex::Find.
        PmtxRecord keyBuffer = Store()->AllocRecordBuffer();
        Fill(keyBuffer, key, name, num);
        int position = -1, last = 0;
        bool f = index->FindKeyPosition(keyBuffer, nullptr, false, true, position, last);
        Store()->FreeRecordBuffer(keyBuffer);
        if (found)
            *found = f;
        return f ? position : -1;
    }
};

// A new record goes before the existing records with an equal key, so the three "b" records appear
// newest first (k5, k3, k1), while the row-order index keeps the order of adding.
TEST_F(mtxIndexTest, EqualKeysInsertBeforeTheFirstOfThem)
{
    FTable.IndexDefs().Add("ixName", "Name", 0);
    FTable.Open();
    TmtxIndex* index = FTable.Indexes()->FindByName("ixName");
    AddRecord("k1", "b");
    AddRecord("k2", "a");
    AddRecord("k3", "b");
    AddRecord("k4", "c");
    AddRecord("k5", "b");
    EXPECT_EQ(Column(index, "Key"), (std::vector<std::string>{"k2", "k5", "k3", "k1", "k4"}));
    EXPECT_EQ(Column(FTable.Indexes()->RowOrderIndex(), "Key"),
              (std::vector<std::string>{"k1", "k2", "k3", "k4", "k5"}));
}

// Num is i / 4, giving runs of four equal keys; with 21 records the last run holds only k20.
TEST_F(mtxIndexTest, LinearAndBinarySearchFindTheFirstOfEqualKeys)
{
    FTable.IndexDefs().Add("ixNum", "Num", 0);
    FTable.Open();
    TmtxIndex* index = FTable.Indexes()->FindByName("ixNum");
    for (int count : {20, 21}) {
        SCOPED_TRACE(count);
        FTable.EmptyTable();
        for (int i = 0; i < count; ++i)
            AddRecord("k" + std::to_string(i), std::nullopt, i / 4);
        ASSERT_EQ(index->Count(), count);
        for (int num = 0; num <= (count - 1) / 4; ++num) {
            bool found = false;
            int position = Search(index, std::nullopt, std::nullopt, num, &found);
            ASSERT_TRUE(found);
            // The search finds the first of the run, and since each new equal key went first, that
            // is the run's last-added record: for 21 records, key 5 is found at position 20 as
            // k20, which is why the min caps at count - 1.
            EXPECT_EQ(position, num * 4);
            EXPECT_EQ(Read(index->References().At(position), "Num"), std::to_string(num));
            EXPECT_EQ(Read(index->References().At(position), "Key"),
                      "k" + std::to_string(std::min(num * 4 + 3, count - 1)));
        }
        bool found = true;
        // A key beyond every stored one is not found, and the helper reports -1.
        EXPECT_EQ(Search(index, std::nullopt, std::nullopt, 999, &found), -1);
        EXPECT_FALSE(found);
    }
}

// Records whose Position is -1, as the comment calls it "as read from a stream", are indexed by
// AddIndex in one build; with all names equal, ties follow RecordId, ascending normally and
// descending with ixDescending, unlike inserts one by one, where the newest goes first.
TEST_F(mtxIndexTest, RebuildOrdersEqualKeysByRecordId)
{
    FTable.Open();
    for (int i = 0; i < 30; ++i)
        AddRecord("k" + std::to_string(i), "same", i % 3)->Position = -1; // as read from a stream
    for (TIndexOptions options : {0u, static_cast<TIndexOptions>(ixDescending)}) {
        SCOPED_TRACE(options);
        FTable.AddIndex("ix" + std::to_string(options), "Name", options);
        TmtxIndex* index = FTable.Indexes()->FindByName("ix" + std::to_string(options));
        std::vector<PmtxRecord> refs = index->References().ToVector();
        ASSERT_EQ(refs.size(), 30u);
        for (size_t i = 1; i < refs.size(); ++i) {
            if (options & ixDescending)
                EXPECT_GT(refs[i - 1]->RecordId, refs[i]->RecordId);
            else
                EXPECT_LT(refs[i - 1]->RecordId, refs[i]->RecordId);
        }
    }
}

// A duplicate key is refused with mtxSDuplicateIndexValue before anything is stored, so the
// row-order count stays 2; changing "a" to the taken "b" is refused as well.
TEST_F(mtxIndexTest, UniqueIndexRefusesDuplicates)
{
    FTable.IndexDefs().Add("ixKey", "Key", ixUnique);
    FTable.Open();
    PmtxRecord a = AddRecord("a");
    AddRecord("b");
    try {
        AddRecord("a");
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSDuplicateIndexValue);
    }
    EXPECT_EQ(FTable.Indexes()->RowOrderIndex()->Count(), 2);
    EXPECT_THROW(ChangeRecord(a, "b", std::nullopt, std::nullopt), EMemTableError);
    ChangeRecord(a, "a", "renamed", std::nullopt); // the record itself is no duplicate
    EXPECT_EQ(Read(a, "Name"), "renamed");
}

// A unique index that cannot be built over existing duplicates leaves neither its definition nor
// an index behind; an index on an unknown field fails with EDatabaseError and adds no definition
// either.
TEST_F(mtxIndexTest, AddingAUniqueIndexOverDuplicatesLeavesNothingBehind)
{
    FTable.Open();
    AddRecord("a");
    AddRecord("a");
    try {
        FTable.AddIndex("ixKey", "Key", ixUnique);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSDuplicateIndexValue);
    }
    EXPECT_EQ(FTable.IndexDefs().Count(), 0);
    EXPECT_EQ(FTable.Indexes()->FindByName("ixKey"), nullptr);
    EXPECT_THROW(FTable.AddIndex("ixBad", "Missing", 0), EDatabaseError);
    EXPECT_EQ(FTable.IndexDefs().Count(), 0);
}

// A definition with an empty field list passes Add but fails at Open with mtxSMissingIndexFields.
TEST_F(mtxIndexTest, DefinitionWithoutFieldsIsRefused)
{
    FTable.IndexDefs().Add("ixEmpty", "", 0);
    try {
        FTable.Open();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSMissingIndexFields);
    }
}

// SetIndexName matches names in any case and reports the stored spelling, but DeleteIndex matches
// exactly: "IXKEY" removes nothing and raises nothing.
TEST_F(mtxIndexTest, NamesMatchIgnoringCaseButDeleteIndexIsExact)
{
    FTable.IndexDefs().Add("ixKey", "Key", 0);
    FTable.Open();
    FTable.SetIndexName("IXKEY");
    EXPECT_EQ(FTable.CurrentIndex()->Name(), "ixKey");
    EXPECT_EQ(FTable.IndexName(), "ixKey");
    EXPECT_EQ(FTable.IndexFieldNames(), "Key");
    FTable.DeleteIndex("IXKEY");
    EXPECT_EQ(FTable.IndexDefs().Count(), 1);
    FTable.DeleteIndex("ixKey");
    EXPECT_EQ(FTable.IndexDefs().Count(), 0);
    // Once the definition is gone, SyncIndexesWithDefs drops its index, leaving just the row-order
    // index, which then becomes the current one.
    FTable.SyncIndexesWithDefs();
    EXPECT_EQ(FTable.Indexes()->Count(), 1);
    EXPECT_TRUE(FTable.CurrentIndex()->RowOrderKind());
}

// The filter returns false to keep a record out of an index; it reads Num through the table's
// field, so it sees the record being indexed. Here the row-order index takes all 10 records and
// ixName only the five with an even Num, and RebuildAll keeps that count.
TEST_F(mtxIndexTest, IndexFilterKeepsRecordsOut)
{
    FTable.IndexDefs().Add("ixName", "Name", 0);
    FTable.OnFilterIndex = [this](TDataSet*, TmtxIndex* index) {
        return index->RowOrderKind() || Field("Num")->AsInteger() % 2 == 0;
    };
    FTable.Open();
    for (int i = 0; i < 10; ++i)
        AddRecord("k" + std::to_string(i), "n", i);
    EXPECT_EQ(FTable.Indexes()->FindByName("ixName")->Count(), 5);
    EXPECT_EQ(FTable.Indexes()->RowOrderIndex()->Count(), 10);
    FTable.Indexes()->RebuildAll();
    EXPECT_EQ(FTable.Indexes()->FindByName("ixName")->Count(), 5);
}

// The record added while indexes are off still takes its place in ixName ("a" before "m") once
// they are back on and the next record is posted.
TEST_F(mtxIndexTest, ChangesWhileIndexesAreOffAreCaughtUp)
{
    FTable.IndexDefs().Add("ixName", "Name", 0);
    FTable.Open();
    AddRecord("k1", "m");
    FTable.EnableIndexes = false;
    AddRecord("k2", "a");
    FTable.EnableIndexes = true;
    AddRecord("k3", "z");
    EXPECT_EQ(Column(FTable.Indexes()->FindByName("ixName"), "Key"),
              (std::vector<std::string>{"k2", "k1", "k3"}));
}

// ---- reference model ----

// Model key of one index kind, with a comparison matching the engine's.
struct TModelKey {
    std::optional<std::string> Text;
    std::optional<int> Number;
};

// Upper-cases ASCII letters only, for the case-insensitive model order; every word the tests use
// is ASCII.
std::string Folded(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

// Id holds the engine record's UniqueId and stays -1 until the record has been stored.
struct TModelRow {
    int Id;
    std::optional<std::string> Key;
    std::optional<std::string> Name;
    std::optional<int> Num;
};

// Ordered keys with "a new key goes before the first of its equals".
template <typename K, typename Less> class TModelIndex
{
public:
    // A multimap insert with a hint places the new element just before the hint where possible,
    // and lower_bound is the first equal key, so a new key goes before its equals, as in the
    // engine.
    void Insert(const K& key, int id) { FMap.emplace_hint(FMap.lower_bound(key), key, id); }
    // A linear scan by id; ids are unique, so the first match is the only one.
    void Erase(int id)
    {
        for (auto it = FMap.begin(); it != FMap.end(); ++it)
            if (it->second == id) {
                FMap.erase(it);
                return;
            }
    }
    // Ids in key order, to be compared directly with the order of the engine's index references.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (auto& [k, id] : FMap)
            ids.push_back(id);
        return ids;
    }
    // Position of the first equal key, or -1.
    int Find(const K& key) const
    {
        // lower_bound gives the first key not less than the one sought; if it is the end, or sorts
        // after the key, no equal key exists. Otherwise its distance from the start is its
        // position, e.g. 3 for a key behind three smaller ones.
        auto it = FMap.lower_bound(key);
        if (it == FMap.end() || Less()(key, it->first))
            return -1;
        return static_cast<int>(std::distance(FMap.begin(), it));
    }
    bool Contains(const K& key) const { return Find(key) >= 0; }

private:
    std::multimap<K, int, Less> FMap;
};

// Nulls sort before every value and two nulls are equal; the texts are compared folded, so "alpha"
// and "ALPHA" tie.
struct TNullFirstText { // case-insensitive, nulls first
    bool operator()(const std::optional<std::string>& a, const std::optional<std::string>& b) const
    {
        if (!a || !b)
            return !a && b;
        return Folded(*a) < Folded(*b);
    }
};
// Numbers run from largest to smallest, yet a null still comes first.
struct TNullFirstDescending { // descending numbers, nulls still first
    bool operator()(const std::optional<int>& a, const std::optional<int>& b) const
    {
        if (!a || !b)
            return !a && b;
        return *a > *b;
    }
};
// Case-sensitive order for the unique key index.
struct TNullFirstExact {
    bool operator()(const std::optional<std::string>& a, const std::optional<std::string>& b) const
    {
        if (!a || !b)
            return !a && b;
        return *a < *b;
    }
};

// 4000 seeded random steps drive three indexes and the row order next to sorted models: values 0
// to 4 add (or always when empty), 5 to 7 change, 8 deletes and 9 searches. Every 250 steps and at
// the end, each index's whole order must equal its model's.
TEST_F(mtxIndexTest, SeededSequenceAgreesWithTheModel)
{
    FTable.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    FTable.IndexDefs().Add("ixNum", "Num", ixDescending);
    FTable.IndexDefs().Add("ixKey", "Key", ixUnique);
    FTable.Open();
    TmtxIndex* byName = FTable.Indexes()->FindByName("ixName");
    TmtxIndex* byNum = FTable.Indexes()->FindByName("ixNum");
    TmtxIndex* byKey = FTable.Indexes()->FindByName("ixKey");
    TmtxIndex* rowOrder = FTable.Indexes()->RowOrderIndex();

    TModelIndex<std::optional<std::string>, TNullFirstText> names;
    TModelIndex<std::optional<int>, TNullFirstDescending> nums;
    TModelIndex<std::optional<std::string>, TNullFirstExact> keys;
    std::vector<int> rowOrderIds;
    std::map<int, TModelRow> rows;
    std::map<int, PmtxRecord> records;

    std::mt19937 random(20261214);
    // pick(n) returns a value from 0 to n - 1.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The words include spellings equal under ixCaseInsensitive, and the empty string, which is a
    // value rather than a null.
    const char* words[] = {"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma", "delta", "Delta", "", "zeta"};
    auto randomName = [&]() -> std::optional<std::string> {
        if (pick(10) == 0)
            return std::nullopt;
        return std::string(words[pick(10)]);
    };
    auto randomNum = [&]() -> std::optional<int> {
        if (pick(8) == 0)
            return std::nullopt;
        // Num is null one time in eight, otherwise from -5 to 19.
        return pick(25) - 5;
    };
    auto randomKey = [&]() -> std::optional<std::string> {
        if (pick(50) == 0)
            return std::nullopt;
        // Only 400 keys are possible, so duplicates are frequent and the unique refusal is
        // exercised; the model treats two null keys as equal, so a second null key is expected to
        // be refused too.
        return "K" + std::to_string(pick(400));
    };
    auto idOf = [](PmtxRecord r) { return r->UniqueId; };
    auto ids = [&](TmtxIndex* index) {
        std::vector<int> result;
        for (PmtxRecord r : index->References().ToVector())
            result.push_back(idOf(r));
        return result;
    };

    for (int step = 0; step < 4000; ++step) {
        const int op = pick(10);
        if (op < 5 || rows.empty()) {
            TModelRow row{-1, randomKey(), randomName(), randomNum()};
            // The duplicate outcome is predicted from the model before adding, and the engine's
            // throw or success must match it.
            const bool duplicate = keys.Contains(row.Key);
            try {
                PmtxRecord r = AddRecord(row.Key, row.Name, row.Num);
                ASSERT_FALSE(duplicate) << "step " << step;
                row.Id = idOf(r);
                rows[row.Id] = row;
                records[row.Id] = r;
                names.Insert(row.Name, row.Id);
                nums.Insert(row.Num, row.Id);
                keys.Insert(row.Key, row.Id);
                rowOrderIds.push_back(row.Id);
            } catch (const EMemTableError&) {
                ASSERT_TRUE(duplicate) << "step " << step;
            }
        } else if (op < 8) {
            auto it = std::next(rows.begin(), pick(static_cast<int>(rows.size())));
            TModelRow row = it->second;
            TModelRow changed = row;
            if (pick(2))
                changed.Name = randomName();
            if (pick(2))
                changed.Num = randomNum();
            if (pick(3) == 0)
                changed.Key = randomKey();
            // A key equal to the record's own is never a duplicate, since CheckUnique ignores the
            // record being changed; a different key is a duplicate if any record holds it.
            const bool duplicate =
                !TNullFirstExact()(changed.Key, row.Key) && !TNullFirstExact()(row.Key, changed.Key)
                    ? false
                    : keys.Contains(changed.Key);
            try {
                ChangeRecord(records[row.Id], changed.Key, changed.Name, changed.Num);
                ASSERT_FALSE(duplicate) << "step " << step;
            } catch (const EMemTableError&) {
                ASSERT_TRUE(duplicate) << "step " << step;
                // A refused change leaves both the engine and the model as they were, so the model
                // is not touched.
                continue;
            }
            // The model moves a record only when its key really changed under that index's
            // comparison, mirroring an engine that leaves a record in place when its key still
            // compares equal; moving it anyway would put it first among its equals and break the
            // comparison.
            auto sameText = [](auto a, auto b, auto less) { return !less(a, b) && !less(b, a); };
            if (!sameText(row.Name, changed.Name, TNullFirstText())) {
                names.Erase(row.Id);
                names.Insert(changed.Name, row.Id);
            }
            if (!sameText(row.Num, changed.Num, TNullFirstDescending())) {
                nums.Erase(row.Id);
                nums.Insert(changed.Num, row.Id);
            }
            if (!sameText(row.Key, changed.Key, TNullFirstExact())) {
                keys.Erase(row.Id);
                keys.Insert(changed.Key, row.Id);
            }
            it->second = changed;
        } else if (op < 9) {
            auto it = std::next(rows.begin(), pick(static_cast<int>(rows.size())));
            const int id = it->first;
            DeleteRecord(records[id]);
            records.erase(id);
            rows.erase(it);
            names.Erase(id);
            nums.Erase(id);
            keys.Erase(id);
            // Deleting keeps the remaining row-order ids in their order.
            rowOrderIds.erase(std::find(rowOrderIds.begin(), rowOrderIds.end(), id));
        } else {
            // Searches in both directions: what the model finds, the index finds at the
            // same place, and what the index finds the model has.
            std::optional<std::string> name = randomName();
            bool found = false;
            int position = Search(byName, std::nullopt, name, std::nullopt, &found);
            ASSERT_EQ(position, names.Find(name)) << "step " << step;
            std::optional<int> num = randomNum();
            position = Search(byNum, std::nullopt, std::nullopt, num, &found);
            ASSERT_EQ(position, nums.Find(num)) << "step " << step;
            std::optional<std::string> key = randomKey();
            position = Search(byKey, key, std::nullopt, std::nullopt, &found);
            ASSERT_EQ(position, keys.Find(key)) << "step " << step;
            // found belongs to the last search, the one by key; the record there must carry
            // exactly the key looked up.
            if (found) {
                ASSERT_EQ(rows[idOf(byKey->References().At(position))].Key, key);
            }
        }
        if (step % 250 == 0 || step == 3999) {
            ASSERT_EQ(ids(byName), names.Ids()) << "step " << step;
            ASSERT_EQ(ids(byNum), nums.Ids()) << "step " << step;
            ASSERT_EQ(ids(byKey), keys.Ids()) << "step " << step;
            ASSERT_EQ(ids(rowOrder), rowOrderIds) << "step " << step;
        }
    }
    // A rebuild keeps every record and the key order.
    FTable.Indexes()->MarkAllUnordered();
    FTable.SyncIndexesWithDefs();
    EXPECT_EQ(byKey->Count(), static_cast<int>(rows.size()));
    std::vector<int> rebuilt = ids(byKey);
    EXPECT_EQ(rebuilt, keys.Ids());
}

// A key that most records share: a record deep inside its run of equal keys, many leaves of the
// index long, is found where it stands when it changes or goes, from the run's first leaf to its
// last and across leaf boundaries.
TEST_F(mtxIndexTest, RecordsInLongRunsOfEqualKeysChangeAndGoWhereTheyStand)
{
    FTable.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    FTable.Open();
    TmtxIndex* byName = FTable.Indexes()->FindByName("ixName");
    ASSERT_NE(byName, FTable.Indexes()->RowOrderIndex());
    TModelIndex<std::optional<std::string>, TNullFirstText> names;
    std::map<int, std::optional<std::string>> nameOf;
    const char* words[] = {"same", "SAME", "Same", "other"};
    for (int i = 0; i < 1200; ++i) {
        // One record in seven (i % 7 == 6) is named "other", 171 of 1200; the rest cycle through
        // three spellings of "same", which are all equal under ixCaseInsensitive, so about 1029
        // records share one key after the "other" ones.
        const std::string name = words[i % 7 == 6 ? 3 : i % 3];
        PmtxRecord record = AddRecord("k" + std::to_string(i), name);
        names.Insert(name, record->UniqueId);
        nameOf[record->UniqueId] = name;
    }
    auto ids = [&] {
        std::vector<int> result;
        for (PmtxRecord r : byName->References().ToVector())
            result.push_back(r->UniqueId);
        return result;
    };
    ASSERT_EQ(ids(), names.Ids());

    // (position in the index, what becomes of the record there): a name, or nothing to delete it.
    const std::pair<int, std::optional<std::string>> steps[] = {
        {0, std::nullopt}, {63, std::nullopt},  {64, "other"},      {65, "SaMe"},         {127, std::nullopt},
        {128, "alpha"},    {500, std::nullopt}, {700, "zulu"},      {1020, std::nullopt}, {1021, "same"},
        {300, "other"},    {299, std::nullopt}, {-1, std::nullopt}, {-1, "same"},         {-2, std::nullopt},
    };
    for (const auto& [at, change] : steps) {
        // A negative position counts from the end: -1 is the last record, -2 the one before it.
        const int position = at >= 0 ? at : byName->Count() + at;
        SCOPED_TRACE(position);
        PmtxRecord record = byName->References().At(position);
        const int id = record->UniqueId;
        if (change) {
            ChangeRecord(record, "k-" + std::to_string(id), *change, std::nullopt);
            // The model moves the record only when the new name differs case-insensitively; "SaMe"
            // over "same" leaves it where it stands.
            if (TNullFirstText()(nameOf[id], change) || TNullFirstText()(change, nameOf[id])) {
                names.Erase(id);
                names.Insert(change, id);
            }
            nameOf[id] = change;
        } else {
            DeleteRecord(record);
            names.Erase(id);
        }
        ASSERT_EQ(ids(), names.Ids());
    }
}

// A save gives each record of a run of equal keys its own value, in the order the records were
// added (each went before the equal keys there: each now stands at the run's end), in the reverse
// order (each at its start), or from the middle out: every record is found and goes where its new
// key stands, and the records left keep their order. The runs are some leaves long, of an even and
// an odd length, so that the search from the run's two ends meets between two records and on one.
TEST_F(mtxIndexTest, EveryRecordOfARunOfEqualKeysChangesInAnyOrder)
{
    FTable.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
    FTable.Open();
    TmtxIndex* byName = FTable.Indexes()->FindByName("ixName");
    // The index's records as UniqueIds, in index order, to compare with the model.
    const auto ids = [&] {
        std::vector<int> result;
        for (PmtxRecord r : byName->References().ToVector())
            result.push_back(r->UniqueId);
        return result;
    };
    enum class TOrder { Added, Reversed, MiddleOut };
    int serial = 0;
    // Each round first deletes every record, then adds two named records and a run of empty names;
    // the empty string sorts before any other text, so the run comes first in the index.
    for (const int length : {300, 301})
        for (const TOrder order : {TOrder::Added, TOrder::Reversed, TOrder::MiddleOut}) {
            SCOPED_TRACE(testing::Message() << length << " records, order " << static_cast<int>(order));
            TModelIndex<std::optional<std::string>, TNullFirstText> names;
            for (PmtxRecord r : byName->References().ToVector())
                DeleteRecord(r);
            names.Insert("zz after", AddRecord("k-after", "zz after")->UniqueId);
            names.Insert("a before", AddRecord("k-before", "a before")->UniqueId);
            std::vector<PmtxRecord> run;
            for (int i = 0; i < length; ++i) {
                run.push_back(AddRecord("k" + std::to_string(++serial), std::string()));
                names.Insert(std::string(), run.back()->UniqueId);
            }
            ASSERT_EQ(ids(), names.Ids());
            std::vector<PmtxRecord> changing = run;
            if (order == TOrder::Reversed)
                std::reverse(changing.begin(), changing.end());
            // MiddleOut sorts by |2 * at - length|, twice the distance from the middle; the sort
            // is stable, so ties keep the order of adding, e.g. for 301 records the ones at 150
            // and 151 both score 1 and change first.
            if (order == TOrder::MiddleOut)
                std::stable_sort(changing.begin(), changing.end(), [&](PmtxRecord a, PmtxRecord b) {
                    const auto fromMiddle = [&](PmtxRecord r) {
                        const auto at = std::find(run.begin(), run.end(), r) - run.begin();
                        return std::abs(2 * at - length);
                    };
                    return fromMiddle(a) < fromMiddle(b);
                });
            for (PmtxRecord record : changing) {
                const int id = record->UniqueId;
                // 100000 + id gives six digits while the ids stay under 900000, so each new name
                // is distinct and text order follows id.
                const std::string name = "n" + std::to_string(100000 + id);
                // The key is read back and written unchanged, so only the name moves the record.
                ChangeRecord(record, Read(record, "Key"), name, std::nullopt);
                names.Erase(id);
                names.Insert(name, id);
                ASSERT_EQ(ids(), names.Ids()) << "after record " << id;
            }
        }
}

// A key search starts where the last one ended: whatever the order of the keys looked up (in
// order, backwards, by strides, at random, with keys below, between and beyond those stored, and
// with records added between two searches), each finds the first position of its key, or where it
// would go.
TEST_F(mtxIndexTest, KeysLookedUpInAnyOrderFindTheirFirstPosition)
{
    FTable.IndexDefs().Add("ixNum", "Num", 0);
    FTable.Open();
    TmtxIndex* index = FTable.Indexes()->FindByName("ixNum");
    std::mt19937 random(11);
    // stored mirrors the index order of Num; upper_bound keeps it sorted as each value is added.
    std::vector<int> stored; // Num of every record, kept sorted
    const auto add = [&](int num) {
        AddRecord("k" + std::to_string(stored.size()), std::nullopt, num);
        stored.insert(std::upper_bound(stored.begin(), stored.end(), num), num);
    };
    // Even numbers 0 to 998, three records each, added in a random order: many leaves.
    std::vector<int> nums;
    // i / 3 * 2 gives the even numbers 0 to 998 three times each, shuffled before adding so the
    // index is not built in order.
    for (int i = 0; i < 1500; ++i)
        nums.push_back(i / 3 * 2);
    std::shuffle(nums.begin(), nums.end(), random);
    for (const int num : nums)
        add(num);
    // Each search must agree with lower_bound on the sorted copy, even when the key is absent: key
    // 1, with three records of 0 stored, is not found and reports position 3.
    const auto check = [&](int num) {
        PmtxRecord keyBuffer = Store()->AllocRecordBuffer();
        Fill(keyBuffer, std::nullopt, std::nullopt, num);
        int position = -1, last = 0;
        const bool found = index->FindKeyPosition(keyBuffer, nullptr, false, true, position, last);
        Store()->FreeRecordBuffer(keyBuffer);
        const auto first = std::lower_bound(stored.begin(), stored.end(), num);
        ASSERT_EQ(found, first != stored.end() && *first == num) << "key " << num;
        ASSERT_EQ(position, first - stored.begin()) << "key " << num;
    };
    std::vector<int> ascending;
    // Keys from -3 to 1003 cover those below the smallest stored value, between stored ones, and
    // above the largest, 998.
    for (int num = -3; num <= 1003; ++num)
        ascending.push_back(num);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> strided;
    for (int stride : {7, 64, 193, 450})
        for (int num = -3; num <= 1003; num += stride)
            strided.push_back(num);
    std::vector<int> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const struct {
        const char* Name;
        const std::vector<int>& Keys;
    } orders[] = {
        {"in order", ascending}, {"backwards", descending}, {"by strides", strided}, {"at random", shuffled}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.Name);
        for (const int num : order.Keys)
            check(num);
    }
    SCOPED_TRACE("records added between searches");
    // After checking every multiple of 50, an odd key one higher is added, so the very next search
    // looks for a key that was stored only just before it.
    for (const int num : ascending) {
        check(num);
        if (num % 50 == 0)
            add(num + 1); // an odd key, just after the one found
    }
}

} // namespace
