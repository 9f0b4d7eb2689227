// Print All Items in View of a large view: from the command until the note editor window is ready
// (the audit document shown in it, its first page laid out), at 1,000, 10,000 and 100,000 items,
// and the longest gap of the event loop from the command until the window's document is laid out
// to its end, at 100,000 items; closing the window again is timed on its own.
//
// Each item has a note of 512 bytes of RTF prose. The view is shown in a view window of a maximised
// main window (offscreen); the command is the view window's own, so the whole path is measured:
// the open views committed, the items collected, the audit document and the note editor window's
// twin of it assembled, the twin taken by the window and shown. A zero timer is the probe (the
// longest time between two of its ticks is the longest gap): it ticks from the command on, through
// the parts of the assembly, between which the events run. The window is modal; the dialog
// runner's handler answers it: it runs the window's event loop, notes when the document has been
// painted with its first page laid out, waits until the document is laid out to its end and closes
// the window unchanged. The time from the probe's last tick until the command has returned (the
// window closed, the documents let go) is printed beside, without a goal.
//
// The command runs three times on each window; the quickest of the three to the window ready counts
// (the run the machine's neighbours disturbed least), and the longest gap of all three.
//
// On the window of 100,000 items the command then runs once more, and the person types a character
// at the start of the document and closes the window keeping the changes: the edited document goes
// back and is cut apart into the items' notes. The time the character took, the longest gap from
// the close until the command has returned, and that time, are printed without a goal.
//
// Goals: the time to the window ready at 100,000 items at most 12 times that at 10,000 (it grows
// with the items, no faster); the longest gap at 100,000 items at most 100 ms. Beside the gap the
// time the user-interface thread ran within it is printed (on a busy machine the gap also holds
// the time the thread waited for a core), and the longest gap of the same probe while the window
// of 1,000 items does nothing for a second: what the machine's load alone costs. With
// PRINTVIEW_PICTURE set to a folder, a picture of each window as it is ready is saved there.

#include "BenchNotes.h"
#include "BenchProject.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "ULocations.h"
#include "USystemParameters.h"
#include "WPRichText.h"
#include "main/FMain.h"
#include "noteeditor/FWpEditorWindow.h"
#include "outline/ClassView.h"
#include "viewwindow/FMDIChild.h"
#include "widgets/DialogHooks.h"
#include "widgets/DialogRunner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace
{

using namespace BenchProject;

constexpr size_t kAuditNoteBytes = 512;
// The command runs this often on each window.
constexpr int kRuns = 3;
// A window whose document is not laid out to its end by then is closed all the same.
constexpr qint64 kLayoutLimitMs = 300000;

// Time the calling thread has run, in milliseconds.
double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest gap between two ticks of the probe and the thread's running time within it.
struct TGap {
    qint64 Wall = 0;
    double Running = 0;
};

// One Print All Items in View.
struct TPrintRun {
    double ReadyMs = 0;      // from the command until the window is ready
    double ReadyCpuMs = 0;   // the time the user-interface thread ran meanwhile
    double FirstReadyMs = 0; // of the first run on the window (the quickest is kept in ReadyMs)
    double LayoutMs = 0;     // from the window ready until its document is laid out to its end
    bool LaidOut = false;
    TGap Longest;
    qint64 CloseMs = 0; // closing the window and letting go of the document, after the longest gap
    // With an edit kept: the first character typed into the document, from the close until the
    // command has returned, and the longest gap of that.
    qint64 TypeMs = 0;
    qint64 KeepMs = 0;
    TGap KeepLongest;
};

// Counts the paintings of a widget.
class TPaintCount : public QObject
{
public:
    explicit TPaintCount(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
    ~TPaintCount() override
    {
        if (FWidget)
            FWidget->removeEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWidget && event->type() == QEvent::Paint)
            ++Count;
        return false;
    }

private:
    QPointer<QWidget> FWidget;
};

// A project in memory with one view of `items` items, each with a note, shown in a view window of a
// maximised main window whose print commands open the note editor window.
struct TWindow {
    TTempFolder Folder;
    TScriptedGateway Gateway;
    TSeamGuard<TGateway> GatewayGuard{&Gateway, InstallGateway};
    TExceptionSet Log;
    TSystemParameterSet Settings{"/nonexistent/settings.INI"};
    TStandardLocations Locations{Folder.Path().string(), Folder.Path().string(), &Log};
    TTableSet TableSet{"td", nullptr};
    TStartupRecord Record;
    std::unique_ptr<TMultiDoc> Docs;
    std::unique_ptr<TfmMain> Main;
    std::unique_ptr<TWordPadEditorPort> EditorPort;
    TMainWindowPort* PreviousMain = nullptr;
    TNoteEditorPort* PreviousEditor = nullptr;
    TView* View = nullptr;
    TfmMDIChild* Child = nullptr;
    int Items = 0;

    explicit TWindow(int items) : Items(items)
    {
        // Between the parts of work done in steps the events run, as the program's gateway runs
        // them (the scripted one answers the boxes).
        Gateway.BetweenSteps = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        Locations.CheckDirectories();
        DefineProjectTables(TableSet);
        Docs = std::make_unique<TMultiDoc>(&Settings, true, Record, &Log, &TableSet, &Locations, nullptr,
                                           nullptr);
        Main = std::make_unique<TfmMain>();
        Main->Attach(Docs.get());
        PreviousMain = InstallMainWindow(Main.get());
        InstallDialogHooks(
            Main->Hooks, [this] { return Docs.get(); }, Main.get());
        EditorPort = std::make_unique<TWordPadEditorPort>(Main.get());
        PreviousEditor = InstallNoteEditor(EditorPort.get());
        Main->resize(1200, 900);
        Main->show();
        TComDoc* doc = Docs->NewDocument();
        doc->ProjectManager().NewProject();
        doc->ProjectManager().SetFileName((Folder.Path() / "Projects" / "Bench.QPK").string());
        View = doc->ViewSet().AddView();
        View->LongId = "Print";
        View->ViewHdrSK3 = NewSerialKey();
        std::mt19937 random(5);
        TSubdoc* last = nullptr;
        for (int i = 0; i < items; ++i) {
            last = View->Items.AddItemUnder(nullptr, "Item " + std::to_string(i), last);
            StoreNote(*last, BenchNoteText(random, kAuditNoteBytes));
        }
        View->RenumberTree();
        Child = dynamic_cast<TfmMDIChild*>(TClassView::NewViewWindow(*Main, *View));
        if (!Child)
            std::abort();
        Main->ClientArea()->subWindowList().at(0)->showMaximized();
        QApplication::processEvents();
        // The items' rows written, as in a project opened from its file.
        Main->CleanUpOpenViews();
    }
    ~TWindow()
    {
        Main->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        InstallNoteEditor(PreviousEditor);
        InstallMainWindow(PreviousMain);
        Main->Attach(nullptr);
        Main.reset();
        Docs->FreeAll();
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // The longest gap between two ticks of the probe while the window does nothing.
    TGap LongestGapIdle(int milliseconds)
    {
        QApplication::processEvents();
        QEventLoop loop;
        QElapsedTimer since;
        double ran = ThreadMilliseconds();
        TGap longest;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 gap = since.restart();
            const double now = ThreadMilliseconds();
            if (gap > longest.Wall)
                longest = {gap, now - ran};
            ran = now;
        });
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        since.start();
        probe.start();
        loop.exec();
        return longest;
    }

    // Runs the command from the event loop, as a click on its menu entry does, and works the note
    // editor window it opens as described at the top. The probe ticks from the command on: the
    // gaps of the audit document's assembly and copy count as well as those of the window's.
    TPrintRun PrintAllItemsInView(bool keepAnEdit = false)
    {
        TPrintRun run;
        // From the close with an edit kept until the command has returned.
        QElapsedTimer keeping;
        QElapsedTimer command;
        double commandRan = 0;
        QElapsedTimer since;
        QElapsedTimer ready;
        double ran = 0;
        // The window while it is shown, and the loop that waits for its document to be laid out.
        TfmWordPad* form = nullptr;
        std::unique_ptr<TPaintCount> painted;
        QEventLoop* waiting = nullptr;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 gap = since.restart();
            const double now = ThreadMilliseconds();
            if (keeping.isValid()) {
                if (gap > run.KeepLongest.Wall)
                    run.KeepLongest = {gap, now - ran};
            } else if (gap > run.Longest.Wall) {
                run.Longest = {gap, now - ran};
            }
            ran = now;
            if (!form || !waiting)
                return;
            TNoteEditor& editor = *form->Editor();
            if (!ready.isValid()) {
                if (painted->Count == 0 || !editor.FirstPageLaidOut())
                    return;
                run.ReadyMs = static_cast<double>(command.nsecsElapsed()) / 1e6;
                run.ReadyCpuMs = now - commandRan;
                ready.start();
                // The window as it is ready, to be looked at (PRINTVIEW_PICTURE=folder).
                if (const char* folder = std::getenv("PRINTVIEW_PICTURE"))
                    form->grab().save(QString::fromLocal8Bit(folder) +
                                      QStringLiteral("/print-all-items-%1.png").arg(Items));
            }
            const QTextLayout* last = editor.document()->lastBlock().layout();
            run.LaidOut = last && last->lineCount() > 0;
            if (run.LaidOut || ready.elapsed() > kLayoutLimitMs) {
                run.LayoutMs = static_cast<double>(ready.nsecsElapsed()) / 1e6;
                waiting->quit();
            }
        });
        const TDialogHandlerGuard answer(TfmWordPad::kObjectName, [&](QDialog& dialog) {
            form = &dynamic_cast<TfmWordPad&>(dialog);
            painted = std::make_unique<TPaintCount>(form->Editor()->viewport());
            QEventLoop loop;
            waiting = &loop;
            loop.exec();
            waiting = nullptr;
            painted.reset();
            if (keepAnEdit) {
                QElapsedTimer typing;
                typing.start();
                QTextCursor start(form->Editor()->document());
                start.insertText(QStringLiteral("x"));
                run.TypeMs = typing.elapsed();
                Gateway.Answer(mrYes); // Save Changes? Yes
                keeping.start();
                since.restart(); // the character's time is told on its own
            }
            form = nullptr;
            dialog.reject(); // unchanged, the window closes without asking
        });
        QEventLoop done;
        QTimer::singleShot(0, [&] {
            command.start();
            commandRan = ThreadMilliseconds();
            ran = commandRan;
            since.start();
            probe.start();
            Child->AuditCurrentView1Click();
            // The gap of closing the window, from the probe's last tick to the command's end.
            run.CloseMs = since.elapsed();
            if (keeping.isValid()) {
                run.KeepMs = keeping.elapsed();
                if (run.CloseMs > run.KeepLongest.Wall)
                    run.KeepLongest = {run.CloseMs, 0};
            }
            probe.stop();
            done.quit();
        });
        done.exec();
        return run;
    }
};

std::map<int, TPrintRun> GRuns;
TGap GFloor;
TPrintRun GKeep;

void BM_PrintAllItemsInView(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    auto window = std::make_unique<TWindow>(items);
    if (items == 1000)
        GFloor = window->LongestGapIdle(1000);
    for (auto _ : state) {
        const TPrintRun run = window->PrintAllItemsInView();
        state.SetIterationTime(run.ReadyMs / 1000.0);
        // The quickest of the runs to the window ready (the one the neighbours disturbed least), the
        // longest gap of them all.
        const auto found = GRuns.find(items);
        if (found == GRuns.end()) {
            GRuns[items] = run;
            GRuns[items].FirstReadyMs = run.ReadyMs;
        } else {
            TPrintRun& kept = found->second;
            if (run.ReadyMs < kept.ReadyMs) {
                kept.ReadyMs = run.ReadyMs;
                kept.ReadyCpuMs = run.ReadyCpuMs;
                kept.LayoutMs = run.LayoutMs;
            }
            kept.LaidOut = kept.LaidOut && run.LaidOut;
            if (run.Longest.Wall > kept.Longest.Wall)
                kept.Longest = run.Longest;
            kept.CloseMs = std::max(kept.CloseMs, run.CloseMs);
        }
        state.counters["layout_s"] = run.LayoutMs / 1000.0;
        state.counters["gap_ms"] = static_cast<double>(run.Longest.Wall);
    }
    state.SetLabel("from the command to the note editor window ready");
    if (items == 100000)
        GKeep = window->PrintAllItemsInView(true);
    window.reset();
}

BENCHMARK(BM_PrintAllItemsInView)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No display needed: the windows are shown on the offscreen platform.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nPrint All Items in View (items with notes of %zu bytes):\n", kAuditNoteBytes);
    for (const auto& [items, run] : GRuns)
        std::printf(
            "  %7d items: window ready after %8.0f ms (the thread running %8.0f ms); document laid out to "
            "its end %s %6.1f s later; longest gap %5lld ms (the thread running %.0f ms of it)\n",
            items, run.ReadyMs, run.ReadyCpuMs, run.LaidOut ? "" : "(NOT, stopped)", run.LayoutMs / 1000.0,
            static_cast<long long>(run.Longest.Wall), run.Longest.Running);
    std::printf(
        "  floor: longest gap %lld ms (the thread running %.0f ms of it) with the window idle for 1 s\n\n",
        static_cast<long long>(GFloor.Wall), GFloor.Running);
    const auto found10 = GRuns.find(10000);
    const auto found100 = GRuns.find(100000);
    if (found10 != GRuns.end() && found100 != GRuns.end() && found10->second.ReadyMs > 0) {
        const double ratio = found100->second.ReadyMs / found10->second.ReadyMs;
        std::printf("Print All Items in View 100000/10000 = %.2f (goal <= 12)\n", ratio);
        std::printf("  (the first runs on each window, 100000/10000 = %.2f)\n",
                    found100->second.FirstReadyMs / found10->second.FirstReadyMs);
        // The same of the time the thread ran: on a loaded machine it tells more.
        if (found10->second.ReadyCpuMs > 0)
            std::printf("  (the thread's running time to the window ready, 100000/10000 = %.2f)\n",
                        found100->second.ReadyCpuMs / found10->second.ReadyCpuMs);
    }
    if (found100 != GRuns.end()) {
        std::printf("Print All Items in View longest gap at 100000 = %lld ms (goal <= 100)\n",
                    static_cast<long long>(found100->second.Longest.Wall));
        std::printf("Print All Items in View closing the window at 100000 = %lld ms (no goal)\n",
                    static_cast<long long>(found100->second.CloseMs));
        std::printf("Print All Items in View typing the first character at 100000 = %lld ms (no goal)\n",
                    static_cast<long long>(GKeep.TypeMs));
        std::printf("Print All Items in View keeping an edit at 100000, longest gap = %lld ms (no goal); "
                    "from the close to the command's end %lld ms\n",
                    static_cast<long long>(GKeep.KeepLongest.Wall), static_cast<long long>(GKeep.KeepMs));
    }
    return 0;
}
