// Undoable block deletion and Base64 range text of a data set, each beside its physical limit measured
// in the same run: the deletion and recovery of 2,500,001 values beside two copies of the same records
// (out and back), each side ending with the records it started from, and encoding and decoding 1,000,000
// records beside Qt's Base64 of the same bytes, both giving the same text and the same bytes back.

#include "BenchMain.h"
#include "BenchPair.h"
#include "ZDataCache.h"
#include "ZStoredRecord.h"
#include "ZDataSet.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned int kDeleted = 2500001;
constexpr unsigned int kEncoded = 1000000;
constexpr size_t kRecord = ZStoredRecord::Size;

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

// A set's times and values as they stand.
std::vector<QVector<ZDataValue>> Columns(const ZDataSet& set)
{
    std::vector<QVector<ZDataValue>> columns(2);
    unsigned int count = set.GetDataSizeFullAccess();
    set.GetIndependentDataRangeAtIndexFullAccess(0, count, columns[0]);
    count = set.GetDataSizeFullAccess();
    set.GetDataRangeAtIndexFullAccess(0, count, columns[1]);
    return columns;
}

std::string UnlessSameColumns(const ZDataSet& set, const std::vector<QVector<ZDataValue>>& before)
{
    const std::vector<QVector<ZDataValue>> after = Columns(set);
    std::string differs = UnlessSameValues("the recovered times", after[0], before[0]);
    return differs.empty() ? UnlessSameValues("the recovered values", after[1], before[1]) : differs;
}

double DeleteAndRecover(benchmark::State& state, ZDataSet& set)
{
    ExperimentUID id;
    bool done = false;
    const double seconds = SecondsOf(
        [&]
        {
            done = set.DeleteDataRangeAtIndex(id, 0, kDeleted - 1, true) == 0 &&
                   set.RecoverDeletedDataBlock(id) == 0;
        });
    benchmark::DoNotOptimize(set.GetDataSizeFullAccess());
    if (!done)
        state.SkipWithError("deletion or recovery failed");
    return seconds;
}

// The limit: both storages' records copied out and back in. Fresh pages: a kept copy is a new block file,
// so its pages are new on every deletion; otherwise into buffers touched before.
struct OutAndBack
{
    size_t bytes = size_t(kDeleted) * kRecord;
    std::vector<unsigned char> independent = std::vector<unsigned char>(bytes, 1);
    std::vector<unsigned char> dependent = std::vector<unsigned char>(bytes, 2);
    std::vector<unsigned char> keptIndependent = std::vector<unsigned char>(bytes, 0);
    std::vector<unsigned char> keptDependent = std::vector<unsigned char>(bytes, 0);

    double Copy(bool freshPages)
    {
        unsigned char* kept[2] = {keptIndependent.data(), keptDependent.data()};
        if (freshPages)
        {
            for (auto& k : kept)
                k = static_cast<unsigned char*>(
                    ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        }
        const double seconds = SecondsOf(
            [&]
            {
                std::memcpy(kept[0], independent.data(), bytes);
                std::memcpy(kept[1], dependent.data(), bytes);
                benchmark::ClobberMemory();
                std::memcpy(independent.data(), kept[0], bytes);
                std::memcpy(dependent.data(), kept[1], bytes);
                benchmark::ClobberMemory();
            });
        if (freshPages)
        {
            for (auto& k : kept)
                ::munmap(k, bytes);
        }
        return seconds;
    }
};

// Argument: 1 when the copies go to fresh pages.
void BM_RecoverableDeletionBesideMemcpy(benchmark::State& state)
{
    const bool freshPages = state.range(0) != 0;
    auto set = FilledSet(kDeleted);
    const std::vector<QVector<ZDataValue>> before = Columns(*set);
    OutAndBack copies;
    ReportPair(
        state, {"delete_recover", "memcpy"}, [&] { return DeleteAndRecover(state, *set); },
        [&] { return copies.Copy(freshPages); },
        [&]
        {
            const bool copiedBack =
                std::all_of(copies.independent.begin(), copies.independent.end(),
                            [](auto b) { return b == 1; }) &&
                std::all_of(copies.dependent.begin(), copies.dependent.end(), [](auto b) { return b == 2; });
            return copiedBack ? UnlessSameColumns(*set, before) : std::string("the copies did not come back");
        });
}

double EncodeAndDecode(benchmark::State& state, ZDataSet& set, QByteArray& encoded)
{
    char* text = nullptr;
    bool done = false;
    const double seconds = SecondsOf(
        [&]
        {
            done = set.GetBase64EncodedDataRange(0, kEncoded, 0, false, &text) == 0 &&
                   set.SetBase64DecodedDataRange(0, kEncoded, false, text) == 0;
        });
    encoded = QByteArray(text != nullptr ? text : "");
    delete[] text;
    if (!done)
        state.SkipWithError("encoding or decoding failed");
    return seconds;
}

// The limit: Qt's Base64 of the same record bytes, there and back.
void BM_EncodeDecodeBesideQtBase64(benchmark::State& state)
{
    auto set = FilledSet(kEncoded);
    auto* cache = static_cast<ZDataCache*>(set->GetSegment(0)->GetDependentStorage());
    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(cache->GetRecordAddress(0)),
                                        int(size_t(kEncoded) * kRecord));
    QByteArray ours;
    QByteArray qtText;
    QByteArray qtBack;
    ReportPair(
        state, {"encode_decode", "qt_base64"}, [&] { return EncodeAndDecode(state, *set, ours); },
        [&]
        {
            return SecondsOf(
                [&]
                {
                    qtText = bytes.toBase64();
                    qtBack = QByteArray::fromBase64(qtText);
                    benchmark::DoNotOptimize(qtBack.constData());
                });
        },
        [&]
        {
            // The record count makes whole groups of three bytes: no padding on either side.
            if (ours != qtText)
                return std::string("the texts differ");
            const bool same = qtBack == bytes && std::memcmp(cache->GetRecordAddress(0), bytes.constData(),
                                                             size_t(bytes.size())) == 0;
            return UnlessSame(same, "the decoded records differ");
        });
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

BENCHMARK(BM_RecoverableDeletionBesideMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDecodeBesideQtBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAppendOf1000)->Arg(1000)->Arg(1000000);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
