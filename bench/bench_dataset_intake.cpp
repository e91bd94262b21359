// Sample intake of a data set in blocks of 50 beside the physical limit, a plain copy of the same 12-byte
// records into mapped files: warm (the same files every iteration) at two sizes, and cold (fresh files)
// as the floor. Then a live recording that searches its time column after every block, beside the same
// appends without the searches. Each pair is timed in turns; the counters hold both figures and the ratio.
#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataStreamProvider.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>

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

// The points in blocks of 50, read in place as the data set reads the provider's array; `afterBlock`
// runs after every block with its first point.
template <typename AfterBlock>
void DeliverAll(Vorlan::IDataStreamProvider& provider, std::vector<ZPointEx<double>>& points,
                AfterBlock afterBlock)
{
    const int count = int(points.size());
    for (int b = 0; b < count; b += kBlock)
    {
        Vorlan::ZNewDataEventArgs args(points.data() + b, kBlock);
        provider.NewData.Raise(provider, args);
        afterBlock(points[size_t(b)]);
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

// Two mapped files of `count` records each, their blocks reserved as a storage reserves its own, so that
// neither side of a pair allocates blocks while it is timed.
struct MappedPair
{
    MappedPair(const QString& name, int count)
        : timeFile(Path(name + QStringLiteral(".t"))), valueFile(Path(name + QStringLiteral(".v"))),
          bytes(qint64(count) * kRecord)
    {
        timeFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        valueFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        for (QFile* file : {&timeFile, &valueFile})
            reserved = reserved && ::posix_fallocate(file->handle(), 0, off_t(bytes)) == 0;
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
    bool reserved = true;
    uchar* t = nullptr;
    uchar* v = nullptr;
};

// ---- warm: the same set and files every iteration ----

void BM_IntakeBesideMemcpyWarm(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<ZPointEx<double>> points = MakePoints(count);
    const Records records(points);
    Vorlan::IDataStreamProvider provider;
    auto set = NewTimeSet(count);
    set->ConnectToProvider(&provider);
    MappedPair files(QStringLiteral("warm"), count);
    // Every page of both is touched once before anything is timed.
    DeliverAll(provider, points, [](const ZPointEx<double>&) {});
    records.CopyInBlocks(files.t, files.v, count);
    ReportPair(
        state, "intake",
        [&]
        {
            set->ClearAllData();
            return SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
        },
        "memcpy", [&] { return SecondsOf([&] { records.CopyInBlocks(files.t, files.v, count); }); });
}

// ---- cold: a new set and new files every iteration ----

void BM_IntakeBesideMemcpyCold(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<ZPointEx<double>> points = MakePoints(count);
    const Records records(points);
    ReportPair(
        state, "intake",
        [&]
        {
            Vorlan::IDataStreamProvider provider;
            auto set = NewTimeSet(count);
            set->ConnectToProvider(&provider);
            return SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
        },
        "memcpy",
        [&]
        {
            MappedPair files(QStringLiteral("cold"), count);
            if (!files.reserved || files.t == nullptr || files.v == nullptr)
            {
                state.SkipWithError("the copy's files could not be reserved");
                return 0.0;
            }
            return SecondsOf([&] { records.CopyInBlocks(files.t, files.v, count); });
        });
}

// ---- a live recording of 4 x 10^5 values searched after every block (warm) ----

constexpr int kLiveValues = 400000;

void BM_LiveSearchesBesideAppendsAlone(benchmark::State& state)
{
    std::vector<ZPointEx<double>> points = MakePoints(kLiveValues);
    Vorlan::IDataStreamProvider provider;
    auto set = NewTimeSet(kLiveValues);
    set->ConnectToProvider(&provider);
    DeliverAll(provider, points, [](const ZPointEx<double>&) {});
    unsigned int found = 0;
    // Where each block begins, as an aligned reader looks up the new times.
    const auto search = [&](const ZPointEx<double>& first)
    { found += set->GetIndexOfNearestIndependentValue(ZDataValue(first.x), false, true); };
    const auto record = [&](bool withSearch)
    {
        set->ClearAllData();
        if (withSearch)
            return SecondsOf([&] { DeliverAll(provider, points, search); });
        return SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
    };
    ReportPair(
        state, "with_search", [&] { return record(true); }, "appends", [&] { return record(false); });
    benchmark::DoNotOptimize(found);
}
} // namespace

BENCHMARK(BM_IntakeBesideMemcpyWarm)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeBesideMemcpyCold)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSearchesBesideAppendsAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
