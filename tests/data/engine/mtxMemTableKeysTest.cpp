// Current index, FindKey, ranges, filters, Locate / Lookup and master links, and a
// seeded reference model of the table's own operations.

#include "mtxMemTable.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

namespace
{

// Fixture giving each test a fresh, closed table with three indexes: ixKey is unique on Key,
// ixName ignores case on Name, and ixAB orders by A and then by B with no options. Every test must
// call Open itself.
class mtxKeysTest : public ::testing::Test
{
protected:
    TmtxMemTable FTable;

    void SetUp() override
    {
        FTable.SetName("memItems");
        FTable.FieldDefs().Add("Key", ftString, 20, false);
        FTable.FieldDefs().Add("Name", ftString, 40, false);
        FTable.FieldDefs().Add("A", ftInteger, 0, false);
        FTable.FieldDefs().Add("B", ftInteger, 0, false);
        FTable.IndexDefs().Add("ixKey", "Key", ixUnique);
        FTable.IndexDefs().Add("ixName", "Name", ixCaseInsensitive);
        FTable.IndexDefs().Add("ixAB", "A;B", 0);
    }
    TField* F(const char* name) { return FTable.FieldByName(name); }
    // Fields whose optional is empty are never assigned, so they stay null; the null-matching and
    // range tests rely on this.
    void AppendRow(const std::string& key, std::optional<std::string> name,
                   std::optional<int> a = std::nullopt, std::optional<int> b = std::nullopt)
    {
        FTable.Append();
        F("Key")->SetAsString(key);
        if (name)
            F("Name")->SetAsString(*name);
        if (a)
            F("A")->SetAsInteger(*a);
        if (b)
            F("B")->SetAsInteger(*b);
        FTable.Post();
    }
    // Walks from First to Eof in the current order, so only records passing the range, filter and
    // master link appear. It returns "" when none are visible, and it always leaves the cursor at
    // Eof.
    std::string Keys()
    {
        std::string keys;
        FTable.First();
        while (!FTable.Eof()) {
            keys += (keys.empty() ? "" : ",") + F("Key")->AsString();
            FTable.Next();
        }
        return keys;
    }
};

// ixName ignores case, so "Alpha" and "ALPHA" are equal keys. Landing on k3, the later append,
// shows that among equal keys the newer record sorts first.
TEST_F(mtxKeysTest, FindKeyFindsTheFirstVisibleEqualKey)
{
    FTable.Open();
    AppendRow("k1", "beta");
    AppendRow("k2", "Alpha");
    AppendRow("k3", "ALPHA");
    AppendRow("k4", "gamma");
    FTable.SetIndexName("ixName");
    EXPECT_TRUE(FTable.FindKey({"alpha"}));
    EXPECT_EQ(F("Key")->AsString(), "k3"); // the later of equal keys stands first
    EXPECT_TRUE(FTable.Found());
    // A failed search leaves the cursor where it was and clears Found, as the next two checks
    // confirm.
    EXPECT_FALSE(FTable.FindKey({"delta"}));
    EXPECT_EQ(F("Key")->AsString(), "k3"); // unchanged
    EXPECT_FALSE(FTable.Found());
}

// A single value on the two-field ixAB must also match a null B. So {1} skips k1 (B=5) and finds
// k2 (B null), while {2} fails because k3 has B=7.
TEST_F(mtxKeysTest, FindKeyWithFewerValuesMatchesNullFields)
{
    FTable.Open();
    AppendRow("k1", std::nullopt, 1, 5);
    AppendRow("k2", std::nullopt, 1, std::nullopt);
    AppendRow("k3", std::nullopt, 2, 7);
    FTable.SetIndexName("ixAB");
    EXPECT_TRUE(FTable.FindKey({1}));
    EXPECT_EQ(F("Key")->AsString(), "k2");
    EXPECT_FALSE(FTable.FindKey({2}));
    EXPECT_TRUE(FTable.FindKey({2, 7}));
    EXPECT_EQ(F("Key")->AsString(), "k3");
    // With the N option a missing value skips the field.
    FTable.AddIndex("ixAN", "A;B:N", 0);
    // On ixAN the missing value for B is ignored, so {2} now reaches k3 despite its non-null B.
    FTable.SetIndexName("ixAN");
    EXPECT_TRUE(FTable.FindKey({2}));
    EXPECT_EQ(F("Key")->AsString(), "k3");
}

// With no index selected there are no key fields to search, so FindKey throws mtxSNoFields.
TEST_F(mtxKeysTest, FindKeyNeedsAnIndex)
{
    FTable.Open();
    AppendRow("k1", "a");
    try {
        FTable.FindKey({"k1"});
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), mtxSNoFields);
    }
}

// An unknown index name is ignored and keeps both the index and the range. Re-selecting the
// current index also keeps the range. An empty name switches to record order and drops the range.
TEST_F(mtxKeysTest, IndexNameRules)
{
    FTable.Open();
    AppendRow("k1", "b", 1, 1);
    AppendRow("k2", "a", 2, 2);
    FTable.SetIndexName("ixName");
    FTable.SetRange({"a"}, {"a"});
    FTable.SetIndexName("noSuchIndex");
    EXPECT_EQ(FTable.IndexName(), "ixName");
    EXPECT_TRUE(FTable.RangeActive());
    FTable.SetIndexName("ixName"); // already current: the range stays
    EXPECT_TRUE(FTable.RangeActive());
    FTable.SetIndexName("");
    EXPECT_TRUE(FTable.CurrentIndex()->RowOrderKind());
    EXPECT_EQ(FTable.IndexFieldNames(), "");
    EXPECT_FALSE(FTable.RangeActive());
    // The lowercase "name" still resolves to ixName, because field names are matched without
    // regard to case.
    FTable.SetIndexFieldNames("name");
    EXPECT_EQ(FTable.IndexName(), "ixName");
    // Closed: the remembered field names win over a later IndexName.
    FTable.Close();
    // Once closed, the table reports the field names as they were defined, and those names decide
    // the index chosen on the next Open.
    EXPECT_EQ(FTable.IndexFieldNames(), "Name");
    FTable.SetIndexName("ixKey");
    FTable.Open();
    EXPECT_EQ(FTable.CurrentIndex()->Name(), "ixName");
}

// The cursor stands on k2, the second appended record. Switching to ixName keeps k2 current; RecNo
// becomes 1 because name "a" puts k2 at the head of the new order.
TEST_F(mtxKeysTest, SelectingAnIndexKeepsTheRecord)
{
    FTable.Open();
    AppendRow("k1", "c");
    AppendRow("k2", "a");
    AppendRow("k3", "b");
    FTable.First();
    FTable.Next();
    FTable.SetIndexName("ixName");
    EXPECT_EQ(F("Key")->AsString(), "k2");
    EXPECT_EQ(FTable.RecNo(), 1);
    EXPECT_EQ(Keys(), "k2,k3,k1");
}

// Each field is checked against its own start and end, not compared as a tuple. Tracing
// {1,5}..{9,9}: k1 fails on B=3<5, k4 fails on A=10>9, and k5's null A lies below 1. That leaves
// k6, k2 and k3, in A-then-B order.
TEST_F(mtxKeysTest, RangesAreBoxesFieldByField)
{
    FTable.Open();
    AppendRow("k1", std::nullopt, 2, 3);
    AppendRow("k2", std::nullopt, 2, 6);
    AppendRow("k3", std::nullopt, 9, 9);
    AppendRow("k4", std::nullopt, 10, 5);
    AppendRow("k5", std::nullopt, std::nullopt, 5);
    AppendRow("k6", std::nullopt, 1, 5);
    FTable.SetIndexName("ixAB");
    // Cancelling when no range is set is accepted, so the range tests below can start from a known
    // state.
    FTable.CancelRange();
    FTable.SetRange({1, 5}, {9, 9});
    FTable.First();
    EXPECT_EQ(Keys(), "k6,k2,k3");
    EXPECT_EQ(FTable.RecordCount(), 3);
    // Null start values do not limit; a null field lies below every start value.
    FTable.CancelRange();
    // Null bounds leave A open, so only B=5 counts. k5, whose A is null, sorts ahead of k6 (A=1)
    // and k4 (A=10).
    FTable.SetRange({TVariant(), 5}, {TVariant(), 5});
    EXPECT_EQ(Keys(), "k5,k6,k4");
    FTable.CancelRange();
    // With one value only A is bounded, so both A=2 rows pass whatever their B.
    FTable.SetRange({2}, {2});
    EXPECT_EQ(Keys(), "k1,k2");
    FTable.Last();
    EXPECT_EQ(F("Key")->AsString(), "k2");
    FTable.Prior();
    EXPECT_EQ(F("Key")->AsString(), "k1");
    // Prior from the first record of the range sets Bof instead of leaving the range.
    FTable.Prior();
    EXPECT_TRUE(FTable.Bof());
    // After CancelRange the table stands on the record current inside the range.
    FTable.Last();
    FTable.CancelRange();
    EXPECT_EQ(F("Key")->AsString(), "k2");
    EXPECT_EQ(FTable.RecordCount(), 6);
}

// The range takes the index's case option: "banana".."banana" admits all three spellings. "b".."c"
// admits "b" plus the three bananas (4). "cherry" sorts above "c" and "apple" below "b", so both
// stay out.
TEST_F(mtxKeysTest, RangeOnTextUsesTheFieldsCaseOption)
{
    FTable.Open();
    for (const char* name : {"apple", "Banana", "banana", "BANANA", "cherry", "b"})
        AppendRow(std::string("k") + name, std::string(name));
    FTable.SetIndexName("ixName");
    FTable.SetRange({"banana"}, {"banana"});
    FTable.First();
    EXPECT_EQ(FTable.RecordCount(), 3);
    FTable.CancelRange();
    FTable.SetRange({"b"}, {"c"});
    EXPECT_EQ(FTable.RecordCount(), 4);
}

// On an empty table a range leaves nothing to show: First lands directly on Eof and the count is
// 0.
TEST_F(mtxKeysTest, RangeOnAnEmptyTable)
{
    FTable.Open();
    FTable.SetIndexName("ixKey");
    FTable.SetRange({"a"}, {"z"});
    FTable.First();
    EXPECT_TRUE(FTable.Eof());
    EXPECT_EQ(FTable.RecordCount(), 0);
}

// The handler is assigned while Filtered is still false. RecordCount stays 6, yet the Find* calls
// use the handler and stop only on odd A: k1, k3, k5, and back from k5 to k3.
TEST_F(mtxKeysTest, FilterHandlerHidesOnlyWhenFiltered)
{
    FTable.Open();
    for (int i = 0; i < 6; ++i)
        AppendRow("k" + std::to_string(i), "n", i);
    FTable.OnFilterRecord = [this](TDataSet*) { return F("A")->AsInteger() % 2 == 1; };
    EXPECT_EQ(FTable.RecordCount(), 6);
    EXPECT_TRUE(FTable.FindFirst());
    EXPECT_EQ(F("Key")->AsString(), "k1");
    EXPECT_TRUE(FTable.FindNext());
    EXPECT_EQ(F("Key")->AsString(), "k3");
    EXPECT_TRUE(FTable.FindLast());
    EXPECT_EQ(F("Key")->AsString(), "k5");
    EXPECT_TRUE(FTable.FindPrior());
    EXPECT_EQ(F("Key")->AsString(), "k3");
    // Only after Filtered is set do the walk and the count hide the even rows.
    FTable.SetFiltered(true);
    EXPECT_EQ(Keys(), "k1,k3,k5");
    EXPECT_EQ(FTable.RecordCount(), 3);
}

// Locate with no options is exact and case-sensitive, so "BETA" misses and leaves the cursor on
// k2. With loCaseInsensitive|loPartialKey, "GAM" matches as a prefix of "Gamma". Several fields
// take their values as a vector variant.
TEST_F(mtxKeysTest, LocateAndLookup)
{
    FTable.Open();
    AppendRow("k1", "Alpha", 1, 10);
    AppendRow("k2", "beta", 2, 20);
    AppendRow("k3", "Gamma", 3, 30);
    EXPECT_TRUE(FTable.Locate("Name", TVariant("beta"), 0));
    EXPECT_EQ(F("Key")->AsString(), "k2");
    EXPECT_FALSE(FTable.Locate("Name", TVariant("BETA"), 0));
    EXPECT_EQ(F("Key")->AsString(), "k2");
    EXPECT_TRUE(FTable.Locate("Name", TVariant("GAM"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(F("Key")->AsString(), "k3");
    EXPECT_TRUE(FTable.Locate("A;B", TVariant(std::vector<TVariant>{1, 10}), 0));
    EXPECT_EQ(F("Key")->AsString(), "k1");
    FTable.SetIndexName("ixAB"); // the index search serves the same fields
    EXPECT_TRUE(FTable.Locate("A;B", TVariant(std::vector<TVariant>{3, 30}), 0));
    EXPECT_EQ(F("Key")->AsString(), "k3");
    FTable.First();
    // Lookup returns the result fields without moving the cursor. It returns a vector for several
    // fields and a null variant when no key matches.
    TVariant name = FTable.Lookup("Key", TVariant("k2"), "Name");
    EXPECT_EQ(name, TVariant("beta"));
    EXPECT_EQ(F("Key")->AsString(), "k1"); // Lookup does not move
    TVariant both = FTable.Lookup("Key", TVariant("k3"), "Name;A");
    EXPECT_EQ(both, TVariant(std::vector<TVariant>{TVariant("Gamma"), TVariant(3)}));
    EXPECT_TRUE(FTable.Lookup("Key", TVariant("zz"), "Name").IsNull());

    // Each case must throw its message: more fields than values, an empty field list, and a value
    // nested one array too deep.
    struct Case {
        const char* fields;
        TVariant values;
        const char* message;
    } errors[] = {
        {"A;B", TVariant(1), mtxSMoreFieldsThanValues},
        {"", TVariant(1), mtxSNoFields},
        {"A", TVariant(std::vector<TVariant>{TVariant(std::vector<TVariant>{1})}), mtxSInvalidDimensions},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.message);
        try {
            FTable.Locate(c.fields, c.values, 0);
            FAIL();
        } catch (const EMemTableError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(mtxKeysTest, MasterLinkShowsTheMastersDetails)
{
    TmtxMemTable master;
    master.FieldDefs().Add("Id", ftInteger, 0, false);
    master.Open();
    for (int id : {1, 2, 3}) {
        master.Append();
        master.FieldByName("Id")->SetAsInteger(id);
        master.Post();
    }
    TDataSource source;
    source.SetDataSet(&master);
    FTable.Open();
    AppendRow("d1", "x", 1);
    AppendRow("d2", "y", 2);
    AppendRow("d3", "z", 1);
    FTable.SetIndexName("ixAB");
    FTable.SetMasterSource(&source);
    FTable.SetMasterFields("Id");
    master.First();
    EXPECT_EQ(Keys(), "d3,d1"); // equal keys: the later record first
    master.Next();
    EXPECT_EQ(Keys(), "d2");
    master.Next();
    EXPECT_TRUE(FTable.IsEmpty());
    // A new detail record takes the master's value.
    FTable.Append();
    EXPECT_EQ(F("A")->AsInteger(), 3);
    F("Key")->SetAsString("d4");
    FTable.Post();
    EXPECT_EQ(Keys(), "d4");
    // Detail fields name the match fields when the index does not start with them.
    FTable.SetIndexName("ixKey");
    FTable.SetDetailFields("A");
    master.First();
    EXPECT_EQ(Keys(), "d1,d3");
    // A master linked back to the detail is refused.
    TDataSource detailSource;
    detailSource.SetDataSet(&FTable);
    try {
        master.SetMasterSource(&detailSource);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SCircularDataLink);
    }
    FTable.SetMasterSource(nullptr);
    EXPECT_EQ(FTable.RecordCount(), 4);
}

// ---- reference model of the table's own operations ----

struct TRow {
    std::string Key;
    std::string Name; // "" stands for null
    // Drawn from pick(10), so A lies in 0..9; the filter, the edit and the final master link all
    // work on it.
    int A;
};

// Folds only ASCII a–z. The model assumes this matches how ixName compares the ASCII names in the
// list below.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// Runs 1500 steps, each picking one of 12 operations. 0–3 insert, 4–5 edit, 6 deletes, 7–8 walk a
// name range, 9 walks a filter, and 10–11 search by key. A fixed seed makes every run the same.
// Keys come from K0..K299, so duplicate inserts and misses both occur.
TEST_F(mtxKeysTest, SeededTableOperationsAgreeWithTheModel)
{
    FTable.Open();
    // Model: rows by unique key; name order is case-insensitive, null first.
    std::map<std::string, TRow> rows;
    std::mt19937 random(5150);
    // Returns a value in 0..n-1, taken modulo n from the generator.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Index 0, the empty string, stands for a null name; range bounds use only indexes 1..8.
    const char* names[] = {"", "ant", "Ant", "bee", "BEE", "cat", "dog", "Dog", "eel"};
    // Folded names and keys of the rows a walk must show: with ranged, only names in
    // [lo, hi] (null names lie below every start); with filterMod, only A % filterMod == 0.
    auto modelNames = [&](const std::string& lo, const std::string& hi, bool ranged, int filterMod) {
        // Pairs of folded name and key go into a multiset, so the order among equal folded names
        // is not modeled. The table walk checks that order only as non-decreasing.
        std::multiset<std::pair<std::string, std::string>> result;
        for (auto& [key, row] : rows) {
            const std::string n = Upper(row.Name);
            // Null names are dropped from ranged results, since a null field lies below every
            // start value.
            if (ranged && (row.Name.empty() || n < Upper(lo) || n > Upper(hi)))
                continue;
            if (filterMod != 0 && row.A % filterMod != 0)
                continue;
            result.insert({n, key});
        }
        return result;
    };
    auto tableNames = [&]() {
        std::multiset<std::pair<std::string, std::string>> result;
        // Starts empty, so the first comparison always passes.
        std::string previous;
        FTable.First();
        while (!FTable.Eof()) {
            const std::string n = Upper(F("Name")->AsString());
            EXPECT_LE(previous, n); // index order
            previous = n;
            result.insert({n, F("Key")->AsString()});
            FTable.Next();
        }
        return result;
    };
    for (int step = 0; step < 1500; ++step) {
        const int op = pick(12);
        const std::string key = "K" + std::to_string(pick(300));
        // Clears any range left by an earlier walk, so FindKey and Locate below can reach every
        // record.
        FTable.CancelRange();
        if (op < 4) {
            // Append or insert through the cursor; duplicates are refused.
            const TRow row{key, names[pick(9)], pick(10)};
            if (pick(2))
                FTable.Append();
            else
                FTable.Insert();
            F("Key")->SetAsString(row.Key);
            if (!row.Name.empty())
                F("Name")->SetAsString(row.Name);
            F("A")->SetAsInteger(row.A);
            // A duplicate Key makes Post throw, and the model must already hold that key. The
            // record stays in dsInsert, so Cancel is needed before the next step can move the
            // cursor.
            try {
                FTable.Post();
                ASSERT_EQ(rows.count(key), 0u) << step;
                rows[key] = row;
            } catch (const EMemTableError&) {
                ASSERT_EQ(rows.count(key), 1u) << step;
                ASSERT_EQ(FTable.State(), dsInsert);
                FTable.Cancel();
            }
        } else if (op < 6) {
            // Edit the record found by its key.
            FTable.SetIndexName("ixKey");
            const bool found = FTable.FindKey({key});
            ASSERT_EQ(found, rows.count(key) == 1) << step;
            if (!found)
                continue;
            ASSERT_EQ(F("Key")->AsString(), key);
            FTable.Edit();
            const std::string name = names[pick(9)];
            // An empty name clears the field to null, matching the model's use of "".
            name.empty() ? F("Name")->Clear() : F("Name")->SetAsString(name);
            const int a = pick(10);
            F("A")->SetAsInteger(a);
            FTable.Post();
            rows[key].Name = name;
            rows[key].A = a;
        } else if (op < 7) {
            // Delete through Locate on a field without index selection.
            FTable.SetIndexName("");
            const bool found = FTable.Locate("Key", TVariant(key), 0);
            ASSERT_EQ(found, rows.count(key) == 1) << step;
            if (found) {
                FTable.Delete();
                rows.erase(key);
            }
        } else if (op < 9) {
            // A name range walk.
            FTable.SetIndexName("ixName");
            // Bounds are swapped when out of order after folding; "dog" and "Ant", for example,
            // become lo "Ant", hi "dog".
            std::string lo = names[1 + pick(8)], hi = names[1 + pick(8)];
            if (Upper(lo) > Upper(hi))
                std::swap(lo, hi);
            FTable.SetRange({lo}, {hi});
            ASSERT_EQ(tableNames(), modelNames(lo, hi, true, 0)) << step << " " << lo << ".." << hi;
            ASSERT_EQ(FTable.RecordCount(), static_cast<int>(modelNames(lo, hi, true, 0).size()));
        } else if (op < 10) {
            // A filtered walk.
            FTable.SetIndexName("ixName");
            const int mod = 2 + pick(3);
            // The handler reads mod by reference, and it is cleared at the end of this branch,
            // before mod goes out of scope.
            FTable.OnFilterRecord = [&](TDataSet*) { return F("A")->AsInteger() % mod == 0; };
            FTable.SetFiltered(true);
            ASSERT_EQ(tableNames(), modelNames("", "", false, mod)) << step;
            FTable.SetFiltered(false);
            FTable.OnFilterRecord = nullptr;
        } else {
            // Key search both ways: found exactly when the model has the key.
            FTable.SetIndexName("ixKey");
            ASSERT_EQ(FTable.FindKey({key}), rows.count(key) == 1) << step;
            if (rows.count(key)) {
                ASSERT_EQ(F("Name")->AsString(), rows[key].Name);
            }
        }
    }
    // With no range, the ixKey walk is expected to list keys in the same ascending string order as
    // std::map, so "K10" comes before "K2".
    FTable.CancelRange();
    FTable.SetIndexName("ixKey");
    std::string expected;
    for (auto& [key, row] : rows)
        expected += (expected.empty() ? "" : ",") + key;
    EXPECT_EQ(Keys(), expected);

    // Master link against the model: details of each master value.
    TmtxMemTable master;
    master.FieldDefs().Add("Value", ftInteger, 0, false);
    master.Open();
    for (int v = 0; v < 10; ++v) {
        master.Append();
        master.FieldByName("Value")->SetAsInteger(v);
        master.Post();
    }
    TDataSource source;
    source.SetDataSet(&master);
    // Detail fields are set before the link because the current index, ixKey, does not start with
    // A.
    FTable.SetDetailFields("A");
    FTable.SetMasterSource(&source);
    FTable.SetMasterFields("Value");
    // Each master value must show exactly the model rows with that A, in key order; values no row
    // has must give "".
    for (master.First(); !master.Eof(); master.Next()) {
        const int v = master.FieldByName("Value")->AsInteger();
        std::string want;
        for (auto& [key, row] : rows)
            if (row.A == v)
                want += (want.empty() ? "" : ",") + key;
        ASSERT_EQ(Keys(), want) << v;
    }
}

} // namespace
