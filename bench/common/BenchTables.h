#pragma once
// What the benchmarks of the memory table share when they time it against std::map and
// std::multimap on item-shaped rows: the keys, the reference's case-insensitive order, the timing
// of filling a fresh target, and the registration of the engine's and the reference's side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace BenchTables
{

// A 20-character key: the value in decimal, zero-padded.
inline std::string Key20(unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%020u", value);
    return text;
}

// The reference's case-insensitive indexes fold ASCII letters, as the engine's do.
struct TFoldedLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 'a' && x <= 'z')
                x = static_cast<unsigned char>(x - 32);
            if (y >= 'a' && y <= 'z')
                y = static_cast<unsigned char>(y - 32);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

// Times adding every row to a fresh T (add(target, row)); making and freeing the target are not
// timed.
template <typename T, typename TRows, typename TAdd>
void TimeFills(benchmark::State& state, const TRows& rows, TAdd add)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<T>();
        state.ResumeTiming();
        for (const auto& row : rows)
            add(*target, row);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

// Registers the engine's side as "Engine/<what>" and the reference's as "Reference/<what>", timed
// in milliseconds with the same iterations and repetitions.
inline void RegisterSides(const std::string& what, void (*engine)(benchmark::State&),
                          void (*reference)(benchmark::State&), int iterations, int repetitions)
{
    for (const auto& [side, run] : {std::pair{"Engine/", engine}, std::pair{"Reference/", reference}})
        benchmark::RegisterBenchmark((side + what).c_str(), run)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations)
            ->Repetitions(repetitions);
}

} // namespace BenchTables
