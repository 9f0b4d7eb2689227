// Storing and opening a large project through the project file manager, against the bare work
// it cannot avoid: for a store, the table set saving its member files plus deflating the same
// bytes at level 6; for an open, inflating them plus the table set loading its member files.
// The project: 100,000 items, each a NoteHdr row with a 1 KiB note and a NoteIndx row, in ten
// views. Prints the manager's time over the bare time for both; the goal is at most 1.30.

#include "QZip.h"
#include "UAsk.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

namespace
{

constexpr int kItems = 100000;
constexpr int kViews = 10;
constexpr size_t kNoteBytes = 1024;

// Note text: words drawn from a small vocabulary, as compressible as ordinary prose.
std::string NoteText(std::mt19937& random)
{
    static const char* words[] = {"project", "view",  "item",   "note", "cell",    "value",
                                  "the",     "of",    "and",    "a",    "formula", "reference",
                                  "search",  "tool",  "print",  "copy", "table",   "caption",
                                  "outline", "merge", "backup", "open", "save",    "text"};
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    while (text.size() < kNoteBytes - 8) {
        text += words[random() % (sizeof words / sizeof *words)];
        text += random() % 9 == 0 ? ".\\par " : " ";
    }
    text.resize(kNoteBytes - 1);
    return text + "}";
}

struct TFixture {
    std::filesystem::path Root;
    TTableSet TableSet{"td", nullptr};
    TProjectDefn Defn;
    std::unique_ptr<TMemClientSet> Tables;
    std::unique_ptr<TProjectManager> Manager;
    std::string Project;
    std::map<std::string, std::string> Deflated; // member -> deflated bytes

    TFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Root = pattern;
        std::filesystem::create_directories(Root / "work");
        std::filesystem::create_directories(Root / "Projects");
        DefineProjectTables(TableSet);
        Defn.Define((Root / "Projects").string(), (Root / "work").string(), (Root / "Backups").string(), "",
                    "", "", QZip::kFilter, QZip::kDefaultExt, QZip::ProjectMemberFiles(), false);
        Tables = NewTables();
        Manager = std::make_unique<TProjectManager>(Defn, nullptr, TReporter{});
        Manager->SetTables(Tables.get());
        Manager->NewProject();
        Fill();
        Project = (Root / "Projects" / "Bench.QPK").string();
        Manager->SetFileName(Project);
        if (!Manager->StoreByExtension(Project))
            std::abort();
    }
    ~TFixture() { std::filesystem::remove_all(Root); }

    std::unique_ptr<TMemClientSet> NewTables()
    {
        auto tables = std::make_unique<TMemClientSet>(nullptr, "Bench");
        tables->Configure("mem", "vm_", &TableSet, (Root / "work").string(), "vm2");
        return tables;
    }

    void Fill()
    {
        std::mt19937 random(7);
        auto keys = [](TmtxMemTable& table) {
            for (int i = 0; i < 3; ++i)
                table.Fields(i)->SetAsString(NewSerialKey());
        };
        TmtxMemTable& project = Tables->ClientByName("memProjView")->Table();
        project.Append();
        keys(project);
        project.Post();
        std::vector<std::string> views;
        TmtxMemTable& view = Tables->ClientByName("memNoteView")->Table();
        for (int v = 0; v < kViews; ++v) {
            view.Append();
            keys(view);
            view.FieldByName("ViewIndex")->SetAsInteger(v);
            view.FieldByName("ShortID")->SetAsString("View" + std::to_string(v));
            views.push_back(view.FieldByName("ViewHdrSK3")->AsString());
            view.Post();
        }
        TmtxMemTable& hdr = Tables->ClientByName("memNoteHdr")->Table();
        TmtxMemTable& indx = Tables->ClientByName("memNoteIndx")->Table();
        for (int i = 0; i < kItems; ++i) {
            const std::string& viewKey = views[static_cast<size_t>(i % kViews)];
            for (TmtxMemTable* table : {&hdr, &indx}) {
                table->Append();
                keys(*table);
                table->FieldByName("ViewHdrSK3")->SetAsString(viewKey);
                table->FieldByName("TreeIndex")->SetAsInteger(i / kViews);
                table->FieldByName("TreeLevel")->SetAsInteger(0);
                if (table == &hdr) {
                    table->FieldByName("TreeText")->SetAsString("Item " + std::to_string(i));
                    table->FieldByName("RichText")->SetBlobBytes(NoteText(random));
                }
                table->Post();
            }
        }
    }

    // The member files as the last save wrote them, deflated at level 6 as the archive holds them.
    void DeflateMembers()
    {
        Deflated.clear();
        for (const auto& member : QZip::ProjectMemberFiles()) {
            std::string bytes;
            RealFileSystem().ReadFile((Root / "work" / member).string(), bytes);
            Deflated[member] = Deflate(bytes);
        }
    }

    static std::string Deflate(const std::string& bytes)
    {
        z_stream zs{};
        deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&zs, bytes.size()), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }

    static size_t Inflate(const std::string& packed)
    {
        z_stream zs{};
        inflateInit2(&zs, -15);
        std::string out(1 << 20, '\0');
        size_t total = 0;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        zs.avail_in = static_cast<uInt>(packed.size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            total += out.size() - zs.avail_out;
        }
        inflateEnd(&zs);
        return total;
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_ManagerStore(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        if (!f.Manager->StoreByExtension(f.Project))
            state.SkipWithError("store failed");
    }
}

void BM_BareStore(benchmark::State& state)
{
    TFixture& f = Fixture();
    f.Tables->SaveTables();
    std::vector<std::string> members;
    for (const auto& member : QZip::ProjectMemberFiles()) {
        std::string bytes;
        RealFileSystem().ReadFile((f.Root / "work" / member).string(), bytes);
        members.push_back(std::move(bytes));
    }
    for (auto _ : state) {
        f.Tables->SaveTables();
        for (const auto& bytes : members)
            benchmark::DoNotOptimize(TFixture::Deflate(bytes));
    }
}

void BM_ManagerOpen(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        auto tables = f.NewTables();
        TProjectManager opener(f.Defn, nullptr, TReporter{});
        opener.SetTables(tables.get());
        if (!opener.OpenProjectFile(f.Project) || !opener.TablesReady())
            state.SkipWithError("open failed");
    }
}

void BM_BareOpen(benchmark::State& state)
{
    TFixture& f = Fixture();
    f.Tables->SaveTables();
    f.DeflateMembers();
    for (auto _ : state) {
        for (const auto& [member, packed] : f.Deflated)
            benchmark::DoNotOptimize(TFixture::Inflate(packed));
        auto tables = f.NewTables();
        if (!tables->LoadTables())
            state.SkipWithError("load failed");
    }
}

BENCHMARK(BM_ManagerStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ManagerOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps the time of every run to print the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* manager, const char* bare) {
        auto m = reporter.Times.find(std::string(manager) + "/iterations:3");
        auto b = reporter.Times.find(std::string(bare) + "/iterations:3");
        return m == reporter.Times.end() || b == reporter.Times.end() || b->second <= 0
                   ? 0.0
                   : m->second / b->second;
    };
    std::printf("store: manager / bare = %.2f (goal <= 1.30)\n", ratio("BM_ManagerStore", "BM_BareStore"));
    std::printf("open:  manager / bare = %.2f (goal <= 1.30)\n", ratio("BM_ManagerOpen", "BM_BareOpen"));
    benchmark::Shutdown();
    return 0;
}
