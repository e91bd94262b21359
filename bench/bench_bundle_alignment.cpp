// Time alignment of a bundle, beside the work it cannot avoid, on warm pages:
// - CompleteAlignment of two time columns of 10^6 rows (0.01 s and 0.025 s), interpolating the second
//   at the first one's times, beside a plain merge of the same two columns, held in memory, that writes
//   the same aligned records into mapped files; the two must give the same values;
// - the longest pass of the same alignment driven by the align timer's 10 ms budget.

#include "BenchMain.h"
#include "BenchPair.h"
#include "Bundles/SilentInputOwner.h"
#include "IBundleAlignmentHost.h"
#include "IDataMeasurement.h"
#include "ZBundleAligner.h"
#include "ZDataCache.h"
#include "ZDataInput.h"
#include "ZDataMeasurementFamily.h"
#include "ZDataSet.h"
#include "ZHighResolutionTimer.h"
#include "ZInterpolationHelper.h"
#include "ZReferenceCache.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Both columns hold this many rows at different intervals, so the first ends at 9999.99 s and the
// second at 24999.975 s. The first one's times therefore lie inside the second's range, and the
// plain merge below relies on that.
constexpr unsigned int kRows = 1000000;

class AlignmentBenchMeasurement : public ZDataMeasurementFamily<ZData::IDataMeasurement>
{
public:
    AlignmentBenchMeasurement()
        : ZDataMeasurementFamily<ZData::IDataMeasurement>(nullptr, ExperimentUID(QUuid::createUuid()))
    {
    }
    // Done in this body, before the base class is torn down, while the overrides above still
    // answer.
    ~AlignmentBenchMeasurement() override { DisconnectAllEvents(); }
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
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::Time;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::Time;
    }
};

// Returns a raw pointer that the caller must place: AddColumn passes it straight to a data set and
// keeps no copy. The file on disk goes with the cache.
ZDataCache* NewCache()
{
    auto* cache = new ZDataCache(false);
    cache->SetDeleteFileOnDestroy(true);
    cache->Initialize(kRows);
    return cache;
}

// The one source of values for both sides: AddColumn records it, and the plain merge interpolates
// between the same numbers. A difference in the check then comes from the aligning, not from the
// input.
double ValueAt(double t)
{
    return std::sin(t * 0.1);
}

// Two measured time columns in a bundle of plots, aligned by interpolation on the first one's times.
class AlignmentBenchBundle : public IBundleAlignmentHost, public KavriTest::SilentInputOwner
{
public:
    AlignmentBenchBundle() : aligner(*this)
    {
        // The order of these calls sets the indexes the benchmarks use: inputs[0] and times[0] are
        // the 0.01 s column, inputs[1] and times[1] the 0.025 s one.
        AddColumn(first, 0.01);
        AddColumn(second, 0.025);
        aligner.SetBundleUsage(2);
        aligner.SetAlignmentMode(ZData::ZAlignmentMode::Time_Interpolated);
    }
    ~AlignmentBenchBundle()
    {
        // The inputs have this object as their owner, and its IsAligned asks the aligner.
        // Disconnecting here, before any member is destroyed, keeps the aligner and both
        // measurements alive meanwhile.
        for (auto& input : owned)
            input->ConnectToData(nullptr, ZData::NullSetID, false);
    }

    // Records kRows rows and keeps a copy of the times for the plain merge. Set and copy both
    // compute i * interval, so their times are equal to the bit. The input is connected after the
    // rows are in, so it does not follow the filling row by row.
    void AddColumn(AlignmentBenchMeasurement& m, double interval)
    {
        auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                                 false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &m);
        // This reference holds until the next emplace_back on times, which may move the columns,
        // so it must not outlive the call.
        std::vector<double>& column = times.emplace_back();
        column.reserve(kRows);
        for (unsigned int i = 0; i < kRows; ++i)
        {
            column.push_back(i * interval);
            set->_AppendDataValue(ZDataValue(i * interval), ZDataValue(ValueAt(i * interval)), true);
        }
        m.AddDataSetToList(set);
        owned.push_back(std::make_unique<ZDataInput>(this));
        owned.back()->ConnectToData(&m, set->GetDataSetID(), false);
        inputs.append(owned.back().get());
    }

    const QList<ZDataInput*>& GetAlignmentInputs() const override { return inputs; }
    ZDataInput* GetTimeAlignmentInput() const override { return nullptr; }
    ZData::FrameMode::Enum GetAlignmentFrameMode() const override { return ZData::FrameMode::Off; }
    bool IsReadingDuringReplay() const override { return false; }
    bool IsAlignmentSuspended() const override { return false; }
    bool IsAlignmentInformationOnly() const override { return false; }
    bool HoldsRecordingMode() const override { return false; }
    bool IsRepositorySwitchingReplayMode() const override { return false; }
    void ReportBundleDataChanged(ZData::ZBundleDataChangedEventArgs&) override { ++reports; }
    void ReportAlignmentReset(double) override {}
    // Forwards to the program's own interpolation, so the timed alignment includes its real cost.
    unsigned int InterpolateForAlignment(ZDataValue& result, ZDataInput* input, const ZDataValue& t) override
    {
        return ZInterpolationHelper::CalculateInterpolatedValueForAlignment(result, input, t);
    }
    void CancelInterpolationForInput(ZDataInput*) override {}
    void RemovePreviewAdapterForInput(ZDataInput*) override {}
    bool AllInputsHaveNoPreviewAdapters() const override { return true; }
    void RemoveTimeAlignmentPreviewAdapter() override {}
    void RemoveAllPreviewAdapters() override {}
    void PrepareManualSamplingPreview() override {}

    // --- IInputOwner ---
    bool IsAligned() const override { return aligner.IsAligned(); }

    AlignmentBenchMeasurement first;
    AlignmentBenchMeasurement second;
    std::vector<std::vector<double>> times;
    std::vector<std::unique_ptr<ZDataInput>> owned;
    QList<ZDataInput*> inputs;
    // Declared after the columns and the inputs, so it is built after them and destroyed before
    // them.
    ZBundleAligner aligner;
    long long reports = 0;
};

// Built at the first call and shared by both benchmarks, so the two million rows are recorded
// once. It is never deleted. The alignment state carries over from one benchmark to the next,
// which is why each run begins with Restart.
AlignmentBenchBundle& Bundle()
{
    static AlignmentBenchBundle* bundle = new AlignmentBenchBundle;
    return *bundle;
}

// Throws away the aligned rows and leaves the timer stopped, so that passes run when the benchmark
// asks for them and not from an event loop. The stop comes last, so it holds whatever the reset
// does to the timer.
void Restart(AlignmentBenchBundle& bundle)
{
    bundle.aligner.ResetAlignment(ZData::BundleDataChangeAction::UserRequested,
                                  ZData::DataValueChangeAction::Undefined, false);
    bundle.aligner.StopAlignTimer();
}

void BM_CompleteAlignmentBesidePlainMerge(benchmark::State& state)
{
    AlignmentBenchBundle& bundle = Bundle();
    // The merge writes into caches over the same upstream adapters as the bundle's inputs, so a
    // record holding a row number refers to the same measured rows on both sides.
    ZReferenceCache firstOut(bundle.inputs[0]->GetUpstreamAdapter());
    ZReferenceCache secondOut(bundle.inputs[1]->GetUpstreamAdapter());
    for (ZReferenceCache* out : {&firstOut, &secondOut})
    {
        out->SetDeleteFileOnDestroy(true);
        out->Initialize(kRows);
    }
    const std::vector<double>& a = bundle.times[0];
    const std::vector<double>& b = bundle.times[1];
    std::vector<double> bValues(b.size());
    // Computed ahead, so the timed merge does not pay for a million sines.
    std::transform(b.begin(), b.end(), bValues.begin(), ValueAt);
    QVector<ZDataValue> firstRecords;
    QVector<ZDataValue> secondRecords;

    auto align = [&]
    {
        // The restart stays outside the timed part, as does the clearing of the caches in the
        // merge.
        Restart(bundle);
        return SecondsOf([&] { bundle.aligner.CompleteAlignment(); });
    };
    auto merge = [&]
    {
        firstOut.ClearCache();
        secondOut.ClearCache();
        return SecondsOf(
            [&]
            {
                // Emptied but not released: later rounds append into the buffers the first one
                // grew.
                firstRecords.resize(0);
                secondRecords.resize(0);
                size_t j = 0;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    const double t = a[i];
                    // Moves j to the last row of b not later than t. It never goes back, so the
                    // whole merge takes one walk over each column. For t = 0.03 it stops at j = 1,
                    // as b[1] = 0.025 and b[2] = 0.05.
                    while (j + 1 < b.size() && b[j + 1] <= t)
                        ++j;
                    firstRecords.append(ZDataValue(ZDataValue::ReferenceFlag, double(i)));
                    // An exact match stores a reference to the row instead of a value: t = 0.05
                    // meets b[2]. Times that differ in the last bit take the other branch and give
                    // nearly the same number.
                    if (b[j] == t)
                        secondRecords.append(ZDataValue(ZDataValue::ReferenceFlag, double(j)));
                    else
                        secondRecords.append(ZDataValue(
                            bValues[j] + (t - b[j]) * (bValues[j + 1] - bValues[j]) / (b[j + 1] - b[j])));
                }
                firstOut.AddDataRange(firstRecords);
                secondOut.AddDataRange(secondRecords);
            });
    };
    // One untimed round of each side warms the pages and grows the record buffers before the
    // measuring.
    align();
    merge();
    ReportPair(state, {"complete_alignment", "plain_merge", RatioAtMost(10)}, align, merge,
               [&]
               {
                   unsigned int rows = bundle.aligner.GetAlignedDataSize();
                   // The row counts come first, since the comparison below pairs rows by index.
                   if (rows != a.size())
                       return UnlessClose("the aligned rows", rows, double(a.size()), 0.0);
                   QVector<ZDataValue> aligned;
                   QVector<ZDataValue> merged;
                   // The second column is the one compared, as its rows are where values are
                   // interpolated; the first one's records in the merge are plain references.
                   bundle.inputs[1]->GetDataRangeAtIndex(0, rows, aligned);
                   unsigned int mergedRows = unsigned(a.size());
                   secondOut.GetDataRangeAtIndex(0, mergedRows, merged);
                   if (aligned.size() != merged.size())
                       return UnlessClose("the rows read", aligned.size(), merged.size(), 0.0);
                   for (int i = 0; i < aligned.size(); ++i)
                   {
                       // A small tolerance, because the two sides may round the same interpolation
                       // differently in the last bits.
                       const std::string differs =
                           UnlessClose("row " + std::to_string(i), aligned[i].GetValue(),
                                       merged[i].GetValue(), 1e-12, 1e-12);
                       if (!differs.empty())
                           return differs;
                   }
                   return Agreed();
               });
    state.counters["aligned_rows"] = double(bundle.aligner.GetAlignedDataSize());
}

void BM_LongestPassOnTheAlignTimer(benchmark::State& state)
{
    AlignmentBenchBundle& bundle = Bundle();
    double longest = 0.0;
    long long passes = 0;
    for (auto _ : state)
    {
        Restart(bundle);
        // Calls the passes back to back in place of the timer, each timed alone, until the bundle
        // reports itself aligned.
        while (!bundle.aligner.IsAligned())
        {
            const double start = ZHighResolutionTimer::GetCurrentTimeInMs();
            bundle.aligner.AlignData();
            longest = std::max(longest, ZHighResolutionTimer::GetCurrentTimeInMs() - start);
            ++passes;
        }
    }
    // The longest pass is the maximum over the whole run, while the pass count is the mean per
    // iteration.
    state.counters["longest_pass_ms"] = longest;
    state.counters["passes"] = double(passes) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_CompleteAlignmentBesidePlainMerge)->Unit(benchmark::kMillisecond)->Iterations(4);
// One iteration is enough here: a single alignment is made of many passes, and the result is the
// longest of them.
BENCHMARK(BM_LongestPassOnTheAlignTimer)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return RunDataSideBenchmarks(argc, argv);
}
