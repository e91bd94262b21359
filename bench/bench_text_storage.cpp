// A text column as a user fills a table: n appends, then every row edited once, and the storage saved as a
// document saves it. Edits keep the length (numbers with fixed decimals) or make each text one character
// longer (a digit more), which moves every later record of the file. The time per operation at 3 x 10^4
// rows beside that at 10^3, timed in turns, shows whether the cost grows with the work or with what is
// already stored. Cold: a new file every time, so its growth is measured too; warm: the same file, emptied
// first.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ZStringCache.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
std::vector<ZStringValue> Texts(int count, int digit, bool longer)
{
    std::vector<ZStringValue> texts;
    for (int i = 0; i < count; ++i)
        texts.emplace_back(QStringLiteral("%1.%2%3%4")
                               .arg(i % 10)
                               .arg(digit)
                               .arg(i % 7)
                               .arg(longer ? QStringLiteral("5") : QString()));
    return texts;
}

void AppendThenEdit(ZStringCache& storage, const std::vector<ZStringValue>& appended,
                    const std::vector<ZStringValue>& edited)
{
    for (const ZStringValue& text : appended)
        storage.AddData(text);
    for (size_t i = 0; i < edited.size(); ++i)
        storage.ModifyDataAtIndex(unsigned(i), edited[i]);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("DependentStorageElement"));
    storage.Save(element);
}

std::unique_ptr<ZStringCache> NewStorage()
{
    auto storage = std::make_unique<ZStringCache>(false);
    storage->SetDeleteFileOnDestroy(true);
    storage->Initialize(0);
    return storage;
}

// Seconds per operation of n appends and n edits, on a new storage (cold) or on `reused`, emptied first.
double SecondsPerOperation(int count, ZStringCache* reused, bool longer)
{
    static std::map<std::pair<int, bool>, std::pair<std::vector<ZStringValue>, std::vector<ZStringValue>>>
        texts;
    const std::pair<int, bool> key(count, longer);
    if (texts.find(key) == texts.end())
        texts[key] = {Texts(count, 1, false), Texts(count, 2, longer)};
    const std::vector<ZStringValue>& appended = texts[key].first;
    const std::vector<ZStringValue>& edited = texts[key].second;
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

void PerOperationCold(benchmark::State& state, bool longer)
{
    ReportPair(
        state, "at_30000", [&] { return SecondsPerOperation(30000, nullptr, longer); }, "at_1000",
        [&] { return SecondsPerOperation(1000, nullptr, longer); }, "ns_per_op", 1e9);
}

void PerOperationWarm(benchmark::State& state, bool longer)
{
    auto large = NewStorage();
    auto small = NewStorage();
    SecondsPerOperation(30000, large.get(), longer);
    SecondsPerOperation(1000, small.get(), longer);
    ReportPair(
        state, "at_30000", [&] { return SecondsPerOperation(30000, large.get(), longer); }, "at_1000",
        [&] { return SecondsPerOperation(1000, small.get(), longer); }, "ns_per_op", 1e9);
}

void BM_TextPerOperationAt30000BesideAt1000Cold(benchmark::State& state)
{
    PerOperationCold(state, false);
}

void BM_TextPerOperationAt30000BesideAt1000Warm(benchmark::State& state)
{
    PerOperationWarm(state, false);
}

void BM_LongerTextPerOperationAt30000BesideAt1000Cold(benchmark::State& state)
{
    PerOperationCold(state, true);
}

void BM_LongerTextPerOperationAt30000BesideAt1000Warm(benchmark::State& state)
{
    PerOperationWarm(state, true);
}
} // namespace

BENCHMARK(BM_TextPerOperationAt30000BesideAt1000Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPerOperationAt30000BesideAt1000Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongerTextPerOperationAt30000BesideAt1000Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongerTextPerOperationAt30000BesideAt1000Warm)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
