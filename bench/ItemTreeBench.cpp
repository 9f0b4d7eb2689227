// Building the items and the tree of one view from its loaded NoteHdr rows and numbering it,
// against loading the NoteIndx table alone from its member file, in the same run. The project has
// the shape of the project-file benchmark: every item a NoteHdr row with a 1 KiB note and a
// NoteIndx row; here all items are in one view, in an outline of random depth stored in the
// parent layout. Prints build(100,000) / NoteIndx load(100,000) (goal: at most 1.0) and
// build(100,000) / build(10,000) (goal: at most 12).

#include "BenchNotes.h"
#include "BenchRatios.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "outline/ItemRows.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace
{

constexpr size_t kNoteBytes = 1024;

// The project tables of one size, filled once, with the NoteIndx member file written.
struct TProjectRows {
    std::filesystem::path Root;
    TTableSet TableSet{"td", nullptr};
    TMemClientSet Tables{nullptr, "Bench"};
    std::string ViewKey = NewSerialKey();
    std::string NoteIndxFile;

    explicit TProjectRows(int items)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Root = pattern;
        DefineProjectTables(TableSet);
        Tables.Configure("mem", "vm_", &TableSet, Root.string(), "vm2");
        if (!Tables.LoadTables())
            std::abort();
        Fill(items);
        NoteIndxFile = (Root / "vm_NoteIndx.vm2").string();
        Tables.ClientByName("memNoteIndx")->SaveToFile(NoteIndxFile);
    }
    ~TProjectRows() { std::filesystem::remove_all(Root); }

    void Fill(int items)
    {
        std::mt19937 random(11);
        TmtxMemTable& hdr = Tables.ClientByName("memNoteHdr")->Table();
        TmtxMemTable& indx = Tables.ClientByName("memNoteIndx")->Table();
        std::vector<std::string> keys;
        std::vector<int> children;
        for (int i = 0; i < items; ++i) {
            // A parent among the last hundred items, or a root: outlines of some depth and width.
            const int parent =
                i == 0 || random() % 20 == 0 ? -1 : i - 1 - static_cast<int>(random() % std::min(i, 100));
            const std::string parentKey = parent < 0 ? "" : keys[static_cast<size_t>(parent)];
            const int childIndex = parent < 0 ? i : children[static_cast<size_t>(parent)]++;
            keys.push_back(NewSerialKey());
            children.push_back(0);
            for (TmtxMemTable* table : {&hdr, &indx}) {
                table->Append();
                table->FieldByName("NoteHdrSK1")->SetAsString(NewSerialKey());
                table->FieldByName("NoteHdrSK2")->SetAsString(NewSerialKey());
                table->FieldByName("NoteHdrSK3")->SetAsString(keys.back());
                table->FieldByName("NoteHdrSK6")->SetAsString("USER");
                table->FieldByName("ViewHdrSK3")->SetAsString(ViewKey);
                table->FieldByName("Parent_SK3")->SetAsString(parentKey);
                table->FieldByName("ChildIndex")->SetAsInteger(childIndex);
                table->FieldByName("TreeIndex")->SetAsInteger(i);
                table->FieldByName("TreeLevel")->SetAsInteger(parent < 0 ? 0 : 1);
                if (table == &hdr) {
                    table->FieldByName("TreeText")->SetAsString("Item " + std::to_string(i));
                    table->FieldByName("AutoTrim")->SetAsString("Y");
                    table->FieldByName("Header")->SetAsString("Y");
                    table->FieldByName("RichText")->SetBlobBytes(BenchNoteText(random, kNoteBytes));
                }
                table->Post();
            }
        }
    }
};

// The tables of each size, made on first use and freed by main before the program ends (the
// engine's tables must go before its static chunk cache does).
std::map<int, std::unique_ptr<TProjectRows>> AllRows;

TProjectRows& Rows(int items)
{
    auto& entry = AllRows[items];
    if (!entry)
        entry = std::make_unique<TProjectRows>(items);
    return *entry;
}

// What a load does for one view once its tables are in memory: the view's rows become items and
// the items a numbered tree.
void BM_BuildItemsAndTree(benchmark::State& state)
{
    TProjectRows& rows = Rows(static_cast<int>(state.range(0)));
    TmtxMemTable& hdr = rows.Tables.ClientByName("memNoteHdr")->Table();
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<TViewSet>(nullptr, nullptr, nullptr);
        project->Tables = &rows.Tables;
        TView* view = project->AddView();
        view->ViewHdrSK3 = rows.ViewKey;
        state.ResumeTiming();

        const TNoteHdrReader reader(hdr);
        reader.ReadViewItems(*view, "ViewHdrSK3", view->ViewHdrSK3);
        project->BuildTree(*view);
        benchmark::DoNotOptimize(view->Roots.data());

        state.PauseTiming();
        if (view->Items.Count() != state.range(0))
            state.SkipWithError("items missing");
        project.reset();
        state.ResumeTiming();
    }
}

void BM_LoadNoteIndx(benchmark::State& state)
{
    TProjectRows& rows = Rows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto client = TMemClient::MemCreate(nullptr, "memNoteIndx");
        BuildEmptyTable(*client, rows.TableSet.GetItem(3));
        state.ResumeTiming();
        if (!client->LoadFromFile(rows.NoteIndxFile) || client->Table().RecordCount() != state.range(0))
            state.SkipWithError("load failed");
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LoadNoteIndx)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildItemsAndTree)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BuildItemsAndTree)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(10);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunWithRatios(argc, argv,
                                     {{{"BM_BuildItemsAndTree/100000", "BM_LoadNoteIndx/100000"},
                                       "items and tree / NoteIndx load (<= 1.0)"},
                                      {{"BM_BuildItemsAndTree/100000", "BM_BuildItemsAndTree/10000"},
                                       "100,000 items / 10,000 items (<= 12)"}});
    AllRows.clear();
    return result;
}
