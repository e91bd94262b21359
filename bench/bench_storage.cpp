// Number storage beside the physical limits measured in the same run: appends beside a plain copy into a
// mapped file, a deletion from a data set beside the memmove it needs, binary search beside a plain search
// over the same records, and file growth by reserving the blocks beside growth of a sparse file.

#include "BenchMain.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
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

std::vector<double> Samples()
{
    std::vector<double> samples(kValues);
    for (unsigned int i = 0; i < kValues; ++i)
        samples[i] = 0.001 * i;
    return samples;
}

QString DataPath(const QString& name)
{
    return ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingData).filePath(name);
}

// ---- appends (cold: a new file for every iteration) ----

void AppendInBlocks(benchmark::State& state, unsigned int initialCount)
{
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

// The same, growing from the smallest file as a run does when its length was not foreseen; every growth
// reserves its blocks.
void BM_NumberStorageAppendGrowing(benchmark::State& state)
{
    AppendInBlocks(state, 0);
}

// The physical limit: the finished records copied in the same blocks into a fresh mapped file.
void BM_MemcpyIntoMappedFile(benchmark::State& state)
{
    const QString path = DataPath(QStringLiteral("memcpy.bin"));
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

// ---- file growth: blocks reserved on growth, or a sparse file filled by the first writes ----

void GrowAndFill(benchmark::State& state, bool reserve)
{
    const QString path =
        DataPath(reserve ? QStringLiteral("grow-reserved.bin") : QStringLiteral("grow-sparse.bin"));
    const size_t finalBytes = size_t(kValues) * kRecord;
    for (auto _ : state)
    {
        state.PauseTiming();
        QFile::remove(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        state.ResumeTiming();
        // Doubling from 12,000 bytes as the storages do, writing every byte of the new room.
        size_t size = 0;
        for (size_t next = 12000; size < finalBytes; next = std::min(2 * next, finalBytes))
        {
            const int ok = reserve ? ::posix_fallocate(fd, off_t(size), off_t(next - size))
                                   : ::ftruncate(fd, off_t(next));
            auto* map =
                static_cast<unsigned char*>(::mmap(nullptr, next, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            if (ok != 0 || map == MAP_FAILED)
            {
                state.SkipWithError("cannot grow the file");
                break;
            }
            std::memset(map + size, 1, next - size);
            ::munmap(map, next);
            size = next;
        }
        state.PauseTiming();
        ::close(fd);
        QFile::remove(path);
        state.ResumeTiming();
    }
}

void BM_GrowReservingBlocks(benchmark::State& state)
{
    GrowAndFill(state, true);
}

void BM_GrowSparse(benchmark::State& state)
{
    GrowAndFill(state, false);
}

// ---- deleting a quarter of 10^7 values from a data set (warm: the same files every iteration) ----

ZDataCache* NewCache()
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(kValues);
    return cache;
}

// Interleaved (time, value) pairs of the whole run.
std::vector<double> Pairs()
{
    std::vector<double> pairs(2 * size_t(kValues));
    for (unsigned int i = 0; i < kValues; ++i)
    {
        pairs[2 * size_t(i)] = 0.001 * i;
        pairs[2 * size_t(i) + 1] = std::sin(0.01 * i);
    }
    return pairs;
}

void Refill(ZDataSet& set, std::vector<double>& pairs)
{
    set.ClearAllData();
    set.GetLiveSegment()->AppendRawDataRange(pairs.data(), pairs.data() + pairs.size(), int(kValues), 2, 0);
}

// Arguments: the first index deleted; 2,500,000 values go.
void BM_DataSetDeleteQuarter(benchmark::State& state)
{
    const unsigned int first = unsigned(state.range(0));
    const unsigned int last = first + kValues / 4 - 1;
    std::vector<double> pairs = Pairs();
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), NewCache(), nullptr);
    Refill(set, pairs);
    for (auto _ : state)
    {
        ExperimentUID transaction;
        if (set.DeleteDataRangeAtIndex(transaction, first, last, false) != 0)
            state.SkipWithError("delete failed");
        state.PauseTiming();
        Refill(set, pairs);
        state.ResumeTiming();
    }
}

// The memmove that the same deletion needs in the set's two columns, on two storages of the same size.
void BM_MemmoveOfTheDeletion(benchmark::State& state)
{
    const unsigned int first = unsigned(state.range(0));
    const unsigned int last = first + kValues / 4 - 1;
    std::vector<double> pairs = Pairs();
    std::unique_ptr<ZDataCache> columns[2] = {std::unique_ptr<ZDataCache>(NewCache()),
                                              std::unique_ptr<ZDataCache>(NewCache())};
    for (int c = 0; c < 2; ++c)
        columns[c]->AddRawDataRange(pairs.data() + c, pairs.data() + pairs.size(), int(kValues), 2, 0);
    const size_t tail = size_t(kValues - 1 - last) * kRecord;
    for (auto _ : state)
    {
        for (auto& column : columns)
        {
            unsigned char* start = column->GetMappingStart();
            std::memmove(start + size_t(first) * kRecord, start + (size_t(last) + 1) * kRecord, tail);
        }
        benchmark::ClobberMemory();
    }
}

// ---- binary search over 10^7 sorted records ----

struct SortedStorage
{
    SortedStorage() : storage(false)
    {
        const std::vector<double> samples = Samples();
        storage.SetDeleteFileOnDestroy(true);
        storage.SetEpsilon(1e-9);
        storage.Initialize(kValues);
        storage.AddRawDataRange(const_cast<double*>(samples.data()),
                                const_cast<double*>(samples.data()) + kValues, int(kValues), 1, 0);
        storage.CheckSort();
        std::mt19937 random(42);
        std::uniform_real_distribution<double> pick(0.0, 0.001 * kValues);
        for (int i = 0; i < 4096; ++i)
            targets.push_back(pick(random));
    }
    ZDataCache storage;
    std::vector<double> targets;
};

SortedStorage& Sorted()
{
    static SortedStorage sorted;
    return sorted;
}

void BM_NumberStorageBinarySearch(benchmark::State& state)
{
    SortedStorage& sorted = Sorted();
    size_t next = 0;
    for (auto _ : state)
    {
        bool found = false;
        benchmark::DoNotOptimize(sorted.storage.FindIndexForValue(ZDataValue(sorted.targets[next]), found));
        next = (next + 1) & 4095;
    }
}

// The plain search: a lower bound with the same tolerance over the same mapped records.
void BM_PlainBinarySearch(benchmark::State& state)
{
    SortedStorage& sorted = Sorted();
    const unsigned char* records = sorted.storage.GetMappingStart();
    const long long size = sorted.storage.GetDataSize();
    size_t next = 0;
    for (auto _ : state)
    {
        const double target = sorted.targets[next];
        long long lo = 0;
        long long hi = size - 1;
        while (lo <= hi)
        {
            const long long mid = lo + (hi - lo) / 2;
            double value;
            std::memcpy(&value, records + mid * kRecord + 4, 8);
            if (std::fabs(target - value) < 1e-9)
            {
                lo = mid;
                break;
            }
            if (value < target)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        benchmark::DoNotOptimize(lo);
        next = (next + 1) & 4095;
    }
}
} // namespace

BENCHMARK(BM_NumberStorageAppend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemcpyIntoMappedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumberStorageAppendGrowing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GrowReservingBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GrowSparse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DataSetDeleteQuarter)->Arg(0)->Arg(5000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MemmoveOfTheDeletion)->Arg(0)->Arg(5000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NumberStorageBinarySearch);
BENCHMARK(BM_PlainBinarySearch);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
