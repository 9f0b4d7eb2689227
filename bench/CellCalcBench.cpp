// Cell calculation: TWqFormula::RecalculateAll and the main window's Run Table Computations over
// items whose notes hold named cells, against the work they cannot do without, in the same run.
//
// The items: groups of ten in one view, a group item (a root) with nine children. Every item's
// note is a line of text and a table of two rows of five named cells, ten cells an item:
//   a child   QTY, PRICE (values); COST = QTY*PRICE; TAX = COST*@MYBRANCH.RATE (the group's rate);
//             TOTAL = COST+TAX; AA = RCR(0,-1)+1 (the cell above); BB = AA*2; CC = SUM(QTY)+BB;
//             DD = MAX(COST)/2;0.00 (a format); EE = IF(TOTAL>10,1,0)+V1
//   a group   RATE (a value); ALLCOST = @COST and ALLTAX = @TAX (its branch); GRAND; AVGQTY;
//             PREV = GROUP_<g-1>.GRAND+GRAND (the group before it by caption, a chain across all
//             groups); WI, a what-if cell; X1, X2, X3 (a chain)
// so chains, sums across items, references by place and scoped names all take part.
//
// Measured (CPU time of the running thread, the best of fifteen repetitions, which take turns with
// those of the other benchmarks):
//   recalculate/N      RecalculateAll over the N items' cells, scanned, linked and calculated
//                      once beforehand
//   evaluate/N         the expressions that RecalculateAll evaluated (already substituted), each
//                      given to the expression evaluator alone: the floor of any calculation
//   run/N              Run Table Computations end to end from one group item over items as a load
//                      leaves them (unscanned, formula cells holding no values): every note
//                      scanned, linked, computed and the values written into the stored notes
//   rtf/N              every item's stored note loaded into a rich text and saved again as RTF
// Goals: recalculate/1000 <= 3 x evaluate/1000; recalculate/10000 <= 12 x recalculate/1000 (no
// quadratic step); run/1000 <= 2 x rtf/1000. recalculate/300 and /3000 show how the time per cell
// grows with the cells: it grows as the cells outgrow the processor's caches, not with any step
// over pairs of cells. The ratios move with the machine's load (neighbours share those caches):
// run it when the machine is quiet and note the load (uptime) beside the figures.

#include "BenchRatios.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "WPRichText.h"
#include "cells/UExpression.h"
#include "cells/WqFormula.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextTable>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A note: a line of text and one table of two rows of five cells (name, command, text).
std::string Note(const std::string& line, const std::vector<std::array<std::string, 3>>& cells)
{
    TWPRichText note;
    note.InsertText(QString::fromStdString(line));
    note.InsertParagraphBreak();
    note.InsertTable(2, 5);
    QTextTable* table = note.Cursor().currentTable();
    for (size_t i = 0; i < cells.size(); ++i) {
        QTextCursor cell =
            table->cellAt(static_cast<int>(i / 5), static_cast<int>(i % 5)).firstCursorPosition();
        cell.insertText(QString::fromStdString(cells[i][2]));
        note.SetCellName(cell.block().blockNumber(), QString::fromStdString(cells[i][0]));
        note.SetCellCommand(cell.block().blockNumber(), QString::fromStdString(cells[i][1]));
    }
    return note.SaveToRtf();
}

std::string GroupNote(int g)
{
    const std::string prev = g == 0 ? "GRAND" : "GROUP_" + std::to_string(g - 1) + ".GRAND+GRAND";
    return Note("Group " + std::to_string(g) + " sums its items.", {{{"RATE", "", "0.2"},
                                                                     {"ALLCOST", "@COST", ""},
                                                                     {"ALLTAX", "@TAX", ""},
                                                                     {"GRAND", "ALLCOST+ALLTAX;#,##0.00", ""},
                                                                     {"AVGQTY", "@QTY/9", ""},
                                                                     {"PREV", prev, ""},
                                                                     {"WI", "RATE*10;;WHATIF", ""},
                                                                     {"X1", "GRAND*2", ""},
                                                                     {"X2", "X1-GRAND", ""},
                                                                     {"X3", "(X2+X1)/3", ""}}});
}

std::string ChildNote(int g, int k)
{
    return Note("Item " + std::to_string(k) + " of group " + std::to_string(g) + ", priced per unit.",
                {{{"QTY", "", std::to_string(k + 1)},
                  {"PRICE", "", "2.50"},
                  {"COST", "QTY*PRICE", ""},
                  {"TAX", "COST*@MYBRANCH.RATE", ""},
                  {"TOTAL", "COST+TAX", ""},
                  {"AA", "RCR(0,-1)+1", ""},
                  {"BB", "AA*2", ""},
                  {"CC", "SUM(QTY)+BB", ""},
                  {"DD", "MAX(COST)/2;0.00", ""},
                  {"EE", "IF(TOTAL>10,1,0)+V1", ""}}});
}

struct TBench;

// The bench's cell set is the program's for a block.
struct TInstalled {
    explicit TInstalled(TBench& bench);
    ~TInstalled() { InstallWqCellSet(Previous); }
    TWqCellSet* Previous;
};

// A project of `items` items (a tenth of them group items) in one view, over tables in memory,
// with the program's cell set installed.
struct TBench {
    explicit TBench(int items)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Root = pattern;
        DefineProjectTables(TableSet);
        Tables.Configure("mem", "vm_", &TableSet, Root.string(), "vm2");
        Tables.SetThreads(1);
        if (!Tables.LoadTables())
            std::abort();
        Project.Tables = &Tables;
        View = Project.AddView();
        View->LongId = "Bench";
        View->ViewHdrSK3 = NewSerialKey();
        TInstalled installed(*this);
        for (int g = 0; g * 10 < items; ++g) {
            TSubdoc* group = AddItem("Group " + std::to_string(g), nullptr, GroupNote(g));
            for (int k = 0; k < 9; ++k)
                AddItem("Item " + std::to_string(g) + "." + std::to_string(k), group, ChildNote(g, k));
        }
        View->RenumberTree();
        View->CollectItems(All.Items);
    }
    ~TBench()
    {
        TInstalled installed(*this);
        Project.ClearViews();
        Cells.Clear();
        std::filesystem::remove_all(Root);
    }

    TSubdoc* AddItem(const std::string& caption, TSubdoc* parent, const std::string& note)
    {
        TSubdoc* item = View->Items.AddItemUnder(parent, caption);
        item->ReleaseWpStream(std::make_unique<TMemoryStream>(note), true);
        Notes.emplace_back(item, note);
        return item;
    }
    // The items as a load leaves them: unscanned, their notes as first stored.
    void Reload()
    {
        Cells.ReleaseItems(All.Items);
        for (auto& [item, note] : Notes)
            item->ReleaseWpStream(std::make_unique<TMemoryStream>(note), true);
    }
    void ScanAndLink()
    {
        Reload();
        if (!Cells.Verify(All, nullptr))
            std::abort();
    }

    std::filesystem::path Root;
    TExceptionSet Log;
    TTableSet TableSet{"td", nullptr};
    TMemClientSet Tables{nullptr, "Bench"};
    TViewSet Project{nullptr, &Log, nullptr};
    TView* View = nullptr;
    TWqCellSet Cells{&Log};
    TItemList All;
    std::vector<std::pair<TSubdoc*, std::string>> Notes;
};

TInstalled::TInstalled(TBench& bench) : Previous(InstallWqCellSet(&bench.Cells)) {}

std::map<int, std::unique_ptr<TBench>> GBenches;

TBench& Bench(int items)
{
    auto& bench = GBenches[items];
    if (!bench)
        bench = std::make_unique<TBench>(items);
    return *bench;
}

void BM_Recalculate(benchmark::State& state)
{
    TBench& bench = Bench(static_cast<int>(state.range(0)));
    TInstalled installed(bench);
    bench.ScanAndLink();
    std::vector<TWqCell*> calculated;
    // The first calculation after a link also makes each cell's plan of substitution, once. It
    // stays out of the loop: a repetition runs about a hundred calculations over 1,000 items but
    // only a few over 10,000, so that one costlier first turn would weigh on the larger ratio.
    TWqFormula::RecalculateAll(bench.All.Items, calculated);
    for (auto _ : state) {
        TWqFormula::RecalculateAll(bench.All.Items, calculated);
        benchmark::DoNotOptimize(calculated.data());
    }
    int errors = 0;
    for (const TWqCell* cell : calculated) {
        errors += cell->HasMessages();
        if (cell->HasMessages() && getenv("CELLDEBUG") && errors < 20)
            std::fprintf(stderr, "%s %s [%s] %s\n", cell->Name.c_str(), cell->Formula.c_str(),
                         cell->CalculatedExpression.c_str(), cell->Messages[0].c_str());
    }
    state.counters["cells"] = bench.Cells.Count();
    state.counters["computed"] = static_cast<double>(calculated.size());
    state.counters["errors"] = errors;
}

void BM_Evaluate(benchmark::State& state)
{
    TBench& bench = Bench(static_cast<int>(state.range(0)));
    TInstalled installed(bench);
    bench.ScanAndLink();
    std::vector<TWqCell*> calculated;
    TWqFormula::RecalculateAll(bench.All.Items, calculated);
    std::vector<std::string> expressions;
    for (const TWqCell* cell : calculated) {
        std::string expression = cell->CalculatedExpression;
        int position = 0;
        std::string message;
        if (!cell->HasMessages() && TWqFormula::CheckBrackets(expression, position, message))
            expressions.push_back(expression);
    }
    for (auto _ : state)
        for (const std::string& expression : expressions) {
            UExpression::SetExpression(expression);
            benchmark::DoNotOptimize(UExpression::EvaluateExpression());
        }
    state.counters["expressions"] = static_cast<double>(expressions.size());
}

void BM_Run(benchmark::State& state)
{
    TBench& bench = Bench(static_cast<int>(state.range(0)));
    TInstalled installed(bench);
    TSubdoc* current = bench.View->Roots[bench.View->Roots.size() / 2];
    TWPRichText editor;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Reload();
        {
            TNoteCheckOut note(*current);
            editor.LoadFromRtf(note.Text().SaveToRtf());
        }
        state.ResumeTiming();
        TWqFormula::RunTableComputations(*current, editor, bench.All);
    }
    state.counters["cells"] = bench.Cells.Count();
}

void BM_Rtf(benchmark::State& state)
{
    TBench& bench = Bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (auto& [item, note] : bench.Notes) {
            std::unique_ptr<TMemoryStream> stream = item->CreateWpStream();
            TWPRichText text;
            text.LoadFromRtf(stream->Bytes());
            benchmark::DoNotOptimize(text.SaveToRtf());
        }
}

BENCHMARK(BM_Recalculate)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15);
BENCHMARK(BM_Evaluate)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_Run)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(15);
BENCHMARK(BM_Rtf)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(15);

} // namespace

int main(int argc, char** argv)
{
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    // The repetitions of the benchmarks take turns, so that a change in the machine's load falls on
    // both sides of a ratio alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    const int result =
        RunWithRatios(count, arguments.data(),
                      {{{"BM_Recalculate/1000", "BM_Evaluate/1000"}, "recalculate / evaluate (goal <= 3)"},
                       {{"BM_Recalculate/10000", "BM_Recalculate/1000"}, "10x cells (goal <= 12)"},
                       {{"BM_Run/1000", "BM_Rtf/1000"}, "run / rtf load+save (goal <= 2)"}});
    GBenches.clear();
    return result;
}
