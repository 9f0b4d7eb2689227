// Opening a project to its first view window shown, against the open of the list of projects
// alone, in the same run; then the peak memory of each open against the size of the project's
// member files.
//
// The project: 100,000 items in one view, in an outline of random depth (each item's parent one of
// the hundred items before it, or none), each with a 1 KiB note, written as a real ".QPK" file by
// the program's own store (the view set writes itself into the tables, the manager zips them): the
// benchmarks' shared project (BenchProject.h).
//
// What each side measures (setup and teardown outside the timing):
//   BM_OpenAlone   TMultiDoc::OpenProject of the project with no main window installed: the
//                  default main-window port opens no window, so this is the extraction, the ten
//                  tables loaded, the model built (LoadFromClient), the checks for copies and the
//                  work files deleted. The reference.
//   BM_OpenToView  The same TMultiDoc::OpenProject with a real TfmMain attached, installed as the
//                  main window and shown offscreen: AuditOpenViews opens the project's first view
//                  in a TfmMDIChild, its outline filled with the 100,000 items and the first item
//                  selected and its note loaded into the editor; the pending events are then
//                  processed and the main window painted, so the window is on the screen.
//                  Goal: <= 1.2 x BM_OpenAlone.
// Both sides answer boxes through a recording gateway (a box shown is an error) and load the tables
// on one thread per core (the projects' default). The ratio is of CPU time of the whole process
// (every thread's), the best of the repetitions: the work done, which the neighbours on a shared
// machine disturb least. The wall-time ratio is printed beside it.
//
// Peak memory: each open runs once more in a fresh process of this program (started as
// "--peak window|alone <folder>", behind the command in TALLOWIN_PEAK_WRAPPER when that is
// set), which sets up what the side needs (the application, the shown main window for the full
// open), reads its resident size from /proc/self/statm, opens the project, processes the events
// and reads the peak resident size from getrusage(RUSAGE_SELF) (ru_maxrss, the high-water mark
// the kernel keeps) before it checks what the open showed. The open's peak is the difference: the
// most memory the open ever held beyond the process as it stood before, whether it was kept or
// freed again. The member files' size is the sum of the sizes of the files that an extraction of the
// ".QPK" writes (what the open extracts into the work folder). Goal: full open's peak <= 2 x that size.

#include "BenchProject.h"
#include "BenchRatios.h"
#include "main/FMain.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "Ports.h"
#include "ScriptedGateway.h"
#include "WPRichText.h"
#include "ZipArchive.h"
#include "outline/UtlTV.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

// The stored project, made once in a folder of its own, which goes with it.
struct TFiles {
    TTempFolder Folder;
    std::unique_ptr<TProjectFolders> Folders = std::make_unique<TProjectFolders>(Folder.Path());

    TFiles()
    {
        std::mt19937 random(7);
        auto maker = Folders->NewList();
        WriteModelProject(*maker, Folders->ProjectPath(), kItems, random);
    }
};

TFiles& Files()
{
    static TFiles files;
    return files;
}

// The sum of the sizes of the project file's member files, as an extraction writes them.
long long MemberFilesSize(const std::filesystem::path& root, const std::string& project)
{
    const std::filesystem::path folder = root / "members";
    std::filesystem::create_directories(folder);
    long long total = 0;
    if (Zip::Extract(FileSystem(), project, folder.string(), QZip::ProjectMemberFiles()) == 0)
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            total += static_cast<long long>(entry.file_size());
    std::filesystem::remove_all(folder);
    return total;
}

// Every box shown is recorded; a run that shows one is an error (a merge question, a failure).
TScriptedGateway GGateway;

std::string BoxShown()
{
    return GGateway.Calls.empty() ? std::string() : "a box was shown: " + GGateway.Calls.front().Text;
}

// The plain text of the item's stored note.
QString StoredPlainText(TSubdoc& item)
{
    std::unique_ptr<TMemoryStream> stream = item.CreateWpStream();
    TWPRichText text;
    text.LoadFromRtf(stream->Bytes());
    item.ReleaseWpStream(std::move(stream), false);
    return text.PlainText();
}

// What is wrong with the window the full open showed, or nothing: one view window whose outline
// holds every item, with the first item selected and its note in the editor.
std::string CheckWindow(TfmMain& main, TMultiDoc& list)
{
    if (const std::string box = BoxShown(); !box.empty())
        return box;
    if (list.DocumentCount() != 1 || !main.isVisible())
        return "the project did not open";
    const std::vector<TViewWindowPort*> windows = main.ViewWindows();
    if (windows.size() != 1)
        return "not one view window";
    TViewWindowPort& window = *windows.front();
    TOutline& outline = window.Outline();
    TNodeList nodes;
    UtlTV::CollectNodes(outline, nodes);
    if (static_cast<int>(nodes.size()) != kItems)
        return "items missing from the outline";
    const TNodeHandle first = UtlTV::FirstNode(outline);
    if (!first || outline.Selected() != first)
        return "the first item is not selected";
    TSubdoc* item = TSubdoc::FromHandle(outline.Data(first));
    if (!item || item->TreeText != "Item 0")
        return "the first node is not the first item";
    const QString shown = window.Editor().PlainText();
    if (shown.isEmpty() || shown != StoredPlainText(*item))
        return "the first item's note is not shown";
    return {};
}

// The main window of the full open: made and shown once, attached to each new list in turn.
std::unique_ptr<TfmMain> GMainForm;

TfmMain& MainForm()
{
    if (!GMainForm) {
        GMainForm = std::make_unique<TfmMain>();
        GMainForm->resize(1024, 768);
        GMainForm->show();
        QApplication::processEvents();
    }
    return *GMainForm;
}

// The full open of a fresh list into the shown main window, up to the window painted.
void OpenToView(TMultiDoc& list, TfmMain& main, const std::string& path)
{
    list.OpenProject(main, path, false);
    QApplication::processEvents();
    main.repaint();
}

// The windows close from inside the event loop, as a person closes them: a window's deferred
// deletion then waits for the loop, whatever the close processes on its way.
void CloseViews(TfmMain& main)
{
    QEventLoop loop;
    QTimer::singleShot(0, &main, [&] {
        main.ClientArea()->closeAllSubWindows();
        loop.quit();
    });
    loop.exec();
    QApplication::processEvents();
}

void BM_OpenAlone(benchmark::State& state)
{
    TFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = files.Folders->NewList();
        mtxReleaseCachedChunks();
        GGateway.Calls.clear();
        state.ResumeTiming();
        list->OpenProject(MainWindow(), files.Folders->ProjectPath(), false);
        QApplication::processEvents();
        state.PauseTiming();
        if (const std::string box = BoxShown(); !box.empty())
            state.SkipWithError(box.c_str());
        else if (list->DocumentCount() != 1 || list->FirstDocument()->ViewSet().ViewCount() != 1 ||
                 list->FirstDocument()->ViewSet().GetView(0)->Items.Count() != kItems)
            state.SkipWithError("the project did not open whole");
        list.reset();
        state.ResumeTiming();
    }
}

void BM_OpenToView(benchmark::State& state)
{
    TFiles& files = Files();
    TfmMain& main = MainForm();
    TMainWindowPort* previous = InstallMainWindow(&main);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = files.Folders->NewList();
        main.Attach(list.get());
        mtxReleaseCachedChunks();
        GGateway.Calls.clear();
        state.ResumeTiming();
        OpenToView(*list, main, files.Folders->ProjectPath());
        state.PauseTiming();
        if (const std::string failure = CheckWindow(main, *list); !failure.empty())
            state.SkipWithError(failure.c_str());
        CloseViews(main);
        main.Attach(nullptr);
        list.reset();
        state.ResumeTiming();
    }
    InstallMainWindow(previous);
}

BENCHMARK(BM_OpenAlone)->Apply(ProcessTimeRuns);
BENCHMARK(BM_OpenToView)->Apply(ProcessTimeRuns);

// --- peak memory, one fresh process per measurement ---------------------------------------------

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's side: opens the project of the folder once and prints "<before KiB> <peak KiB>".
int MeasurePeak(const std::string& mode, const std::string& folder)
{
    TProjectFolders folders(folder);
    auto list = folders.NewList();
    TfmMain* main = nullptr;
    if (mode == "window") {
        main = &MainForm();
        InstallMainWindow(main);
        main->Attach(list.get());
    }
    mtxReleaseCachedChunks();
    const long before = ResidentKiB();
    long peak = 0;
    if (main) {
        OpenToView(*list, *main, folders.ProjectPath());
        // The peak of the open, before the check below walks the outline and reads the note.
        peak = PeakKiB();
        if (const std::string failure = CheckWindow(*main, *list); !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
    } else {
        list->OpenProject(MainWindow(), folders.ProjectPath(), false);
        QApplication::processEvents();
        peak = PeakKiB();
        if (list->DocumentCount() != 1 || !BoxShown().empty())
            return 1;
    }
    std::printf("peak: %ld %ld\n", before, peak);
    std::fflush(stdout);
    // The process ends here: nothing is torn down, as the measure is taken.
    std::_Exit(0);
}

// The parent's side: runs the child and reads its two numbers; false when it failed. A command
// in TALLOWIN_PEAK_WRAPPER goes before the child's (a heap profiler, say), which may print lines
// of its own.
bool RunPeak(const char* self, const std::string& mode, const std::string& folder, long& before, long& peak)
{
    const char* wrapper = std::getenv("TALLOWIN_PEAK_WRAPPER");
    const std::string command =
        std::string(wrapper ? wrapper : "") + " '" + self + "' --peak " + mode + " '" + folder + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return false;
    bool read = false;
    char line[512];
    while (std::fgets(line, sizeof line, child))
        if (std::sscanf(line, "peak: %ld %ld", &before, &peak) == 2)
            read = true;
    return pclose(child) == 0 && read;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TGateway* previous = InstallGateway(&GGateway);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return MeasurePeak(argv[2], argv[3]);

    benchmark::Initialize(&argc, argv);
    TBestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    if (const std::string ratios = times.CpuAndWallRatios("BM_OpenToView", "BM_OpenAlone"); !ratios.empty()) {
        std::printf("\nRatio (open to the first view window shown / OpenProject alone; CPU time of the "
                    "process, wall time beside it):\n");
        std::printf("  goal <= 1.2   %s\n", ratios.c_str());
    }

    const std::string folder = Files().Folders->Root.string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const long long members = MemberFilesSize(Files().Folders->Root, Files().Folders->ProjectPath());
    std::printf("\nPeak memory of one open in a fresh process (peak RSS less RSS before the open), "
                "against the member files (%.1f MiB):\n",
                static_cast<double>(members) / 1048576.0);
    const struct {
        const char* Mode;
        const char* Label;
    } sides[] = {{"window", "to the first view window (goal <= 2x)"}, {"alone", "OpenProject alone"}};
    for (const auto& side : sides) {
        long before = 0, peak = 0;
        if (!RunPeak(self.c_str(), side.Mode, folder, before, peak) || members <= 0) {
            std::printf("  %-40s failed\n", side.Label);
            continue;
        }
        const double open = static_cast<double>(peak - before) * 1024.0;
        std::printf("  %-40s %5.2fx  (%.1f MiB; process %.1f MiB before, %.1f MiB peak)\n", side.Label,
                    open / static_cast<double>(members), open / 1048576.0, before / 1024.0, peak / 1024.0);
    }
    benchmark::Shutdown();
    GMainForm.reset();
    InstallGateway(previous);
    return 0;
}
