// Export to Spreadsheet: the grid of named-cell values of 100,000 items, five named cells each
// (QTY twice, PRICE, WHO and NOTE: a sum, a number, two texts), and the CSV file written from it,
// against the aggregate texts alone, in the same run.
//
// Measured (CPU time, the best of the repetitions):
//   aggregates     the SUM aggregate text of every item and column: the name request, the
//                  matching cells, the aggregate and its text; the floor of any grid
//   grid+csv       TWqCellSet::FillValueGrid, the CSV lines of that grid (BuildCsvLines) and the
//                  file written into a private temporary folder
//   window         the cell-values window made, verified and filled (ShowValues) and its export
//                  to a recording shell: shown for information
// Goal: grid+csv <= 1.5 x aggregates.

#include "BenchRatios.h"
#include "cells/FCellView.h"
#include "RecordingShell.h"
#include "Shell.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "cells/CellValues.h"
#include "cells/UWqCells.h"
#include "cells/WqFormula.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kItems = 100000;

// A folder of its own under the temporary folder, removed with all it holds.
class TBenchFolder
{
public:
    TBenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        FPath = pattern;
    }
    ~TBenchFolder() { std::filesystem::remove_all(FPath); }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;
    std::string Path() const { return FPath.string(); }

private:
    std::filesystem::path FPath;
};

struct TBench {
    TBench()
    {
        Previous = InstallWqCellSet(&Cells);
        PreviousTemp = InstallTempFolder(&Temp);
        PreviousShell = InstallShell(&Shell);
        View = Project.AddView();
        for (int i = 0; i < kItems; ++i) {
            TSubdoc* item =
                View->Items.AddItemUnder(nullptr, "Item " + std::to_string(i + 1) + " of the plan");
            const std::string cells[5][2] = {
                {"QTY", std::to_string(i % 7)},
                {"QTY", std::to_string(i % 13) + ".5"},
                {"PRICE", std::to_string(i % 100) + ".25"},
                {"WHO", i % 3 ? "Ann Lee" : "Bo \"Jr\", Smith"},
                {"NOTE", i % 5 ? "on time" : "=late"},
            };
            for (int c = 0; c < 5; ++c) {
                TWqCell* cell = Cells.AddCell(item);
                cell->SetName(cells[c][0]);
                cell->SetValueText(cells[c][1]);
                cell->Column = c;
                item->Cells.push_back(cell);
            }
            item->SetCalcState(1);
            Items.push_back(item);
        }
        Names = {"QTY", "PRICE", "WHO", "NOTE"};
    }
    ~TBench()
    {
        Cells.ReleaseItems(Items);
        InstallShell(PreviousShell);
        InstallTempFolder(PreviousTemp);
        InstallWqCellSet(Previous);
    }

    TExceptionSet Log;
    TViewSet Project{nullptr, &Log, nullptr};
    TView* View = nullptr;
    TWqCellSet Cells{&Log};
    TWqCellSet* Previous = nullptr;
    TBenchFolder Folder;
    TPrivateTempFolder Temp{Folder.Path()};
    TTempFolder* PreviousTemp = nullptr;
    TRecordingShell Shell;
    TShell* PreviousShell = nullptr;
    std::vector<TSubdoc*> Items;
    std::vector<std::string> Names;
};

TBench& Bench()
{
    static TBench bench;
    return bench;
}

void BM_Aggregates(benchmark::State& state)
{
    TBench& bench = Bench();
    for (auto _ : state) {
        std::vector<TWqSumSpec> requests;
        for (const std::string& name : bench.Names)
            requests.push_back(TWqFormula::ParseSumSpec(name, static_cast<TSubdoc*>(nullptr)));
        std::vector<TWqCell*> matched;
        TWqSumRec sum;
        size_t length = 0;
        for (TSubdoc* item : bench.Items)
            for (TWqSumSpec& request : requests) {
                request.Item = item;
                TWqFormula::CollectMatchingCells(request, matched);
                sum.SumItem = item;
                TWqFormula::Aggregate(matched, sum);
                const std::string text = TWqFormula::AggregateText(CellValues::kSum, sum);
                length += text.size();
            }
        benchmark::DoNotOptimize(length);
    }
}

void BM_GridAndCsv(benchmark::State& state)
{
    TBench& bench = Bench();
    for (auto _ : state) {
        TValueGrid grid;
        TWqCellSet::FillValueGrid(grid, bench.Items, {});
        std::vector<std::string> lines;
        TWqCellSet::BuildCsvLines(lines, grid, "Tasks - All Items", "Plan");
        TempFolder().WriteFile(TfmCellView::kFileName, CellValues::CsvText(lines));
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_Window(benchmark::State& state)
{
    TBench& bench = Bench();
    for (auto _ : state) {
        TfmCellView form(bench.Items, "Tasks - All Items", "Plan", {});
        form.ShowValues(bench.Items[kItems / 2]);
        form.MySpreadsheet1Click();
        benchmark::DoNotOptimize(form.SelectedRow());
    }
}

BENCHMARK(BM_Aggregates)->Name("aggregates")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_GridAndCsv)->Name("grid+csv")->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_Window)->Name("window")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Bench(); // made before the clocks run
    return RunWithRatios(argc, argv, {{{"grid+csv", "aggregates"}, "grid+csv / aggregates (goal <= 1.5)"}});
}
