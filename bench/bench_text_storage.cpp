// A text column as a user fills a table: n appends, then every row edited once (the same length, as
// numbers with fixed decimals are). The time per operation at 3 x 10^4 rows beside that at 10^3, timed in
// turns, shows whether the cost grows with the work or with what is already stored. Cold: a new file
// every time, so its growth is measured too; warm: the same file, emptied first.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ZStringCache.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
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

// Seconds per operation of n appends and n edits, on a new storage (cold) or on `reused`, emptied first.
double SecondsPerOperation(int count, ZStringCache* reused)
{
    static std::map<int, std::pair<std::vector<ZStringValue>, std::vector<ZStringValue>>> texts;
    if (texts.find(count) == texts.end())
        texts[count] = {Texts(count, 1), Texts(count, 2)};
    const std::vector<ZStringValue>& appended = texts[count].first;
    const std::vector<ZStringValue>& edited = texts[count].second;
    std::unique_ptr<ZStringCache> fresh;
    ZStringCache* storage = reused;
    if (storage == nullptr)
    {
        fresh = NewStorage();
        storage = fresh.get();
    }
    storage->ClearCache();
    return SecondsOf([&] { AppendThenEdit(*storage, appended, edited); }) / (2.0 * count);
}

void BM_TextPerOperationAt30000BesideAt1000Cold(benchmark::State& state)
{
    ReportPair(
        state, "at_30000", [] { return SecondsPerOperation(30000, nullptr); }, "at_1000",
        [] { return SecondsPerOperation(1000, nullptr); }, "ns_per_op", 1e9);
}

void BM_TextPerOperationAt30000BesideAt1000Warm(benchmark::State& state)
{
    auto large = NewStorage();
    auto small = NewStorage();
    SecondsPerOperation(30000, large.get());
    SecondsPerOperation(1000, small.get());
    ReportPair(
        state, "at_30000", [&] { return SecondsPerOperation(30000, large.get()); }, "at_1000",
        [&] { return SecondsPerOperation(1000, small.get()); }, "ns_per_op", 1e9);
}
} // namespace

BENCHMARK(BM_TextPerOperationAt30000BesideAt1000Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPerOperationAt30000BesideAt1000Warm)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
