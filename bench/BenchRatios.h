#pragma once
// Runs the registered benchmarks and prints, for named pairs, the ratio of our
// best CPU time over the repetitions to the reference's (below 1: faster than the reference). CPU time,
// because wall time on a shared machine measures the neighbours as well.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The fastest repetition: the one the neighbours disturbed least.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto [it, fresh] = FTimes.emplace(run.benchmark_name(), run.GetAdjustedCPUTime());
            if (!fresh)
                it->second = std::min(it->second, run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const
    {
        for (const auto& [key, value] : FTimes)
            if (key.rfind(name, 0) == 0)
                return value;
        return 0;
    }

private:
    std::map<std::string, double> FTimes;
};

// pairs: (our benchmark name, reference benchmark name, label)
inline int
RunWithRatios(int argc, char** argv,
              const std::vector<std::pair<std::pair<std::string, std::string>, std::string>>& pairs)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / reference):\n");
    for (const auto& [names, label] : pairs) {
        const double ours = reporter.Time(names.first), reference = reporter.Time(names.second);
        if (ours > 0 && reference > 0)
            std::printf("  %-40s %6.2fx  (%.1f ms / %.1f ms)\n", label.c_str(), ours / reference, ours,
                        reference);
    }
    benchmark::Shutdown();
    return 0;
}

// The best CPU and wall time of every benchmark over its repetitions, for benchmarks whose
// ratios are printed with both times.
class TBestTimes : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Keep(Cpu, run.benchmark_name(), run.GetAdjustedCPUTime());
            Keep(Wall, run.benchmark_name(), run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double Time(const std::map<std::string, double>& times, const std::string& prefix)
    {
        for (const auto& [name, ms] : times)
            if (name.rfind(prefix, 0) == 0)
                return ms;
        return 0;
    }
    // "<r>x CPU (<ours> / <reference> ms)  <r>x wall (<ours> / <reference> ms)" for the benchmark
    // against the reference; "" when either has no time.
    std::string CpuAndWallRatios(const std::string& name, const std::string& reference) const
    {
        const double cpu = Time(Cpu, name), cpuReference = Time(Cpu, reference);
        const double wall = Time(Wall, name), wallReference = Time(Wall, reference);
        if (!(cpu > 0 && cpuReference > 0 && wall > 0 && wallReference > 0))
            return {};
        char text[256];
        std::snprintf(text, sizeof text, "%5.2fx CPU (%.1f / %.1f ms)  %5.2fx wall (%.1f / %.1f ms)",
                      cpu / cpuReference, cpu, cpuReference, wall / wallReference, wall, wallReference);
        return text;
    }
    std::map<std::string, double> Cpu, Wall;

private:
    static void Keep(std::map<std::string, double>& times, const std::string& name, double ms)
    {
        auto [it, fresh] = times.emplace(name, ms);
        if (!fresh)
            it->second = std::min(it->second, ms);
    }
};

// Milliseconds of CPU time of the whole process (every thread's), one iteration, five repetitions:
// for work that runs on threads of its own and takes long enough to time once.
inline void ProcessTimeRuns(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1)->Repetitions(5);
}
