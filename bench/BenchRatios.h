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
