// Sample intake into a number storage beside the plain copy of the same records into a mapped file of
// the same size, and binary search over a large sorted storage.

#include "ZDataCache.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned int kValues = 10000000;
constexpr unsigned int kBlock = 50;
constexpr size_t kRecord = 12;

QTemporaryDir& Staging()
{
    static QTemporaryDir dir;
    static bool ready = false;
    if (!ready)
    {
        ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ready = true;
    }
    return dir;
}

std::vector<double> Samples()
{
    std::vector<double> samples(kValues);
    for (unsigned int i = 0; i < kValues; ++i)
        samples[i] = 0.001 * i;
    return samples;
}

void AppendInBlocks(benchmark::State& state, unsigned int initialCount)
{
    Staging();
    const std::vector<double> samples = Samples();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto storage = std::make_unique<ZDataCache>(false);
        storage->SetDeleteFileOnDestroy(true);
        storage->Initialize(initialCount);
        state.ResumeTiming();

        double* data = const_cast<double*>(samples.data());
        for (unsigned int i = 0; i < kValues; i += kBlock)
            storage->AddRawDataRange(data + i, data + i + kBlock, int(kBlock), 1, 0);
        benchmark::DoNotOptimize(storage->GetDataSize());

        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_NumberStorageAppend(benchmark::State& state)
{
    AppendInBlocks(state, kValues);
}

// The same, growing from the smallest file as a run does when its length was not foreseen.
void BM_NumberStorageAppendGrowing(benchmark::State& state)
{
    AppendInBlocks(state, 0);
}

// The physical limit: the finished records copied in the same blocks into a fresh mapped file.
void BM_MemcpyIntoMappedFile(benchmark::State& state)
{
    const QString path = QDir(Staging().path()).filePath(QStringLiteral("data/memcpy.bin"));
    const std::vector<double> samples = Samples();
    std::vector<unsigned char> records(kValues * kRecord);
    const unsigned int attributes = 1;
    for (unsigned int i = 0; i < kValues; ++i)
    {
        std::memcpy(&records[i * kRecord], &attributes, 4);
        std::memcpy(&records[i * kRecord + 4], &samples[i], 8);
    }
    const size_t bytes = records.size();
    for (auto _ : state)
    {
        state.PauseTiming();
        QFile::remove(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0)
        {
            state.SkipWithError("cannot create the mapped file");
            break;
        }
        auto* map =
            static_cast<unsigned char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        state.ResumeTiming();

        const size_t block = kBlock * kRecord;
        for (size_t offset = 0; offset < bytes; offset += block)
            std::memcpy(map + offset, records.data() + offset, block);
        benchmark::ClobberMemory();

        state.PauseTiming();
        ::munmap(map, bytes);
        ::close(fd);
        state.ResumeTiming();
    }
    QFile::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_NumberStorageBinarySearch(benchmark::State& state)
{
    Staging();
    const std::vector<double> samples = Samples();
    ZDataCache storage(false);
    storage.SetDeleteFileOnDestroy(true);
    storage.SetEpsilon(1e-9);
    storage.Initialize(kValues);
    double* data = const_cast<double*>(samples.data());
    storage.AddRawDataRange(data, data + kValues, int(kValues), 1, 0);
    storage.CheckSort(); // the state is cached between changes; the walk is not what is measured

    std::mt19937 random(42);
    std::uniform_real_distribution<double> pick(0.0, 0.001 * kValues);
    std::vector<ZDataValue> targets;
    for (int i = 0; i < 4096; ++i)
        targets.emplace_back(pick(random));
    size_t next = 0;
    for (auto _ : state)
    {
        bool found = false;
        benchmark::DoNotOptimize(storage.FindIndexForValue(targets[next], found));
        next = (next + 1) & 4095;
    }
}
} // namespace

BENCHMARK(BM_NumberStorageAppend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemcpyIntoMappedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumberStorageAppendGrowing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumberStorageBinarySearch);

BENCHMARK_MAIN();
