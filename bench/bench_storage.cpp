// Number storage beside the physical limits measured in the same run: appends beside a plain copy into a
// mapped file, a deletion from a data set beside the memmove it needs, binary search beside a plain search
// over the same records, and file growth by reserving the blocks beside growth of a sparse file.

#include "BenchMain.h"
#include "BenchPair.h"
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

// Records as the storage writes them: attribute word 1 (real), then the double.
std::vector<unsigned char> Records(const std::vector<double>& samples)
{
    std::vector<unsigned char> records(samples.size() * kRecord);
    const unsigned int attributes = 1;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        std::memcpy(&records[i * kRecord], &attributes, 4);
        std::memcpy(&records[i * kRecord + 4], &samples[i], 8);
    }
    return records;
}

// Appends in blocks of 50 into a new storage made for `initialCount` values (0: growing from the smallest
// file as a run does when its length was not foreseen, reserving blocks on every growth).
double AppendInBlocks(std::vector<double>& samples, unsigned int initialCount)
{
    auto storage = std::make_unique<ZDataCache>(false);
    storage->SetDeleteFileOnDestroy(true);
    storage->Initialize(initialCount);
    double* data = samples.data();
    return SecondsOf(
        [&]
        {
            for (unsigned int i = 0; i < kValues; i += kBlock)
                storage->AddRawDataRange(data + i, data + i + kBlock, int(kBlock), 1, 0);
        });
}

// The physical limit: the finished records copied in the same blocks into a fresh mapped file.
double MemcpyIntoFreshFile(const std::vector<unsigned char>& records)
{
    const QString path = DataPath(QStringLiteral("memcpy.bin"));
    const size_t bytes = records.size();
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0)
        return 0.0;
    auto* map =
        static_cast<unsigned char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    const double seconds = SecondsOf(
        [&]
        {
            const size_t block = kBlock * kRecord;
            for (size_t offset = 0; offset < bytes; offset += block)
                std::memcpy(map + offset, records.data() + offset, block);
            benchmark::ClobberMemory();
        });
    ::munmap(map, bytes);
    ::close(fd);
    QFile::remove(path);
    return seconds;
}

// Argument: the storage's initial count.
void BM_AppendBesideMemcpyCold(benchmark::State& state)
{
    const unsigned int initialCount = unsigned(state.range(0));
    std::vector<double> samples = Samples();
    const std::vector<unsigned char> records = Records(samples);
    ReportPair(
        state, "append", [&] { return AppendInBlocks(samples, initialCount); }, "memcpy",
        [&] { return MemcpyIntoFreshFile(records); });
}

// ---- file growth: blocks reserved on growth, or a sparse file filled by the first writes ----

double GrowAndFill(bool reserve)
{
    const QString path =
        DataPath(reserve ? QStringLiteral("grow-reserved.bin") : QStringLiteral("grow-sparse.bin"));
    const size_t finalBytes = size_t(kValues) * kRecord;
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
    const double seconds = SecondsOf(
        [&]
        {
            // Doubling from 12,000 bytes as the storages do, writing every byte of the new room.
            size_t size = 0;
            for (size_t next = 12000; size < finalBytes; next = std::min(2 * next, finalBytes))
            {
                const int failed = reserve ? ::posix_fallocate(fd, off_t(size), off_t(next - size))
                                           : ::ftruncate(fd, off_t(next));
                void* map = ::mmap(nullptr, next, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (failed != 0 || map == MAP_FAILED)
                    break;
                std::memset(static_cast<unsigned char*>(map) + size, 1, next - size);
                ::munmap(map, next);
                size = next;
            }
        });
    ::close(fd);
    QFile::remove(path);
    return seconds;
}

void BM_GrowthReservingBesideSparse(benchmark::State& state)
{
    ReportPair(
        state, "reserving", [] { return GrowAndFill(true); }, "sparse", [] { return GrowAndFill(false); });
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

// Argument: the first index deleted; 2,500,000 values go. Beside it the memmove that the same deletion
// needs in the set's two columns, on two storages of the same size.
void BM_DeleteQuarterBesideMemmove(benchmark::State& state)
{
    const unsigned int first = unsigned(state.range(0));
    const unsigned int last = first + kValues / 4 - 1;
    std::vector<double> pairs = Pairs();
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), NewCache(), nullptr);
    std::unique_ptr<ZDataCache> columns[2] = {std::unique_ptr<ZDataCache>(NewCache()),
                                              std::unique_ptr<ZDataCache>(NewCache())};
    for (int c = 0; c < 2; ++c)
        columns[c]->AddRawDataRange(pairs.data() + c, pairs.data() + pairs.size(), int(kValues), 2, 0);
    const size_t tail = size_t(kValues - 1 - last) * kRecord;
    ReportPair(
        state, "delete",
        [&]
        {
            Refill(set, pairs);
            ExperimentUID transaction;
            return SecondsOf([&] { set.DeleteDataRangeAtIndex(transaction, first, last, false); });
        },
        "memmove",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (auto& column : columns)
                    {
                        unsigned char* start = column->GetMappingStart();
                        std::memmove(start + size_t(first) * kRecord, start + (size_t(last) + 1) * kRecord,
                                     tail);
                    }
                    benchmark::ClobberMemory();
                });
        });
}

// ---- a live time column of 4 x 10^5 values searched after every block (warm) ----

// The storage alone, where the order is kept: appends in blocks of 50, each followed by a search for the
// block's first time, beside the same appends without searches.
void BM_StorageSearchesBesideAppendsAlone(benchmark::State& state)
{
    constexpr unsigned int kLive = 400000;
    std::vector<double> samples = Samples();
    ZDataCache storage(false);
    storage.SetDeleteFileOnDestroy(true);
    storage.SetEpsilon(1e-9);
    storage.Initialize(kLive);
    unsigned int found = 0;
    const auto record = [&](bool search)
    {
        storage.ClearCache();
        double* data = samples.data();
        return SecondsOf(
            [&]
            {
                for (unsigned int i = 0; i < kLive; i += kBlock)
                {
                    storage.AddRawDataRange(data + i, data + i + kBlock, int(kBlock), 1, 0);
                    if (search)
                        found += storage.GetNearestIndexOfAnyData(ZDataValue(data[i]), false, true);
                }
            });
    };
    record(true);
    ReportPair(
        state, "with_search", [&] { return record(true); }, "appends", [&] { return record(false); });
    benchmark::DoNotOptimize(found);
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

// 4096 searches for random values through the storage, beside the plain search: a lower bound with the
// same tolerance over the same mapped records.
void BM_BinarySearchBesidePlainSearch(benchmark::State& state)
{
    SortedStorage& sorted = Sorted();
    const unsigned char* records = sorted.storage.GetMappingStart();
    const long long size = sorted.storage.GetDataSize();
    long long sink = 0;
    ReportPair(
        state, "storage",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (double target : sorted.targets)
                    {
                        bool found = false;
                        sink += sorted.storage.FindIndexForValue(ZDataValue(target), found);
                    }
                });
        },
        "plain",
        [&]
        {
            return SecondsOf(
                [&]
                {
                    for (double target : sorted.targets)
                    {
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
                        sink += lo;
                    }
                });
        });
    benchmark::DoNotOptimize(sink);
}
} // namespace

BENCHMARK(BM_AppendBesideMemcpyCold)->Arg(kValues)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthReservingBesideSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteQuarterBesideMemmove)->Arg(0)->Arg(5000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageSearchesBesideAppendsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarySearchBesidePlainSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
