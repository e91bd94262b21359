// A text column as a user fills a table: n appends, then every row edited once (the same length, as
// numbers with fixed decimals are). The time per operation at 3 x 10^4 rows beside that at 10^3 shows
// whether the cost grows with the work or with what is already stored. Cold: a new file every
// iteration, so its growth is measured too; warm: the same file, emptied between iterations.
#include "BenchMain.h"
#include "ZStringCache.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
std::vector<ZStringValue> Texts(int count, int digit)
{
    std::vector<ZStringValue> texts;
    for (int i = 0; i < count; ++i)
        texts.emplace_back(QStringLiteral("%1.%2%3").arg(i % 10).arg(digit).arg(i % 7));
    return texts;
}

void AppendThenEdit(ZStringCache& storage, const std::vector<ZStringValue>& appended,
                    const std::vector<ZStringValue>& edited)
{
    for (const ZStringValue& text : appended)
        storage.AddData(text);
    for (size_t i = 0; i < edited.size(); ++i)
        storage.ModifyDataAtIndex(unsigned(i), edited[i]);
}

std::unique_ptr<ZStringCache> NewStorage()
{
    auto storage = std::make_unique<ZStringCache>(false);
    storage->SetDeleteFileOnDestroy(true);
    storage->Initialize(0);
    return storage;
}

void BM_TextAppendsThenEditsCold(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<ZStringValue> appended = Texts(count, 1);
    const std::vector<ZStringValue> edited = Texts(count, 2);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto storage = NewStorage();
        state.ResumeTiming();
        AppendThenEdit(*storage, appended, edited);
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
    state.counters["ns_per_op"] = benchmark::Counter(
        double(state.iterations()) * 2 * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextAppendsThenEditsWarm(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<ZStringValue> appended = Texts(count, 1);
    const std::vector<ZStringValue> edited = Texts(count, 2);
    auto storage = NewStorage();
    AppendThenEdit(*storage, appended, edited);
    for (auto _ : state)
    {
        state.PauseTiming();
        storage->ClearCache();
        state.ResumeTiming();
        AppendThenEdit(*storage, appended, edited);
    }
    state.SetItemsProcessed(state.iterations() * 2 * count);
    state.counters["ns_per_op"] = benchmark::Counter(
        double(state.iterations()) * 2 * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_TextAppendsThenEditsCold)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextAppendsThenEditsWarm)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
