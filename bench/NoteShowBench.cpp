// Showing a large note in a view window without the window stopping to answer: the longest gap
// between two ticks of a 10 ms timer, from the moment the item is selected until its note is
// loaded, shown and laid out to its end (or refused as too large to show).
//
// The notes: 1 MB of RTF prose in paragraphs of one to two lines, and one word of 50 MB (which
// the editor cannot lay out, and shows a message for). Each is the note of an item of a view
// window of a project in memory, the window maximised in a shown main window (offscreen); the
// selection goes through the outline, as a click does, so the whole path of ShowSelectedItem is
// measured: the note read from the item, loaded, handed to the model, shown and laid out.
// Goal: each longest gap < 100 ms. Beside each gap the time the user-interface thread was running
// within it is printed: on a busy machine the gap also holds the time the thread waited for a
// core. The floor printed beside them is the longest gap of the same timer while the window
// does nothing for a second: what the machine's load alone costs. Runs without a display (the
// offscreen platform).

#include "BenchNotes.h"
#include "BenchProject.h"
#include "viewwindow/FMDIChild.h"
#include "main/FMain.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "ULocations.h"
#include "USystemParameters.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/UtlTV.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace
{

using namespace BenchProject;

// Time the calling thread has run, in milliseconds.
double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest gap between two ticks and the thread's running time within it.
struct TGap {
    qint64 Wall = 0;
    double Running = 0;
};

std::string ProseNote(size_t bytes)
{
    std::mt19937 random(11);
    return BenchNoteText(random, bytes);
}

std::string OneWordNote(size_t bytes)
{
    std::string note = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    note.append(bytes, 'w');
    return note + "}";
}

// A project in memory with one view of three items: a short note, the 1 MB note and the 50 MB
// one, shown in a view window of a maximised main window.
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
    TMainWindowPort* Previous = nullptr;
    TView* View = nullptr;
    std::map<std::string, TSubdoc*> Items;
    TfmMDIChild* Child = nullptr;

    TWindow()
    {
        Locations.CheckDirectories();
        DefineProjectTables(TableSet);
        Docs = std::make_unique<TMultiDoc>(&Settings, true, Record, &Log, &TableSet, &Locations, nullptr,
                                           nullptr);
        Main = std::make_unique<TfmMain>();
        Main->Attach(Docs.get());
        Previous = InstallMainWindow(Main.get());
        Main->resize(1200, 900);
        Main->show();
        TComDoc* doc = Docs->NewDocument();
        doc->ProjectManager().NewProject();
        doc->ProjectManager().SetFileName((Folder.Path() / "Projects" / "Bench.QPK").string());
        View = doc->ViewSet().AddView();
        View->LongId = "Notes";
        View->ViewHdrSK3 = NewSerialKey();
        Add("short", ProseNote(1024));
        Add("1 MB", ProseNote(1 << 20));
        Add("50 MB word", OneWordNote(50u << 20));
        Child = dynamic_cast<TfmMDIChild*>(TClassView::NewViewWindow(*Main, *View));
        if (!Child)
            std::abort();
        Main->ClientArea()->subWindowList().at(0)->showMaximized();
        QApplication::processEvents();
    }
    ~TWindow()
    {
        Main->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        InstallMainWindow(Previous);
        Main->Attach(nullptr);
        Main.reset();
        Docs->FreeAll();
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    void Add(const std::string& caption, const std::string& note)
    {
        TSubdoc* item = View->Items.AddItemUnder(nullptr, caption);
        View->RenumberTree();
        StoreNote(*item, note);
        Items[caption] = item;
    }

    void Select(TSubdoc* item)
    {
        Child->tvOutline().Select(UtlTV::FindNodeByData(Child->tvOutline(), item->Handle()));
    }

    // The note is in the editor and laid out to its end, or refused.
    bool Settled() const
    {
        TNoteEditor& editor = Child->reNotes();
        if (editor.LoadingNote())
            return false;
        if (editor.NoteRefused())
            return true;
        const QTextLayout* last = editor.document()->lastBlock().layout();
        return editor.document() == &editor.RichText().Document() && last && last->lineCount() > 0;
    }

    // The longest gap between two ticks of a 10 ms timer while the window does nothing.
    TGap LongestGapIdle(int milliseconds)
    {
        QApplication::processEvents();
        QEventLoop loop;
        QElapsedTimer since;
        double ran = ThreadMilliseconds();
        TGap longest;
        QTimer tick;
        tick.setInterval(10);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 gap = since.restart();
            const double now = ThreadMilliseconds();
            if (gap > longest.Wall)
                longest = {gap, now - ran};
            ran = now;
        });
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        since.start();
        tick.start();
        loop.exec();
        return longest;
    }

    // Selects the item from the event loop and returns the longest gap between two ticks of a
    // 10 ms timer until its note is settled (and 100 ms more).
    TGap LongestGapShowing(const std::string& caption)
    {
        Select(Items.at("short"));
        QApplication::processEvents();
        QEventLoop loop;
        QElapsedTimer since;
        double ran = ThreadMilliseconds();
        TGap longest;
        bool selected = false;
        QElapsedTimer settled;
        QTimer tick;
        tick.setInterval(10);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 gap = since.restart();
            const double now = ThreadMilliseconds();
            if (gap > longest.Wall)
                longest = {gap, now - ran};
            ran = now;
            if (!selected)
                return;
            if (!settled.isValid() && Settled())
                settled.start();
            if (settled.isValid() && settled.elapsed() > 100)
                loop.quit();
        });
        QTimer::singleShot(30, [&] {
            Select(Items.at(caption));
            selected = true;
        });
        since.start();
        tick.start();
        loop.exec();
        return longest;
    }
};

std::unique_ptr<TWindow> GWindow;
std::map<std::string, TGap> GWorst;
TGap GFloor;

void BM_EventLoopFloor(benchmark::State& state)
{
    if (!GWindow) {
        GWindow = std::make_unique<TWindow>();
        GWindow->LongestGapShowing("short"); // fonts and caches warmed
    }
    for (auto _ : state) {
        const TGap gap = GWindow->LongestGapIdle(1000);
        state.SetIterationTime(static_cast<double>(gap.Wall) / 1000.0);
        if (gap.Wall > GFloor.Wall)
            GFloor = gap;
    }
    state.SetLabel("longest gap between 10 ms ticks, the window idle for 1 s");
}

void BM_ShowNote(benchmark::State& state, const std::string& caption)
{
    if (!GWindow) {
        GWindow = std::make_unique<TWindow>();
        GWindow->LongestGapShowing("short"); // fonts and caches warmed
    }
    for (auto _ : state) {
        const TGap gap = GWindow->LongestGapShowing(caption);
        state.SetIterationTime(static_cast<double>(gap.Wall) / 1000.0);
        if (gap.Wall > GWorst[caption].Wall)
            GWorst[caption] = gap;
    }
    state.counters["refused"] = GWindow->Child->reNotes().NoteRefused() ? 1 : 0;
    state.SetLabel("longest gap between 10 ms ticks");
}

BENCHMARK(BM_EventLoopFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowNote, OneMegabyte, std::string("1 MB"))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowNote, FiftyMegabyteWord, std::string("50 MB word"))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No display needed: the window is shown on the offscreen platform.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nLongest gap between two 10 ms timer ticks while the note is shown (worst run):\n");
    for (const auto& [caption, gap] : GWorst)
        std::printf("  %-12s %6lld ms (the thread running %.0f ms of it)   goal < 100 ms   %s\n",
                    caption.c_str(), static_cast<long long>(gap.Wall), gap.Running,
                    gap.Wall < 100 ? "met" : "NOT MET");
    std::printf("  %-12s %6lld ms (the thread running %.0f ms of it)   the window idle, for comparison\n",
                "floor", static_cast<long long>(GFloor.Wall), GFloor.Running);
    GWindow.reset();
    return 0;
}
