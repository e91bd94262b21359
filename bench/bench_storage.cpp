// Number storage beside the physical limits measured in the same run: appends beside a plain copy into a
// mapped file, a deletion from a data set beside the memmove it needs, binary search beside a plain search
// over the same records, and file growth by reserving the blocks beside growth of a sparse file. The two
// sides of each pair must end with the same records, rows found or file size.

#include "BenchMain.h"
#include "BenchPair.h"
#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"
#include "ZStoredRecord.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned int kValues = 10000000;
constexpr unsigned int kBlock = 50;
constexpr size_t kRecord = ZStoredRecord::Size;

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

// Records as the storage writes them, real numbers.
std::vector<unsigned char> Records(const std::vector<double>& samples)
{
    std::vector<unsigned char> records(samples.size() * kRecord);
    for (size_t i = 0; i < samples.size(); ++i)
        ZStoredRecord::Write(&records[i * kRecord], ZDataValue::StateReal, samples[i]);
    return records;
}

// Appends in blocks of 50 into a new storage made for `initialCount` values (0: growing from the smallest
// file as a run does when its length was not foreseen, reserving blocks on every growth). `differs` tells
// where the stored values leave the samples.
double AppendInBlocks(std::vector<double>& samples, unsigned int initialCount, std::string& differs)
{
    auto storage = std::make_unique<ZDataCache>(false);
    storage->SetDeleteFileOnDestroy(true);
    storage->Initialize(initialCount);
    double* data = samples.data();
    const double seconds = SecondsOf(
        [&]
        {
            for (unsigned int i = 0; i < kValues; i += kBlock)
                storage->AddRawDataRange(data + i, data + i + kBlock, int(kBlock), 1, 0);
        });
    differs.clear();
    if (storage->GetDataSize() != kValues)
        differs = UnlessClose("the values stored", storage->GetDataSize(), kValues, 0.0);
    const unsigned char* records = storage->GetMappingStart();
    for (unsigned int i = 0; differs.empty() && i < kValues; ++i)
    {
        const double stored = ZStoredRecord::ReadValue(records + size_t(i) * kRecord);
        if (stored != samples[i])
            differs = UnlessClose("value " + std::to_string(i), stored, samples[i], 0.0);
    }
    return seconds;
}

// The physical limit: the finished records copied in the same blocks into a fresh mapped file.
double MemcpyIntoFreshFile(const std::vector<unsigned char>& records, bool& copied)
{
    copied = false;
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
    copied = std::memcmp(map, records.data(), bytes) == 0;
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
    std::string appendDiffers;
    bool copied = false;
    ReportPair(
        state, {"append", "memcpy"}, [&] { return AppendInBlocks(samples, initialCount, appendDiffers); },
        [&] { return MemcpyIntoFreshFile(records, copied); },
        [&] { return copied ? appendDiffers : std::string("the copy was not made"); });
}

// ---- file growth: blocks reserved on growth, or a sparse file filled by the first writes ----

double GrowAndFill(bool reserve, size_t& grown)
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
            grown = size;
        });
    ::close(fd);
    QFile::remove(path);
    return seconds;
}

void BM_GrowthReservingBesideSparse(benchmark::State& state)
{
    size_t grown[2] = {0, 0};
    ReportPair(
        state, {"reserving", "sparse"}, [&] { return GrowAndFill(true, grown[0]); },
        [&] { return GrowAndFill(false, grown[1]); },
        [&]
        {
            const std::string reserved =
                UnlessClose("the reserving file's size", double(grown[0]), double(kValues) * kRecord, 0.0);
            return reserved.empty() ? UnlessClose("the sparse file's size", double(grown[1]),
                                                  double(kValues) * kRecord, 0.0)
                                    : reserved;
        });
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
// needs in the set's two columns, on two storages of the same size, refilled before every round as the set
// is; both must keep the same rows.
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
        state, {"delete", "memmove"},
        [&]
        {
            Refill(set, pairs);
            ExperimentUID transaction;
            return SecondsOf([&] { set.DeleteDataRangeAtIndex(transaction, first, last, false); });
        },
        [&]
        {
            for (int c = 0; c < 2; ++c)
            {
                columns[c]->ClearCache();
                columns[c]->AddRawDataRange(pairs.data() + c, pairs.data() + pairs.size(), int(kValues), 2,
                                            0);
            }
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
        },
        [&]
        {
            const unsigned int kept = kValues - (last - first + 1);
            QVector<ZDataValue> read[2];
            unsigned int count = kept;
            set.GetIndependentDataRangeAtIndexFullAccess(0, count, read[0]);
            count = kept;
            set.GetDataRangeAtIndexFullAccess(0, count, read[1]);
            if (set.GetDataSizeFullAccess() != kept || read[0].size() != int(kept) ||
                read[1].size() != int(kept))
                return UnlessClose("the rows kept", set.GetDataSizeFullAccess(), kept, 0.0);
            for (int c = 0; c < 2; ++c)
            {
                const unsigned char* moved = columns[c]->GetMappingStart();
                for (unsigned int i = 0; i < kept; ++i)
                {
                    const double value = ZStoredRecord::ReadValue(moved + size_t(i) * kRecord);
                    if (value != read[c][int(i)].GetValue())
                        return UnlessClose("column " + std::to_string(c) + ", row " + std::to_string(i),
                                           read[c][int(i)].GetValue(), value, 0.0);
                }
            }
            return std::string();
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
    unsigned long long found = 0;
    unsigned long long blockStarts = 0;
    for (unsigned int i = 0; i < kLive; i += kBlock)
        blockStarts += i;
    unsigned int appended = 0;
    const auto record = [&](bool search)
    {
        storage.ClearCache();
        found = 0;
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
    unsigned long long searched = 0;
    ReportPair(
        state, {"with_search", "appends"},
        [&]
        {
            const double seconds = record(true);
            searched = found;
            return seconds;
        },
        [&]
        {
            const double seconds = record(false);
            appended = storage.GetDataSize();
            return seconds;
        },
        [&]
        {
            if (appended != kLive || storage.GetDataSize() != kLive)
                return UnlessClose("the values appended", appended, storage.GetDataSize(), 0.0);
            return UnlessClose("the sum of the rows found", double(searched), double(blockStarts), 0.0);
        });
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
    long long storageSink = 0;
    long long plainSink = 0;
    ReportPair(
        state, {"storage", "plain"},
        [&]
        {
            storageSink = 0;
            return SecondsOf(
                [&]
                {
                    for (double target : sorted.targets)
                    {
                        bool found = false;
                        storageSink += sorted.storage.FindIndexForValue(ZDataValue(target), found);
                    }
                });
        },
        [&]
        {
            plainSink = 0;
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
                            const double value = ZStoredRecord::ReadValue(records + mid * kRecord);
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
                        plainSink += lo;
                    }
                });
        },
        [&]
        { return UnlessClose("the sum of the rows found", double(storageSink), double(plainSink), 0.0); });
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
