// The audit of a whole view of 10,000 items with 1 KiB notes: assembling the audit document from
// the items' notes, and taking an edited document back into the items.
//
// Reference: loading the same notes' RTF into documents one by one (the least an assembly must
// do). Goals: assembly <= 1.5x the reference; taking the document back <= 2x the assembly.
// CPU time of the whole process (the document is made on a thread of its own), best of the
// repetitions. Runs without a display (the offscreen platform).

#include "BenchNotes.h"
#include "BenchRatios.h"
#include "Gateway.h"
#include "Ports.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "WPRichText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kItems = 10000;
constexpr size_t kNoteBytes = 1024;

// One project in memory: the project tables, a view set over them and one view of kItems items,
// each with a 1 KiB note stored in its row.
struct TProject {
    std::filesystem::path Folder;
    TExceptionSet Log;
    TTableSet TableSet{"td", nullptr};
    TMemClientSet Tables{nullptr, "Bench"};
    std::unique_ptr<TViewSet> ViewSet;
    TView* View = nullptr;
    std::vector<TSubdoc*> Items;
    std::vector<std::string> Notes;

    TProject()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-audit-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Folder = pattern;
        DefineProjectTables(TableSet);
        Tables.Configure("mem", "ab_", &TableSet, Folder.string(), "ab2");
        if (!Tables.LoadTables())
            std::abort();
        ViewSet = std::make_unique<TViewSet>(nullptr, &Log, nullptr);
        ViewSet->Tables = &Tables;
        View = ViewSet->AddView();
        View->LongId = View->ShortId = "Bench";
        std::mt19937 random(7);
        for (int i = 0; i < kItems; ++i) {
            TSubdoc* item = View->Items.AddItemUnder(nullptr, "Item " + std::to_string(i));
            Notes.push_back(BenchNoteText(random, kNoteBytes));
            item->ReleaseWpStream(std::make_unique<TMemoryStream>(Notes.back()), true);
            Items.push_back(item);
        }
    }
    ~TProject()
    {
        ViewSet->ClearViews();
        ViewSet.reset();
        std::filesystem::remove_all(Folder);
    }
};

TProject& Project()
{
    static TProject project;
    return project;
}

void BM_LoadNotesOneByOne(benchmark::State& state)
{
    TProject& project = Project();
    for (auto _ : state) {
        for (const std::string& note : project.Notes) {
            TWPRichText document;
            document.LoadFromRtf(note);
            benchmark::DoNotOptimize(document.ParagraphCount());
        }
    }
}

void BM_AssembleAuditDocument(benchmark::State& state)
{
    TProject& project = Project();
    for (auto _ : state) {
        const std::unique_ptr<TWPRichText> document = project.View->AssembleAuditDocument(project.Items);
        benchmark::DoNotOptimize(document->ParagraphCount());
    }
}

void BM_KeepEditorChanges(benchmark::State& state)
{
    TProject& project = Project();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TWPRichText> document = project.View->AssembleAuditDocument(project.Items);
        state.ResumeTiming();
        project.View->KeepEditorChanges(*document, project.Items);
        state.PauseTiming();
        if (project.Log.Count() > 0)
            std::abort(); // every section must have been taken back
        document.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LoadNotesOneByOne)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_AssembleAuditDocument)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_KeepEditorChanges)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard(&gateway, InstallGateway);
    Project();
    return RunWithRatios(
        argc, argv,
        {{{"BM_AssembleAuditDocument", "BM_LoadNotesOneByOne"},
          "assembly / loading the notes (goal <= 1.50x)"},
         {{"BM_KeepEditorChanges", "BM_AssembleAuditDocument"}, "taking back / assembly (goal <= 2.00x)"}});
}
