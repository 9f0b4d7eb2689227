// The background search, in one run:
// - the note search of a word in every note of a 100,000-item project (1 KiB notes), every
//   occurrence a hit, against extracting each note's plain text with the RTF reader and a bare
//   std::search for every occurrence (goal: at most 1.5);
// - the file search of a text in a generated tree of 10,000 files (100 MB), contents included,
//   against `grep -rliF` of the same text over the same tree, both in wall time (goal: at most 1.5);
// - while the search thread searches the notes of the 100,000 items, the longest gap between two
//   ticks of a 10 ms timer on the user-interface thread (goal: at most 50 ms), the rows written
//   into the results window's grid and shown in its view.
// Sets QT_QPA_PLATFORM=offscreen itself.

#include "BenchProject.h"
#include "BenchRatios.h"
#include "search/FFindInViewsResult.h"
#include "RtfReader.h"
#include "projects/ComDoc.h"
#include "search/Searcher.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

constexpr const char* kWord = "formula";
constexpr const char* kNeedle = "zanzibar";
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr size_t kFileBytes = 10 * 1024;

// The results window around the grid: the search's last step finds it here.
class TBenchWindow : public TSearchResultsPort
{
public:
    void SetCaption(const std::string&) override {}
    void ShowNormalInFront() override {}
};

// The project of 100,000 items with 1 KiB notes, its snapshot and its notes' bytes, made once.
struct TNotes {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> Docs = Folders.NewList();
    TView* View = nullptr;
    std::vector<TNoteSnapshotView> Snapshot;
    std::vector<std::string> Bytes;

    TNotes()
    {
        std::mt19937 random(11);
        TComDoc* project = Docs->NewDocument();
        if (!project->ProjectManager().NewProject())
            std::abort();
        View = project->ViewSet().AddView();
        View->ShortId = View->LongId = "Bench";
        for (int i = 0; i < kItems; ++i) {
            TSubdoc* item = View->Items.AddItemUnder(nullptr, "Item " + std::to_string(i));
            Bytes.push_back(BenchNoteText(random, kNoteBytes));
            StoreNote(*item, Bytes.back());
        }
        Docs->CurrentDocument = project;
        Snapshot.push_back(TNoteSnapshotView::Take(*View));
    }
};
TNotes* Notes = nullptr;

// A tree of kFolders folders of kFilesPerFolder files of kFileBytes bytes, one file in a hundred
// holding the needle somewhere.
struct TFiles {
    TTempFolder Folder;
    TFiles()
    {
        std::mt19937 random(5);
        for (int f = 0; f < kFolders; ++f) {
            const std::filesystem::path folder = Folder.Path() / ("folder" + std::to_string(f));
            std::filesystem::create_directories(folder);
            for (int n = 0; n < kFilesPerFolder; ++n) {
                std::string text = BenchNoteText(random, kFileBytes);
                if (random() % 100 == 0)
                    text.replace(random() % (kFileBytes - 20), 8, kNeedle);
                std::ofstream(folder / ("file" + std::to_string(n) + ".txt"), std::ios::binary) << text;
            }
        }
    }
};
TFiles* Files = nullptr;

void BM_NoteSearch(benchmark::State& state)
{
    for (auto _ : state) {
        TNoteSearcher searcher;
        searcher.FindInCaptions = false;
        searcher.Fetch = [](const TNoteSnapshotView&, size_t first, std::vector<std::string>& notes) {
            const size_t end = std::min(first + TNoteSearcher::kSliceItems, Notes->Bytes.size());
            notes.assign(Notes->Bytes.begin() + static_cast<std::ptrdiff_t>(first),
                         Notes->Bytes.begin() + static_cast<std::ptrdiff_t>(end));
        };
        searcher.SearchViews(Notes->Snapshot, kWord);
        benchmark::DoNotOptimize(searcher.Hits.Count());
        state.counters["hits"] = searcher.Hits.Count();
    }
}

void BM_NoteReference(benchmark::State& state)
{
    const std::u16string word = u"formula";
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& bytes : Notes->Bytes) {
            const QString plain = RtfReader::PlainText(bytes);
            const char16_t* begin = reinterpret_cast<const char16_t*>(plain.utf16());
            const char16_t* end = begin + plain.size();
            for (const char16_t* at = begin; (at = std::search(at, end, word.begin(), word.end())) != end;
                 ++at)
                ++hits;
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
}

void BM_FileSearch(benchmark::State& state)
{
    for (auto _ : state) {
        TFileSearcher searcher;
        searcher.TopDirectory = Files->Folder.Path().string();
        searcher.IncludeSubdirectories = true;
        searcher.Inclusions = "*";
        searcher.SearchText = kNeedle;
        searcher.Search();
        benchmark::DoNotOptimize(searcher.Hits.Count());
        state.counters["hits"] = searcher.Hits.Count();
    }
}

void BM_Grep(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess grep;
        grep.setStandardOutputFile(QProcess::nullDevice());
        grep.start("grep", {"-rliF", kNeedle, QString::fromStdString(Files->Folder.Path().string())});
        grep.waitForFinished(-1);
        benchmark::DoNotOptimize(grep.exitCode());
    }
}

BENCHMARK(BM_NoteReference)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_NoteSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Grep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_FileSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// The longest gap between two ticks of a 10 ms timer while the search thread searches every note.
double LongestGapDuringSearch()
{
    TBenchWindow window;
    TSearchGridModel grid;
    std::unique_ptr<QTableView> view(TfmBSearch::NewGridView(&grid, nullptr));
    view->resize(1000, TfmBSearch::kDesignedHeight);
    view->show();
    TSearcher searcher(Notes->Docs.get());
    searcher.Scope = 1;
    searcher.FindInNotes = searcher.FindInCaptions = true;
    searcher.NoteSearcher->SearchText = searcher.DataSearcher->SearchText = kWord;
    searcher.AttachGrid(&window, &grid);
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(&searcher, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    clock.start();
    timer.start();
    searcher.Resume();
    loop.exec();
    timer.stop();
    searcher.WaitForEnd();
    const qint64 total = clock.elapsed();
    std::printf("  search thread over %d notes: %lld ms, %d rows\n", kItems, static_cast<long long>(total),
                grid.RowCount());
    return static_cast<double>(std::max(longest, total - last));
}

// The ratio reporter that also keeps the best wall time of each benchmark: grep runs in a process of
// its own, whose CPU time this process does not see.
class TWallReporter : public TRatioReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                auto [it, fresh] = FWall.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
                if (!fresh)
                    it->second = std::min(it->second, run.GetAdjustedRealTime());
            }
        TRatioReporter::ReportRuns(runs);
    }
    double Wall(const std::string& name) const
    {
        for (const auto& [key, value] : FWall)
            if (key.rfind(name, 0) == 0)
                return value;
        return 0;
    }

private:
    std::map<std::string, double> FWall;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    Notes = new TNotes;
    Files = new TFiles;
    benchmark::Initialize(&argc, argv);
    TWallReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / reference):\n");
    const double notes = reporter.Time("BM_NoteSearch"), plain = reporter.Time("BM_NoteReference");
    const double files = reporter.Wall("BM_FileSearch"), grep = reporter.Wall("BM_Grep");
    std::printf("  note search / plain text + std::search, CPU (goal <= 1.5)   %6.2fx  (%.1f ms / %.1f ms)\n",
                notes / plain, notes, plain);
    std::printf("  file search / grep -rliF, wall (goal <= 1.5)               %6.2fx  (%.1f ms / %.1f ms)\n",
                files / grep, files, grep);
    std::printf("\nUser-interface thread during the search:\n");
    const double gap = LongestGapDuringSearch();
    std::printf("  longest gap between 10 ms ticks: %.0f ms (goal <= 50 ms)\n", gap);
    benchmark::Shutdown();
    delete Files;
    delete Notes;
    return 0;
}
