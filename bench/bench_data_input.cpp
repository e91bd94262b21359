// The reader side of a column, each figure beside the work it saves or builds on, on warm pages:
// - the owner's row-by-row stream reads of values and times beside one range read of both (target 3x);
// - buffered references appended one by one beside one AddDataRange of the finished records (target 2x);
// - smoothed sequential reads beside unsmoothed sequential reads of the same chain (target 3x).

#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataMeasurement.h"
#include "ZDataCache.h"
#include "ZDataInput.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataSet.h"
#include "ZReferenceCache.h"
#include "ZSmoothAdapter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr unsigned int kRows = 1000000;

// A plain numeric measurement that holds the benchmark's run.
class BenchMeasurement : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    BenchMeasurement() : ZDataMeasurementFamily<ZData::IDataMeasurement>(ExperimentUID(QUuid::createUuid()))
    {
    }
    ~BenchMeasurement() override { DisconnectAllEvents(); }
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::UserEnteredMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 1e-6; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
};

ZDataCache* NewCache()
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(kRows);
    return cache;
}

// A measurement with one run of kRows rows at 1 ms, and an input bound to it.
struct BoundColumn
{
    BoundColumn() : input(nullptr)
    {
        auto* set =
            new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run, false,
                         ZData::IndependentVariableType::Time, NewCache(), NewCache(), &measurement);
        for (unsigned int i = 0; i < kRows; ++i)
            set->_AppendDataValue(ZDataValue(i * 0.001), ZDataValue(std::sin(i * 0.01)), true);
        measurement.AddDataSetToList(set);
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
    }
    ~BoundColumn() { input.ConnectToData(nullptr, ZData::NullSetID, false); }

    BenchMeasurement measurement;
    ZDataInput input;
};

// Built once and kept to the end of the program, like the run a reader works on.
BoundColumn& Column()
{
    static BoundColumn* column = new BoundColumn;
    return *column;
}

void BM_StreamReadsBesideRangeRead(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    QVector<ZDataValue> values;
    QVector<ZDataValue> times;
    double sink = 0.0;
    auto stream = [&]
    {
        input.ClearReadCacheBuffers();
        return SecondsOf(
            [&]
            {
                ZDataValue v;
                ZDataValue t;
                for (unsigned int i = 0; i < kRows; ++i)
                {
                    input.GetDataAtIndexFromDataStream(i, v);
                    input.GetIndependentVarAtIndexFromDataStream(i, t);
                    sink += v.GetValue() + t.GetValue();
                }
            });
    };
    auto range = [&]
    {
        return SecondsOf(
            [&]
            {
                unsigned int count = kRows;
                input.GetDataRangeAtIndex(0, count, values);
                count = kRows;
                input.GetIndependentDataRangeAtIndex(0, count, times);
                sink += values.last().GetValue() + times.last().GetValue();
            });
    };
    stream();
    range();
    ReportPair(state, "stream_reads", stream, "range_read", range);
    benchmark::DoNotOptimize(sink);
}

void BM_BufferedReferencesBesideOneAppend(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    ZReferenceCache baseline(&input);
    baseline.SetDeleteFileOnDestroy(true);
    baseline.Initialize(kRows);
    QVector<ZDataValue> records;
    records.resize(int(kRows));
    for (unsigned int i = 0; i < kRows; ++i)
        records[int(i)] = ZDataValue(ZDataValue::ReferenceFlag, double(i));
    auto buffered = [&]
    {
        input.CreateOrClearBufferedStorage(false);
        return SecondsOf(
            [&]
            {
                const ZDataValue value(1.0);
                for (unsigned int i = 0; i < kRows; ++i)
                    input.AddBufferedData(value, i);
                input.FlushCache();
            });
    };
    auto append = [&]
    {
        baseline.ClearCache();
        QVector<ZDataValue> copy = records;
        return SecondsOf([&] { baseline.AddDataRange(copy); });
    };
    buffered();
    append();
    ReportPair(state, "buffered_references", buffered, "one_append", append);
    input.DeleteBufferedStorage();
}

void BM_SmoothedBesideUnsmoothedSequentialReads(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    auto* smooth = new ZSmoothAdapter(49);
    input.AddUpstreamAdapter(smooth);
    smooth->SetSpan(7);
    const ZDataAdapter* raw = smooth->GetUpstreamAdapter();
    double sink = 0.0;
    auto sequential = [&](const ZDataAdapter& chain)
    {
        return SecondsOf(
            [&]
            {
                ZDataValue v;
                for (unsigned int i = 0; i < kRows; ++i)
                {
                    chain.GetDataAtIndex(i, v);
                    sink += v.GetValue();
                }
            });
    };
    auto smoothed = [&] { return sequential(*smooth); };
    auto unsmoothed = [&] { return sequential(*raw); };
    smoothed();
    unsmoothed();
    ReportPair(state, "smoothed_reads", smoothed, "unsmoothed_reads", unsmoothed);
    benchmark::DoNotOptimize(sink);
    smooth->RemoveAdapter();
    delete smooth;
}
} // namespace

BENCHMARK(BM_StreamReadsBesideRangeRead)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BufferedReferencesBesideOneAppend)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SmoothedBesideUnsmoothedSequentialReads)->Unit(benchmark::kMillisecond)->Iterations(6);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
