// Sample intake of a data set beside the physical limit: a plain copy of the same 12-byte records into a
// mapped file. 1,000,000 points in 20,000 blocks of 50.
#include "IDataStreamProvider.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kPoints = 1000000;
constexpr int kBlock = 50;
constexpr unsigned int kRecord = 12;

std::vector<ZPointEx<double>> MakePoints()
{
    std::vector<ZPointEx<double>> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[size_t(i)] = ZPointEx<double>(i * 0.001, std::sin(i * 0.01));
    return points;
}

ZDataCache* NewCache()
{
    auto* cache = new ZDataCache(false);
    cache->Initialize(kPoints);
    return cache;
}

void BM_DataSetIntake(benchmark::State& state)
{
    const std::vector<ZPointEx<double>> points = MakePoints();
    std::vector<ZPointEx<double>> block(kBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        Vorlan::IDataStreamProvider provider;
        auto set = std::make_unique<ZDataSet>(
            ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
            ZData::IndependentVariableType::Time, NewCache(), NewCache(), nullptr);
        set->ConnectToProvider(&provider);
        state.ResumeTiming();
        for (int b = 0; b < kPoints; b += kBlock)
        {
            // The provider's buffer is refilled for every block, as the data queue does.
            std::memcpy(block.data(), points.data() + b, sizeof(ZPointEx<double>) * kBlock);
            Vorlan::ZNewDataEventArgs args(block.data(), kBlock);
            provider.NewData.Raise(provider, args);
        }
        benchmark::DoNotOptimize(set->GetDataSizeFullAccess());
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_MemcpyIntoMappedFile(benchmark::State& state)
{
    const std::vector<ZPointEx<double>> points = MakePoints();
    // The same records the data set writes: one time column and one value column.
    std::vector<unsigned char> times(size_t(kPoints) * kRecord);
    std::vector<unsigned char> values(size_t(kPoints) * kRecord);
    const unsigned int attributes = 1;
    for (int i = 0; i < kPoints; ++i)
    {
        std::memcpy(&times[size_t(i) * kRecord], &attributes, 4);
        std::memcpy(&times[size_t(i) * kRecord + 4], &points[size_t(i)].x, 8);
        std::memcpy(&values[size_t(i) * kRecord], &attributes, 4);
        std::memcpy(&values[size_t(i) * kRecord + 4], &points[size_t(i)].y, 8);
    }
    const QString path = ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData)
                             .filePath(QStringLiteral("memcpy.bin"));
    const qint64 bytes = qint64(kPoints) * kRecord;
    for (auto _ : state)
    {
        state.PauseTiming();
        QFile timeFile(path + QStringLiteral(".t"));
        QFile valueFile(path + QStringLiteral(".v"));
        timeFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        valueFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        timeFile.resize(bytes);
        valueFile.resize(bytes);
        uchar* t = timeFile.map(0, bytes);
        uchar* v = valueFile.map(0, bytes);
        state.ResumeTiming();
        for (int b = 0; b < kPoints; b += kBlock)
        {
            std::memcpy(t + size_t(b) * kRecord, &times[size_t(b) * kRecord], size_t(kBlock) * kRecord);
            std::memcpy(v + size_t(b) * kRecord, &values[size_t(b) * kRecord], size_t(kBlock) * kRecord);
        }
        benchmark::DoNotOptimize(t[bytes - 1]);
        state.PauseTiming();
        timeFile.unmap(t);
        valueFile.unmap(v);
        timeFile.remove();
        valueFile.remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
} // namespace

BENCHMARK(BM_MemcpyIntoMappedFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetIntake)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
    ZModuleInstance::CreateStagingSubDirectories();
    ZDataValue::InitializeEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
