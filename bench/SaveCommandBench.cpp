// The Save command of a project of 100,000 items after one character was typed into the note of
// the item its view window shows, against the bare store of the same tables.
//
// The project: 100,000 items in one view, each with a 1 KiB note, in an outline of random depth,
// written by the program's own model and store (the benchmarks' shared project, BenchProject.h),
// then opened into the real main window (shown offscreen) through the list of projects, so that
// its view window shows the first item's note. Backups are kept, as start-up defines it, so every
// store also rotates them. Everything shown goes through the Qt gateway, which waits for a store's
// work behind a modal progress with its event loop going; a box the program would show is recorded
// instead (a run that shows one is an error).
//
// What each side measures (wall time; the typing and the checks are outside it):
//   the Save command  from the File > Save action ("miSaveProject") triggered to the store done:
//                     the open view windows committed and the project's model written into its
//                     tables (TfmMain::CleanUpOpenViews), the model written again by the store's
//                     model writer, the tables written into their member files and deflated, the
//                     archive written and put in place, the backups rotated, the menus revised.
//   the bare store    TProjectManager::ZipToQPK of the same tables through the same gateway: the
//                     tables written and deflated, the archive written and placed, the backups
//                     rotated; no model written.
// Each repetition types one character and makes both, one after the other, so that both meet
// the same load of the machine. While each runs, a 10 ms timer ticks on the user-interface thread;
// the longest gap between two ticks (the start and the end counting as ticks) is the longest the
// window could neither repaint nor run a timer.
//
// Figures: the longest gap of the Save command over the repetitions (goal <= 100 ms), and the
// Save command's best time over the bare store's best time (goal <= 1.3). The event loop alone
// for 3 s gives the gaps the machine makes by itself (other programs' load) beside them.

#include "BenchGaps.h"
#include "BenchProject.h"
#include "Gateway.h"
#include "Ports.h"
#include "ScriptedGateway.h"
#include "main/FMain.h"
#include "noteeditor/NoteEditor.h"
#include "widgets/QtGateway.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

// The Qt gateway, but a box is recorded and answered with its safest answer instead of shown.
class TBenchGateway : public TQtGateway
{
public:
    using TQtGateway::TQtGateway;
    TModalResult Message(const TMessageRequest& request) override
    {
        Boxes.push_back(request.Text);
        return SafestAnswer(request.Buttons);
    }
    std::vector<std::string> Boxes;
};

// The project written once and opened into the shown main window.
struct TBench {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> List;
    std::unique_ptr<TfmMain> Main;
    TMainWindowPort* PreviousMain = nullptr;
    TComDoc* Document = nullptr;
    QTextEdit* Editor = nullptr;
    QAction* Save = nullptr;

    TBench()
    {
        std::filesystem::create_directories(Folder.Path() / "Backups");
        {
            std::mt19937 random(7);
            auto maker = Folders.NewList();
            WriteModelProject(*maker, Folders.ProjectPath(), kItems, random);
        }
        List = Folders.NewList();
        List->ProjectDefn().KeepBackups = true; // as start-up defines it
        Main = std::make_unique<TfmMain>();
        Main->resize(1024, 768);
        Main->show();
        QApplication::processEvents();
        PreviousMain = InstallMainWindow(Main.get());
        Main->Attach(List.get());
        TScriptedGateway scripted;
        TGateway* previous = InstallGateway(&scripted);
        List->OpenProject(*Main, Folders.ProjectPath(), false);
        QApplication::processEvents();
        InstallGateway(previous);
        const std::vector<TViewWindowPort*> windows = Main->ViewWindows();
        if (!scripted.Calls.empty() || List->DocumentCount() != 1 || windows.size() != 1) {
            std::fprintf(stderr, "the project did not open into one view window\n");
            std::abort();
        }
        Document = List->CurrentDocument;
        Document->ProjectManager().Module().ProgressBar = true;
        Editor = dynamic_cast<QWidget*>(windows.front())->findChild<TNoteEditor*>();
        Save = Main->findChild<QAction*>("miSaveProject");
        if (!Editor || !Save) {
            std::fprintf(stderr, "no note editor or no Save action\n");
            std::abort();
        }
    }
    ~TBench()
    {
        // The windows close from inside the event loop, as a person closes them.
        QEventLoop loop;
        QTimer::singleShot(0, Main.get(), [&] {
            Main->ClientArea()->closeAllSubWindows();
            loop.quit();
        });
        loop.exec();
        QApplication::processEvents();
        InstallMainWindow(PreviousMain);
        Main->Attach(nullptr);
        List.reset();
        Main.reset();
    }

    // One character typed into the shown note, as a key press and release reach the editor.
    void TypeOneCharacter()
    {
        Editor->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(Editor, &press);
        QApplication::sendEvent(Editor, &release);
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

// Over the repetitions: the worst gap of the command and of the bare store, and the best times.
struct TFigures {
    double CommandGap = 0;
    double CommandBest = 0;
    double StoreGap = 0;
    double StoreBest = 0;
    double AloneGap = 0;
    int Runs = 0;
};
TFigures GFigures;

void BM_SaveCommandAndBareStore(benchmark::State& state)
{
    TBench& bench = Bench();
    TBenchGateway gateway(bench.Main.get());
    TGateway* previous = InstallGateway(&gateway);
    TProjectManager& manager = bench.Document->ProjectManager();
    for (auto _ : state) {
        state.PauseTiming();
        bench.TypeOneCharacter();
        if (!manager.IsModified()) {
            state.SkipWithError("typing did not modify the project");
            break;
        }
        state.ResumeTiming();
        const TGaps command = MeasureGaps([&] { bench.Save->trigger(); });
        state.PauseTiming();
        QApplication::processEvents();
        if (manager.IsModified() || !gateway.Boxes.empty()) {
            state.SkipWithError(gateway.Boxes.empty() ? "the project was not saved"
                                                      : gateway.Boxes.front().c_str());
            break;
        }
        const TGaps store = MeasureGaps([&] {
            if (!manager.ZipToQPK(manager.GetFileName()))
                state.SkipWithError("the bare store failed");
        });
        QApplication::processEvents();
        state.ResumeTiming();
        state.SetIterationTime(command.Time / 1000.0);
        state.counters["command_ms"] = command.Time;
        state.counters["command_gap_ms"] = command.Longest;
        state.counters["store_ms"] = store.Time;
        state.counters["store_gap_ms"] = store.Longest;
        TFigures& f = GFigures;
        f.CommandGap = std::max(f.CommandGap, command.Longest);
        f.StoreGap = std::max(f.StoreGap, store.Longest);
        f.CommandBest = f.Runs == 0 ? command.Time : std::min(f.CommandBest, command.Time);
        f.StoreBest = f.Runs == 0 ? store.Time : std::min(f.StoreBest, store.Time);
        ++f.Runs;
    }
    InstallGateway(previous);
}

// The machine's own floor: the same timer with nothing but the event loop running.
void BM_EventLoopAlone(benchmark::State& state)
{
    Bench();
    for (auto _ : state) {
        const TGaps gaps = MeasureGaps([] {
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
        });
        state.SetIterationTime(gaps.Time / 1000.0);
        state.counters["gap_ms"] = gaps.Longest;
        GFigures.AloneGap = std::max(GFigures.AloneGap, gaps.Longest);
    }
}

BENCHMARK(BM_SaveCommandAndBareStore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_EventLoopAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(2);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const TFigures& f = GFigures;
    if (f.Runs > 0) {
        std::printf(
            "\nThe Save command after a one-character edit, project of 100,000 items: the whole command "
            "from the File > Save action to the store done, against the bare store of the same tables "
            "(ZipToQPK), %d runs:\n",
            f.Runs);
        std::printf("Save command longest gap at %d = %.1f ms (goal <= 100)\n", kItems, f.CommandGap);
        std::printf("Save command / bare store = %.2f (goal <= 1.3)\n", f.CommandBest / f.StoreBest);
        std::printf(
            "  Save command best %.1f ms, bare store best %.1f ms; longest gap of the bare store %.1f ms, "
            "of the event loop alone %.1f ms\n",
            f.CommandBest, f.StoreBest, f.StoreGap, f.AloneGap);
    }
    GBench.reset();
    benchmark::Shutdown();
    return 0;
}
