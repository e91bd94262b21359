// Undoable block deletion and Base64 range text of a data set, each beside its physical limit measured
// in the same run: the deletion and recovery of 2,500,001 values beside two copies of the same records
// (out and back), and encoding and decoding 1,000,000 records beside Qt's Base64 of the same bytes.

#include "ZDataCache.h"
#include "ZDataSet.h"
#include "ZModuleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned int kDeleted = 2500001;
constexpr unsigned int kEncoded = 1000000;
constexpr size_t kRecord = ZStorageCacheBase::kNumberEntrySize;

QTemporaryDir& Staging()
{
    static QTemporaryDir dir;
    static bool ready = false;
    if (!ready)
    {
        ZModuleInstance::SetExperimentStagingPath(QDir(dir.path()));
        ZModuleInstance::CreateStagingSubDirectories();
        ZDataValue::InitializeEnvironment();
        ready = true;
    }
    return dir;
}

ZDataCache* NewCache(unsigned int count)
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(count);
    return cache;
}

// A set of n (t, 2t) pairs in two number storages, every page touched.
std::unique_ptr<ZDataSet> FilledSet(unsigned int n)
{
    Staging();
    auto set = std::make_unique<ZDataSet>(
        ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
        ZData::IndependentVariableType::Time, NewCache(n), NewCache(n), nullptr);
    std::vector<double> pairs(2 * size_t(n));
    for (unsigned int i = 0; i < n; ++i)
    {
        pairs[2 * i] = 0.001 * i;
        pairs[2 * i + 1] = 0.002 * i;
    }
    set->GetSegment(0)->AppendRawDataRange(pairs.data(), pairs.data() + pairs.size(), int(n), 2, 0);
    return set;
}

void DeleteAndRecover(benchmark::State& state)
{
    auto set = FilledSet(kDeleted);
    for (auto _ : state)
    {
        ExperimentUID id;
        if (set->DeleteDataRangeAtIndex(id, 0, kDeleted - 1, true) != 0 ||
            set->RecoverDeletedDataBlock(id) != 0)
        {
            state.SkipWithError("deletion or recovery failed");
            break;
        }
        benchmark::DoNotOptimize(set->GetDataSizeFullAccess());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeleted);
}

// The limit: both storages' records copied out and back in. Warm: into buffers touched before.
void MemcpyOutAndBack(benchmark::State& state, bool freshPages)
{
    const size_t bytes = size_t(kDeleted) * kRecord;
    std::vector<unsigned char> independent(bytes, 1), dependent(bytes, 2);
    std::vector<unsigned char> keptIndependent(bytes, 0), keptDependent(bytes, 0);
    for (auto _ : state)
    {
        unsigned char* kept[2] = {keptIndependent.data(), keptDependent.data()};
        if (freshPages)
        {
            // As a kept copy is a new block file, its pages are new on every deletion.
            for (auto& k : kept)
                k = static_cast<unsigned char*>(
                    ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        }
        std::memcpy(kept[0], independent.data(), bytes);
        std::memcpy(kept[1], dependent.data(), bytes);
        benchmark::ClobberMemory();
        std::memcpy(independent.data(), kept[0], bytes);
        std::memcpy(dependent.data(), kept[1], bytes);
        benchmark::ClobberMemory();
        if (freshPages)
        {
            for (auto& k : kept)
                ::munmap(k, bytes);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDeleted);
}

void BM_RecoverableDeletionAndRecovery(benchmark::State& state)
{
    DeleteAndRecover(state);
}

void BM_MemcpyOutAndBackWarm(benchmark::State& state)
{
    MemcpyOutAndBack(state, false);
}

void BM_MemcpyOutAndBackFreshPages(benchmark::State& state)
{
    MemcpyOutAndBack(state, true);
}

void BM_EncodeAndDecodeRange(benchmark::State& state)
{
    auto set = FilledSet(kEncoded);
    for (auto _ : state)
    {
        char* text = nullptr;
        if (set->GetBase64EncodedDataRange(0, kEncoded, 0, false, &text) != 0 ||
            set->SetBase64DecodedDataRange(0, kEncoded, false, text) != 0)
        {
            state.SkipWithError("encoding or decoding failed");
            delete[] text;
            break;
        }
        delete[] text;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEncoded);
}

// The limit: Qt's Base64 of the same record bytes, there and back.
void BM_QtBase64OfTheSameBytes(benchmark::State& state)
{
    auto set = FilledSet(kEncoded);
    auto* cache = static_cast<ZDataCache*>(set->GetSegment(0)->GetDependentStorage());
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(cache->GetRecordAddress(0)), int(size_t(kEncoded) * kRecord));
    for (auto _ : state)
    {
        const QByteArray text = bytes.toBase64();
        const QByteArray back = QByteArray::fromBase64(text);
        benchmark::DoNotOptimize(back.constData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEncoded);
}
// Live remote copies append what arrives: the cost of 1000 records must not grow with the stored ones.
void BM_DecodeAppendOf1000(benchmark::State& state)
{
    constexpr unsigned int kArriving = 1000;
    const unsigned int stored = unsigned(state.range(0));
    auto source = FilledSet(kArriving);
    char* text = nullptr;
    source->GetBase64EncodedDataRange(0, kArriving, 0, true, &text);
    auto set = FilledSet(stored);
    for (auto _ : state)
    {
        if (set->SetBase64DecodedDataRange(stored, kArriving, true, text) != 0)
        {
            state.SkipWithError("decoding failed");
            break;
        }
        state.PauseTiming();
        ExperimentUID none;
        set->DeleteDataRangeAtIndex(none, stored, stored + kArriving - 1, false);
        state.ResumeTiming();
    }
    delete[] text;
    state.SetItemsProcessed(int64_t(state.iterations()) * kArriving);
}
} // namespace

BENCHMARK(BM_DecodeAppendOf1000)->Arg(1000)->Arg(1000000);
BENCHMARK(BM_RecoverableDeletionAndRecovery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOutAndBackWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOutAndBackFreshPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeAndDecodeRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtBase64OfTheSameBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
