// The reader side of a column, each figure beside the work it saves or builds on, on warm pages; both sides
// of a pair read or write the same rows:
// - the owner's row-by-row stream reads of values and times beside one range read of both, and the same
//   stream reads on the AVX2 path beside the plain path;
// - buffered references appended one by one beside one AddDataRange of the finished records;
// - smoothed sequential reads beside unsmoothed sequential reads of the same chain, each summing to what
//   one range read of its own chain gives.

#include "BenchMain.h"
#include "BenchPair.h"
#include "IDataMeasurement.h"
#include "ZDataCache.h"
#include "ZDataInput.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataSet.h"
#include "ZReferenceCache.h"
#include "ZSmoothAdapter.h"
#include "ZVectorPath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// This one row count sizes the caches and the records, bounds each loop and is the count the
// checks expect, so both sides of a pair handle the same rows.
constexpr unsigned int kRows = 1000000;

// A plain numeric measurement that holds the benchmark's run.
class BenchMeasurement : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    BenchMeasurement()
        : ZDataMeasurementFamily<ZData::IDataMeasurement>(nullptr, ExperimentUID(QUuid::createUuid()))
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

// Gives a new cache sized for kRows rows as a raw pointer, which the caller has to hand on. Each
// call makes a separate one, so a data set's two columns don't share storage.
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
        // Row i holds the time i * 0.001 and the value sin(i * 0.01): row 250 has the time 0.25
        // and the value sin(2.5), about 0.598.
        for (unsigned int i = 0; i < kRows; ++i)
            set->_AppendDataValue(ZDataValue(i * 0.001), ZDataValue(std::sin(i * 0.01)), true);
        // The input is given only the measurement and the set's ID, so the set must be in the
        // measurement's list before the input connects.
        measurement.AddDataSetToList(set);
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
    }
    // Unbinds the input while both members are still whole, since a destructor's body runs before
    // its members are destroyed.
    ~BoundColumn() { input.ConnectToData(nullptr, ZData::NullSetID, false); }

    // Declared before the input, so it is destroyed after it.
    BenchMeasurement measurement;
    ZDataInput input;
};

// Built once and kept to the end of the program, like the run a reader works on.
BoundColumn& Column()
{
    // The first call builds the column and fills its rows. The object is held by pointer, so no
    // destructor runs for it at exit. The benchmarks here share its one input, so what one of them
    // adds to that input has to be taken off again before it ends.
    static BoundColumn* column = new BoundColumn;
    return *column;
}

void BM_StreamReadsBesideRangeRead(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    QVector<ZDataValue> values;
    QVector<ZDataValue> times;
    double streamSum = 0.0;
    auto stream = [&]
    {
        // Cleared outside the timed part, so that no pass is served from rows the pass before left
        // buffered, and the clearing itself isn't counted.
        input.ClearReadCacheBuffers();
        streamSum = 0.0;
        return SecondsOf(
            [&]
            {
                ZDataValue v;
                ZDataValue t;
                for (unsigned int i = 0; i < kRows; ++i)
                {
                    input.GetDataAtIndexFromDataStream(i, v);
                    input.GetIndependentVarAtIndexFromDataStream(i, t);
                    // Value and time are added as one term per row, in row order. The check adds
                    // the same way, because floating-point sums depend on the order and the
                    // tolerance is 0.0.
                    streamSum += v.GetValue() + t.GetValue();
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
                // Set again so that the second read asks for kRows rows whatever the first call
                // left in the variable.
                count = kRows;
                input.GetIndependentDataRangeAtIndex(0, count, times);
                // Keeps the compiler from treating the rows read as unused.
                benchmark::DoNotOptimize(values.constData());
                benchmark::DoNotOptimize(times.constData());
            });
    };
    // One untimed pass of each side; the seconds they return are dropped.
    stream();
    range();
    ReportPair(state, {"stream_reads", "range_read", RatioAtMost(3)}, stream, range,
               [&]
               {
                   if (values.size() != int(kRows) || times.size() != int(kRows))
                       return UnlessClose("the rows of the range read", values.size(), kRows, 0.0);
                   double rangeSum = 0.0;
                   for (unsigned int i = 0; i < kRows; ++i)
                       rangeSum += values[int(i)].GetValue() + times[int(i)].GetValue();
                   return UnlessClose("the sum of values and times", streamSum, rangeSum, 0.0);
               });
}

// The owner's stream reads on the AVX2 path beside the same on the plain path, in turns: the vector path
// stays only where it pays. Both must read the same values and times, bit for bit.
void BM_StreamReadsOnTheVectorPath(benchmark::State& state)
{
    // The temporary limit ends with this condition, so asking whether AVX2 holds leaves no limit
    // in force for what follows.
    if (!ZVectorPath::Limit(ZVectorPath::Avx2).Holds())
    {
        // SkipWithError only marks the run as skipped, so the return is needed to leave the
        // function.
        state.SkipWithError("this processor lacks AVX2");
        return;
    }
    ZDataInput& input = Column().input;
    // Indexed by side first (0 for AVX2, 1 for plain), then by column (0 for values, 1 for times).
    std::vector<double> sums[2];
    const auto stream = [&](int side)
    {
        // Lives until the lambda returns, so the chosen path covers the clearing and the whole
        // timed loop, and ends before the other side's turn.
        const ZVectorPath::Limit limit(side == 0 ? ZVectorPath::Avx2 : ZVectorPath::Plain);
        input.ClearReadCacheBuffers();
        std::vector<double>& sum = sums[side];
        sum.assign(2, 0.0);
        return SecondsOf(
            [&]
            {
                ZDataValue v;
                ZDataValue t;
                for (unsigned int i = 0; i < kRows; ++i)
                {
                    input.GetDataAtIndexFromDataStream(i, v);
                    input.GetIndependentVarAtIndexFromDataStream(i, t);
                    sum[0] += v.GetValue();
                    sum[1] += t.GetValue();
                }
            });
    };
    stream(0);
    stream(1);
    ReportPair(
        state, {"stream_reads_avx2", "stream_reads_plain"}, [&] { return stream(0); },
        [&] { return stream(1); },
        [&]
        {
            // The times are compared only if the values agree, so the message names the first
            // column that differs.
            std::string differs = UnlessClose("the sum of the values", sums[0][0], sums[1][0], 0.0);
            return differs.empty() ? UnlessClose("the sum of the times", sums[0][1], sums[1][1], 0.0)
                                   : differs;
        });
}

// Writes the same references two ways: one by one through the input's buffered storage, and as one
// finished range into a separate reference cache. The check then compares the two stores row by
// row.
void BM_BufferedReferencesBesideOneAppend(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    ZReferenceCache baseline(&input);
    baseline.SetDeleteFileOnDestroy(true);
    baseline.Initialize(kRows);
    QVector<ZDataValue> records;
    records.resize(int(kRows));
    // Record i refers to row i, just as the buffered side passes i as its reference: records[5]
    // refers to row 5.
    for (unsigned int i = 0; i < kRows; ++i)
        records[int(i)] = ZDataValue(ZDataValue::ReferenceFlag, double(i));
    auto buffered = [&]
    {
        // Each turn has to begin with an empty store, or the rows of earlier turns would add to
        // the kRows that the check expects. The clearing stays outside the timing.
        input.CreateOrClearBufferedStorage(false);
        return SecondsOf(
            [&]
            {
                const ZDataValue value(1.0);
                for (unsigned int i = 0; i < kRows; ++i)
                    input.AddBufferedData(value, i);
                // Flushed inside the timed part, so that writing what is still buffered counts as
                // part of the appends.
                input.FlushCache();
            });
    };
    auto append = [&]
    {
        baseline.ClearCache();
        // A QVector copy shares its data until one side writes, so this is cheap, and the original
        // records stay unchanged for the next turn even if the call alters its argument.
        QVector<ZDataValue> copy = records;
        return SecondsOf([&] { baseline.AddDataRange(copy); });
    };
    buffered();
    append();
    ReportPair(state, {"buffered_references", "one_append", RatioAtMost(2)}, buffered, append,
               [&]
               {
                   if (input.GetAlignedDataSize() != kRows || baseline.GetDataSize() != kRows)
                       return UnlessClose("the references stored", input.GetAlignedDataSize(),
                                          baseline.GetDataSize(), 0.0);
                   for (unsigned int i = 0; i < kRows; ++i)
                   {
                       if (input.GetReferenceIndex(i, true) != baseline.GetReferenceIndexAtIndex(i, true))
                           return UnlessClose("the reference of row " + std::to_string(i),
                                              input.GetReferenceIndex(i, true),
                                              baseline.GetReferenceIndexAtIndex(i, true), 0.0);
                   }
                   return Agreed();
               });
    // The input is shared with the other benchmarks, so its buffered storage goes once the last
    // comparison has read it.
    input.DeleteBufferedStorage();
}

void BM_SmoothedBesideUnsmoothedSequentialReads(benchmark::State& state)
{
    ZDataInput& input = Column().input;
    auto* smooth = new ZSmoothAdapter(49);
    // Added before the upstream adapter is asked for below: that one is then the chain the
    // smoothing reads from, and serves as the unsmoothed side.
    input.AddUpstreamAdapter(smooth);
    smooth->SetSpan(7);
    const ZDataAdapter* raw = smooth->GetUpstreamAdapter();
    double sums[2] = {0.0, 0.0};
    // Takes the chain by its base type, so both sides run the same loop and differ only in the
    // adapter they call.
    auto sequential = [&](const ZDataAdapter& chain, double& sum)
    {
        sum = 0.0;
        return SecondsOf(
            [&]
            {
                ZDataValue v;
                for (unsigned int i = 0; i < kRows; ++i)
                {
                    chain.GetDataAtIndex(i, v);
                    sum += v.GetValue();
                }
            });
    };
    auto smoothed = [&] { return sequential(*smooth, sums[0]); };
    auto unsmoothed = [&] { return sequential(*raw, sums[1]); };
    smoothed();
    unsmoothed();
    ReportPair(state, {"smoothed_reads", "unsmoothed_reads", RatioAtMost(3)}, smoothed, unsmoothed,
               [&]
               {
                   const ZDataAdapter* chains[2] = {smooth, raw};
                   for (int c = 0; c < 2; ++c)
                   {
                       QVector<ZDataValue> values;
                       // Declared inside the loop, so each chain is asked for the full kRows rows.
                       unsigned int count = kRows;
                       chains[c]->GetDataRangeAtIndex(0, count, values);
                       double sum = 0.0;
                       for (const ZDataValue& v : values)
                           sum += v.GetValue();
                       // Each chain is compared with its own range read, not with the other chain,
                       // as smoothing changes the values. Both sums add in row order, which lets
                       // the tolerance be 0.0.
                       std::string differs =
                           UnlessClose(c == 0 ? "the smoothed sum" : "the unsmoothed sum", sums[c], sum, 0.0);
                       if (!differs.empty())
                           return differs;
                   }
                   return Agreed();
               });
    // Taken out of the shared input's chain before it is deleted, or the input would go on
    // pointing at freed memory. This comes after the pair is reported, because the lambdas still
    // read through the adapter.
    smooth->RemoveAdapter();
    delete smooth;
}
} // namespace

// Iterations fixes the number of turns instead of letting the library choose it from the time
// taken.
BENCHMARK(BM_StreamReadsBesideRangeRead)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_StreamReadsOnTheVectorPath)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_BufferedReferencesBesideOneAppend)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SmoothedBesideUnsmoothedSequentialReads)->Unit(benchmark::kMillisecond)->Iterations(6);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
