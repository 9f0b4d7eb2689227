// The references database window over a project of 100,000 references, a quarter of each kind,
// each with a descriptor, two key words and a line of notes, against the work it cannot avoid, in
// the same run:
// - opening the window (every reference of the open project loaded into its set, the web
//   addresses listed, the first one shown, the window shown and painted once) / loading the four
//   reference tables from their member files (goal: at most 1.0);
// - one key stroke in the search box (the listing narrowed, the first line selected and shown) /
//   a bare case-insensitive substring scan of the values of the listed kind for the key (goal: at
//   most 2.0). The keys alternate between two that do not begin each other, so that every stroke
//   filters the whole kind as the first one typed does. A line without a goal gives the stroke
//   against a scan of the listing lines themselves, which are what the filter searches.
// Sets QT_QPA_PLATFORM=offscreen itself.

#include "AsciiText.h"
#include "BenchProject.h"
#include "BenchRatios.h"
#include "references/FDataStore.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace BenchProject;

constexpr int kReferences = 100000;

std::string RandomWord(std::mt19937& random)
{
    std::string word;
    const size_t length = 4 + random() % 6;
    while (word.size() < length)
        word += static_cast<char>('a' + random() % 26);
    return word;
}

// The project with its reference tables filled and written as member files, made once.
struct TReferencesProject {
    TTempFolder Folder;
    TProjectFolders Folders{Folder.Path()};
    std::unique_ptr<TMultiDoc> Docs = Folders.NewList();
    TComDoc* Project = nullptr;
    std::vector<std::string> MemberFiles; // by kind, 1 to 4
    std::vector<const TTableDef*> Definitions;
    std::vector<std::string> WebValues, WebLines;
    std::vector<std::string> Keys; // two typed keys, neither beginning the other

    TReferencesProject()
    {
        Project = Docs->NewDocument();
        if (!Project->ProjectManager().NewProject())
            std::abort();
        std::mt19937 random(5);
        std::vector<std::string> words;
        for (int i = 0; i < 400; ++i)
            words.push_back(RandomWord(random));
        MemberFiles.resize(rkEmail + 1);
        Definitions.resize(rkEmail + 1);
        for (int kind = rkLocation; kind <= rkEmail; ++kind) {
            const UDataStore::TKindTable columns = UDataStore::KindTable(kind);
            TMemClient& client = *Project->Tables().ClientByName(columns.Client);
            TmtxMemTable& table = client.Table();
            const std::string stem = columns.KeyStem;
            for (int i = 0; i < kReferences / 4; ++i) {
                const std::string word = words[random() % 400], other = words[random() % 400];
                std::string value;
                switch (kind) {
                case rkLocation:
                    value = "/srv/" + word + "/" + other + "/" + std::to_string(i);
                    break;
                case rkWebAddress:
                    value = "https://www." + word + ".example/" + other + "/" + std::to_string(i);
                    break;
                case rkDocument:
                    value = word + "-" + other + "-" + std::to_string(i) + ".ods";
                    break;
                default:
                    value = word + "." + other + std::to_string(i) + "@example.org";
                }
                table.Append();
                table.FieldByName(stem + "1")->SetAsString(NewSerialKey());
                table.FieldByName(stem + "2")->SetAsString(NewSerialKey());
                table.FieldByName(stem + "3")->SetAsString(NewSerialKey());
                table.FieldByName("Descriptor")->SetAsString(words[random() % 400] + " " + word);
                table.FieldByName(columns.ValueColumn)->SetAsString(value);
                table.FieldByName("KeyWords")->SetBlobBytes(words[random() % 400] + "\r\n" + other);
                table.FieldByName("Note1")->SetBlobBytes("see " + words[random() % 400] + " first");
                table.Post();
            }
            MemberFiles[static_cast<size_t>(kind)] =
                (Folder.Path() / (std::string("vm_") + (columns.Client + 3) + ".vm2")).string();
            client.SaveToFile(MemberFiles[static_cast<size_t>(kind)]);
            for (int i = 0; i < Folders.TableSet.Count(); ++i)
                if (Folders.TableSet.GetItem(i).Name() == Folders.TableSet.Prefix() + (columns.Client + 3))
                    Definitions[static_cast<size_t>(kind)] = &Folders.TableSet.GetItem(i);
            if (!Definitions[static_cast<size_t>(kind)])
                std::abort();
        }
        Keys = {words[17].substr(0, 3), words[42].substr(0, 3)};
        if (Keys[0] == Keys[1])
            std::abort();
        // What the key strokes search: the web addresses' values and their listing lines.
        TDataStoreSet set;
        set.LoadFromProject(Project, nullptr);
        for (const auto& reference : set.Stores())
            if (reference->Kind == rkWebAddress) {
                WebValues.push_back(reference->Value);
                WebLines.push_back(reference->ListingText());
            }
    }
};

TReferencesProject* Data = nullptr;

TReferencesProject& Project()
{
    if (!Data)
        Data = new TReferencesProject;
    return *Data;
}

void BM_LoadReferenceTables(benchmark::State& state)
{
    TReferencesProject& project = Project();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TMemClient>> clients;
        for (int kind = rkLocation; kind <= rkEmail; ++kind) {
            clients.push_back(TMemClient::MemCreate(nullptr, UDataStore::KindTable(kind).Client));
            BuildEmptyTable(*clients.back(), *project.Definitions[static_cast<size_t>(kind)]);
        }
        state.ResumeTiming();
        for (int kind = rkLocation; kind <= rkEmail; ++kind) {
            TMemClient& client = *clients[static_cast<size_t>(kind - 1)];
            if (!client.LoadFromFile(project.MemberFiles[static_cast<size_t>(kind)]) ||
                client.Table().RecordCount() != kReferences / 4)
                state.SkipWithError("load failed");
        }
        state.PauseTiming();
        clients.clear();
        state.ResumeTiming();
    }
}

void BM_OpenWindow(benchmark::State& state)
{
    TReferencesProject& project = Project();
    for (auto _ : state) {
        auto window = std::make_unique<TfmLocations>(*project.Docs, rkAll, nullptr);
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        if (window->Database().LineCount() != kReferences / 4 || !window->SelectedReference())
            state.SkipWithError("the web addresses are not listed");
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// The window's model alone: the set loaded and the web addresses listed, no widget.
void BM_LoadDatabase(benchmark::State& state)
{
    TReferencesProject& project = Project();
    for (auto _ : state) {
        auto database = std::make_unique<TReferencesDatabase>(*project.Docs, nullptr, rkAll);
        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
}

// The set alone, loaded from the project's tables.
void BM_LoadSet(benchmark::State& state)
{
    TReferencesProject& project = Project();
    for (auto _ : state) {
        auto set = std::make_unique<TDataStoreSet>();
        set->LoadFromProject(project.Project, nullptr);
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
}

void BM_KeyStroke(benchmark::State& state)
{
    TReferencesProject& project = Project();
    TfmLocations window(*project.Docs, rkAll, nullptr);
    window.show();
    QApplication::processEvents();
    size_t stroke = 0;
    int lines = 0;
    for (auto _ : state) {
        window.edSearch()->setText(QString::fromStdString(Project().Keys[stroke++ % 2]));
        QApplication::processEvents();
        if (window.Database().Filter().LastSource() != 0)
            state.SkipWithError("a key filtered a cached level, not the whole kind");
        lines = window.Database().LineCount();
    }
    state.counters["lines"] = lines;
}

// The bare scan: every text searched for the upper-cased key, folding its letters on the way.
void Scan(benchmark::State& state, const std::vector<std::string>& texts)
{
    std::vector<int32_t> hits;
    hits.reserve(texts.size());
    size_t stroke = 0;
    for (auto _ : state) {
        const std::string key = AsciiUpperCase(Project().Keys[stroke++ % 2]);
        hits.clear();
        for (size_t i = 0; i < texts.size(); ++i)
            if (std::search(texts[i].begin(), texts[i].end(), key.begin(), key.end(),
                            [](char a, char b) { return AsciiUpper(a) == b; }) != texts[i].end())
                hits.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}

void BM_ScanValues(benchmark::State& state)
{
    Scan(state, Project().WebValues);
}

void BM_ScanLines(benchmark::State& state)
{
    Scan(state, Project().WebLines);
}

BENCHMARK(BM_LoadReferenceTables)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LoadSet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LoadDatabase)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ScanValues)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_ScanLines)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_KeyStroke)->Unit(benchmark::kMillisecond)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard(&gateway, InstallGateway);
    const int result = RunWithRatios(
        argc, argv,
        {{{"BM_OpenWindow", "BM_LoadReferenceTables"}, "open the window / load the tables (goal <= 1.0)"},
         {{"BM_KeyStroke", "BM_ScanValues"}, "key stroke / scan of the values (goal <= 2.0)"},
         {{"BM_KeyStroke", "BM_ScanLines"}, "key stroke / scan of the lines (no goal)"},
         {{"BM_LoadSet", "BM_LoadReferenceTables"}, "the set alone / load the tables (no goal)"},
         {{"BM_LoadDatabase", "BM_LoadReferenceTables"}, "the model alone / load the tables (no goal)"}});
    // The engine's tables go before its static caches do.
    delete Data;
    Data = nullptr;
    return result;
}
