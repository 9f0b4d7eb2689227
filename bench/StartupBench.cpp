// The program's start with a project, as a user starts it, against the floor of any Qt program that
// shows such a project: the real program (Tallowin) started with the path of a project file of
// 10,000 and of 100,000 items, each with a 1 KiB note (the benchmarks' shared project, written by
// the program's own store), beside
//   the bare window  bench_BareWindow: a Qt main window of the program's shape and nothing else
//                    (menu bar, 29-button tool bar, one MDI child with a tree and a text editor),
//                    started the same way;
//   the bare inflate the project's member files read out of the archive into memory with libzip,
//                    in this process (what any open of the file must do at least).
// The floor is the bare window's time plus the bare inflate's; its memory the bare window's peak
// plus the member files' size.
//
// Ready: the process has used no CPU for 0.5 s (utime + stime of /proc/<pid>/stat, and the main
// thread's run time of /proc/<pid>/schedstat, polled every millisecond) and its main thread has not
// been waiting for a CPU meanwhile; open-to-ready is the time from the start to the last CPU use
// observed. The CPU time to ready is the process's own, taken
// when it is reaped (every thread's). Peak memory is VmHWM of /proc/<pid>/status at ready.
//
// Before measuring, the start is checked once per project: the same start sequence runs in a copy
// of this program (ProgramBlock::Run with the project's path as its argument) that waits until the
// main window shows the project's view, counts the items its tree shows, and saves a picture of the
// window (startup-<items>.png in the current folder). The measured runs then start the real binary.
//
// Goals, printed at the end, each on a line of its own:
//   open to ready / floor                        <= 1.3 at 10,000 and at 100,000 items
//   peak memory / (bare window + member files)   <= 1.2
// Times are the best of the repetitions (the run the neighbours disturbed least); the CPU-time
// ratios are printed beside the wall-time ones: on a loaded machine they mean more.
// QT_QPA_PLATFORM is set to offscreen for every process this program starts. With
// TALLOWIN_BENCH_PROJECTS naming a folder, the projects are kept there and used again by later runs;
// TALLOWIN_BENCH_NO_CHECK skips the check of what the start shows; TALLOWIN_BENCH_PROGRAM names
// another build of the program to measure (an earlier one, say) in place of this build's.

#include "BenchProject.h"
#include "ProgramBlock.h"
#include "ProgramFile.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

using TClock = std::chrono::steady_clock;

constexpr double kQuietSeconds = 0.5;
constexpr double kGiveUpSeconds = 300;
const char kVerifySwitch[] = "--verify-start";

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// ---- the sandbox every started process runs in ---------------------------------------------------

// A program folder (the program and its manual), a home, a temporary and a runtime folder of this
// run's own, so that no setting, lock or socket of the user's is touched.
struct TSandbox {
    BenchProject::TTempFolder Folder;
    std::filesystem::path Program, Verifier;

    TSandbox()
    {
        for (const char* sub : {"program", "verify", "home", "tmp", "run"})
            std::filesystem::create_directories(Folder.Path() / sub);
        std::filesystem::permissions(Folder.Path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        Program = Folder.Path() / "program" / "Tallowin";
        Verifier = Folder.Path() / "verify" / "Tallowin";
        const auto copy = [](const std::filesystem::path& from, const std::filesystem::path& to) {
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        };
        const char* other = std::getenv("TALLOWIN_BENCH_PROGRAM");
        copy(other && *other ? other : TALLOWIN_PROGRAM, Program);
        copy(TALLOWIN_MANUAL, Folder.Path() / "program" / "Tallowin.DLL");
        copy("/proc/self/exe", Verifier);
        copy(TALLOWIN_MANUAL, Folder.Path() / "verify" / "Tallowin.DLL");
    }

    std::vector<std::string> Environment() const
    {
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        values["HOME"] = (Folder.Path() / "home").string();
        values["TMPDIR"] = (Folder.Path() / "tmp").string();
        values["XDG_RUNTIME_DIR"] = (Folder.Path() / "run").string();
        values["QT_QPA_PLATFORM"] = "offscreen";
        std::vector<std::string> result;
        for (const auto& [key, value] : values)
            result.push_back(key + "=" + value);
        return result;
    }
};

std::unique_ptr<TSandbox> GSandbox;

// Starts `arguments` (the program first) in its own folder, its output into `log`.
pid_t Start(const std::vector<std::string>& arguments, const std::string& log)
{
    const std::vector<std::string> environment = GSandbox->Environment();
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& value : environment)
        envp.push_back(const_cast<char*>(value.c_str()));
    envp.push_back(nullptr);
    const std::string folder = std::filesystem::path(arguments[0]).parent_path().string();
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// ---- watching a started process --------------------------------------------------------------------

std::string ReadProcFile(pid_t pid, const char* name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// utime + stime in clock ticks, the main thread's time on a CPU in ns, and whether the main thread
// is running or waits for a CPU (state R).
struct TCpuMarks {
    long long Ticks = -1, Ns = -1;
    bool Runnable = false;
    bool SameUse(const TCpuMarks& other) const { return Ticks == other.Ticks && Ns == other.Ns; }
};

TCpuMarks CpuMarks(pid_t pid)
{
    TCpuMarks marks;
    const std::string stat = ReadProcFile(pid, "stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int index = 3; index <= 15 && (fields >> field); ++index) {
            if (index == 3)
                marks.Runnable = field == "R";
            else if (index == 14)
                utime = std::stoll(field);
            else if (index == 15)
                stime = std::stoll(field);
        }
        marks.Ticks = utime + stime;
    }
    std::istringstream(ReadProcFile(pid, "schedstat")) >> marks.Ns;
    return marks;
}

// VmHWM of the process in bytes.
int64_t PeakMemory(pid_t pid)
{
    std::istringstream status(ReadProcFile(pid, "status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

struct TReady {
    bool Reached = false;
    double Seconds = 0;    // start to the last CPU use
    double CpuSeconds = 0; // CPU time of every thread of the process until then
    int64_t PeakBytes = 0;
};

// Starts the program and waits until it has used no CPU for kQuietSeconds; ends it then.
TReady StartToReady(const std::vector<std::string>& arguments, const std::string& log)
{
    TReady ready;
    const TClock::time_point start = TClock::now();
    const pid_t pid = Start(arguments, log);
    TCpuMarks marks;
    double lastUse = 0, quietSince = 0;
    int status = 0;
    bool ended = false;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        const TCpuMarks now = CpuMarks(pid);
        const double at = SecondsSince(start);
        // A process that waits for a CPU on a busy machine uses none, yet is not idle: the quiet
        // time starts again while it is runnable.
        if (!now.SameUse(marks)) {
            marks = now;
            lastUse = quietSince = at;
        } else if (now.Runnable) {
            quietSince = at;
        } else if (at - quietSince >= kQuietSeconds) {
            ready.Reached = true;
            break;
        }
        if (at > kGiveUpSeconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ready.Seconds = lastUse;
    if (!ended) {
        ready.PeakBytes = PeakMemory(pid);
        kill(pid, SIGKILL);
    }
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ready.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (ended) {
        std::fprintf(stderr, "%s ended before it was ready (status %d); see %s\n", arguments[0].c_str(),
                     status, log.c_str());
        ready.Reached = false;
    }
    return ready;
}

// ---- the projects -----------------------------------------------------------------------------------

struct TBenchFile {
    std::string Path;
    int64_t MemberBytes = 0;
};

std::map<int, TBenchFile> GFiles;
std::unique_ptr<BenchProject::TProjectFolders> GFolders;

const TBenchFile& File(int items)
{
    auto found = GFiles.find(items);
    if (found != GFiles.end())
        return found->second;
    const TClock::time_point start = TClock::now();
    auto maker = GFolders->NewList();
    std::mt19937 random(11);
    TBenchFile file;
    file.Path = GFolders->ProjectPath("Bench" + std::to_string(items));
    // A project kept from an earlier run (TALLOWIN_BENCH_PROJECTS) is used as it is.
    if (!std::filesystem::exists(file.Path))
        BenchProject::WriteModelProject(*maker, file.Path, items, random);
    int error = 0;
    zip_t* archive = zip_open(file.Path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        std::abort();
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0)
            file.MemberBytes += static_cast<int64_t>(stat.size);
    }
    zip_close(archive);
    std::fprintf(stderr, "project of %d items written in %.1f s: %.1f MB of member files\n", items,
                 SecondsSince(start), double(file.MemberBytes) / 1e6);
    return GFiles.emplace(items, file).first->second;
}

// ---- checking that the start shows the project ------------------------------------------------------

// Counts the rows below `parent` and every row below those.
int64_t CountRows(const QAbstractItemModel& model, const QModelIndex& parent)
{
    int64_t count = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row)
        count += 1 + CountRows(model, model.index(row, 0, parent));
    return count;
}

std::string GPicture;

// Polls the running program until its main window shows a view window whose tree shows items
// beside its note editor; prints what it shows, saves a picture of the window and ends the process.
void WatchForTheView()
{
    auto* timer = new QTimer(qApp);
    const TClock::time_point start = TClock::now();
    QObject::connect(timer, &QTimer::timeout, [start] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "fmMain" || !window->isVisible())
                continue;
            auto* area = window->findChild<QMdiArea*>();
            for (QMdiSubWindow* child : area ? area->subWindowList() : QList<QMdiSubWindow*>()) {
                auto* tree = child->findChild<QTreeView*>("tvOutline");
                auto* editor = child->findChild<QTextEdit*>();
                if (!child->isVisible() || !tree || !tree->isVisible() || !editor || !editor->isVisible() ||
                    !tree->model() || tree->model()->rowCount() == 0)
                    continue;
                window->grab().save(QString::fromStdString(GPicture));
                std::printf("shown: main window \"%s\", view window \"%s\", %lld items in its tree\n",
                            window->windowTitle().toUtf8().constData(),
                            child->windowTitle().toUtf8().constData(),
                            static_cast<long long>(CountRows(*tree->model(), QModelIndex())));
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        if (SecondsSince(start) > kGiveUpSeconds) {
            std::printf("no view shown\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    timer->start(20);
}

void ArmWatch()
{
    QMetaObject::invokeMethod(qApp, &WatchForTheView, Qt::QueuedConnection);
}

// The copy of this program started for the check: the program's own start, watched.
int VerifyStart(char* program, char* project, const char* picture)
{
    GPicture = picture;
    OverrideProgramArguments({program, project});
    qAddPreRoutine(&ArmWatch);
    char* arguments[] = {program, project, nullptr};
    return ProgramBlock::Run(2, arguments, ProgramBlock::TBuildSwitches{});
}

// Runs the check for a project; aborts the benchmark when the start does not show it.
void CheckStartShows(int items)
{
    const TBenchFile& file = File(items);
    const std::string log = (GSandbox->Folder.Path() / ("verify-" + std::to_string(items) + ".log")).string();
    const std::string picture =
        (std::filesystem::current_path() / ("startup-" + std::to_string(items) + ".png")).string();
    const pid_t pid = Start({GSandbox->Verifier.string(), kVerifySwitch, file.Path, picture}, log);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string said = bytes.str();
    const std::string expected = std::to_string(items) + " items in its tree";
    std::fprintf(stderr, "start with %d items: %s", items, said.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || said.find(expected) == std::string::npos) {
        std::fprintf(stderr, "the start does not show the project's %d items; the benchmark stops\n", items);
        std::exit(1);
    }
}

// ---- the benchmarks ---------------------------------------------------------------------------------

struct TBest {
    double Seconds = 0, CpuSeconds = 0;
    int64_t PeakBytes = 0;
    void Add(double seconds, double cpu, int64_t peak)
    {
        Seconds = Seconds == 0 ? seconds : std::min(Seconds, seconds);
        CpuSeconds = CpuSeconds == 0 ? cpu : std::min(CpuSeconds, cpu);
        PeakBytes = PeakBytes == 0 ? peak : std::min(PeakBytes, peak);
    }
};

std::map<std::string, TBest> GBest;

std::string Key(const char* what, int items = 0)
{
    return items ? std::string(what) + "/" + std::to_string(items) : std::string(what);
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments, const std::string& key)
{
    for (auto _ : state) {
        const TReady ready = StartToReady(
            arguments, (GSandbox->Folder.Path() / (std::to_string(getpid()) + "-run.log")).string());
        if (!ready.Reached) {
            state.SkipWithError("not ready");
            return;
        }
        state.SetIterationTime(ready.Seconds);
        state.counters["cpu_ms"] = ready.CpuSeconds * 1e3;
        state.counters["peak_MB"] = double(ready.PeakBytes) / 1e6;
        GBest[key].Add(ready.Seconds, ready.CpuSeconds, ready.PeakBytes);
    }
}

void BM_BareWindow(benchmark::State& state)
{
    Measure(state, {TALLOWIN_BARE_WINDOW}, Key("window"));
}

// The program started without a project: its empty main window, beside the bare one.
void BM_EmptyWindow(benchmark::State& state)
{
    Measure(state, {GSandbox->Program.string()}, Key("empty"));
}

void BM_OpenToReady(benchmark::State& state)
{
    const int items = int(state.range(0));
    Measure(state, {GSandbox->Program.string(), File(items).Path}, Key("ours", items));
}

// Every member of the archive read into memory of its own: libzip inflates it.
void BM_BareInflate(benchmark::State& state)
{
    const int items = int(state.range(0));
    const std::string path = File(items).Path;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        timespec cpuStart{}, cpuEnd{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive) {
            state.SkipWithError("cannot open the archive");
            return;
        }
        std::vector<std::string> members;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
            zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            std::string bytes(stat.size, '\0');
            if (!member ||
                zip_fread(member, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
                state.SkipWithError("cannot read a member");
                return;
            }
            zip_fclose(member);
            members.push_back(std::move(bytes));
        }
        zip_close(archive);
        benchmark::DoNotOptimize(members.data());
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        GBest[Key("inflate", items)].Add(
            seconds,
            double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9, 0);
    }
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_BareWindow)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyWindow)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInflate)->Apply(Sizes);
BENCHMARK(BM_OpenToReady)->Apply(Sizes);

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kVerifySwitch) == 0)
        return VerifyStart(argv[0], argv[2], argv[3]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    const std::string loadBefore = Load();
    BenchProject::TTempFolder projects;
    const char* kept = std::getenv("TALLOWIN_BENCH_PROJECTS");
    GFolders = std::make_unique<BenchProject::TProjectFolders>(kept && *kept ? std::filesystem::path(kept)
                                                                             : projects.Path());
    GSandbox = std::make_unique<TSandbox>();
    if (!std::getenv("TALLOWIN_BENCH_NO_CHECK"))
        for (int items : {10000, 100000})
            CheckStartShows(items);
    benchmark::RunSpecifiedBenchmarks();

    const TBest& window = GBest[Key("window")];
    std::printf("\nload average before %s, after %s\n", loadBefore.c_str(), Load().c_str());
    std::printf("bare window: %.0f ms to ready (%.0f ms CPU), peak %.1f MB\n", window.Seconds * 1e3,
                window.CpuSeconds * 1e3, double(window.PeakBytes) / 1e6);
    const TBest& empty = GBest[Key("empty")];
    if (empty.Seconds > 0 && window.Seconds > 0)
        std::printf("empty main window: %.0f ms to ready (%.0f ms CPU), peak %.1f MB: %.2fx the bare window "
                    "(%.2fx its CPU)\n",
                    empty.Seconds * 1e3, empty.CpuSeconds * 1e3, double(empty.PeakBytes) / 1e6,
                    empty.Seconds / window.Seconds, empty.CpuSeconds / window.CpuSeconds);
    for (int items : {10000, 100000}) {
        const TBest& ours = GBest[Key("ours", items)];
        const TBest& inflate = GBest[Key("inflate", items)];
        const double floor = window.Seconds + inflate.Seconds;
        const double floorCpu = window.CpuSeconds + inflate.CpuSeconds;
        const double floorMemory = double(window.PeakBytes) + double(GFiles[items].MemberBytes);
        if (ours.Seconds <= 0 || floor <= 0)
            continue;
        std::printf(
            "%6d items: ours %.0f ms to ready (%.0f ms CPU), peak %.1f MB; floor %.0f ms window + %.0f ms "
            "inflate (%.0f ms CPU), %.1f MB window + %.1f MB member files\n",
            items, ours.Seconds * 1e3, ours.CpuSeconds * 1e3, double(ours.PeakBytes) / 1e6,
            window.Seconds * 1e3, inflate.Seconds * 1e3, floorCpu * 1e3, double(window.PeakBytes) / 1e6,
            double(GFiles[items].MemberBytes) / 1e6);
        std::printf("%6d items: open to ready / floor (goal <= 1.3): %.2f\n", items, ours.Seconds / floor);
        std::printf("%6d items: open to ready CPU / floor CPU (goal <= 1.3): %.2f\n", items,
                    ours.CpuSeconds / floorCpu);
        std::printf("%6d items: peak memory / (bare window + member files) (goal <= 1.2): %.2f\n", items,
                    double(ours.PeakBytes) / floorMemory);
    }
    benchmark::Shutdown();
    GSandbox.reset();
    GFolders.reset();
    return 0;
}
