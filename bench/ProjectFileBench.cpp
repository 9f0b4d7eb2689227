// Opening and storing a project through the project-file manager, against the bare work that
// neither can avoid: zlib inflating the archive's members into memory (open) and zlib deflating
// the same members at level 6 (store). Projects of 10,000, 100,000 and 300,000 items, each item a
// NoteHdr row with a 1 KiB note and a NoteIndx row, in ten views.
//
// Goals for 100,000 items, printed at the end with the absolute times:
//   open with one thread        <= 4.0 x bare inflate; with every core beside it (<= 2.0 on 4+)
//   open's heap high-water mark <= 1.3 x the member files' total size
//   store with one thread       <= 1.5 x bare deflate
//   open of 300,000 items       <= 33 x the open of 10,000 (one thread)
// Times are wall times, the best of the repetitions (the run the neighbours disturbed least);
// run it when the machine is quiet. The heap is counted by this program's own allocator hooks
// (not in a sanitizer build, whose allocator they would replace).

#include "BenchHeap.h"
#include "BenchNotes.h"
#include "QZip.h"
#include "UAsk.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "WorkPool.h"
#include "mtxMemTableStore.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>

// ---- heap high-water mark: every allocation of the process is counted -----------------------

namespace
{

constexpr int kViews = 10;
constexpr size_t kNoteBytes = 1024;

// One stored project of a given size; its tables are freed once it is stored.
struct TProject {
    std::filesystem::path Root;
    TTableSet TableSet{"td", nullptr};
    TProjectDefn Defn;
    std::string Path;
    std::vector<std::string> Members;                       // the member files' bytes
    std::vector<std::pair<std::string, size_t>> Compressed; // the archive's deflated members, sizes
    uint64_t MemberBytes = 0;

    explicit TProject(int items)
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
        Path = (Root / "Projects" / "Bench.QPK").string();
        {
            auto tables = NewTables(0);
            TProjectManager manager(Defn, nullptr, TReporter{});
            manager.SetTables(tables.get());
            manager.NewProject();
            Fill(*tables, items);
            manager.SetFileName(Path);
            if (!manager.StoreByExtension(Path))
                std::abort();
        }
        for (const auto& member : QZip::ProjectMemberFiles()) {
            Members.emplace_back();
            RealFileSystem().ReadFile((Root / "work" / member).string(), Members.back());
            MemberBytes += Members.back().size();
        }
        ReadCompressed();
    }
    ~TProject() { std::filesystem::remove_all(Root); }

    std::unique_ptr<TMemClientSet> NewTables(int threads)
    {
        auto tables = std::make_unique<TMemClientSet>(nullptr, "Bench");
        tables->Configure("mem", "vm_", &TableSet, (Root / "work").string(), "vm2");
        tables->SetThreads(threads);
        return tables;
    }

    void Fill(TMemClientSet& tables, int items)
    {
        std::mt19937 random(7);
        auto keys = [](TmtxMemTable& table) {
            for (int i = 0; i < 3; ++i)
                table.Fields(i)->SetAsString(NewSerialKey());
        };
        TmtxMemTable& project = tables.ClientByName("memProjView")->Table();
        project.Append();
        keys(project);
        project.Post();
        std::vector<std::string> views;
        TmtxMemTable& view = tables.ClientByName("memNoteView")->Table();
        for (int v = 0; v < kViews; ++v) {
            view.Append();
            keys(view);
            view.FieldByName("ViewIndex")->SetAsInteger(v);
            view.FieldByName("ShortID")->SetAsString("View" + std::to_string(v));
            views.push_back(view.FieldByName("ViewHdrSK3")->AsString());
            view.Post();
        }
        TmtxMemTable& hdr = tables.ClientByName("memNoteHdr")->Table();
        TmtxMemTable& indx = tables.ClientByName("memNoteIndx")->Table();
        for (int i = 0; i < items; ++i) {
            const std::string& viewKey = views[static_cast<size_t>(i % kViews)];
            for (TmtxMemTable* table : {&hdr, &indx}) {
                table->Append();
                keys(*table);
                table->FieldByName("ViewHdrSK3")->SetAsString(viewKey);
                table->FieldByName("TreeIndex")->SetAsInteger(i / kViews);
                table->FieldByName("TreeLevel")->SetAsInteger(0);
                if (table == &hdr) {
                    table->FieldByName("TreeText")->SetAsString("Item " + std::to_string(i));
                    table->FieldByName("RichText")->SetBlobBytes(BenchNoteText(random, kNoteBytes));
                }
                table->Post();
            }
        }
    }

    // The members' deflated bytes as the archive holds them.
    void ReadCompressed()
    {
        zip_t* za = zip_open(Path.c_str(), ZIP_RDONLY, nullptr);
        if (!za)
            std::abort();
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(za, zip_uint64_t(i), 0, &st);
            zip_file_t* file = zip_fopen_index(za, zip_uint64_t(i), ZIP_FL_COMPRESSED);
            std::string bytes(st.comp_size, '\0');
            if (!file || zip_fread(file, bytes.data(), bytes.size()) != zip_int64_t(bytes.size()))
                std::abort();
            zip_fclose(file);
            Compressed.emplace_back(std::move(bytes), size_t(st.size));
        }
        zip_close(za);
    }
};

TProject& Project(int items)
{
    static std::map<int, std::unique_ptr<TProject>> projects;
    auto& project = projects[items];
    if (!project)
        project = std::make_unique<TProject>(items);
    return *project;
}

int Threads(const benchmark::State& state)
{
    return state.range(1) == 0 ? TWorkPool::DefaultThreads() : int(state.range(1));
}

std::string Inflated(const std::string& packed, size_t capacity)
{
    std::string out(capacity, '\0');
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = uInt(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

std::string Deflated(const std::string& bytes)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, bytes.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The bare work of an open: every member inflated into memory of its own.
void BM_BareInflate(benchmark::State& state)
{
    TProject& project = Project(int(state.range(0)));
    for (auto _ : state)
        for (const auto& [packed, size] : project.Compressed)
            benchmark::DoNotOptimize(Inflated(packed, size + 1));
}

// The bare work of a store: every member deflated at level 6.
void BM_BareDeflate(benchmark::State& state)
{
    TProject& project = Project(int(state.range(0)));
    for (auto _ : state)
        for (const auto& bytes : project.Members)
            benchmark::DoNotOptimize(Deflated(bytes));
}

// Heap high-water mark of an open above what was in use before it, and what the opened tables
// hold afterwards, per (items, threads).
std::map<std::pair<int, int>, int64_t> GOpenPeak, GOpenHeld;

void BM_Open(benchmark::State& state)
{
    TProject& project = Project(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto tables = project.NewTables(Threads(state));
        TProjectManager opener(project.Defn, nullptr, TReporter{});
        opener.SetTables(tables.get());
        // Chunks that freed tables left for reuse would hide part of what the open needs.
        mtxReleaseCachedChunks();
        const int64_t before = GHeapNow.load();
        GHeapPeak = before;
        state.ResumeTiming();
        if (!opener.OpenProjectFile(project.Path) || !opener.TablesReady())
            state.SkipWithError("open failed");
        state.PauseTiming();
        auto& peak = GOpenPeak[{int(state.range(0)), int(state.range(1))}];
        peak = std::max(peak, GHeapPeak.load() - before);
        GOpenHeld[{int(state.range(0)), int(state.range(1))}] = GHeapNow.load() - before;
        tables.reset();
        state.ResumeTiming();
    }
}

void BM_Store(benchmark::State& state)
{
    TProject& project = Project(int(state.range(0)));
    auto tables = project.NewTables(Threads(state));
    TProjectManager manager(project.Defn, nullptr, TReporter{});
    manager.SetTables(tables.get());
    if (!manager.OpenProjectFile(project.Path))
        state.SkipWithError("open failed");
    for (auto _ : state)
        if (!manager.StoreByExtension(project.Path))
            state.SkipWithError("store failed");
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}

BENCHMARK(BM_BareInflate)->Apply(Sizes)->Args({10000, 1})->Args({100000, 1})->Args({300000, 1});
BENCHMARK(BM_Open)->Apply(Sizes)->Args({10000, 1})->Args({100000, 1})->Args({100000, 0})->Args({300000, 1});
BENCHMARK(BM_BareDeflate)->Apply(Sizes)->Args({100000, 1});
BENCHMARK(BM_Store)->Apply(Sizes)->Args({100000, 1})->Args({100000, 0});

// Keeps the best wall time of every benchmark for the summary.
class TBestTimes : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double ms = run.GetAdjustedRealTime();
            auto [it, fresh] = Best.emplace(run.benchmark_name(), ms);
            if (!fresh)
                it->second = std::min(it->second, ms);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& prefix) const
    {
        for (const auto& [name, ms] : Best)
            if (name.rfind(prefix + "/", 0) == 0)
                return ms;
        return 0;
    }
    std::map<std::string, double> Best;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TBestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const int cores = TWorkPool::DefaultThreads();
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    const double inflate = times.Time("BM_BareInflate/100000/1");
    const double open1 = times.Time("BM_Open/100000/1");
    const double openAll = times.Time("BM_Open/100000/0");
    const double deflate = times.Time("BM_BareDeflate/100000/1");
    const double store1 = times.Time("BM_Store/100000/1");
    const double storeAll = times.Time("BM_Store/100000/0");
    const double open10k = times.Time("BM_Open/10000/1");
    const double open300k = times.Time("BM_Open/300000/1");
    std::printf("\nProject of 100,000 items, member files %.1f MiB, %d cores:\n",
                double(Project(100000).MemberBytes) / 1048576.0, cores);
    std::printf("  bare inflate                 %8.1f ms\n", inflate);
    std::printf("  open, 1 thread               %8.1f ms  %5.2f x bare inflate (goal <= 4.0)\n", open1,
                ratio(open1, inflate));
    std::printf("  open, %d threads              %8.1f ms  %5.2f x bare inflate (goal <= 2.0 on 4+ cores)\n",
                cores, openAll, ratio(openAll, inflate));
#if TALLOWIN_COUNT_HEAP
    const double members = double(Project(100000).MemberBytes);
    for (int threads : {1, 0})
        if (GOpenPeak.count({100000, threads}))
            std::printf("  open peak heap, %s    %8.1f MiB %5.2f x member files (goal <= 1.3); the tables "
                        "hold %.1f MiB after it\n",
                        threads == 1 ? "1 thread  " : "all cores ",
                        double(GOpenPeak[{100000, threads}]) / 1048576.0,
                        ratio(double(GOpenPeak[{100000, threads}]), members),
                        double(GOpenHeld[{100000, threads}]) / 1048576.0);
#else
    std::printf("  open peak heap               not counted in a sanitizer build\n");
#endif
    std::printf("  bare deflate (level 6)       %8.1f ms\n", deflate);
    std::printf("  store, 1 thread              %8.1f ms  %5.2f x bare deflate (goal <= 1.5)\n", store1,
                ratio(store1, deflate));
    std::printf("  store, %d threads             %8.1f ms  %5.2f x bare deflate (no goal)\n", cores, storeAll,
                ratio(storeAll, deflate));
    std::printf("Scaling of the open, 1 thread: 10,000 items %.1f ms, 300,000 items %.1f ms, %.1f x "
                "(goal <= 33)\n",
                open10k, open300k, ratio(open300k, open10k));
    benchmark::Shutdown();
    return 0;
}
