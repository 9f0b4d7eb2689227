// Entering and freeing the objects of a large project in the live-object registry: 10,000 and
// 100,000 objects made and then freed oldest first (as closing a project frees its items). Prints
// free(100,000) / free(10,000): near 10 times the work, more only by the cache; a registry
// whose erase walks long runs of slots gives about 100 (17 seconds for 100,000).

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
        std::printf("free(100,000) / free(10,000): %.1f\n", large / small);
    benchmark::Shutdown();
    return 0;
}
