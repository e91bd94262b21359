#pragma once
// Pairs of benchmark figures: our side beside its baseline, timed in turns, checked for the same result,
// reported with their target. `make bench` collects the pairs of every program into one table: each
// program appends one JSON line per reported pair to the file named by KAVRI_BENCH_PAIRS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Seconds that `work` takes.
template <typename Work> double SecondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a pair aims at: at most a ratio of our time to the baseline's, or at most a figure of our side (in
// the pair's unit) where the aim is a budget rather than a baseline.
struct PairTarget
{
    enum Kind
    {
        None,
        RatioAtMost,
        OursAtMost
    };
    Kind kind = None;
    double value = 0.0;
};

inline PairTarget RatioAtMost(double ratio)
{
    return {PairTarget::RatioAtMost, ratio};
}

inline PairTarget OursAtMost(double figure)
{
    return {PairTarget::OursAtMost, figure};
}

// The names of a pair's sides, its target and the unit its seconds are shown in.
struct PairSpec
{
    std::string ours;
    std::string baseline;
    PairTarget target = {};
    std::string unit = "ms";
    double scale = 1e3;
};

// One reported pair: the medians of both sides over the rounds, the median and the quartiles of the
// rounds' ratios.
struct PairRecord
{
    std::string name;
    PairSpec spec;
    double ours = 0.0;
    double baseline = 0.0;
    double ratio = 0.0;
    double ratioLow = 0.0;
    double ratioHigh = 0.0;
    long long rounds = 0;
};

namespace BenchPairs
{
inline std::vector<PairRecord>& Records()
{
    static std::vector<PairRecord> records;
    return records;
}

inline std::vector<std::function<void()>>& FailureCleanups()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}

// Kept out of line: inlined into a caller, GCC 12 warns of a free of a pointer it made itself.
__attribute__((noinline)) inline double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = size_t(std::floor(at));
    const size_t above = std::min(values.size() - 1, below + 1);
    return values[below] + (at - double(below)) * (values[above] - values[below]);
}

inline std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c >= 0 && c < 0x20)
            continue;
        out += c;
    }
    return out + '"';
}

inline std::string Number(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

inline const char* TargetKind(PairTarget::Kind kind)
{
    switch (kind)
    {
    case PairTarget::RatioAtMost:
        return "ratio_at_most";
    case PairTarget::OursAtMost:
        return "ours_at_most";
    default:
        return "none";
    }
}

// Appends the record to the pairs file, when one is named.
inline void Write(const PairRecord& record)
{
    const char* path = std::getenv("KAVRI_BENCH_PAIRS");
    if (path == nullptr || *path == '\0')
        return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr)
    {
        std::fprintf(stderr, "cannot append to the pairs file %s\n", path);
        return;
    }
    const PairSpec& s = record.spec;
    const std::string line =
        "{\"name\":" + Quoted(record.name) + ",\"ours_name\":" + Quoted(s.ours) +
        ",\"baseline_name\":" + Quoted(s.baseline) + ",\"unit\":" + Quoted(s.unit) +
        ",\"ours\":" + Number(record.ours) + ",\"baseline\":" + Number(record.baseline) +
        ",\"ratio\":" + Number(record.ratio) + ",\"ratio_low\":" + Number(record.ratioLow) +
        ",\"ratio_high\":" + Number(record.ratioHigh) + ",\"rounds\":" + std::to_string(record.rounds) +
        ",\"target_kind\":" + Quoted(TargetKind(s.target.kind)) + ",\"target\":" + Number(s.target.value) +
        "}\n";
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

// A run's name without the settings Google Benchmark appends to it.
inline std::string ShortName(const std::string& name)
{
    std::string out;
    size_t from = 0;
    while (from <= name.size())
    {
        const size_t slash = std::min(name.find('/', from), name.size());
        const std::string part = name.substr(from, slash - from);
        const bool setting = part.rfind("iterations:", 0) == 0 || part.rfind("repeats:", 0) == 0 ||
                             part.rfind("min_time:", 0) == 0 || part.rfind("min_warmup_time:", 0) == 0 ||
                             part.rfind("threads:", 0) == 0 || part == "real_time" || part == "manual_time" ||
                             part == "process_time";
        if (!setting)
            out += (out.empty() ? "" : "/") + part;
        from = slash + 1;
    }
    return out.rfind("BM_", 0) == 0 ? out.substr(3) : out;
}

constexpr const char* kCounterPrefix = "pair#";

// The display reporter of the flags, with the pairs of every reported run written to the pairs file and
// their bookkeeping counters left out of the display.
class Reporter : public benchmark::BenchmarkReporter
{
public:
    Reporter() : mDisplay(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return mDisplay->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown = runs;
        for (Run& run : shown)
        {
            std::vector<int> pairs;
            for (auto it = run.counters.begin(); it != run.counters.end();)
            {
                if (it->first.rfind(kCounterPrefix, 0) == 0)
                {
                    pairs.push_back(int(std::lround(it->second.value)));
                    it = run.counters.erase(it);
                }
                else
                {
                    ++it;
                }
            }
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const int id : pairs)
            {
                if (id < 0 || size_t(id) >= Records().size())
                    continue;
                PairRecord record = Records()[size_t(id)];
                record.name = ShortName(run.benchmark_name()) + record.name;
                Write(record);
            }
        }
        mDisplay->ReportRuns(shown);
    }

    void Finalize() override { mDisplay->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> mDisplay;
};
} // namespace BenchPairs

// Runs at a failure before the program ends, e.g. to remove a staging folder.
inline void AtBenchFailure(std::function<void()> cleanup)
{
    BenchPairs::FailureCleanups().push_back(std::move(cleanup));
}

// Ends the program with status 3 when the two sides of a pair did not compute the same result: its
// figures would compare unlike work.
[[noreturn]] inline void SidesDisagree(const std::string& pair, const std::string& detail)
{
    std::fprintf(stderr, "\n%s: the two sides disagree: %s\n", pair.c_str(), detail.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    for (auto& cleanup : BenchPairs::FailureCleanups())
        cleanup();
    std::_Exit(3);
}

// Agreement checks answer an empty text when both sides agree, else what differs.
inline std::string Agreed()
{
    return std::string();
}

inline std::string UnlessSame(bool same, const std::string& what)
{
    return same ? std::string() : what;
}

// Within a relative tolerance of the larger magnitude, or within an absolute one (both 0: exactly equal).
inline std::string UnlessClose(const std::string& what, double ours, double baseline, double tolerance,
                               double absolute = 0.0)
{
    const double bound = std::max(tolerance * std::max(std::fabs(ours), std::fabs(baseline)), absolute);
    if (std::fabs(ours - baseline) <= bound || (std::isnan(ours) && std::isnan(baseline)))
        return std::string();
    char text[160];
    std::snprintf(text, sizeof text, ": ours %.17g, baseline %.17g", ours, baseline);
    return what + text;
}

// Records a pair from the seconds of its rounds (one entry per round and side) and shows its medians and
// ratio as counters. For benchmarks that time their sides themselves; they check agreement on their own.
inline void ReportPairRounds(benchmark::State& state, const PairSpec& spec, const std::vector<double>& ours,
                             const std::vector<double>& baseline, const std::string& suffix = std::string())
{
    const size_t rounds = std::min(ours.size(), baseline.size());
    if (rounds == 0)
        return;
    std::vector<double> ratios;
    ratios.reserve(rounds);
    for (size_t i = 0; i < rounds; ++i)
        ratios.push_back(baseline[i] > 0.0 ? ours[i] / baseline[i] : std::nan(""));
    PairRecord record;
    record.name = suffix;
    record.spec = spec;
    record.ours = spec.scale * BenchPairs::Quantile(ours, 0.5);
    record.baseline = spec.scale * BenchPairs::Quantile(baseline, 0.5);
    record.ratio = BenchPairs::Quantile(ratios, 0.5);
    record.ratioLow = BenchPairs::Quantile(ratios, 0.25);
    record.ratioHigh = BenchPairs::Quantile(ratios, 0.75);
    record.rounds = (long long)rounds;
    state.counters[spec.ours + "_" + spec.unit] = record.ours;
    state.counters[spec.baseline + "_" + spec.unit] = record.baseline;
    // Pairs of one run that share a side keep a ratio each: the later ones are named by their baseline.
    std::string ratioName = "ratio";
    if (state.counters.count(ratioName) != 0)
        ratioName = "ratio_" + spec.baseline;
    for (int k = 2; state.counters.count(ratioName) != 0; ++k)
        ratioName = "ratio_" + spec.baseline + "_" + std::to_string(k);
    state.counters[ratioName] = record.ratio;
    state.counters[BenchPairs::kCounterPrefix + std::to_string(BenchPairs::Records().size())] =
        double(BenchPairs::Records().size());
    BenchPairs::Records().push_back(record);
}

// A figure of our side against a budget, with no baseline: a row of the table with only our side.
inline void ReportBudget(benchmark::State& state, const std::string& name, double figure, double most,
                         const std::string& unit)
{
    PairRecord record;
    record.spec = {name, std::string(), OursAtMost(most), unit, 1.0};
    record.ours = figure;
    record.baseline = std::nan("");
    record.ratio = record.ratioLow = record.ratioHigh = std::nan("");
    record.rounds = 1;
    record.name = "/" + name;
    state.counters[name + "_" + unit] = figure;
    state.counters[BenchPairs::kCounterPrefix + std::to_string(BenchPairs::Records().size())] =
        double(BenchPairs::Records().size());
    BenchPairs::Records().push_back(record);
}

// Our figure beside its baseline, measured in turns within every iteration (which goes first alternates),
// so that a machine that slows down or speeds up meanwhile weighs on both alike. Each side answers the
// seconds of its timed part. After the rounds `agree` compares what the two sides computed last and
// answers an empty text when they agree; else the program ends (SidesDisagree).
template <typename Figure, typename Baseline, typename Agree>
void ReportPair(benchmark::State& state, const PairSpec& spec, Figure figure, Baseline baseline, Agree agree)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state)
    {
        if (ours.size() % 2 == 0)
        {
            ours.push_back(figure());
            theirs.push_back(baseline());
        }
        else
        {
            theirs.push_back(baseline());
            ours.push_back(figure());
        }
    }
    if (ours.empty())
        return;
    const std::string disagreement = agree();
    if (!disagreement.empty())
        SidesDisagree(spec.ours + " beside " + spec.baseline, disagreement);
    ReportPairRounds(state, spec, ours, theirs);
}

// Runs the registered benchmarks with the pairs reported as above; 0 when all ran.
inline int RunPairedBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchPairs::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
