/*
 * Drives a ZBundleAligner through a small host bundle and checks which rows it aligns, which
 * source rows they refer to and which row ranges it reports. The fixture fills data sets on
 * measurement columns; the bundle connects them to inputs, passes the inputs' notifications on to
 * the aligner and stores the reports. A test picks a mode or usage where it matters, runs
 * CompleteAlignment or single AlignData passes, and then reads rows and reports. The last test
 * works without a bundle and feeds the pass budget made-up clock readings.
 */
#include "DataSetTestSupport.h"
#include "IBundleAlignmentHost.h"
#include "MeasurementRepositoryTestSupport.h"
#include "SilentInputOwner.h"
#include "StorageTestFolder.h"
#include "ZAligningPassBudget.h"
#include "ZBundleAligner.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataChangedEventArgs.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZIntervalCache.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace KavriTest;
using ZData::BundleDataChangeAction;
using ZData::DataValueChangeAction;
using ZData::ZAlignmentMode;

namespace
{
// Stands for the absence of a row, both in the aligner's results and in the case tables, where it
// switches a variation off.
constexpr unsigned int kNoRow = ZBundleAligner::kNone;

// A sensor column sampled at a regular interval against time.
class AlignerSensorColumn : public TestMeasurement
{
public:
    using TestMeasurement::TestMeasurement;
    // True even for runs whose times are stored row by row: the column's claim comes from here and
    // `interval`, while the storage is chosen by the `regular` argument of AddRun.
    bool HasRegularInterval() const override { return true; }
    double GetRegularInterval() const override { return interval; }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        // The set ID that comes in by non-const reference is left as the caller gave it, here and
        // in the overload below.
        return ZData::IndependentVariableType::Time;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::Time;
    }

    bool IsSampled() const override { return sampled; }
    // The rate is derived from the interval, so the two cannot disagree: 0.05 s gives 20 Hz and
    // 0.02 s gives 50 Hz. The interval must not be 0.
    double GetSampleRate(const ExperimentUID&) const override { return 1.0 / interval; }

    // Nothing ties this to the times a run really holds; a test that aligns by time has to keep
    // the two in step when it picks another spacing.
    double interval = 0.05;
    // Set by the test that compares a column known by its rate with one known by its interval.
    bool sampled = false;
};

// A time column, which a bundle aligns the other columns by rather than aligning it.
class AlignerTimeMeasurement : public AlignerSensorColumn
{
public:
    using AlignerSensorColumn::AlignerSensorColumn;
    // This answer is the one difference from a sensor column, and it is what keeps the column out
    // of the count of time-aligned inputs.
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::TimeMeasurement;
    }
};

// The bundle around an aligner: owns the inputs, relays their change notifications and records reports.
class AlignerTestBundle : public IBundleAlignmentHost, public SilentInputOwner
{
public:
    // The aligner receives a reference to this bundle while the members declared after it are not
    // constructed yet, so its constructor may keep the reference but must not use the host's
    // lists.
    explicit AlignerTestBundle(const ZBundleAligner::Pacing& pacing = ZBundleAligner::Pacing(),
                               const ZDataInput::ReadAhead& readAhead = ZDataInput::ReadAhead())
        : aligner(*this, pacing), readAhead(readAhead)
    {
    }
    // Inputs are disconnected while the whole bundle still exists, so a notification raised by
    // disconnecting finds the aligner and the lists in place. Left to member destruction, the
    // lists declared after `owned` would already be gone by then.
    ~AlignerTestBundle()
    {
        for (auto& input : owned)
            input->ConnectToData(nullptr, ZData::NullSetID, false);
    }

    // Connects the input before listing it, so the aligner does not find an unconnected one in the
    // list. The call itself asks for no alignment; a test that wants one follows it with
    // SetAlignmentMode or ResetAlignment. The returned pointer stays valid until the bundle is
    // destroyed, since growing the vector moves the owning pointers and not the inputs.
    ZDataInput* AddInput(ZData::IDataSource* source, const ExperimentUID& setID)
    {
        owned.push_back(std::make_unique<ZDataInput>(this, readAhead));
        owned.back()->ConnectToData(source, setID, false);
        inputs.append(owned.back().get());
        return owned.back().get();
    }
    // The time input is left out of `inputs`, so the aligner reaches it through
    // GetTimeAlignmentInput and does not align it as a column. A second call would replace the
    // pointer, while the earlier input stays owned until the end.
    ZDataInput* SetTimeInput(ZData::IDataSource* source, const ExperimentUID& setID)
    {
        owned.push_back(std::make_unique<ZDataInput>(this, readAhead));
        owned.back()->ConnectToData(source, setID, false);
        timeInput = owned.back().get();
        return timeInput;
    }

    // --- IBundleAlignmentHost ---
    const QList<ZDataInput*>& GetAlignmentInputs() const override { return inputs; }
    ZDataInput* GetTimeAlignmentInput() const override { return timeInput; }
    // The answers from here to IsRepositorySwitchingReplayMode are fixed, so these tests run
    // outside frames, replay and recording. Pausing is tested through the aligner's own
    // PauseAlignment instead.
    ZData::FrameMode::Enum GetAlignmentFrameMode() const override { return ZData::FrameMode::Off; }
    bool IsReadingDuringReplay() const override { return false; }
    bool IsAlignmentSuspended() const override { return false; }
    bool IsAlignmentInformationOnly() const override { return false; }
    bool HoldsRecordingMode() const override { return false; }
    bool IsRepositorySwitchingReplayMode() const override { return false; }
    void ReportBundleDataChanged(ZData::ZBundleDataChangedEventArgs& args) override
    {
        // Stores a copy, because the tests look at the report after the aligner's call has
        // returned.
        reports.push_back(args);
    }
    void ReportAlignmentReset(double interval) override { resetIntervals.push_back(interval); }
    // Finds the first row whose time is not before t and draws a line from the row before it. For
    // t = 0.05 on a 50 Hz column holding 10 * t, the neighbours are 0.04 s (0.4) and 0.06 s (0.6),
    // so the result is 0.4 + 0.01 * 0.2 / 0.02 = 0.5. Times must ascend, and row 0's time is not
    // compared, so t must not lie before it.
    unsigned int InterpolateForAlignment(ZDataValue& result, ZDataInput* input, const ZDataValue& t) override
    {
        // Lets a test make one chosen time fail. The tolerance is there because row times are
        // products such as i * 0.05 and need not equal a written literal bit for bit.
        if (failInterpolationAt && std::fabs(t.GetValue() - *failInterpolationAt) < 1e-9)
            return ZData::DataError::InvalidIndex;
        // Linear between the neighbouring rows; enough for these small columns.
        ZDataValue x0, x1, y0, y1;
        // The loop has no bound of its own; it ends when a row past the last one cannot be read,
        // which means that t lies after the column's end or that there is no second row.
        for (unsigned int row = 1;; ++row)
        {
            if (input->GetIndependentVarAtIndexFromDataStream(row, x1) != 0)
                return ZData::DataError::InvalidIndex;
            // From row 2 on, the row before was passed over as earlier than t, so x1 - x0 in the
            // division below is greater than zero.
            if (x1.GetValue() < t.GetValue())
                continue;
            input->GetIndependentVarAtIndexFromDataStream(row - 1, x0);
            input->GetDataAtIndexFromDataStream(row - 1, y0);
            input->GetDataAtIndexFromDataStream(row, y1);
            // Tells the input which source row precedes t. For 0.05 s on the 50 Hz column that is
            // row 2, at 0.04 s.
            input->SetAligningReferenceIndex(row - 1);
            result =
                ZDataValue(y0.GetValue() + (t.GetValue() - x0.GetValue()) * (y1.GetValue() - y0.GetValue()) /
                                               (x1.GetValue() - x0.GetValue()));
            // Marks the value as computed between rows, as opposed to one taken from a source row.
            result.SetFlag(ZDataInput::kInterpolatedFlag);
            return ZData::DataError::NoError;
        }
    }
    // This host creates no preview adapters, so the calls that cancel or remove them have nothing
    // to do and AllInputsHaveNoPreviewAdapters can answer true.
    void CancelInterpolationForInput(ZDataInput*) override {}
    void RemovePreviewAdapterForInput(ZDataInput*) override {}
    bool AllInputsHaveNoPreviewAdapters() const override { return true; }
    void RemoveTimeAlignmentPreviewAdapter() override {}
    void RemoveAllPreviewAdapters() override {}
    void PrepareManualSamplingPreview() override {}

    // --- IInputOwner ---
    void NotifyDataValuesChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) override
    {
        // Without this relay the aligner would not learn of changed rows. The deletion test
        // depends on it, as it changes the data set and then waits for the aligner's report; the
        // append tests make this call themselves with the rows they added.
        aligner.NotifyDataValuesChanged(input, args);
    }
    void NotifyDataAttributeChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args) override
    {
        aligner.NotifyDataAttributeChanged(input, args);
    }
    void NotifyFrameStarted(ZDataInput& input) override { aligner.NotifyFrameStarted(input); }
    void NotifyFrameDone(ZDataInput& input) override { aligner.NotifyFrameDone(input); }
    bool IsAligned() const override { return aligner.IsAligned(); }

    // Declared ahead of `owned`, so it is destroyed after the inputs that notify it.
    ZBundleAligner aligner;
    // Handed to each input when it is created, so it is fixed for the life of the bundle.
    const ZDataInput::ReadAhead readAhead;
    // Holds the listed inputs and the time input alike; `inputs` and `timeInput` merely point at
    // what is owned here.
    std::vector<std::unique_ptr<ZDataInput>> owned;
    QList<ZDataInput*> inputs;
    ZDataInput* timeInput = nullptr;
    // Kept in the order they arrived. Tests clear the list between phases so that index 0 is the
    // first report of the phase under test.
    std::vector<ZData::ZBundleDataChangedEventArgs> reports;
    std::vector<double> resetIntervals;
    // Null lets every time interpolate. The time pointed to belongs to the test and must outlive
    // the alignment.
    const double* failInterpolationAt = nullptr;
};

// Puts four columns into one repository beside a bundle with default pacing. Tests that loop over
// cases build a local bundle for each case instead, so inputs, reports and the aligner's progress
// do not carry over.
class BundleAlignerTest : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        // With slow left at its default of 0.05 s, the sensor columns stand for 20, 50 and 25 Hz.
        fast.interval = 0.02;
        third.interval = 0.04;
        for (TestMeasurement* m : std::vector<TestMeasurement*>{&timeColumn, &slow, &fast, &third})
            repository.Add(*m);
    }

    // n rows every `interval` seconds from `start`, with values value(t).
    ZDataSet* AddRun(TestMeasurement& m, unsigned int n, double interval, std::function<double(double)> value,
                     double start = 0.0, bool regular = false)
    {
        // A regular run is backed by a cache made from the interval, an irregular one by an
        // ordinary cache. The interval cache is not given `start`, and the regular runs here begin
        // at 0. The cast gives both branches of the conditional one pointer type.
        IDataStorage* times = regular ? static_cast<IDataStorage*>(new ZIntervalCache(interval)) : NewCache();
        auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                                 false, ZData::IndependentVariableType::Time, times, NewCache(), &m);
        for (unsigned int i = 0; i < n; ++i)
        {
            // Multiplying by the row number, instead of adding the interval again and again, keeps
            // rounding errors from piling up over hundreds of rows.
            const double t = start + i * interval;
            EXPECT_EQ(set->_AppendDataValue(ZDataValue(t), ZDataValue(value(t)), true), 0u);
        }
        // The set joins the column's list once it is filled, so the list does not show it half
        // built.
        m.AddDataSetToList(set);
        return set;
    }
    // Stores each time both as the independent value and as the value, so that the column's data
    // are themselves times. The caller lists them in ascending order.
    ZDataSet* AddTimes(TestMeasurement& m, const std::vector<double>& times)
    {
        auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                                 false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &m);
        for (double t : times)
            EXPECT_EQ(set->_AppendDataValue(ZDataValue(t), ZDataValue(t), true), 0u);
        m.AddDataSetToList(set);
        return set;
    }

    // Reads by the bundle's row and not by the source row. In the interpolation test, row 1 of the
    // 50 Hz input is the value at 0.05 s (0.5), whereas its source row 1 is the sample at 0.02 s
    // (0.2).
    static ZDataValue Row(ZDataInput* input, unsigned int row)
    {
        ZDataValue v;
        input->GetDataAtIndex(row, v);
        return v;
    }

    // Declaration order matters from here on: the bundle comes last, so it is destroyed first and
    // disconnects its inputs while the columns and the repository still exist.
    MeasurementRepository repository;
    AlignerTimeMeasurement timeColumn{&repository};
    AlignerSensorColumn slow{&repository};
    AlignerSensorColumn fast{&repository};
    AlignerSensorColumn third{&repository};
    AlignerTestBundle bundle;
};

// The interpolated mode is asked for, but leaving the time column out of the count leaves one
// column, which has nothing to be interpolated against, so the current mode is Index.
TEST_F(BundleAlignerTest, ATimeColumnWithOneMeasuredColumnStaysByIndex)
{
    ZDataSet* times = AddRun(timeColumn, 10, 0.05, [](double t) { return t; });
    ZDataSet* position = AddRun(slow, 10, 0.05, [](double t) { return 2 * t; });
    // The time column goes in as an ordinary input and not through SetTimeInput; the aligner has
    // to tell it apart by its source type.
    bundle.AddInput(&timeColumn, times->GetDataSetID());
    bundle.AddInput(&slow, position->GetDataSetID());
    bundle.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
    EXPECT_EQ(bundle.aligner.GetCurrentAlignmentMode(), ZAlignmentMode::Index);
    EXPECT_EQ(bundle.aligner.GetTimeAlignedInputCount(), 1);

    // The mode is not asked for again after this: the reset alone brings the earlier request into
    // force once two measured columns are present.
    ZDataSet* other = AddRun(fast, 25, 0.02, [](double t) { return t; });
    bundle.AddInput(&fast, other->GetDataSetID());
    bundle.aligner.ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined,
                                  false);
    EXPECT_EQ(bundle.aligner.GetCurrentAlignmentMode(), ZAlignmentMode::Time_Interpolated);
}

TEST_F(BundleAlignerTest, IndexAlignmentFollowsTheShortestInputAndReportsOnlyNewRows)
{
    ZDataSet* a = AddRun(slow, 10, 0.05, [](double t) { return t; });
    // These rows lie 0.05 s apart although the column's interval says 0.02. Index alignment pairs
    // rows by number, so the times play no part.
    ZDataSet* b = AddRun(fast, 6, 0.05, [](double t) { return t; });
    ZDataInput* inA = bundle.AddInput(&slow, a->GetDataSetID());
    ZDataInput* inB = bundle.AddInput(&fast, b->GetDataSetID());
    // Usage 2 acts as a plot here, whose inputs may end at different rows; usage 1, set further
    // down, ends them all with the shortest.
    bundle.aligner.SetBundleUsage(2);
    bundle.aligner.ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined,
                                  false);
    // Runs the queued work to its end at once, so the test need not wait for the align timer,
    // which is then no longer active.
    bundle.aligner.CompleteAlignment();

    EXPECT_TRUE(bundle.aligner.IsAligned());
    EXPECT_FALSE(bundle.aligner.IsAlignTimerActive());
    EXPECT_EQ(bundle.aligner.GetAlignedDataSize(), 6u);
    EXPECT_EQ(bundle.aligner.GetLastAlignedIndex(), 5u);
    // A plot bundle reports as far as its longest input goes; each input keeps its own last row.
    EXPECT_EQ(inA->GetLastBufferedIndex(), 9u);
    EXPECT_EQ(inB->GetLastBufferedIndex(), 5u);
    ASSERT_EQ(bundle.reports.size(), 1u);
    EXPECT_EQ(bundle.reports[0].GetFirstIndex(), 0u);
    EXPECT_EQ(bundle.reports[0].GetLastIndex(), 9u);
    EXPECT_EQ(bundle.reports[0].GetChange(), DataValueChangeAction::Appended);

    // Two more rows of the short input: the report starts at the shortest input's last row.
    for (double t : {0.30, 0.35})
        b->_AppendDataValue(ZDataValue(t), ZDataValue(t), true);
    // Six rows, 0 to 5, were there before, so the two new ones are rows 6 and 7.
    ZData::ZDataChangedEventArgs appended(6, 7, DataValueChangeAction::Appended);
    bundle.NotifyDataValuesChanged(*inB, appended);
    bundle.aligner.CompleteAlignment();
    EXPECT_EQ(bundle.aligner.GetLastAlignedIndex(), 7u);
    ASSERT_EQ(bundle.reports.size(), 2u);
    // The appended rows cut the aligned rows back to the short input's old last row.
    EXPECT_EQ(bundle.reports[1].GetFirstIndex(), 6u);
    EXPECT_EQ(bundle.reports[1].GetLastIndex(), 9u);

    // A strict bundle gives every input the bundle's last row.
    bundle.aligner.SetBundleUsage(1);
    // Both inputs now end at row 7, the last of the eight rows in the shorter one, although the
    // other holds ten.
    bundle.aligner.ResetAlignment(BundleDataChangeAction::UserRequested, DataValueChangeAction::Undefined,
                                  false);
    bundle.aligner.CompleteAlignment();
    EXPECT_EQ(inA->GetLastBufferedIndex(), 7u);
    ASSERT_EQ(bundle.reports.size(), 3u);
    EXPECT_EQ(bundle.reports[2].GetLastIndex(), 7u);
}

// An index pass over no inputs must not wrap its size to 0xFFFFFFFF.
TEST_F(BundleAlignerTest, AnIndexPassWithoutInputsAlignsNothingAndReportsNothing)
{
    // Queues the task by hand, as no input exists that could raise a notification.
    bundle.aligner.AddAligningTask(0, kNoRow, BundleDataChangeAction::UserRequested,
                                   DataValueChangeAction::Undefined);
    bundle.aligner.CompleteAlignment();
    EXPECT_EQ(bundle.aligner.GetAlignedDataSize(), 0u);
    EXPECT_EQ(bundle.aligner.GetLastAlignedIndex(), kNoRow);
    // A task with nothing to align still counts as finished: listeners hear nothing, and the
    // aligner does not stay busy.
    EXPECT_TRUE(bundle.reports.empty());
    EXPECT_TRUE(bundle.aligner.IsAligned());
}

// The merged times set the bundle's rows. The inputs have 5 and 11 samples and share three times
// (0, 0.1 and 0.2 s), which makes 5 + 11 - 3 = 13 rows.
TEST_F(BundleAlignerTest, InterleavedRowsHoldReferencesForMatchesAndEmptiesInTheGaps)
{
    // 20 Hz and 50 Hz over 0.2 s; the proxy holds their merged times.
    ZDataSet* s20 = AddRun(slow, 5, 0.05, [](double t) { return 100 * t; });
    // Rounding t to hundredths gives clean values to compare with: row 10 holds 10 * 20 / 100 =
    // 2.0.
    ZDataSet* s50 = AddRun(fast, 11, 0.02, [](double t) { return 10 * std::round(t * 100) / 100; });
    ZDataSet* merged =
        AddTimes(timeColumn, {0.0, 0.02, 0.04, 0.05, 0.06, 0.08, 0.1, 0.12, 0.14, 0.15, 0.16, 0.18, 0.2});
    ZDataInput* in20 = bundle.AddInput(&slow, s20->GetDataSetID());
    ZDataInput* in50 = bundle.AddInput(&fast, s50->GetDataSetID());
    bundle.SetTimeInput(&timeColumn, merged->GetDataSetID());
    bundle.aligner.SetBundleUsage(2);
    bundle.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interleaved);
    ASSERT_EQ(bundle.aligner.GetCurrentAlignmentMode(), ZAlignmentMode::Time_Interleaved);
    bundle.aligner.CompleteAlignment();

    ASSERT_EQ(bundle.aligner.GetAlignedDataSize(), 13u);
    ASSERT_EQ(in20->GetAlignedDataSize(), 13u);
    ASSERT_EQ(in50->GetAlignedDataSize(), 13u);
    // Row 3 is 0.05 s: a sample of the 20 Hz input, none of the 50 Hz input.
    EXPECT_DOUBLE_EQ(Row(in20, 3).GetValue(), 5.0);
    // A reference index counts rows in the input's own column, where 0.05 s is the second sample,
    // hence 1 for the bundle's row 3.
    EXPECT_EQ(in20->GetReferenceIndex(3, false), 1u);
    EXPECT_TRUE(Row(in50, 3).IsEmpty());
    // Row 1 is 0.02 s, a time that the 50 Hz input alone has. Row 12 is 0.2 s, which is that
    // input's source row 10.
    EXPECT_TRUE(Row(in20, 1).IsEmpty());
    EXPECT_DOUBLE_EQ(Row(in50, 12).GetValue(), 2.0);
    EXPECT_EQ(in50->GetReferenceIndex(12, false), 10u);
    ASSERT_FALSE(bundle.reports.empty());
    EXPECT_EQ(bundle.reports.back().GetLastIndex(), 12u);
}

// A regular column gives its interval, a sampled one its rate: the longer sampling period sets the rows.
TEST_F(BundleAlignerTest, InterpolationAlignsOnTheLongerSamplingPeriod)
{
    struct Case
    {
        const char* name;
        bool slowIsRegular;
    };
    // The two cases swap which column is known by its interval and which by its rate. The 20 Hz
    // column has to be chosen in both, so the aligner must bring rate and interval to the same
    // measure before it compares them.
    for (const Case& c :
         {Case{"regular 20 Hz, sampled 50 Hz", true}, Case{"sampled 20 Hz, regular 50 Hz", false}})
    {
        SCOPED_TRACE(c.name);
        AlignerTestBundle local;
        // The flags are set opposite to each other, so in each case one column reports itself
        // sampled while the other keeps its times in an interval cache.
        slow.sampled = !c.slowIsRegular;
        fast.sampled = c.slowIsRegular;
        ZDataSet* s20 = AddRun(
            slow, 5, 0.05, [](double t) { return 100 * t; }, 0.0, c.slowIsRegular);
        ZDataSet* s50 = AddRun(
            fast, 11, 0.02, [](double t) { return 10 * t; }, 0.0, !c.slowIsRegular);
        // The 50 Hz input goes in first, so the choice of the 20 Hz one cannot be a result of
        // input order.
        ZDataInput* in50 = local.AddInput(&fast, s50->GetDataSetID());
        ZDataInput* in20 = local.AddInput(&slow, s20->GetDataSetID());
        local.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
        EXPECT_EQ(local.aligner.GetAligningInput(), in20);
        local.aligner.CompleteAlignment();

        // One row for each 20 Hz sample, from 0 to 0.2 s.
        ASSERT_EQ(local.aligner.GetAlignedDataSize(), 5u);
        // Matching times are kept as references; 0.05 s lies between two 50 Hz samples.
        EXPECT_EQ(in50->GetReferenceIndex(0, false), 0u);
        EXPECT_NEAR(Row(in50, 1).GetValue(), 0.5, 1e-6);
        // Row 4 is 0.2 s, which is row 10 of the 50 Hz column (10 * 0.02), so no interpolation is
        // needed.
        EXPECT_EQ(in50->GetReferenceIndex(4, false), 10u);
        EXPECT_DOUBLE_EQ(Row(in20, 4).GetValue(), 20.0);

        // A reset starts the interpolation's walk again from the first row.
        in50->SetSearchHint(7);
        local.aligner.ResetAlignment(ZData::BundleDataChangeAction::UserRequested,
                                     ZData::DataValueChangeAction::Undefined, false);
        // The 7 was planted so that the clearing can be seen; a hint that was empty already would
        // prove nothing.
        EXPECT_EQ(in50->GetSearchHint(), ZDataInput::kNoIndex);
    }
}

// The 20 Hz input runs to 0.4 s and the 50 Hz input to 0.2 s. No usage is set for the first half,
// so that part also pins down that a new aligner treats its bundle as strict.
TEST_F(BundleAlignerTest, AStrictBundleStopsAtAnIncompleteRowAndAPlotGoesOn)
{
    ZDataSet* s20 = AddRun(slow, 9, 0.05, [](double t) { return t; });
    ZDataSet* s50 = AddRun(fast, 11, 0.02, [](double t) { return t; });
    ZDataInput* in20 = bundle.AddInput(&slow, s20->GetDataSetID());
    ZDataInput* in50 = bundle.AddInput(&fast, s50->GetDataSetID());
    bundle.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
    bundle.aligner.CompleteAlignment();
    // 50 Hz ends at 0.2 s: the strict bundle waits at row 5 (0.25 s).
    EXPECT_EQ(bundle.aligner.GetLastAlignedIndex(), 4u);
    EXPECT_EQ(in20->GetLastBufferedIndex(), 4u);
    // Waiting for data that has not arrived is not pending work, so the bundle still counts as
    // aligned.
    EXPECT_TRUE(bundle.aligner.IsAligned());

    bundle.aligner.SetBundleUsage(2);
    bundle.aligner.ResetAlignment(BundleDataChangeAction::UserRequested, DataValueChangeAction::Undefined,
                                  false);
    bundle.aligner.CompleteAlignment();
    EXPECT_EQ(in20->GetAlignedDataSize(), 9u);
    // The input that ended is not padded with empty rows: it keeps 5 rows while the other goes on
    // to 9, and a read past its end gives an empty value.
    EXPECT_EQ(in50->GetAlignedDataSize(), 5u);
    EXPECT_TRUE(Row(in50, 6).IsEmpty());
    EXPECT_EQ(bundle.reports.back().GetLastIndex(), 8u);
}

// A row whose interpolation fails is passed over in a plot, but every input still gets a value for it,
// so that the rows after it stay in step.
TEST_F(BundleAlignerTest, AFailedInterpolationInAPlotKeepsEveryInputInStep)
{
    ZDataSet* s20 = AddRun(slow, 5, 0.05, [](double t) { return t; });
    ZDataSet* s50 = AddRun(fast, 11, 0.02, [](double t) { return 10 * t; });
    ZDataSet* s25 = AddRun(third, 6, 0.04, [](double t) { return 100 * t; });
    bundle.AddInput(&slow, s20->GetDataSetID());
    ZDataInput* in50 = bundle.AddInput(&fast, s50->GetDataSetID());
    ZDataInput* in25 = bundle.AddInput(&third, s25->GetDataSetID());
    // This is row 1 of the 20 Hz input. It falls on neither the 0.02 s nor the 0.04 s grid, so
    // both other inputs depend on interpolation there.
    const double failing = 0.05;
    bundle.failInterpolationAt = &failing;
    bundle.aligner.SetBundleUsage(2);
    bundle.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
    bundle.aligner.CompleteAlignment();

    ASSERT_EQ(in50->GetAlignedDataSize(), 5u);
    ASSERT_EQ(in25->GetAlignedDataSize(), 5u);
    EXPECT_TRUE(Row(in50, 1).IsEmpty());
    EXPECT_TRUE(Row(in25, 1).IsEmpty());
    // Row 2 is 0.1 s, between 8 at 0.08 s and 12 at 0.12 s, hence 10. Had the failed row been left
    // out of this input, its row 2 would hold 15, the value for 0.15 s.
    EXPECT_NEAR(Row(in25, 2).GetValue(), 10.0, 1e-6);
    EXPECT_NEAR(Row(in50, 4).GetValue(), 2.0, 1e-6);
}

// Inputs read against one time column are aligned in runs of rows; each row must still name the source
// row a search by time gives: the first row not before the time, so a repeated time names its first row.
TEST_F(BundleAlignerTest, InputsOnOneTimeColumnNameTheFirstRowOfEachTime)
{
    // Each case starts from the same evenly spaced times and changes one thing; kNoRow or 0 leaves
    // a variation out.
    struct Case
    {
        const char* name;
        unsigned int rows;
        unsigned int repeatAt;  // this row takes the time before it
        unsigned int shorterBy; // rows the second input lacks at the end
        unsigned int extraAt;   // the second input has a time of its own before this row
        unsigned int timeFlags; // flags every time carries, so that times compare by the whole rule
    };
    for (const Case& c :
         {Case{"increasing", 2500, kNoRow, 0, kNoRow, 0}, Case{"a repeated time", 2500, 1750, 0, kNoRow, 0},
          Case{"a repeat at a block's first row", 2500, 300, 0, kNoRow, 0},
          Case{"the second input shorter", 2500, kNoRow, 700, kNoRow, 0},
          Case{"the second input with a time of its own", 2500, kNoRow, 0, 1234, 0},
          Case{"a repeated time among flagged times", 2500, 1750, 0, kNoRow, ZDataValue::SelectedFlag}})
    {
        SCOPED_TRACE(c.name);
        // The short read-ahead of 300 rows spreads the 2500 rows over several blocks. The case
        // that repeats a time at row 300 relies on that number, so the two have to be changed
        // together.
        AlignerTestBundle local(ZBundleAligner::Pacing(),
                                ZDataInput::ReadAhead{300, ZDataInput::sPreDataFetchSize});
        std::vector<double> times(c.rows);
        for (unsigned int i = 0; i < c.rows; ++i)
            times[i] = 0.05 * i;
        // Copying the earlier time keeps the column ascending, which the expected rows below need.
        if (c.repeatAt != kNoRow)
            times[c.repeatAt] = times[c.repeatAt - 1];
        std::vector<double> secondTimes(times.begin(), times.end() - c.shorterBy);
        // For row 1234, at 61.7 s, this puts 61.675 s in front of it. From there on the second
        // input's source rows run one ahead of the bundle's rows.
        if (c.extraAt != kNoRow)
            secondTimes.insert(secondTimes.begin() + c.extraAt, times[c.extraAt] - 0.025);
        // Fills a set from explicit times and flags, which AddRun cannot do. The value is the
        // source row's number times `scale`, so each aligned value tells which row it came from;
        // the scales 1 and -1 also tell the two inputs apart.
        const auto run = [&](TestMeasurement& m, const std::vector<double>& at, double scale)
        {
            auto* set =
                new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                             false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &m);
            for (unsigned int i = 0; i < at.size(); ++i)
                EXPECT_EQ(set->_AppendDataValue(ZDataValue(c.timeFlags, at[i]), ZDataValue(scale * i), true),
                          0u);
            m.AddDataSetToList(set);
            return set;
        };
        ZDataSet* first = run(slow, times, 1.0);
        ZDataSet* second = run(third, secondTimes, -1.0);
        // With equal intervals neither column has the longer period, and the first input is
        // expected to set the rows.
        third.interval = slow.interval;
        ZDataInput* in1 = local.AddInput(&slow, first->GetDataSetID());
        ZDataInput* in2 = local.AddInput(&third, second->GetDataSetID());
        local.aligner.SetBundleUsage(2);
        local.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
        local.aligner.CompleteAlignment();
        ASSERT_EQ(local.aligner.GetAligningInput(), in1);

        ASSERT_EQ(in1->GetAlignedDataSize(), c.rows);
        // The extra time adds no bundle row: the second input then has 2501 source rows but still
        // 2500 aligned ones.
        ASSERT_EQ(in2->GetAlignedDataSize(), c.rows - c.shorterBy);
        // The plain search that the faster alignment in runs must agree with. It needs an
        // ascending column, and among equal times it gives the first.
        const auto firstAt = [](const std::vector<double>& column, double t)
        { return unsigned(std::lower_bound(column.begin(), column.end(), t) - column.begin()); };
        for (unsigned int row = 0; row < c.rows; ++row)
        {
            // With the repeat at 1750, rows 1749 and 1750 have the same time, so both are expected
            // to name source row 1749.
            const unsigned int expected = firstAt(times, times[row]);
            ASSERT_EQ(in1->GetReferenceIndex(row, false), expected) << "row " << row;
            ASSERT_DOUBLE_EQ(Row(in1, row).GetValue(), double(expected)) << "row " << row;
            // The first input sets the rows, so the bundle goes on where the shorter second input
            // has none left to check.
            if (row >= c.rows - c.shorterBy)
                continue;
            // In the case with a time of its own, row 1233 still names source row 1233, while row
            // 1234 names 1235.
            const unsigned int own = firstAt(secondTimes, times[row]);
            ASSERT_EQ(in2->GetReferenceIndex(row, false), own) << "row " << row;
            ASSERT_DOUBLE_EQ(Row(in2, row).GetValue(), -double(own)) << "row " << row;
        }
    }
    third.interval = 0.04;
}

// A long alignment hands its first rows to the listeners after a short pass, then twice as many a pass,
// and aligns the same rows as all at once; after it caught up, the next alignment starts short again.
TEST_F(BundleAlignerTest, ALongAlignmentReportsAFewRowsFirstThenTwiceAsManyAPass)
{
    ZBundleAligner::Pacing pacing;
    // A small first pass lets 400 rows show the whole growth in four passes.
    pacing.firstPassRows = 50;
    struct Case
    {
        const char* name;
        AlignerSensorColumn* second;
        double secondInterval;
        unsigned int secondRows;
    };
    // On one time base the rows go as runs; at 50 Hz beside 20 Hz row by row, interpolated.
    for (const Case& c : {Case{"one time base", &third, 0.05, 400}, Case{"interpolated", &fast, 0.02, 1000}})
    {
        SCOPED_TRACE(c.name);
        // The column's claimed interval has to match the run built below, because the aligner
        // picks its aligning input by it.
        c.second->interval = c.secondInterval;
        // Each case adds further sets to the same columns; the set ID given to AddInput selects
        // the ones that belong to the case.
        ZDataSet* a = AddRun(slow, 400, 0.05, [](double t) { return 10 * t; });
        ZDataSet* b = AddRun(*c.second, c.secondRows, c.secondInterval, [](double t) { return -t; });
        // One bundle is stepped pass by pass; the other, with the same pacing, is aligned in one
        // go and supplies the rows to compare with.
        AlignerTestBundle passes(pacing);
        AlignerTestBundle atOnce(pacing);
        for (AlignerTestBundle* local : {&passes, &atOnce})
        {
            local->AddInput(&slow, a->GetDataSetID());
            local->AddInput(c.second, b->GetDataSetID());
            local->aligner.SetBundleUsage(2);
            local->aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
            // Rows, not time, end these passes even on a loaded machine.
            local->aligner.SetPassBudget(60000.0);
            ASSERT_EQ(local->aligner.GetAligningInput(), local->inputs[0]);
        }
        // CompleteAlignment is not split up by the pacing, so all 400 rows arrive in a single
        // report.
        atOnce.aligner.CompleteAlignment();
        ASSERT_EQ(atOnce.reports.size(), 1u);

        // Passes of 50, 100 and 200 rows make 350, which leaves 50 for the fourth although it
        // could take 400.
        const std::vector<std::pair<unsigned int, unsigned int>> expected = {
            {0, 49}, {50, 149}, {150, 349}, {350, 399}};
        for (const auto& rows : expected)
        {
            // Checked before each pass, so that the test also fails if the aligner calls itself
            // aligned too early.
            ASSERT_FALSE(passes.aligner.IsAligned());
            passes.aligner.AlignData();
            ASSERT_FALSE(passes.reports.empty());
            EXPECT_EQ(passes.reports.back().GetFirstIndex(), rows.first);
            EXPECT_EQ(passes.reports.back().GetLastIndex(), rows.second);
        }
        EXPECT_EQ(passes.reports.size(), expected.size());
        EXPECT_TRUE(passes.aligner.IsAligned());
        for (int input = 0; input < 2; ++input)
        {
            ASSERT_EQ(passes.inputs[input]->GetAlignedDataSize(), 400u);
            for (unsigned int row = 0; row < 400; ++row)
            {
                // Values and source rows are compared separately, since a row could hold the right
                // value and still name the wrong source row.
                ASSERT_EQ(Row(passes.inputs[input], row), Row(atOnce.inputs[input], row)) << "row " << row;
                ASSERT_EQ(passes.inputs[input]->GetReferenceIndex(row, false),
                          atOnce.inputs[input]->GetReferenceIndex(row, false))
                    << "row " << row;
            }
        }

        passes.aligner.ResetAlignment(BundleDataChangeAction::UserRequested, DataValueChangeAction::Undefined,
                                      false);
        // Given again after the reset, so that it is once more the row count and not the clock
        // that ends the pass.
        passes.aligner.SetPassBudget(60000.0);
        passes.aligner.AlignData();
        // Ending at row 49 shows that the pass size went back to 50 and did not carry on from the
        // size reached before.
        EXPECT_EQ(passes.reports.back().GetLastIndex(), 49u);
    }
}

// A calculation's passes grow only until one lasts a tick of the align timer, where other bundles' passes
// go on growing.
TEST_F(BundleAlignerTest, ACalculationsPassesStopGrowingOnceOneLastsATick)
{
    ZDataSet* a = AddRun(slow, 400, 0.05, [](double t) { return 10 * t; });
    ZDataSet* b = AddRun(third, 400, 0.05, [](double t) { return -t; });
    using Rows = std::vector<std::pair<unsigned int, unsigned int>>;
    // The same doubling as in the test above: 50, 100 and 200 rows, then the 50 that remain.
    const Rows growing = {{0, 49}, {50, 149}, {150, 349}, {350, 399}};
    Rows steady;
    // Without growth, 400 rows take eight passes of 50.
    for (unsigned int first = 0; first < 400; first += 50)
        steady.push_back({first, first + 49});
    struct Case
    {
        const char* name;
        unsigned int usage;
        double steadyMs;
        // Refers to one of the two lists above, which outlive the cases.
        const Rows& expected;
    };
    // The steady time stands in for the clock: 0 makes every pass last long enough, a long one none.
    for (const Case& c : {Case{"calculation, passes long enough", ZBundleAligner::kStrictUsage, 0.0, steady},
                          Case{"calculation, passes too short", ZBundleAligner::kStrictUsage, 1e9, growing},
                          Case{"other bundle", 2, 0.0, growing}})
    {
        SCOPED_TRACE(c.name);
        AlignerTestBundle passes(ZBundleAligner::Pacing{50, c.steadyMs});
        passes.AddInput(&slow, a->GetDataSetID());
        passes.AddInput(&third, b->GetDataSetID());
        passes.aligner.SetBundleUsage(c.usage);
        passes.aligner.SetAlignmentMode(ZAlignmentMode::Time_Interpolated);
        passes.aligner.SetPassBudget(60000.0);
        Rows reported;
        // The limit keeps the test from hanging if the aligner does not finish; the longest
        // expected sequence has eight passes.
        for (int pass = 0; pass < 20 && !passes.aligner.IsAligned(); ++pass)
        {
            passes.aligner.AlignData();
            ASSERT_FALSE(passes.reports.empty());
            reported.push_back({passes.reports.back().GetFirstIndex(), passes.reports.back().GetLastIndex()});
        }
        // Compares the whole sequence, so a missing or extra pass fails as well as one of the
        // wrong size.
        EXPECT_EQ(reported, c.expected);
        EXPECT_EQ(passes.inputs[1]->GetAlignedDataSize(), 400u);
    }
}

// Removing rows 50 to 60 takes 11 of 100 rows and leaves 89 in the shorter input, so the last
// aligned row becomes 88. The other input keeps its 100 rows.
TEST_F(BundleAlignerTest, ADeletionCutsBackReportsItAndRealignsFromItsFirstRow)
{
    ZDataSet* a = AddRun(slow, 100, 0.05, [](double t) { return t; });
    ZDataSet* b = AddRun(fast, 100, 0.05, [](double t) { return t; });
    bundle.AddInput(&slow, a->GetDataSetID());
    ZDataInput* inB = bundle.AddInput(&fast, b->GetDataSetID());
    bundle.aligner.ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined,
                                  false);
    bundle.aligner.CompleteAlignment();
    bundle.reports.clear();

    ExperimentUID transaction;
    // No notification is made by hand here: deleting from the set has to reach the aligner through
    // the input and the bundle.
    ASSERT_EQ(b->DeleteDataRangeAtIndex(transaction, 50, 60, false), 0u);
    bundle.aligner.CompleteAlignment();
    // Listeners first hear which rows went away and then which rows were filled again, so they can
    // drop old rows before they read new ones. The second report is an append to the bundle, while
    // its value action says that the rows' contents changed.
    ASSERT_EQ(bundle.reports.size(), 2u);
    EXPECT_EQ(bundle.reports[0].GetFirstIndex(), 50u);
    EXPECT_EQ(bundle.reports[0].GetLastIndex(), 60u);
    EXPECT_EQ(bundle.reports[0].GetChange(), DataValueChangeAction::Deleted);
    EXPECT_EQ(bundle.reports[1].GetFirstIndex(), 50u);
    EXPECT_EQ(bundle.reports[1].GetLastIndex(), 88u);
    EXPECT_EQ(bundle.reports[1].GetChange(), DataValueChangeAction::Appended);
    EXPECT_EQ(bundle.reports[1].GetValueAction(), DataValueChangeAction::Modified);
    EXPECT_EQ(bundle.aligner.GetAlignedDataSize(), 89u);

    bundle.reports.clear();
    ASSERT_EQ(b->DeleteDataRangeAtIndex(transaction, 0, inB->GetDataSize() - 1, false), 0u);
    // Accepts either order of events: the deletion may have been reported at once or may still
    // wait in the queue.
    ASSERT_FALSE(bundle.reports.empty() && bundle.aligner.GetAligningTasks().empty());
    bundle.aligner.CompleteAlignment();
    EXPECT_EQ(bundle.reports.front().GetChange(), DataValueChangeAction::Deleted);
    EXPECT_EQ(bundle.aligner.GetAlignedDataSize(), 0u);
    // With size 0, both the last aligned and the last reported row have to go back to kNoRow; an
    // index kept from before would point at rows that no longer exist.
    EXPECT_EQ(bundle.aligner.GetLastAlignedIndex(), kNoRow);
    EXPECT_EQ(bundle.aligner.GetLastReportedIndex(), kNoRow);
}

TEST_F(BundleAlignerTest, WhilePausedNothingIsQueuedAndResumingRealignsFromRowZero)
{
    ZDataSet* a = AddRun(slow, 10, 0.05, [](double t) { return t; });
    ZDataInput* input = bundle.AddInput(&slow, a->GetDataSetID());
    bundle.aligner.ResetAlignment(BundleDataChangeAction::InputAddedRemoved, DataValueChangeAction::Undefined,
                                  false);
    bundle.aligner.CompleteAlignment();
    bundle.reports.clear();

    bundle.aligner.PauseAlignment();
    a->_AppendDataValue(ZDataValue(0.5), ZDataValue(0.5), true);
    // Ten rows, 0 to 9, existed before, so the appended one at 0.5 s is row 10.
    ZData::ZDataChangedEventArgs appended(10, 10, DataValueChangeAction::Appended);
    bundle.NotifyDataValuesChanged(*input, appended);
    // The change is dropped while paused and not stored for later. That is why resuming cannot
    // continue at row 10 and has to start over from row 0.
    EXPECT_TRUE(bundle.aligner.GetAligningTasks().empty());
    // Completing while paused must not bring the aligner up to date behind the pause, so the
    // reports stay empty.
    bundle.aligner.CompleteAlignment();
    EXPECT_TRUE(bundle.reports.empty());

    bundle.aligner.ResumeAlignment();
    bundle.aligner.CompleteAlignment();
    ASSERT_EQ(bundle.reports.size(), 1u);
    EXPECT_EQ(bundle.reports[0].GetFirstIndex(), 0u);
    EXPECT_EQ(bundle.reports[0].GetLastIndex(), 10u);
    EXPECT_EQ(bundle.reports[0].GetBundleAction(), BundleDataChangeAction::UserRequested);
}

// Adding a task queues it and starts the timer without running it, so the test can look at the
// queue as it stands.
TEST_F(BundleAlignerTest, QueuedChangesMergeAndDeletionsGoFirst)
{
    ZDataSet* a = AddRun(slow, 10, 0.05, [](double t) { return t; });
    bundle.AddInput(&slow, a->GetDataSetID());
    ZBundleAligner& aligner = bundle.aligner;
    // This range and the next, 3 to 5 and 6 to 9, become one task from 3 to 9. The joined task
    // carries Modified, the later action.
    aligner.AddAligningTask(3, 5, BundleDataChangeAction::MeasurementDataChanged,
                            DataValueChangeAction::Appended);
    aligner.AddAligningTask(6, 9, BundleDataChangeAction::MeasurementDataChanged,
                            DataValueChangeAction::Modified);
    // The two deletions become one from 2 to 8, which also covers rows 5 and 6 that neither of
    // them named. It stands first in the queue although both arrived after the other changes.
    aligner.AddAligningTask(7, 8, BundleDataChangeAction::MeasurementDataChanged,
                            DataValueChangeAction::Deleted);
    aligner.AddAligningTask(2, 4, BundleDataChangeAction::MeasurementDataChanged,
                            DataValueChangeAction::Deleted);
    // Rows 0 and 1 do not touch the range that starts at 3, so this append stays a task of its
    // own, behind the others.
    aligner.AddAligningTask(0, 1, BundleDataChangeAction::MeasurementDataChanged,
                            DataValueChangeAction::Appended);
    EXPECT_TRUE(aligner.IsAlignTimerActive());
    const auto& tasks = aligner.GetAligningTasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_TRUE(tasks[0]->IsDeletion());
    EXPECT_EQ(tasks[0]->FirstIndex, 2u);
    EXPECT_EQ(tasks[0]->LastIndex, 8u);
    EXPECT_EQ(tasks[1]->FirstIndex, 3u);
    EXPECT_EQ(tasks[1]->LastIndex, 9u);
    EXPECT_EQ(tasks[1]->ValueAction, DataValueChangeAction::Modified);
    EXPECT_EQ(tasks[2]->ValueAction, DataValueChangeAction::Appended);
}

// Where a pass's loop stops so that the whole pass, its report included, ends within a 10 ms budget: the
// loop looks at its clock every 0.1 ms (once `stall` ms after the look at `stallAt`, where given), after
// passes that took so many ms, ending at the times given (of which a loop ran so many, where given), and
// stops at its first look from `stopsFrom`.
TEST(AligningPassBudgetTest, TheLoopStopsInTimeForWhatThePassStillDoes)
{
    struct Pass
    {
        double ms;
        // A clock reading in ms. Time passing between passes lets a remembered slow report fade: 4
        // ms counts as 2 after one second and as 1 after two, which moves the stop from 5.9 to
        // 7.9.
        double endedAt;
        // 0 means that the pass reports no loop time, so its whole length counts as work outside
        // the loop.
        double loopMs = 0.0;
    };
    // The stops follow from the 10 ms budget less twice the time a pass spent outside its loop,
    // less the longest step between looks. A 2 ms report gives 10 - 4 - 0.1 = 5.9; a 10.3 ms pass
    // with 9.8 ms in its loop gives 10 - 1 - 0.1 = 8.9. What is kept back is capped at half the
    // budget, hence 5.0 after a 30 ms pass.
    const struct
    {
        const char* name;
        std::vector<Pass> passes;
        double stallAt;
        double stall;
        double stopsFrom;
    } cases[] = {
        {"nothing outside: one step short of the budget", {}, 0.0, 0.0, 9.9},
        {"a 2 ms report kept back twice", {{2.0, 0.0}}, 0.0, 0.0, 5.9},
        {"only what a pass ran outside its loop", {{10.3, 0.0, 9.8}}, 0.0, 0.0, 8.9},
        {"a slow step kept back from then on", {}, 2.0, 1.5, 8.5},
        {"never more than half the budget", {{30.0, 0.0}}, 0.0, 0.0, 5.0},
        {"a slow report halves in a second", {{4.0, 0.0}, {0.0, 1000.0}}, 0.0, 0.0, 5.9},
        {"and again in the next", {{4.0, 0.0}, {0.0, 1000.0}, {0.0, 2000.0}}, 0.0, 0.0, 7.9},
        {"short passes between do not hasten it", {{2.0, 0.0}, {0.0, 10.0}, {0.0, 20.0}}, 0.0, 0.0, 5.95},
        {"a slower later report counts at once", {{1.0, 0.0}, {2.0, 10.0}}, 0.0, 0.0, 5.9},
    };
    for (const auto& c : cases)
    {
        // A new budget for each case, because it remembers earlier passes and steps.
        ZAligningPassBudget budget;
        for (const Pass& pass : c.passes)
        {
            budget.BeginPass();
            if (pass.loopMs > 0.0)
                budget.EndLoop(pass.loopMs);
            budget.EndPass(pass.ms, pass.endedAt);
        }
        budget.BeginLoop();
        double elapsed = 0.0;
        bool stalled = false;
        while (true)
        {
            // The stall happens once. The tolerance is needed because adding 0.1 repeatedly does
            // not land exactly on a value such as 2.0.
            if (!stalled && c.stall > 0.0 && elapsed >= c.stallAt - 1e-9)
            {
                // The stall takes the place of a normal step: a look at 2.0 ms is followed by one
                // at 3.5 ms. From then on 1.5 ms is kept back, which gives a stop at 8.5.
                elapsed += c.stall;
                stalled = true;
            }
            else
                elapsed += 0.1;
            // The budget is asked at every look, since the gaps between these calls are how it
            // learns the step length. The 20 ms limit ends the loop if the budget is not reported
            // spent.
            if (budget.IsSpent(ZBundleAligner::kPassBudgetMs, elapsed) || elapsed > 20.0)
                break;
        }
        // Looks come 0.1 ms apart, so the first one at or after `stopsFrom` lies within one step
        // of it; the 1e-6 allows for rounding in the sum.
        EXPECT_GE(elapsed, c.stopsFrom - 1e-6) << c.name;
        EXPECT_LT(elapsed, c.stopsFrom + 0.1 + 1e-6) << c.name;
    }
}
} // namespace
