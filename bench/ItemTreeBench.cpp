// Building the items and the tree of one view from its loaded NoteHdr rows and numbering it,
// against loading the NoteIndx table alone from its member file, in the same run. The project is
// the benchmarks' shared one (BenchProject.h) as rows: every item a NoteHdr row with a 1 KiB note
// and a NoteIndx row, all in one view, in an outline of random depth stored in the parent layout.
// Prints build(100,000) / NoteIndx load(100,000) (goal: at most 1.0) and
// build(100,000) / build(10,000) (goal: at most 12).

#include "BenchProject.h"
#include "BenchRatios.h"
#include "outline/ItemRows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace
{

using namespace BenchProject;

// The project tables of one size, filled once, with the NoteIndx member file written.
struct TProjectRows {
    TTempFolder Folder;
    TTableSet TableSet{"td", nullptr};
    TMemClientSet Tables{nullptr, "Bench"};
    TViewKeys View{"", NewSerialKey()};
    std::string NoteIndxFile;

    explicit TProjectRows(int items)
    {
        DefineProjectTables(TableSet);
        Tables.Configure("mem", "vm_", &TableSet, Folder.Path().string(), "vm2");
        if (!Tables.LoadTables())
            std::abort();
        std::mt19937 random(11);
        FillItemRows(Tables, View, items, random);
        NoteIndxFile = (Folder.Path() / "vm_NoteIndx.vm2").string();
        Tables.ClientByName("memNoteIndx")->SaveToFile(NoteIndxFile);
    }
};

// The tables of each size, made on first use and freed by main before the program ends (the
// engine's tables must go before its static chunk cache does).
std::map<int, std::unique_ptr<TProjectRows>> AllRows;

TProjectRows& Rows(int items)
{
    auto& entry = AllRows[items];
    if (!entry)
        entry = std::make_unique<TProjectRows>(items);
    return *entry;
}

// What a load does for one view once its tables are in memory: the view's rows become items and
// the items a numbered tree.
void BM_BuildItemsAndTree(benchmark::State& state)
{
    TProjectRows& rows = Rows(static_cast<int>(state.range(0)));
    TmtxMemTable& hdr = rows.Tables.ClientByName("memNoteHdr")->Table();
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<TViewSet>(nullptr, nullptr, nullptr);
        project->Tables = &rows.Tables;
        TView* view = project->AddView();
        view->ViewHdrSK3 = rows.View.SK3;
        state.ResumeTiming();

        const TNoteHdrReader reader(hdr);
        reader.ReadViewItems(*view, "ViewHdrSK3", view->ViewHdrSK3);
        project->BuildTree(*view);
        benchmark::DoNotOptimize(view->Roots.data());

        state.PauseTiming();
        if (view->Items.Count() != state.range(0))
            state.SkipWithError("items missing");
        project.reset();
        state.ResumeTiming();
    }
}

void BM_LoadNoteIndx(benchmark::State& state)
{
    TProjectRows& rows = Rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto client = TMemClient::MemCreate(nullptr, "memNoteIndx");
        BuildEmptyTable(*client, rows.TableSet.GetItem(3));
        state.ResumeTiming();
        if (!client->LoadFromFile(rows.NoteIndxFile) || client->Table().RecordCount() != state.range(0))
            state.SkipWithError("load failed");
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LoadNoteIndx)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildItemsAndTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildItemsAndTree)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(10);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunWithRatios(argc, argv,
                                     {{{"BM_BuildItemsAndTree/100000", "BM_LoadNoteIndx/100000"},
                                       "items and tree / NoteIndx load (<= 1.0)"},
                                      {{"BM_BuildItemsAndTree/100000", "BM_BuildItemsAndTree/10000"},
                                       "100,000 items / 10,000 items (<= 12)"}});
    AllRows.clear();
    return result;
}
