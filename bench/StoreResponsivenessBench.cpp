// The user interface while a project of 100,000 items is stored: a 10 ms timer ticks on the
// user-interface thread through the store, and the longest gap between two ticks (the store's
// start and end count as ticks) is the longest the window could neither repaint nor run a timer.
//
// The project: 100,000 items in one view, each with a 1 KiB note (the benchmarks' shared project,
// BenchProject.h), open in a list of projects, stored once beforehand so that every measured store
// also sets the previous file's comment and moves it to the backups, as a save of a project that
// was saved before does. The real main window is shown offscreen, the Qt gateway installed over
// it, the progress gauge on.
//
// What each side measures:
//   BM_Store/responsive   TProjectManager::ZipToQPK through the Qt gateway, which waits for the
//                         store's work behind a modal progress with its event loop going.
//                         Goal: longest gap < 100 ms.
//   BM_Store/bare         The same store through a gateway that waits without its event loop
//                         (as every store did before): the whole store is one gap.
//   BM_StoreModel/...     The project's whole store as Save makes it (StoreToCurrentPath): the view
//                         set first writes itself into the tables on the user-interface thread,
//                         then the store. For information: the model's writing is not waited for.
//   BM_EventLoopAlone     The timer with the event loop alone for 5 s: the gaps that the machine
//                         makes by itself (other programs' load), the floor of the figures above.
// Each figure is the worst of the repetitions; the store's wall time is printed beside it.
//
// Bytes written: BM_StoreBytes makes one store (ZipToQPK, bare wait) and reads what the process
// wrote meanwhile from /proc/self/io (wchar: every byte passed to a write, by every thread). Less
// the member files the store writes into the work folder (their sizes afterwards), what is left is
// what the store writes of archives; against the size of the archive it leaves at the path.
// Goal: <= 1.1 (the new archive written once; the previous file, which becomes the backup, only
// gets its comment at its end).

#include "BackgroundWork.h"
#include "BenchGaps.h"
#include "BenchProject.h"
#include "main/FMain.h"
#include "Gateway.h"
#include "widgets/QtGateway.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

// The Qt gateway without its event loop while a work runs: the user-interface thread blocks.
class TBareWaitGateway : public TQtGateway
{
public:
    using TQtGateway::TQtGateway;
    void WaitForWork(TBackgroundWork& work) override { TGateway::WaitForWork(work); }
};

// The open project, made once in a folder of its own, which goes with it.
struct TBench {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> List;
    TComDoc* Document = nullptr;
    std::unique_ptr<TfmMain> Main;

    TBench()
    {
        std::filesystem::create_directories(Folder.Path() / "Backups");
        List = Folders.NewList();
        List->ProjectDefn().KeepBackups = true; // as start-up defines it
        std::mt19937 random(7);
        Document = List->NewDocument();
        TProjectManager& manager = Document->ProjectManager();
        if (!manager.NewProject())
            std::abort();
        TView* view = Document->ViewSet().AddView();
        view->ShortId = view->LongId = "Bench";
        std::vector<TSubdoc*> made;
        made.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            const int parent = PickParent(i, random);
            TSubdoc* item = view->Items.AddItemUnder(parent < 0 ? nullptr : made[static_cast<size_t>(parent)],
                                                     "Item " + std::to_string(i));
            made.push_back(item);
        }
        manager.SetFileName(Folders.ProjectPath());
        if (!manager.StoreToCurrentPath())
            std::abort();
        for (TSubdoc* item : made)
            StoreNote(*item, BenchNoteText(random, kNoteBytes));
        if (!manager.StoreToCurrentPath())
            std::abort();
        manager.Module().ProgressBar = true;
        Main = std::make_unique<TfmMain>();
        Main->resize(1024, 768);
        Main->show();
        QApplication::processEvents();
    }
};

// Freed by main while the application still exists.
std::unique_ptr<TBench> GBench;

TBench& Bench()
{
    if (!GBench)
        GBench = std::make_unique<TBench>();
    return *GBench;
}

// How long the event loop runs alone for the machine's floor: about as long as a store.
constexpr int kAloneMs = 5000;

// The worst gap and the store's time of the worst run, per benchmark.
std::map<std::string, TGaps> GWorst;

template <class TStore> void MeasureStores(benchmark::State& state, const std::string& name, TStore store)
{
    const bool responsive = state.range(0) != 0;
    TBench& bench = Bench();
    TQtGateway qt(bench.Main.get());
    TBareWaitGateway bare(bench.Main.get());
    TGateway* previous = InstallGateway(responsive ? static_cast<TGateway*>(&qt) : &bare);
    for (auto _ : state) {
        const TGaps gaps = MeasureGaps([&] {
            if (!store(bench.Document->ProjectManager()))
                state.SkipWithError("the store failed");
        });
        state.SetIterationTime(gaps.Time / 1000.0);
        state.counters["gap_ms"] = gaps.Longest;
        TGaps& worst = GWorst[name + (responsive ? "/responsive" : "/bare")];
        if (gaps.Longest > worst.Longest)
            worst = gaps;
        QApplication::processEvents();
    }
    InstallGateway(previous);
}

void BM_Store(benchmark::State& state)
{
    MeasureStores(state, "BM_Store",
                  [](TProjectManager& manager) { return manager.ZipToQPK(manager.GetFileName()); });
}

void BM_StoreModel(benchmark::State& state)
{
    MeasureStores(state, "BM_StoreModel",
                  [](TProjectManager& manager) { return manager.StoreToCurrentPath(); });
}

// Bytes the process has passed to writes so far ("wchar" of /proc/self/io); -1 when unknown.
long long WrittenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

struct TStoreBytes {
    long long Written = -1; // wchar over the store
    long long Members = 0;  // the member files it wrote into the work folder
    long long Archive = 0;  // the archive it left at the path
};
TStoreBytes GStoreBytes;

void BM_StoreBytes(benchmark::State& state)
{
    TBench& bench = Bench();
    TBareWaitGateway bare(bench.Main.get());
    TGateway* previous = InstallGateway(&bare);
    TProjectManager& manager = bench.Document->ProjectManager();
    for (auto _ : state) {
        const long long before = WrittenBytes();
        if (!manager.ZipToQPK(manager.GetFileName()))
            state.SkipWithError("the store failed");
        const long long after = WrittenBytes();
        TStoreBytes bytes;
        if (before >= 0 && after >= 0)
            bytes.Written = after - before;
        for (const std::string& member : QZip::ProjectMemberFiles())
            bytes.Members +=
                static_cast<long long>(std::filesystem::file_size(bench.Folder.Path() / "work" / member));
        bytes.Archive = static_cast<long long>(std::filesystem::file_size(manager.GetFileName()));
        GStoreBytes = bytes;
        state.counters["wchar"] = double(bytes.Written);
    }
    InstallGateway(previous);
}

// The machine's own floor: the same timer with nothing but the event loop running, for as long as
// a store takes. Other programs on the machine make gaps of their own.
void BM_EventLoopAlone(benchmark::State& state)
{
    Bench();
    for (auto _ : state) {
        const TGaps gaps = MeasureGaps([] {
            QEventLoop loop;
            QTimer::singleShot(kAloneMs, &loop, &QEventLoop::quit);
            loop.exec();
        });
        state.SetIterationTime(gaps.Time / 1000.0);
        state.counters["gap_ms"] = gaps.Longest;
        TGaps& worst = GWorst["BM_EventLoopAlone"];
        if (gaps.Longest > worst.Longest)
            worst = gaps;
    }
}

void Settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ArgNames({"responsive"});
}

BENCHMARK(BM_Store)->Apply(Settings)->Arg(1)->Arg(0);
BENCHMARK(BM_StoreModel)->Apply(Settings)->Arg(1)->Arg(0);
BENCHMARK(BM_StoreBytes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
BENCHMARK(BM_EventLoopAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

const TGaps* Worst(const std::string& name)
{
    const auto found = GWorst.find(name);
    return found == GWorst.end() ? nullptr : &found->second;
}

void PrintLine(const char* what, const std::string& name, const char* goal)
{
    if (const TGaps* gaps = Worst(name))
        std::printf("  %-44s longest gap %8.1f ms%s   (over %.1f ms)\n", what, gaps->Longest, goal,
                    gaps->Time);
    else
        std::printf("  %-44s not measured\n", what);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nStore of a project of 100,000 items, gaps between 10 ms ticks on the user-interface "
                "thread (worst of the repetitions):\n");
    PrintLine("store, waited on behind a modal progress", "BM_Store/responsive", " (goal < 100)");
    PrintLine("store, bare wait (as before)", "BM_Store/bare", "");
    PrintLine("model written, then the store (Save)", "BM_StoreModel/responsive", "");
    PrintLine("model written, then the store, bare wait", "BM_StoreModel/bare", "");
    PrintLine("the event loop alone (the machine's floor)", "BM_EventLoopAlone", "");
    if (GStoreBytes.Written >= 0 && GStoreBytes.Archive > 0) {
        const long long archives = GStoreBytes.Written - GStoreBytes.Members;
        std::printf(
            "\nOne store (ZipToQPK): wchar %lld bytes, member files %lld bytes, archive left %lld bytes\n",
            GStoreBytes.Written, GStoreBytes.Members, GStoreBytes.Archive);
        std::printf("bytes written by a store, less its member files / archive = %.3f (goal <= 1.1)\n",
                    double(archives) / double(GStoreBytes.Archive));
    }
    GBench.reset();
    benchmark::Shutdown();
    return 0;
}
