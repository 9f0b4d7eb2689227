// The Turbo Search dialog as the user waits for it, over a project of 100,000 and one of 300,000
// items: a deep outline (each item's parent one of the hundred before it, BenchProject.h), two
// words a caption from a vocabulary of 200, a note of about 1 KiB of RTF an item whose words (from
// 400 that begin with "q") no caption holds. A 1 ms timer ticks on the user-interface thread
// throughout; the longest gap between two ticks (the command's start and end counting as ticks) is
// the longest the window could neither repaint nor take a key. Each command is timed from its start
// to the list shown (the dialog settled and its list painted):
//   opening the dialog      constructing and showing it until the list of the empty key is shown;
//   first key that reads notes  a note word typed at once into the first dialog of the session:
//                           the notes' texts are extracted while it waits;
//   a later key             the two note words typed in turn over the whole source (neither begins
//                           the other, so each filters every entry), six times;
//   opening a new dialog    a second dialog, until its notes are ready (from the cache);
//   a new dialog's first key  a note word typed into it.
// Each figure is the median of five sessions, each over the project made afresh, beside the
// longest gap of them all. (On a shared machine a session's notes go from 2 to 3 microseconds each
// from one session to the next, whatever the size: the median of three moved the ratios by a
// tenth either way.)
// Goals: every longest gap <= 50 ms; a new dialog's first key <= 2x a later key; each time at
// 300,000 items <= 3.5x its time at 100,000. "--screenshot=<file.png>" saves a picture of the new
// dialog at 300,000 items after its first key (run under Xvfb with QT_QPA_PLATFORM=xcb to see it
// as a display shows it). "--write-projects=<folder>" writes the projects of 10,000, 100,000 and
// 300,000 items as files into the folder instead, for timing the program itself under Xvfb.

#include "BenchProject.h"
#include "Ports.h"
#include "outline/ItemText.h"
#include "projects/ComDoc.h"
#include "search/FTurboSearch.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

// The main window the dialog is given: it is asked for nothing while the benchmark runs.
class TQuietMainWindow : public TMainWindowPort
{
public:
    bool BuildViewsMenu() override { return true; }
    bool UpdateMenuItems() override { return true; }
    bool ShowEditorBars() override { return true; }
    bool CleanUpOpenViews() override { return true; }
    bool CloseViewsOfSet(TViewSet*) override { return true; }
    void SetClosingViewSet(TViewSet*) override {}
    bool AfterProjectSaved() override { return true; }
    void AuditOpenViews(TViewSet*) override {}
    void ResyncViewWindows() override {}
    std::vector<TViewWindowPort*> ViewWindows() override { return {}; }
    TViewWindowPort* ActiveViewWindow() override { return nullptr; }
    void Cascade() override {}
    TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>&, const TCreationParameters&) override
    {
        return nullptr;
    }
};

// The project, made once per size in a folder of its own.
struct TProject {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> Docs = Folders.NewList();
    std::vector<std::string> NoteKeys; // typed keys that only notes hold
    TComDoc* Project = nullptr;

    explicit TProject(int items)
    {
        std::mt19937 random(7);
        std::vector<std::string> captionWords, noteWords;
        for (int i = 0; i < 200; ++i)
            captionWords.push_back(RandomWord(random, static_cast<char>('A' + random() % 26)));
        for (int i = 0; i < 400; ++i)
            noteWords.push_back(RandomWord(random, 'q'));
        TComDoc* project = Docs->NewDocument();
        if (!project->ProjectManager().NewProject())
            std::abort();
        TView* view = project->ViewSet().AddView();
        view->ShortId = view->LongId = "Deep Plan";
        std::vector<TSubdoc*> made;
        made.reserve(static_cast<size_t>(items));
        for (int i = 0; i < items; ++i) {
            const int parent = PickParent(i, random);
            TSubdoc* item =
                view->Items.AddItemUnder(parent < 0 ? nullptr : made[static_cast<size_t>(parent)],
                                         captionWords[random() % 200] + " " + captionWords[random() % 200]);
            item->NoSearch = random() % 100 == 0;
            std::string note = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
            while (note.size() < kNoteBytes)
                note += noteWords[random() % 400] + (random() % 9 == 0 ? ".\\par " : " ");
            StoreNote(*item, note + "}");
            made.push_back(item);
        }
        Docs->CurrentDocument = project;
        Project = project;
        for (const int word : {17, 42})
            NoteKeys.push_back(noteWords[static_cast<size_t>(word)].substr(0, 5));
    }
};

// A 1 ms timer on this thread and the longest interval between its ticks since Arm.
class TProbe
{
public:
    TProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FClock.start();
        FTimer.start();
    }
    void Arm()
    {
        FLongest = 0;
        FLast = FClock.nsecsElapsed();
    }
    void Tick()
    {
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        FLast = now;
    }
    double LongestMs() const { return double(FLongest) / 1e6; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

// One command's time (start to list shown) and the longest gap while it ran, in milliseconds.
struct TFigure {
    double Time = 0;
    double Gap = 0;
};

// The median time of the figures, beside the longest gap of them all.
TFigure Median(std::vector<TFigure> figures)
{
    std::sort(figures.begin(), figures.end(),
              [](const TFigure& a, const TFigure& b) { return a.Time < b.Time; });
    TFigure median = figures[figures.size() / 2];
    for (const TFigure& figure : figures)
        median.Gap = std::max(median.Gap, figure.Gap);
    return median;
}

// Runs the command and the event loop until `done`, then once more so that the list is painted.
template <class TCommand, class TDone> TFigure Measure(TProbe& probe, TCommand command, TDone done)
{
    QElapsedTimer clock;
    probe.Arm();
    clock.start();
    command();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    probe.Tick();
    return {double(clock.nsecsElapsed()) / 1e6, probe.LongestMs()};
}

// Sessions of the dialog per size, each over a project of its own; each figure is their median (a
// later key's, of all their later keys) and the longest gap of them all.
constexpr int kSessions = 5;

std::string GScreenshot;
std::string GWriteProjects;
// Per size: the figures by name.
std::map<int, std::map<std::string, TFigure>> GFigures;

// One session of the dialog over the project, its figures added to those of the earlier sessions;
// with a picture file, the new dialog is saved into it after its first key.
void RunSession(TProject& project, TMainWindowPort& main, TProbe& probe,
                std::map<std::string, std::vector<TFigure>>& figures, benchmark::State& state,
                const std::string& picture)
{
    const std::vector<std::string>& keys = project.NoteKeys;
    // The command that opens a dialog into `dialog`.
    const auto opening = [&](std::unique_ptr<TfmTurboSearch>& dialog) {
        return [&] {
            dialog = std::make_unique<TfmTurboSearch>(*project.Docs, std::vector<TSubdoc*>{}, main);
            dialog->resize(900, 640);
            dialog->show();
        };
    };
    {
        std::unique_ptr<TfmTurboSearch> dialog;
        figures["opening the dialog"].push_back(
            Measure(probe, opening(dialog), [&] { return !dialog->Busy(); }));
        figures["first key that reads notes"].push_back(Measure(
            probe, [&] { dialog->edSearch()->setText(QString::fromStdString(keys[0])); },
            [&] { return !dialog->Busy(); }));
        for (int i = 1; i <= 6; ++i)
            figures["a later key"].push_back(Measure(
                probe, [&] { dialog->edSearch()->setText(QString::fromStdString(keys[i % 2])); },
                [&] { return !dialog->Busy(); }));
        state.counters["hits"] = dialog->Filter().ResultCount();
    }
    std::unique_ptr<TfmTurboSearch> dialog;
    figures["opening a new dialog"].push_back(
        Measure(probe, opening(dialog), [&] { return dialog->Runner().Ready() && !dialog->Busy(); }));
    figures["a new dialog's first key"].push_back(Measure(
        probe, [&] { dialog->edSearch()->setText(QString::fromStdString(keys[0])); },
        [&] { return !dialog->Busy(); }));
    state.counters["extracted_again"] += dialog->Runner().Extracted();
    if (!picture.empty()) {
        QCoreApplication::processEvents();
        dialog->grab().save(QString::fromStdString(picture));
    }
}

void BM_TurboSearchDialog(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    // The time reported is set by hand (the first key's); making the projects is not timed.
    for (auto _ : state) {
        TQuietMainWindow main;
        TProbe probe;
        std::map<std::string, std::vector<TFigure>> sessions;
        for (int session = 0; session < kSessions; ++session) {
            // Each session opens the project afresh: no note's text is known yet.
            TProject project(items);
            RunSession(project, main, probe, sessions, state,
                       items == 300000 && session == kSessions - 1 ? GScreenshot : std::string());
        }
        std::map<std::string, TFigure>& figures = GFigures[items];
        for (auto& [name, measured] : sessions)
            figures[name] = Median(std::move(measured));
        state.SetIterationTime(figures["first key that reads notes"].Time / 1000.0);
        for (const auto& [name, figure] : figures)
            state.counters[name] = figure.Time;
    }
}

BENCHMARK(BM_TurboSearchDialog)
    ->Arg(100000)
    ->Arg(300000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string Thousands(int n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

void PrintFigures()
{
    const char* phases[] = {"opening the dialog", "first key that reads notes", "a later key",
                            "opening a new dialog", "a new dialog's first key"};
    std::printf("\n");
    for (const auto& [items, figures] : GFigures) {
        for (const char* phase : phases)
            if (const auto found = figures.find(phase); found != figures.end())
                std::printf(
                    "Turbo Search, longest gap of the event loop at %s items, %s (ms) = %.1f (goal <= 50)\n",
                    Thousands(items).c_str(), phase, found->second.Gap);
        for (const char* phase : phases)
            if (const auto found = figures.find(phase); found != figures.end())
                std::printf("Turbo Search, time from the start to the list shown at %s items, %s (ms) = %.1f "
                            "(no goal)\n",
                            Thousands(items).c_str(), phase, found->second.Time);
        const auto first = figures.find("a new dialog's first key"), later = figures.find("a later key");
        if (first != figures.end() && later != figures.end() && later->second.Time > 0)
            std::printf(
                "Turbo Search, a new dialog's first key / a later key at %s items = %.2f (goal <= 2)\n",
                Thousands(items).c_str(), first->second.Time / later->second.Time);
    }
    const auto small = GFigures.find(100000), large = GFigures.find(300000);
    if (small == GFigures.end() || large == GFigures.end())
        return;
    for (const char* phase : phases) {
        const auto a = small->second.find(phase), b = large->second.find(phase);
        if (a != small->second.end() && b != large->second.end() && a->second.Time > 0)
            std::printf("Turbo Search, 300,000 / 100,000 items, %s = %.2f (goal <= 3.5)\n", phase,
                        b->second.Time / a->second.Time);
    }
}

// Writes the benchmark's projects of 10,000, 100,000 and 300,000 items into the folder as
// "Turbo10000.QPK" and so on, for timing the program itself on them.
void WriteProjects(const std::string& folder)
{
    for (const int items : {10000, 100000, 300000}) {
        TProject project(items);
        const std::string path = folder + "/Turbo" + std::to_string(items) + ".QPK";
        project.Project->ProjectManager().SetFileName(path);
        if (!project.Project->ProjectManager().StoreToCurrentPath()) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            std::exit(1);
        }
        std::printf("%s: %d items, note keys %s, %s\n", path.c_str(), items, project.NoteKeys[0].c_str(),
                    project.NoteKeys[1].c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0)
            GScreenshot = argv[i] + 13;
        else if (std::strncmp(argv[i], "--write-projects=", 17) == 0)
            GWriteProjects = argv[i] + 17;
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    QApplication application(count, arguments.data());
    if (!GWriteProjects.empty()) {
        WriteProjects(GWriteProjects);
        return 0;
    }
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
