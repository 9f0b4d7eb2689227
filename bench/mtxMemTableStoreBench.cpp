// Record store with indexes against std::map / std::multimap: 100,000 item-shaped
// rows (six 20-character keys, a 40-character caption, flags) under a unique index
// on one key and a shared-key index, then 100,000 searches by the unique key.

#include "BenchRatios.h"
#include "common/BenchTables.h"
#include "mtxMemTable.h"

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchTables;

constexpr int RowCount = 100000;

struct TRowValues {
    std::string Keys[6];
    std::string Caption;
    bool Flags[3];
};

const std::vector<TRowValues>& Rows()
{
    // Built once, on the first call, from a fixed seed, so both sides insert identical rows.
    static std::vector<TRowValues> rows = [] {
        std::mt19937 random(42);
        std::vector<TRowValues> result(RowCount);
        char text[64];
        for (int i = 0; i < RowCount; ++i) {
            TRowValues& row = result[static_cast<size_t>(i)];
            for (int k = 0; k < 6; ++k) {
                // SK3 multiplies the row number by an odd constant modulo 2^32, so it is distinct
                // for every row and suits the unique index.
                unsigned value = k == 2 ? static_cast<unsigned>(i) * 2654435761u : random();
                if (k == 1)
                    value %= 100; // a view key many rows share
                row.Keys[k] = Key20(value);
            }
            std::snprintf(text, sizeof text, "Caption of item %08d ............ end", i);
            // The formatted text is 41 characters; cutting it to 40 makes it fit the Caption
            // field.
            row.Caption = std::string(text).substr(0, 40);
            row.Flags[0] = i % 2;
            row.Flags[1] = i % 3 == 0;
            row.Flags[2] = false;
        }
        return result;
    }();
    return rows;
}

// The engine side: a table opened for its layout, records posted straight into the store.
class TEngineRows
{
public:
    TEngineRows()
    {
        // Insert addresses FFields by position: 0 to 5 are SK1 to SK6, 6 is Caption, and 7 to 9
        // are the flags.
        for (int k = 1; k <= 6; ++k)
            FTable.FieldDefs().Add("SK" + std::to_string(k), ftString, 20, k <= 3);
        FTable.FieldDefs().Add("Caption", ftString, 40, false);
        for (int f = 1; f <= 3; ++f)
            FTable.FieldDefs().Add("Flag" + std::to_string(f), ftBoolean, 0, false);
        // Find searches ixSK3 directly, through FUnique.
        FTable.IndexDefs().Add("ixSK3", "SK3", ixUnique);
        FTable.IndexDefs().Add("ixSK2", "SK2", ixCaseInsensitive);
        FTable.Open();
        for (int i = 0; i < FTable.FieldCount(); ++i)
            FFields.push_back(FTable.Fields(i));
        FUnique = FTable.Indexes()->FindByName("ixSK3");
    }
    void Insert(const TRowValues& row)
    {
        // One work buffer serves every insert, as the table's active buffer does.
        TmtxCommon* store = FTable.Common();
        // The buffer is allocated on the first insert and reused after that; InitRecordBuffer
        // resets it for each row.
        if (!FWork)
            FWork = store->AllocRecordBuffer();
        PmtxRecord work = FWork;
        store->InitRecordBuffer(work);
        // While the work record is set, the fields' setters write into this buffer. It is cleared
        // again before the buffer is checked and stored.
        FTable.SetWorkRecord(work);
        for (int k = 0; k < 6; ++k)
            FFields[static_cast<size_t>(k)]->SetAsString(row.Keys[k]);
        FFields[6]->SetAsString(row.Caption);
        for (int f = 0; f < 3; ++f)
            FFields[static_cast<size_t>(7 + f)]->SetAsBoolean(row.Flags[f]);
        FTable.SetWorkRecord(nullptr);
        // The uniqueness check runs on the work buffer before any copy enters the store.
        FTable.Indexes()->CheckUnique(work, nullptr);
        // The store gets a duplicate, so the work buffer stays free for the next row.
        PmtxRecord stored = store->DuplicateRecordBuffer(work, true);
        store->AddRecord(stored);
        store->ApplyRecordChange(&FTable, mtrcInsert, stored, nullptr, -1);
    }
    bool Find(const std::string& key)
    {
        TmtxCommon* store = FTable.Common();
        // The key buffer is made once; after that, only its SK3 field is rewritten for each
        // search.
        if (!FKey) {
            FKey = store->AllocRecordBuffer();
            store->InitRecordBuffer(FKey);
        }
        FTable.SetWorkRecord(FKey);
        FFields[2]->SetAsString(key);
        FTable.SetWorkRecord(nullptr);
        int position = -1, last = 0;
        // Only the return value is used; position and last are discarded.
        return FUnique->FindKeyPosition(FKey, nullptr, false, true, position, last);
    }
    ~TEngineRows()
    {
        // Frees only the two buffers this class allocated, if it made them.
        if (FKey)
            FTable.Common()->FreeRecordBuffer(FKey);
        if (FWork)
            FTable.Common()->FreeRecordBuffer(FWork);
    }

private:
    TmtxMemTable FTable;
    std::vector<TField*> FFields;
    TmtxIndex* FUnique = nullptr;
    PmtxRecord FKey = nullptr;
    PmtxRecord FWork = nullptr;
};

struct TRefRow {
    std::string Keys[6];
    std::string Caption;
    bool Flags[3];
};

class TReferenceRows
{
public:
    void Insert(const TRowValues& row)
    {
        auto r = std::make_unique<TRefRow>();
        for (int k = 0; k < 6; ++k)
            r->Keys[k] = row.Keys[k];
        r->Caption = row.Caption;
        for (int f = 0; f < 3; ++f)
            r->Flags[f] = row.Flags[f];
        // A duplicate SK3 is dropped here, and r frees it; the distinct SK3 values of these rows
        // never reach this path.
        if (!FUnique.emplace(r->Keys[2], r.get()).second)
            return;
        FShared.emplace(r->Keys[1], r.get());
        FRows.push_back(std::move(r));
    }
    bool Find(const std::string& key) const { return FUnique.find(key) != FUnique.end(); }

private:
    std::vector<std::unique_ptr<TRefRow>> FRows;
    std::map<std::string, TRefRow*> FUnique;
    // The shared-key index folds case, as the engine's ixSK2 does.
    std::multimap<std::string, TRefRow*, TFoldedLess> FShared;
};

template <typename T> void Inserts(benchmark::State& state)
{
    // Each iteration fills a fresh target; making and freeing the target are not timed.
    TimeFills<T>(state, Rows(), [](T& target, const TRowValues& row) { target.Insert(row); });
}

template <typename T> void Searches(benchmark::State& state)
{
    const auto& rows = Rows();
    T target;
    for (const TRowValues& row : rows)
        target.Insert(row);
    std::vector<size_t> order(rows.size());
    // 7919 shares no factor with 100000, so the order visits each row once; it is built before
    // timing starts.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 7919) % order.size();
    for (auto _ : state) {
        int found = 0;
        for (size_t i : order)
            found += target.Find(rows[i].Keys[2]);
        // Unlike FindKeys in the other benchmark, nothing here checks that every key was found.
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Building the rows here keeps the first benchmark from paying for them.
    Rows(); // made before any timing
    RegisterSides("Insert100k", Inserts<TEngineRows>, Inserts<TReferenceRows>, 2, 5);
    RegisterSides("Search100k", Searches<TEngineRows>, Searches<TReferenceRows>, 2, 5);
    return RunWithRatios(
        argc, argv,
        {{{"Engine/Insert100k", "Reference/Insert100k"}, "insert 100,000 rows, two indexes (no goal)"},
         {{"Engine/Search100k", "Reference/Search100k"}, "100,000 searches by the unique key (no goal)"}});
}
