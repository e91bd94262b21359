// Sample intake of a data set in blocks of 50 beside the physical limit, a plain copy of the same 12-byte
// records into mapped files: warm (the same files every iteration) at two sizes, and cold (fresh files)
// as the floor; the set must hold what the copy wrote. Then a live recording that searches its time column
// after every block, beside the same appends without the searches; every search must find its block's
// first row. And the warm intake on the AVX2 path beside the plain path. Each pair is timed in turns; the
// counters hold both figures and the ratio.
#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataStreamProvider.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"
#include "ZStoredRecord.h"
#include "ZVectorPath.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 50;
constexpr unsigned int kRecord = ZStoredRecord::Size;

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
        for (size_t i = 0; i < points.size(); ++i)
        {
            ZStoredRecord::Write(&times[i * kRecord], ZDataValue::StateReal, points[i].x);
            ZStoredRecord::Write(&values[i * kRecord], ZDataValue::StateReal, points[i].y);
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

// The set's times and values beside the doubles of the copied records.
std::string UnlessSameRecords(const ZDataSet& set, const unsigned char* times, const unsigned char* values,
                              int count)
{
    QVector<ZDataValue> columns[2];
    unsigned int rows = unsigned(count);
    set.GetIndependentDataRangeAtIndexFullAccess(0, rows, columns[0]);
    rows = unsigned(count);
    set.GetDataRangeAtIndexFullAccess(0, rows, columns[1]);
    const unsigned char* records[2] = {times, values};
    for (int c = 0; c < 2; ++c)
    {
        if (columns[c].size() != count)
            return UnlessClose("the rows", columns[c].size(), count, 0.0);
        for (int i = 0; i < count; ++i)
        {
            const double copied = ZStoredRecord::ReadValue(records[c] + size_t(i) * kRecord);
            if (columns[c][i].GetValue() != copied)
                return UnlessClose((c == 0 ? "the time of row " : "the value of row ") + std::to_string(i),
                                   columns[c][i].GetValue(), copied, 0.0);
        }
    }
    return std::string();
}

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
        state, {"intake", "memcpy", RatioAtMost(2)},
        [&]
        {
            set->ClearAllData();
            return SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
        },
        [&] { return SecondsOf([&] { records.CopyInBlocks(files.t, files.v, count); }); },
        [&] { return UnlessSameRecords(*set, files.t, files.v, count); });
}

// ---- cold: a new set and new files every iteration ----

void BM_IntakeBesideMemcpyCold(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<ZPointEx<double>> points = MakePoints(count);
    const Records records(points);
    std::string setDiffers;
    ReportPair(
        state, {"intake", "memcpy"},
        [&]
        {
            Vorlan::IDataStreamProvider provider;
            auto set = NewTimeSet(count);
            set->ConnectToProvider(&provider);
            const double seconds =
                SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
            setDiffers = UnlessSameRecords(*set, records.times.data(), records.values.data(), count);
            return seconds;
        },
        [&]
        {
            MappedPair files(QStringLiteral("cold"), count);
            if (!files.reserved || files.t == nullptr || files.v == nullptr)
            {
                state.SkipWithError("the copy's files could not be reserved");
                return 0.0;
            }
            const double seconds = SecondsOf([&] { records.CopyInBlocks(files.t, files.v, count); });
            if (std::memcmp(files.t, records.times.data(), records.times.size()) != 0 ||
                std::memcmp(files.v, records.values.data(), records.values.size()) != 0)
                setDiffers = "the copy differs from its records";
            return seconds;
        },
        [&] { return setDiffers; });
}

// ---- warm: the intake on the AVX2 path beside the plain path ----

// Each side has a set and files of its own, both warm; each set must hold what the copy writes.
void BM_IntakeOnTheVectorPath(benchmark::State& state)
{
    if (!ZVectorPath::Limit(ZVectorPath::Avx2).Holds())
    {
        state.SkipWithError("this processor lacks AVX2");
        return;
    }
    const int count = int(state.range(0));
    std::vector<ZPointEx<double>> points = MakePoints(count);
    const Records records(points);
    Vorlan::IDataStreamProvider providers[2];
    std::unique_ptr<ZDataSet> sets[2] = {NewTimeSet(count), NewTimeSet(count)};
    const auto intake = [&](int side)
    {
        const ZVectorPath::Limit limit(side == 0 ? ZVectorPath::Avx2 : ZVectorPath::Plain);
        sets[side]->ClearAllData();
        return SecondsOf([&] { DeliverAll(providers[side], points, [](const ZPointEx<double>&) {}); });
    };
    for (int side = 0; side < 2; ++side)
    {
        sets[side]->ConnectToProvider(&providers[side]);
        intake(side);
    }
    ReportPair(
        state, {"intake_avx2", "intake_plain"}, [&] { return intake(0); }, [&] { return intake(1); },
        [&]
        {
            const std::string differs =
                UnlessSameRecords(*sets[0], records.times.data(), records.values.data(), count);
            return differs.empty()
                       ? UnlessSameRecords(*sets[1], records.times.data(), records.values.data(), count)
                       : differs;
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
    unsigned long long found = 0;
    unsigned long long blockStarts = 0;
    for (int b = 0; b < kLiveValues; b += kBlock)
        blockStarts += unsigned(b);
    // Where each block begins, as an aligned reader looks up the new times.
    const auto search = [&](const ZPointEx<double>& first)
    { found += set->GetIndexOfNearestIndependentValue(ZDataValue(first.x), false, true); };
    unsigned int appended = 0;
    const auto record = [&](bool withSearch)
    {
        set->ClearAllData();
        found = 0;
        const double seconds =
            withSearch ? SecondsOf([&] { DeliverAll(provider, points, search); })
                       : SecondsOf([&] { DeliverAll(provider, points, [](const ZPointEx<double>&) {}); });
        if (!withSearch)
            appended = set->GetDataSizeFullAccess();
        return seconds;
    };
    unsigned long long searched = 0;
    ReportPair(
        state, {"with_search", "appends"},
        [&]
        {
            const double seconds = record(true);
            searched = found;
            return seconds;
        },
        [&] { return record(false); },
        [&]
        {
            if (appended != unsigned(kLiveValues) || set->GetDataSizeFullAccess() != unsigned(kLiveValues))
                return UnlessClose("the rows appended", appended, set->GetDataSizeFullAccess(), 0.0);
            return UnlessClose("the sum of the rows found", double(searched), double(blockStarts), 0.0);
        });
}
} // namespace

BENCHMARK(BM_IntakeBesideMemcpyWarm)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeBesideMemcpyCold)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSearchesBesideAppendsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakeOnTheVectorPath)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
