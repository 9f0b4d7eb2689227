// Opening a project through the list of projects, and merging a copy of a project into it, against
// the project-file manager's open of the same file, in the same run.
//
// The project: 100,000 items in one view, in an outline of random depth (each item's parent one of
// the hundred items before it, or none), each with a 1 KiB note, written as a real ".QPK" file by
// the program's own store (the view set writes itself into the tables, the manager zips them): the
// benchmarks' shared project (BenchProject.h). The
// copy: the project opened, 1% of its rows changed through the model (800 items edited: caption,
// note and a newer SK2; 100 added as last children; 100 last children without children deleted,
// each leaving a deletion record) and stored at another path, so that both share the project key.
//
// What each side measures (setup and teardown outside the timing):
//   BM_ManagerOpen       TProjectManager::OpenProjectFile of the project into a TMemClientSet of
//                        its own: extraction, the ten tables loaded and indexed. The reference.
//   BM_MultiDocOpen      TMultiDoc::OpenProject of the project, as the File menu opens it (the
//                        merge question on, nothing else open): a new project in the list, the
//                        manager's open as above, TViewSet::LoadFromClient (views, items, tree),
//                        the checks for copies, and the deletion of the extracted member files.
//                        Goal: <= 1.5 x BM_ManagerOpen.
//   BM_MergeCopy         TMultiDoc::UpdateProjectCopy of the opened copy into the opened project
//                        with ask and report off: the project's own objects written into its
//                        tables first (SaveToClient), every table merged by SK3, the deletion
//                        records applied, superseded rows purged, and the project's model rebuilt
//                        from its tables (LoadFromClient). Both projects are opened and loaded
//                        beforehand. Goal: <= 1.0 x BM_ManagerOpen.
// Both opens load the tables on one thread per core (the projects' default); the rest of an open
// and the whole merge run on one thread. The ratios are of CPU time of the whole process (every
// thread's), the best of the repetitions: the work done, which the neighbours on a shared machine
// disturb least. Wall-time ratios are printed beside them: there the reference has every core.

#include "BenchProject.h"
#include "BenchRatios.h"
#include "Gateway.h"
#include "Ports.h"
#include "ScriptedGateway.h"
#include "mtxMemTableStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

constexpr int kEdited = 800, kAdded = 100, kDeleted = 100;

// The stored project and its copy, made once; the folder goes with them.
struct TFiles {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> Maker = Folders.NewList();
    std::string Project = Folders.ProjectPath("Bench"), Copy = Folders.ProjectPath("BenchCopy");

    TFiles()
    {
        std::mt19937 random(7);
        WriteModelProject(*Maker, Project, kItems, random);
        WriteCopy(random);
    }
    ~TFiles() { Maker.reset(); }

    std::unique_ptr<TMultiDoc> NewList() { return Folders.NewList(); }

    // The project opened, 1% of its rows changed, stored at the copy's path.
    void WriteCopy(std::mt19937& random)
    {
        TComDoc* document = Maker->NewDocument();
        if (!document->ProjectManager().OpenProjectFile(Project) || !document->ViewSet().LoadFromClient())
            std::abort();
        document->ProjectManager().DeleteWorkFiles();
        TView& view = *document->ViewSet().GetView(0);
        std::vector<TSubdoc*> items;
        view.Items.CopyToList(items);
        std::shuffle(items.begin(), items.end(), random);
        size_t next = 0;
        for (int i = 0; i < kEdited; ++i) {
            TSubdoc* item = items[next++];
            item->SetCaption(item->TreeText + " edited");
            item->SetModified(true);
            StoreNote(*item, BenchNoteText(random, kNoteBytes));
        }
        for (int deleted = 0; deleted < kDeleted; ++next) {
            // A last child without children: no other item moves, so only its rows differ.
            TSubdoc* item = items[next];
            if (!item->Children.empty() || !item->Parent || item->Parent->Children.back() != item)
                continue;
            item->Parent->Children.pop_back();
            document->ViewSet().MarkItemRemoved(item);
            ++deleted;
        }
        for (int i = 0; i < kAdded; ++i) {
            TSubdoc* parent = items[next++];
            TSubdoc* item = view.Items.AddItemUnder(parent, "Added " + std::to_string(i));
            StoreNote(*item, BenchNoteText(random, kNoteBytes));
        }
        document->ProjectManager().SetFileName(Copy);
        if (!document->ProjectManager().StoreToCurrentPath())
            std::abort();
        Maker->CloseDocument(document);
    }
};

TFiles& Files()
{
    static TFiles files;
    return files;
}

// Every box shown is recorded; a run that shows one is an error (a merge question, a failure).
TScriptedGateway GGateway;

bool Quiet(benchmark::State& state)
{
    if (GGateway.Calls.empty())
        return true;
    state.SkipWithError(("a box was shown: " + GGateway.Calls.front().Text).c_str());
    return false;
}

void BM_ManagerOpen(benchmark::State& state)
{
    TFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        auto tables = std::make_unique<TMemClientSet>(nullptr, "Bench");
        tables->Configure("mem", "vm_", &files.Folders.TableSet, (files.Folders.Root / "work").string(),
                          "vm2");
        TProjectManager manager(files.Maker->ProjectDefn(), nullptr, TReporter{});
        manager.SetTables(tables.get());
        mtxReleaseCachedChunks();
        state.ResumeTiming();
        if (!manager.OpenProjectFile(files.Project) || !manager.TablesReady())
            state.SkipWithError("open failed");
        state.PauseTiming();
        manager.DeleteWorkFiles();
        tables.reset();
        state.ResumeTiming();
    }
}

void BM_MultiDocOpen(benchmark::State& state)
{
    TFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = files.NewList();
        mtxReleaseCachedChunks();
        GGateway.Calls.clear();
        state.ResumeTiming();
        list->OpenProject(MainWindow(), files.Project, false);
        state.PauseTiming();
        if (Quiet(state) &&
            (list->DocumentCount() != 1 || list->FirstDocument()->ViewSet().ViewCount() != 1 ||
             list->FirstDocument()->ViewSet().GetView(0)->Items.Count() != kItems))
            state.SkipWithError("the project did not open whole");
        list.reset();
        state.ResumeTiming();
    }
}

void BM_MergeCopy(benchmark::State& state)
{
    TFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = files.NewList();
        TComDoc* opened[2] = {};
        for (int i = 0; i < 2; ++i) {
            opened[i] = list->NewDocument();
            if (!opened[i]->ProjectManager().OpenProjectFile(i == 0 ? files.Project : files.Copy) ||
                !opened[i]->ViewSet().LoadFromClient())
                std::abort();
            opened[i]->ProjectManager().DeleteWorkFiles();
        }
        mtxReleaseCachedChunks();
        GGateway.Calls.clear();
        TMergeCounts counts;
        state.ResumeTiming();
        const bool merged = list->UpdateProjectCopy(*opened[1], counts, false, false);
        state.PauseTiming();
        if (Quiet(state) &&
            (!merged || counts.Edits < kEdited || counts.Additions < kAdded || counts.Deletions != kDeleted ||
             opened[0]->ViewSet().GetView(0)->Items.Count() != kItems + kAdded - kDeleted))
            state.SkipWithError("the merge did not bring the copy's changes");
        state.counters["additions"] = counts.Additions;
        state.counters["edits"] = counts.Edits;
        state.counters["deletions"] = counts.Deletions;
        list.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ManagerOpen)->Apply(ProcessTimeRuns);
BENCHMARK(BM_MultiDocOpen)->Apply(ProcessTimeRuns);
BENCHMARK(BM_MergeCopy)->Apply(ProcessTimeRuns);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TGateway* previous = InstallGateway(&GGateway);
    TBestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\nRatios (ours / the manager's open; CPU time of the process, wall time beside it):\n");
    const struct {
        const char* Name;
        const char* Label;
    } pairs[] = {{"BM_MultiDocOpen", "TMultiDoc::OpenProject (goal <= 1.5)"},
                 {"BM_MergeCopy", "UpdateProjectCopy       (goal <= 1.0)"}};
    for (const auto& pair : pairs)
        if (const std::string ratios = times.CpuAndWallRatios(pair.Name, "BM_ManagerOpen"); !ratios.empty())
            std::printf("  %s  %s\n", pair.Label, ratios.c_str());
    benchmark::Shutdown();
    InstallGateway(previous);
    return 0;
}
