// The memory table against std::map / std::multimap on the item table's shape:
// 100,000 appended rows under the item table's six indexes (many rows share their
// view key, every SK4 is empty), 100,000 FindKey calls on the unique key, and
// 1,000 SetRange scans of 100 rows on the view key.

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

// Both checks below compare their totals with this count: every key is found once, and every row
// falls in exactly one view.
constexpr int RowCount = 100000;
// Each row's view is drawn as random() % 1000, so a view holds about 100 rows, not exactly 100;
// only the sum over all views is fixed.
constexpr int ViewCount = 1000; // 100 rows per view

// One row's values; SK[0] to SK[5] go to NoteHdrSK1 to NoteHdrSK6, and Flags to the first four
// one-character flag fields.
struct TItem {
    std::string SK[6];
    std::string ViewSK1, ViewSK3, ParentSK3, TreeText, Descriptor;
    int ChildIndex, TreeIndex, TreeLevel;
    std::string Flags[4];
};

const std::vector<TItem>& Items()
{
    // Built once, on the first call, from a fixed seed, so both sides and every run append the
    // same rows in the same order.
    static std::vector<TItem> items = [] {
        std::mt19937 random(7);
        std::vector<TItem> result(RowCount);
        for (int i = 0; i < RowCount; ++i) {
            TItem& item = result[static_cast<size_t>(i)];
            item.SK[0] = Key20(random());
            item.SK[1] = Key20(random());
            // 2654435761 is odd, so multiplying by it modulo 2^32 gives distinct results for
            // distinct i; the primary index on NoteHdrSK3 therefore never sees a duplicate. For
            // example, i = 2 gives 5308871522 - 4294967296 = 1013904226.
            item.SK[2] = Key20(static_cast<unsigned>(i) * 2654435761u);
            // Every row's NoteHdrSK4 is the same empty key, so that index holds 100,000 equal
            // keys.
            item.SK[3] = "";
            item.SK[4] = Key20(random());
            item.SK[5] = "USER0001";
            const unsigned view = random() % ViewCount;
            // Distinct views give distinct keys (view 3 gives "00000000000000000021"); RangeScans
            // builds the same key from the view number.
            item.ViewSK1 = Key20(view * 7u);
            item.ViewSK3 = Key20(view * 11u);
            item.ParentSK3 = Key20(random());
            char caption[64];
            std::snprintf(caption, sizeof caption, "Item %06d of the benchmark project ......", i);
            // The formatted caption is 43 characters; cutting it to 40 gives every TreeText the
            // same length.
            item.TreeText = std::string(caption).substr(0, 40);
            item.Descriptor = "descriptor";
            item.ChildIndex = i % 17;
            item.TreeIndex = i;
            item.TreeLevel = i % 5;
            // Flag f is bit f of the row number: row 5 gets T, F, T, F.
            for (int f = 0; f < 4; ++f)
                item.Flags[f] = (i >> f) & 1 ? "T" : "F";
        }
        return result;
    }();
    return items;
}

// NoteHdr as the project schema defines it.
void DefineNoteHdr(TmtxMemTable& table)
{
    TFieldDefs& f = table.FieldDefs();
    for (int k = 1; k <= 6; ++k)
        f.Add("NoteHdrSK" + std::to_string(k), ftString, 20, k <= 3);
    f.Add("ViewHdrSK1", ftString, 20);
    f.Add("ViewHdrSK3", ftString, 20);
    f.Add("Parent_SK3", ftString, 20);
    f.Add("ChildIndex", ftInteger);
    f.Add("TreeIndex", ftInteger);
    f.Add("TreeLevel", ftInteger);
    // Location and the fields after it are declared but never set by Append; they only widen the
    // record.
    for (const char* name : {"TreeText", "Descriptor", "Location", "LocInclude", "LocExclude"})
        f.Add(name, ftString, 100);
    f.Add("LocSubdirs", ftString, 10);
    f.Add("LocLocking", ftString, 10);
    for (const char* name : {"PageBreak", "AutoTrim", "NoAudit", "NoSearch", "Landscape", "ReadOnly",
                             "Header", "PivotPoint", "IncludeAllCells", "UseAsTemplate"})
        f.Add(name, ftString, 1);
    for (const char* name :
         {"RichText", "CellValues", "LocAddresses", "WebAddresses", "DocAddresses", "EmlAddresses"})
        f.Add(name, ftMemo, 0);
    // Only NoteHdrSK3 is primary; the other five fold case. The reference mirrors this: FSK3 uses
    // the plain order and the rest use TFoldedLess.
    TIndexDefs& x = table.IndexDefs();
    x.Add("NoteHdrSK1", "NoteHdrSK1", ixCaseInsensitive);
    x.Add("NoteHdrSK2", "NoteHdrSK2", ixCaseInsensitive);
    x.Add("NoteHdrSK3", "NoteHdrSK3", ixPrimary);
    x.Add("NoteHdrSK4", "NoteHdrSK4", ixCaseInsensitive);
    x.Add("ViewHdrSK1", "ViewHdrSK1", ixCaseInsensitive);
    x.Add("ViewHdrSK3", "ViewHdrSK3", ixCaseInsensitive);
}

class TEngineItems
{
public:
    // The fields are looked up once, after Open, so Append does no search by name for each row.
    TEngineItems()
    {
        DefineNoteHdr(FTable);
        FTable.Open();
        for (int k = 0; k < 6; ++k)
            FSK[k] = FTable.FieldByName("NoteHdrSK" + std::to_string(k + 1));
        FViewSK1 = FTable.FieldByName("ViewHdrSK1");
        FViewSK3 = FTable.FieldByName("ViewHdrSK3");
        FParent = FTable.FieldByName("Parent_SK3");
        FTreeText = FTable.FieldByName("TreeText");
        FDescriptor = FTable.FieldByName("Descriptor");
        FChildIndex = FTable.FieldByName("ChildIndex");
        FTreeIndex = FTable.FieldByName("TreeIndex");
        FTreeLevel = FTable.FieldByName("TreeLevel");
        const char* flags[] = {"PageBreak", "AutoTrim", "NoAudit", "NoSearch"};
        for (int i = 0; i < 4; ++i)
            FFlags[i] = FTable.FieldByName(flags[i]);
    }
    void Append(const TItem& item)
    {
        // Between Append and Post the setters fill the new row; Post ends the append.
        FTable.Append();
        for (int k = 0; k < 6; ++k)
            FSK[k]->SetAsString(item.SK[k]);
        FViewSK1->SetAsString(item.ViewSK1);
        FViewSK3->SetAsString(item.ViewSK3);
        FParent->SetAsString(item.ParentSK3);
        FTreeText->SetAsString(item.TreeText);
        FDescriptor->SetAsString(item.Descriptor);
        FChildIndex->SetAsInteger(item.ChildIndex);
        FTreeIndex->SetAsInteger(item.TreeIndex);
        FTreeLevel->SetAsInteger(item.TreeLevel);
        for (int f = 0; f < 4; ++f)
            FFlags[f]->SetAsString(item.Flags[f]);
        FTable.Post();
    }
    void UseIndex(const char* name)
    {
        // A range left by Scan is dropped before the index changes.
        FTable.CancelRange();
        FTable.SetIndexName(name);
    }
    bool Find(const std::string& key) { return FTable.FindKey({key}); }
    // Walks the rows of one view; returns how many there were.
    int Scan(const std::string& viewKey)
    {
        FTable.CancelRange();
        // A range from viewKey to viewKey keeps only the rows whose key equals it. It is cancelled
        // first so that each scan starts from the whole table.
        FTable.SetRange({viewKey}, {viewKey});
        int count = 0;
        size_t bytes = 0;
        for (FTable.First(); !FTable.Eof(); FTable.Next()) {
            bytes += FTreeText->AsString().size();
            ++count;
        }
        // Summing the TreeText lengths makes each visited row be read; DoNotOptimize keeps that
        // work from being dropped.
        benchmark::DoNotOptimize(bytes);
        return count;
    }

private:
    TmtxMemTable FTable;
    TField* FSK[6];
    TField *FViewSK1, *FViewSK3, *FParent, *FTreeText, *FDescriptor, *FChildIndex, *FTreeIndex, *FTreeLevel;
    TField* FFlags[4];
};

// Besides a copy of the item, it holds empty strings for the fields the engine declares but the
// benchmark leaves unset.
struct TRefItem {
    TItem Values;
    std::string Location, LocInclude, LocExclude, LocSubdirs, LocLocking, MoreFlags[6];
};

class TReferenceItems
{
public:
    void Append(const TItem& item)
    {
        auto row = std::make_unique<TRefItem>();
        row->Values = item;
        // The raw pointer is taken before the move; moving the unique_ptr into FRows keeps the
        // object at the same address, so the index entries stay valid.
        TRefItem* r = row.get();
        // A new key goes before its equals, as in the engine's indexes.
        FSK1.emplace_hint(FSK1.lower_bound(r->Values.SK[0]), r->Values.SK[0], r);
        FSK2.emplace_hint(FSK2.lower_bound(r->Values.SK[1]), r->Values.SK[1], r);
        FSK3.emplace_hint(FSK3.lower_bound(r->Values.SK[2]), r->Values.SK[2], r);
        FSK4.emplace_hint(FSK4.lower_bound(r->Values.SK[3]), r->Values.SK[3], r);
        FView1.emplace_hint(FView1.lower_bound(r->Values.ViewSK1), r->Values.ViewSK1, r);
        FView3.emplace_hint(FView3.lower_bound(r->Values.ViewSK3), r->Values.ViewSK3, r);
        FRows.push_back(std::move(row));
    }
    // Find and Scan always use their own fixed map, so there is nothing to select.
    void UseIndex(const char*) {}
    // The lookup is case-sensitive, like the engine's primary index.
    bool Find(const std::string& key) const { return FSK3.find(key) != FSK3.end(); }
    int Scan(const std::string& viewKey) const
    {
        int count = 0;
        size_t bytes = 0;
        // The view keys are digits only, so folding case does not change which rows match.
        auto [from, to] = FView1.equal_range(viewKey);
        for (auto it = from; it != to; ++it) {
            bytes += it->second->Values.TreeText.size();
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        return count;
    }

private:
    using TIndex = std::multimap<std::string, TRefItem*, TFoldedLess>;
    // Owns every row; the maps only point into it. Members are destroyed in reverse order of
    // declaration, so the maps go before the rows.
    std::vector<std::unique_ptr<TRefItem>> FRows;
    TIndex FSK1, FSK2, FSK4, FView1, FView3;
    std::multimap<std::string, TRefItem*> FSK3;
};

template <typename T> void Appends(benchmark::State& state)
{
    // Each iteration fills a fresh target with all 100,000 rows; making and freeing the target are
    // not timed.
    TimeFills<T>(state, Items(), [](T& target, const TItem& item) { target.Append(item); });
}

template <typename T> void FindKeys(benchmark::State& state)
{
    const auto& items = Items();
    // The target is filled once for each run, outside the timed loop, and every iteration searches
    // that same content.
    T target;
    for (const TItem& item : items)
        target.Append(item);
    target.UseIndex("NoteHdrSK3");
    for (auto _ : state) {
        int found = 0;
        for (size_t i = 0; i < items.size(); ++i)
            found += target.Find(items[(i * 7919) % items.size()].SK[2]);
        // Since every SK3 was appended and is distinct, anything short of RowCount means a lookup
        // failed.
        if (found != RowCount)
            state.SkipWithError("a key was not found");
    }
}

template <typename T> void RangeScans(benchmark::State& state)
{
    const auto& items = Items();
    T target;
    for (const TItem& item : items)
        target.Append(item);
    target.UseIndex("ViewHdrSK1");
    for (auto _ : state) {
        int rows = 0;
        for (int view = 0; view < ViewCount; ++view)
            rows += target.Scan(Key20(static_cast<unsigned>(view) * 7u));
        // Every drawn view lies in 0..999, so scanning all of them must cover every row.
        if (rows != RowCount)
            state.SkipWithError("the scans missed rows");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Building the rows here keeps the first benchmark from paying for them.
    Items(); // made before any timing
    // Append runs once for each of 5 repetitions; the searches and scans run 2 iterations for each
    // of 3 repetitions.
    RegisterSides("Append100k", Appends<TEngineItems>, Appends<TReferenceItems>, 1, 5);
    RegisterSides("FindKey100k", FindKeys<TEngineItems>, FindKeys<TReferenceItems>, 2, 3);
    RegisterSides("SetRange1000x100", RangeScans<TEngineItems>, RangeScans<TReferenceItems>, 2, 3);
    // The pairs name the benchmarks by the "Engine/" and "Reference/" names that RegisterSides
    // gave them.
    return RunWithRatios(
        argc, argv,
        {{{"Engine/Append100k", "Reference/Append100k"}, "append 100,000 item rows, 6 indexes (no goal)"},
         {{"Engine/FindKey100k", "Reference/FindKey100k"}, "100,000 FindKey on the unique key (no goal)"},
         {{"Engine/SetRange1000x100", "Reference/SetRange1000x100"},
          "1,000 SetRange scans of 100 rows (no goal)"}});
}
