// A text column as a user fills a table: n appends, then every row edited once, and the storage saved as a
// document saves it. Edits keep the length (numbers with fixed decimals) or make each text one character
// longer (a digit more), which moves every later record of the file. The time per operation at 3 x 10^4
// rows beside that at 10^3, timed in turns, shows whether the cost grows with the work or with what is
// already stored; each storage must end with its edited texts. Cold: a new file every time, so its growth
// is measured too; warm: the same file, emptied first.
#include "BenchMain.h"
#include "BenchPair.h"
#include "ZStringCache.h"

#include <QDomDocument>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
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

// The texts a storage holds beside those it was given last.
std::string UnlessHolds(ZStringCache& storage, const std::vector<ZStringValue>& edited)
{
    if (storage.GetDataSize() != edited.size())
        return UnlessClose("the rows", storage.GetDataSize(), double(edited.size()), 0.0);
    for (size_t i = 0; i < edited.size(); ++i)
    {
        ZStringValue text;
        storage.GetDataAtIndex(unsigned(i), text);
        if (text.GetStringRef() != edited[i].GetStringRef())
            return "row " + std::to_string(i) + " holds \"" + text.GetString().toStdString() + "\", not \"" +
                   edited[i].GetString().toStdString() + "\"";
    }
    return std::string();
}

// Seconds per operation of n appends and n edits, on a new storage (cold) or on `reused`, emptied first;
// `differs` tells where the storage left what it was given.
double SecondsPerOperation(int count, ZStringCache* reused, bool longer, std::string& differs)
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
    const double seconds = SecondsOf([&] { AppendThenEdit(*storage, appended, edited); }) / (2.0 * count);
    differs = UnlessHolds(*storage, edited);
    return seconds;
}

std::string EitherDiffers(const std::string (&differs)[2])
{
    return differs[0].empty() ? differs[1] : differs[0];
}

void PerOperationCold(benchmark::State& state, bool longer)
{
    std::string differs[2];
    ReportPair(
        state, {"at_30000", "at_1000", {}, "ns_per_op", 1e9},
        [&] { return SecondsPerOperation(30000, nullptr, longer, differs[0]); },
        [&] { return SecondsPerOperation(1000, nullptr, longer, differs[1]); },
        [&] { return EitherDiffers(differs); });
}

void PerOperationWarm(benchmark::State& state, bool longer)
{
    auto large = NewStorage();
    auto small = NewStorage();
    std::string differs[2];
    SecondsPerOperation(30000, large.get(), longer, differs[0]);
    SecondsPerOperation(1000, small.get(), longer, differs[1]);
    ReportPair(
        state, {"at_30000", "at_1000", {}, "ns_per_op", 1e9},
        [&] { return SecondsPerOperation(30000, large.get(), longer, differs[0]); },
        [&] { return SecondsPerOperation(1000, small.get(), longer, differs[1]); },
        [&] { return EitherDiffers(differs); });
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
