#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

// Seconds that `work` takes.
template <typename Work> double SecondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure beside its baseline, measured in turns within every iteration (which goes first alternates), so
// that a machine that slows down or speeds up meanwhile weighs on both alike. Each side answers the seconds
// of its timed part; the counters give both means (in milliseconds unless another unit and scale are
// given) and their ratio.
template <typename Figure, typename Baseline>
void ReportPair(benchmark::State& state, const std::string& figureName, Figure figure,
                const std::string& baselineName, Baseline baseline, const std::string& unit = "ms",
                double scale = 1e3)
{
    double figureSeconds = 0.0;
    double baselineSeconds = 0.0;
    long long rounds = 0;
    for (auto _ : state)
    {
        if (rounds % 2 == 0)
        {
            figureSeconds += figure();
            baselineSeconds += baseline();
        }
        else
        {
            baselineSeconds += baseline();
            figureSeconds += figure();
        }
        ++rounds;
    }
    if (rounds == 0 || baselineSeconds <= 0.0)
        return;
    state.counters[figureName + "_" + unit] = scale * figureSeconds / double(rounds);
    state.counters[baselineName + "_" + unit] = scale * baselineSeconds / double(rounds);
    state.counters["ratio"] = figureSeconds / baselineSeconds;
}
