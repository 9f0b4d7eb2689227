// The view set over the project tables: TViewSet::LoadFromClient and TViewSet::SaveToClient
// against the table work that an open and a store do anyway for the same four tables (ProjView,
// NoteView, NoteHdr, NoteIndx), in the same run.
//
// The project: one ProjView row, one NoteView row, 100,000 items in that one view, each a NoteHdr
// row with a 1 KiB note (RichText) and its NoteIndx row, in an outline of random depth (a parent
// among the last hundred items, one item in twenty a root): the benchmarks' shared project
// (BenchProject.h) filled straight into the tables. The rows are as a save leaves them:
// they are filled, loaded into a view set and saved once before anything is measured.
//
// The reference work:
//   table load  each of the four member files read from the disk (the page cache, after the first
//               run) into a fresh table built from its definition, with TMemClient::LoadFromFile,
//               one table after another on one thread: the bytes read, the rows decoded and every
//               index built. This is what an open of the project costs for these tables beyond
//               inflating the archive; the schema checks of the set's load are left out.
//   table save  each of the four tables written into its member file with TMemClient::SaveToFile,
//               one after another on one thread (the stream encoded and the file written).
// LoadFromClient runs on the tables already in memory and builds a new view set each time;
// SaveToClient runs on a loaded model, once unchanged (every row already holds what the model
// would write) and once after every item's caption was edited (every NoteHdr row is rewritten).
//
// Times are CPU times of the running thread, the best of the repetitions. Ratios, printed at the
// end with the goals: LoadFromClient <= 0.5 x table load; SaveToClient <= 1.0 x table save (both
// the unchanged and the edited model). The ratios move with the machine's load: the view set
// visits rows and items that stand anywhere in memory, while the table load and save stream
// through theirs, so neighbours that fill the shared caches slow the view set more; run it when
// the machine is quiet and note the load (uptime) beside the figures.
//
// Memory: this program counts every heap block of the process through its own allocator hooks
// (malloc_usable_size of each block, so allocator slack is counted and page-level overhead is
// not). The tables' own memory is what the four freshly loaded tables hold after their load; the
// model's is the high-water mark of the heap during LoadFromClient above what was in use before it
// (the view set, its views and items, and whatever the load used on the way), with the held heap
// after the load beside it. The engine's cache of freed chunks is emptied before each measurement
// so that reused chunks do not hide what a step needs. Goal: model peak <= 0.5 x the tables' own.
// The hooks are left out of a sanitizer build, whose allocator they would replace.

#include "BenchHeap.h"
#include "BenchProject.h"
#include "BenchRatios.h"
#include "mtxMemTableStore.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <random>

namespace
{

using namespace BenchProject;

// The four tables of the view set, as the project's table set orders them.
constexpr int kModelTables = 4;

// The project's tables in memory, filled once and saved into their member files.
struct TProject {
    TTempFolder Folder;
    TTableSet TableSet{"td", nullptr};
    TMemClientSet Tables{nullptr, "Bench"};
    std::vector<std::string> MemberFiles; // of the four model tables
    std::filesystem::path SaveFolder = Folder.Path() / "saved";

    TProject()
    {
        std::filesystem::create_directories(SaveFolder);
        DefineProjectTables(TableSet);
        Tables.Configure("mem", "vm_", &TableSet, Folder.Path().string(), "vm2");
        Tables.SetThreads(1);
        if (!Tables.LoadTables())
            std::abort();
        std::mt19937 random(23);
        FillItemRows(Tables, FillViewRows(Tables), kItems, random);
        // The rows as a save leaves them: loaded into a model and written back.
        TViewSet model(nullptr, nullptr, nullptr);
        model.Tables = &Tables;
        if (!model.LoadFromClient() || !model.SaveToClient() || model.Views.size() != 1 ||
            model.Views[0]->Items.Count() != kItems)
            std::abort();
        for (int t = 0; t < kModelTables; ++t) {
            const TTableDef& definition = TableSet.GetItem(t);
            MemberFiles.push_back(Tables.MemberFilePath(definition));
            Tables.ClientByName(Tables.ClientName(definition))->SaveToFile(MemberFiles.back());
        }
    }

    // Fresh clients of the four model tables, built empty from their definitions.
    std::vector<std::unique_ptr<TMemClient>> EmptyClients() const
    {
        std::vector<std::unique_ptr<TMemClient>> clients;
        for (int t = 0; t < kModelTables; ++t) {
            const TTableDef& definition = TableSet.GetItem(t);
            clients.push_back(TMemClient::MemCreate(nullptr, Tables.ClientName(definition)));
            BuildEmptyTable(*clients.back(), definition);
        }
        return clients;
    }

    // A view set loaded from the tables in memory.
    std::unique_ptr<TViewSet> LoadedModel()
    {
        auto model = std::make_unique<TViewSet>(nullptr, nullptr, nullptr);
        model->Tables = &Tables;
        if (!model->LoadFromClient())
            return nullptr;
        return model;
    }
};

// Made on first use and freed by main before the program ends (the engine's tables must go before
// its static chunk cache does).
std::unique_ptr<TProject> GProject;

TProject& Project()
{
    if (!GProject)
        GProject = std::make_unique<TProject>();
    return *GProject;
}

int ItemsOf(const TViewSet& model)
{
    int items = 0;
    for (const auto& view : model.Views)
        items += view->Items.Count();
    return items;
}

void BM_TableLoad(benchmark::State& state)
{
    TProject& project = Project();
    for (auto _ : state) {
        state.PauseTiming();
        auto clients = project.EmptyClients();
        state.ResumeTiming();
        for (int t = 0; t < kModelTables; ++t)
            if (!clients[size_t(t)]->LoadFromFile(project.MemberFiles[size_t(t)]))
                state.SkipWithError("load failed");
        state.PauseTiming();
        if (clients[2]->Table().RecordCount() != kItems || clients[3]->Table().RecordCount() != kItems)
            state.SkipWithError("rows missing");
        clients.clear();
        state.ResumeTiming();
    }
}

void BM_LoadFromClient(benchmark::State& state)
{
    TProject& project = Project();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<TViewSet>(nullptr, nullptr, nullptr);
        model->Tables = &project.Tables;
        state.ResumeTiming();
        if (!model->LoadFromClient())
            state.SkipWithError("load failed");
        state.PauseTiming();
        if (ItemsOf(*model) != kItems)
            state.SkipWithError("items missing");
        model.reset();
        state.ResumeTiming();
    }
}

void BM_TableSave(benchmark::State& state)
{
    TProject& project = Project();
    std::vector<std::string> paths;
    for (int t = 0; t < kModelTables; ++t)
        paths.push_back(
            (project.SaveFolder / std::filesystem::path(project.MemberFiles[size_t(t)]).filename()).string());
    for (auto _ : state)
        for (int t = 0; t < kModelTables; ++t)
            project.Tables.ClientByName(project.Tables.ClientName(project.TableSet.GetItem(t)))
                ->SaveToFile(paths[size_t(t)]);
}

void BM_SaveToClientUnchanged(benchmark::State& state)
{
    TProject& project = Project();
    auto model = project.LoadedModel();
    if (!model || ItemsOf(*model) != kItems) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state)
        if (!model->SaveToClient())
            state.SkipWithError("save failed");
}

void BM_SaveToClientEdited(benchmark::State& state)
{
    TProject& project = Project();
    auto model = project.LoadedModel();
    if (!model || ItemsOf(*model) != kItems) {
        state.SkipWithError("load failed");
        return;
    }
    std::vector<TSubdoc*> items;
    model->CollectItems(items);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string suffix = " (edit " + std::to_string(++round) + ")";
        for (TSubdoc* item : items)
            item->SetCaption(item->Descriptor + suffix);
        state.ResumeTiming();
        if (!model->SaveToClient())
            state.SkipWithError("save failed");
    }
}

void Timed(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5);
}

BENCHMARK(BM_TableLoad)->Apply(Timed);
BENCHMARK(BM_LoadFromClient)->Apply(Timed);
BENCHMARK(BM_TableSave)->Apply(Timed);
BENCHMARK(BM_SaveToClientUnchanged)->Apply(Timed);
BENCHMARK(BM_SaveToClientEdited)->Apply(Timed);

// The heap the four loaded tables hold, and the model's peak and held heap over its load.
void ReportMemory()
{
#if TALLOWIN_COUNT_HEAP
    TProject& project = Project();
    int64_t tables = 0, peak = 0, held = 0;
    for (int round = 0; round < 3; ++round) {
        {
            auto clients = project.EmptyClients();
            mtxReleaseCachedChunks();
            const int64_t before = GHeapNow.load();
            for (int t = 0; t < kModelTables; ++t)
                if (!clients[size_t(t)]->LoadFromFile(project.MemberFiles[size_t(t)]))
                    std::abort();
            tables = std::max(tables, GHeapNow.load() - before);
        }
        {
            auto model = std::make_unique<TViewSet>(nullptr, nullptr, nullptr);
            model->Tables = &project.Tables;
            mtxReleaseCachedChunks();
            const int64_t before = GHeapNow.load();
            GHeapPeak = before;
            if (!model->LoadFromClient() || ItemsOf(*model) != kItems)
                std::abort();
            peak = std::max(peak, GHeapPeak.load() - before);
            held = std::max(held, GHeapNow.load() - before);
        }
    }
    const double mib = 1048576.0;
    std::printf("\nMemory of 100,000 items (heap counted by this program's allocator hooks):\n");
    std::printf("  the four tables, loaded           %8.1f MiB\n", double(tables) / mib);
    std::printf("  model, peak over LoadFromClient   %8.1f MiB  %5.2fx the tables (goal <= 0.5)\n",
                double(peak) / mib, tables > 0 ? double(peak) / double(tables) : 0.0);
    std::printf("  model, held after LoadFromClient  %8.1f MiB  %5.2fx the tables\n", double(held) / mib,
                tables > 0 ? double(held) / double(tables) : 0.0);
#else
    std::printf("\nMemory: not counted in a sanitizer build\n");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Header and footer texts and page fonts are Qt documents and fonts.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const int result = RunWithRatios(
        argc, argv,
        {{{"BM_LoadFromClient", "BM_TableLoad"}, "LoadFromClient / table load (<= 0.5)"},
         {{"BM_SaveToClientUnchanged", "BM_TableSave"}, "SaveToClient, unchanged / table save (<= 1)"},
         {{"BM_SaveToClientEdited", "BM_TableSave"}, "SaveToClient, edited / table save (<= 1)"}});
    ReportMemory();
    GProject.reset();
    return result;
}
