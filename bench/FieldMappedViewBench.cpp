// Composing a field-mapped view (a report) against one cell calculation over the same project.
//
// The project: 100,000 items in one view, each with a note of about 1 KiB. Every tenth item's note
// also holds a table of one column, a single-cell row for each of its cells: NAME (a text holding
// "red" or "blue"), RANK (a number), PRICE (a number) and TOTAL = RANK*PRICE; the others hold text
// alone. So 10,000 items carry 40,000 named cells.
//
// Measured (CPU time of the running thread, the best of the repetitions, which take turns):
//   compose/cold   the report "KeyWords=red, OrderBy=RANK,NAME" over the view's items (the composer's
//                  CollectScopeItems and FilterAndSortItems) as a load leaves the items: every note
//                  scanned for cells first, then the items filtered and sorted
//   run/cold       Run Table Computations from a cell item over the same items as a load leaves them:
//                  every note scanned, the cells linked, computed and written into the notes
//   compose/warm   the same report once the cells are up to date (what a second report costs)
//   recalc/warm    RecalculateAll over the up-to-date cells
// Goal: compose/cold <= 1.5 x run/cold. The warm pair is shown beside it.

#include "BenchProject.h"
#include "BenchRatios.h"
#include "WPRichText.h"
#include "cells/UWqCells.h"
#include "cells/WqFormula.h"
#include "projects/FieldMappedViews.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextTable>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace BenchProject;

constexpr int kCellItemEvery = 10;

// A note: the text, then a table of one column of named cells (name, command, text).
std::string CellNote(const std::string& text, const std::vector<std::array<std::string, 3>>& cells)
{
    TWPRichText note;
    note.InsertText(QString::fromStdString(text));
    note.InsertParagraphBreak();
    note.InsertTable(static_cast<int>(cells.size()), 1);
    QTextTable* table = note.Cursor().currentTable();
    for (size_t i = 0; i < cells.size(); ++i) {
        QTextCursor cell = table->cellAt(static_cast<int>(i), 0).firstCursorPosition();
        cell.insertText(QString::fromStdString(cells[i][2]));
        note.SetCellName(cell.block().blockNumber(), QString::fromStdString(cells[i][0]));
        note.SetCellCommand(cell.block().blockNumber(), QString::fromStdString(cells[i][1]));
    }
    return note.SaveToRtf();
}

struct TBench {
    TBench()
    {
        Previous = InstallWqCellSet(&Cells);
        Docs = Folders.NewList();
        Document = Docs->NewDocument();
        if (!Document->ProjectManager().NewProject())
            std::abort();
        Docs->CurrentDocument = Document;
        View = Document->ViewSet().AddView();
        View->ShortId = View->LongId = "Bench";
        std::mt19937 random(20261215);
        for (int i = 0; i < BenchProject::kItems; ++i) {
            TSubdoc* item = View->Items.AddItemUnder(nullptr, "Item " + std::to_string(i));
            std::string note = BenchNoteText(random, kNoteBytes);
            if (i % kCellItemEvery == 0)
                note = CellNote(
                    note.substr(0, 200),
                    {{"NAME", "", (random() % 3 == 0 ? "red item " : "blue item ") + std::to_string(i)},
                     {"RANK", "", std::to_string(random() % 1000)},
                     {"PRICE", "", std::to_string(random() % 100) + ".50"},
                     {"TOTAL", "RANK*PRICE", ""}});
            StoreNote(*item, note);
            Notes.emplace_back(item, std::move(note));
        }
        View->RenumberTree();
        View->Items.CopyToList(All.Items);
    }
    ~TBench()
    {
        Docs->FreeAll();
        Cells.Clear();
        InstallWqCellSet(Previous);
    }
    // The items as a load leaves them: unscanned, their notes as first stored.
    void Reload(bool notes)
    {
        Cells.ReleaseItems(All.Items);
        if (notes)
            for (auto& [item, note] : Notes)
                StoreNote(*item, note);
    }
    void Compose(std::vector<TSubdoc*>& output)
    {
        std::vector<TSubdoc*> items;
        TFieldMappedViews::CollectScopeItems(*Docs, Report, items);
        TFieldMappedViews::FilterAndSortItems(*Docs, Report, items, output);
    }

    TTempFolder Temp;
    TProjectFolders Folders{Temp.Path()};
    TExceptionSet Log;
    TWqCellSet Cells{&Log};
    TWqCellSet* Previous = nullptr;
    std::unique_ptr<TMultiDoc> Docs;
    TComDoc* Document = nullptr;
    TView* View = nullptr;
    TItemList All;
    std::vector<std::pair<TSubdoc*, std::string>> Notes;
    const TStringLines Report{"{ Composition }", "KeyWords=red", "OrderBy=RANK,NAME", ""};
};

std::unique_ptr<TBench> GBench;

TBench& Bench()
{
    if (!GBench)
        GBench = std::make_unique<TBench>();
    return *GBench;
}

void BM_ComposeCold(benchmark::State& state)
{
    TBench& bench = Bench();
    std::vector<TSubdoc*> output;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reload(false);
        state.ResumeTiming();
        bench.Compose(output);
    }
    state.counters["listed"] = static_cast<double>(output.size());
}

void BM_RunCold(benchmark::State& state)
{
    TBench& bench = Bench();
    TSubdoc* current = bench.View->Roots[bench.View->Roots.size() / 2 / kCellItemEvery * kCellItemEvery];
    TWPRichText editor;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reload(true);
        {
            TNoteCheckOut note(*current);
            editor.LoadFromRtf(note.Text().SaveToRtf());
        }
        state.ResumeTiming();
        TWqFormula::RunTableComputations(*current, editor, bench.All);
    }
    state.counters["cells"] = bench.Cells.Count();
}

void BM_ComposeWarm(benchmark::State& state)
{
    TBench& bench = Bench();
    bench.Reload(true);
    std::vector<TSubdoc*> output;
    bench.Compose(output);
    for (auto _ : state)
        bench.Compose(output);
    state.counters["listed"] = static_cast<double>(output.size());
}

void BM_RecalcWarm(benchmark::State& state)
{
    TBench& bench = Bench();
    bench.Reload(true);
    if (!bench.Cells.Verify(bench.All, nullptr))
        std::abort();
    std::vector<TWqCell*> calculated;
    TWqFormula::RecalculateAll(bench.All.Items, calculated);
    for (auto _ : state)
        TWqFormula::RecalculateAll(bench.All.Items, calculated);
    state.counters["computed"] = static_cast<double>(calculated.size());
}

BENCHMARK(BM_ComposeCold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RunCold)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ComposeWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_RecalcWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    const int result =
        RunWithRatios(count, arguments.data(),
                      {{{"BM_ComposeCold", "BM_RunCold"}, "compose / run table computations (goal <= 1.5)"},
                       {{"BM_ComposeWarm", "BM_RecalcWarm"}, "warm: compose / recalculate (no goal)"}});
    GBench.reset();
    return result;
}
