// Entering and freeing the objects of a large project in the live-object registry: 10,000 and
// 100,000 objects made and then freed oldest first (as closing a project frees its items). Prints
// free(100,000) / free(10,000) beside its goal, about 10: ten times the work. A registry whose
// erase walks long runs of slots gives about 100 (17 seconds for 100,000); one that hashes every
// address and handle into tables of megabytes gives 20-30, each free missing the caches twice.

#include "BenchRatios.h"
#include "UBaseObj.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{

class TBenchObject : public TBaseObj
{
};

void BM_FreeOldestFirst(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TBenchObject>> objects(count);
        for (auto& object : objects)
            object = std::make_unique<TBenchObject>();
        state.ResumeTiming();
        for (auto& object : objects)
            object.reset();
    }
}
BENCHMARK(BM_FreeOldestFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.Time("BM_FreeOldestFirst/10000"),
                 large = reporter.Time("BM_FreeOldestFirst/100000");
    if (small > 0)
        std::printf("\nRatios:\n  free(100,000) / free(10,000)   %5.1fx  (goal about 10)\n", large / small);
    benchmark::Shutdown();
    return 0;
}
