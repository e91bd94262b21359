// Sample intake of a data set in blocks of 50 beside the physical limit, a plain copy of the same 12-byte
// records into mapped files: warm (the same files every iteration) at two sizes, and cold (fresh files)
// as the floor. Then a live recording that searches its time column after every block, beside the same
// appends without the searches.
#include "BenchMain.h"
#include "IDataStreamProvider.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 50;
constexpr unsigned int kRecord = 12;

std::vector<ZPointEx<double>> MakePoints(int count)
{
    std::vector<ZPointEx<double>> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[size_t(i)] = ZPointEx<double>(i * 0.001, std::sin(i * 0.01));
    return points;
}

ZDataCache* NewCache(int count)
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(unsigned(count));
    return cache;
}

std::unique_ptr<ZDataSet> NewTimeSet(int count)
{
    return std::make_unique<ZDataSet>(
        ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
        ZData::IndependentVariableType::Time, NewCache(count), NewCache(count), nullptr);
}

// The points in blocks of 50, each copied into the provider's buffer first as the data queue does;
// `afterBlock` runs after every block.
template <typename AfterBlock>
void DeliverAll(Vorlan::IDataStreamProvider& provider, const std::vector<ZPointEx<double>>& points,
                std::vector<ZPointEx<double>>& block, AfterBlock afterBlock)
{
    const int count = int(points.size());
    for (int b = 0; b < count; b += kBlock)
    {
        std::memcpy(block.data(), points.data() + b, sizeof(ZPointEx<double>) * kBlock);
        Vorlan::ZNewDataEventArgs args(block.data(), kBlock);
        provider.NewData.Raise(provider, args);
        afterBlock();
    }
}

// The records the data set writes: one time column and one value column.
struct Records
{
    explicit Records(const std::vector<ZPointEx<double>>& points)
        : times(points.size() * kRecord), values(points.size() * kRecord)
    {
        const unsigned int attributes = 1;
        for (size_t i = 0; i < points.size(); ++i)
        {
            std::memcpy(&times[i * kRecord], &attributes, 4);
            std::memcpy(&times[i * kRecord + 4], &points[i].x, 8);
            std::memcpy(&values[i * kRecord], &attributes, 4);
            std::memcpy(&values[i * kRecord + 4], &points[i].y, 8);
        }
    }
    void CopyInBlocks(uchar* t, uchar* v, int count) const
    {
        for (int b = 0; b < count; b += kBlock)
        {
            std::memcpy(t + size_t(b) * kRecord, &times[size_t(b) * kRecord], size_t(kBlock) * kRecord);
            std::memcpy(v + size_t(b) * kRecord, &values[size_t(b) * kRecord], size_t(kBlock) * kRecord);
        }
    }
    std::vector<unsigned char> times;
    std::vector<unsigned char> values;
};

// Two mapped files of `count` records each.
struct MappedPair
{
    MappedPair(const QString& name, int count)
        : timeFile(Path(name + QStringLiteral(".t"))), valueFile(Path(name + QStringLiteral(".v"))),
          bytes(qint64(count) * kRecord)
    {
        timeFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        valueFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        timeFile.resize(bytes);
        valueFile.resize(bytes);
        t = timeFile.map(0, bytes);
        v = valueFile.map(0, bytes);
    }
    ~MappedPair()
    {
        timeFile.unmap(t);
        valueFile.unmap(v);
        timeFile.remove();
        valueFile.remove();
    }
    static QString Path(const QString& name)
    {
        return ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData).filePath(name);
    }
    QFile timeFile;
    QFile valueFile;
    qint64 bytes;
    uchar* t = nullptr;
    uchar* v = nullptr;
};

// ---- warm: the same set and files every iteration ----

void BM_DataSetIntakeWarm(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<ZPointEx<double>> points = MakePoints(count);
    std::vector<ZPointEx<double>> block(kBlock);
    Vorlan::IDataStreamProvider provider;
    auto set = NewTimeSet(count);
    set->ConnectToProvider(&provider);
    DeliverAll(provider, points, block, [] {}); // touches every page once
    for (auto _ : state)
    {
        state.PauseTiming();
        set->ClearAllData();
        state.ResumeTiming();
        DeliverAll(provider, points, block, [] {});
        benchmark::DoNotOptimize(set->GetDataSizeFullAccess());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MemcpyIntoMappedFileWarm(benchmark::State& state)
{
    const int count = int(state.range(0));
    const Records records(MakePoints(count));
    MappedPair files(QStringLiteral("warm"), count);
    records.CopyInBlocks(files.t, files.v, count);
    for (auto _ : state)
    {
        records.CopyInBlocks(files.t, files.v, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- cold: a new set and new files every iteration ----

void BM_DataSetIntakeCold(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<ZPointEx<double>> points = MakePoints(count);
    std::vector<ZPointEx<double>> block(kBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        Vorlan::IDataStreamProvider provider;
        auto set = NewTimeSet(count);
        set->ConnectToProvider(&provider);
        state.ResumeTiming();
        DeliverAll(provider, points, block, [] {});
        benchmark::DoNotOptimize(set->GetDataSizeFullAccess());
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_MemcpyIntoMappedFileCold(benchmark::State& state)
{
    const int count = int(state.range(0));
    const Records records(MakePoints(count));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto files = std::make_unique<MappedPair>(QStringLiteral("cold"), count);
        state.ResumeTiming();
        records.CopyInBlocks(files->t, files->v, count);
        benchmark::ClobberMemory();
        state.PauseTiming();
        files.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- a live recording of 4 x 10^5 values searched after every block (warm) ----

constexpr int kLiveValues = 400000;

void LiveRecording(benchmark::State& state, bool search)
{
    const std::vector<ZPointEx<double>> points = MakePoints(kLiveValues);
    std::vector<ZPointEx<double>> block(kBlock);
    Vorlan::IDataStreamProvider provider;
    auto set = NewTimeSet(kLiveValues);
    set->ConnectToProvider(&provider);
    DeliverAll(provider, points, block, [] {});
    unsigned int found = 0;
    const auto searchLast = [&]
    {
        // The cursor follows the newest time, as a live readout does.
        if (search)
            found += set->GetIndexOfNearestIndependentValue(ZDataValue(block[kBlock - 1].x), false, true);
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        set->ClearAllData();
        state.ResumeTiming();
        DeliverAll(provider, points, block, searchLast);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kLiveValues);
}

void BM_LiveAppendsWithSearch(benchmark::State& state)
{
    LiveRecording(state, true);
}

void BM_LiveAppendsAlone(benchmark::State& state)
{
    LiveRecording(state, false);
}
} // namespace

BENCHMARK(BM_DataSetIntakeWarm)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoMappedFileWarm)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetIntakeCold)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyIntoMappedFileCold)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveAppendsWithSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveAppendsAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
