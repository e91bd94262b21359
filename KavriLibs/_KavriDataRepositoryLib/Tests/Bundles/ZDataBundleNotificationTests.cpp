/*
 * Records runs of a fake position sensor in a running repository and checks how a bundle that
 * shows them reacts. A run is recorded by starting it, delivering two samples and stopping it; the
 * bundle's inputs then follow it, stay where they are or lose their data. Tests read the outcome
 * from the data set each input is on, from its adapters and from a log subscribed to the bundle's
 * events. The log is created after the inputs are set up, so it holds just what the tested step
 * raises.
 */
#include "EventPump.h"
#include "IDataBundleOwner.h"
#include "IDataInfo.h"
#include "RunningRepositoryFixture.h"
#include "ZAdapterToken.h"
#include "ZAlignmentResetEventArgs.h"
#include "ZDataBundleSeam.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZSensorMeasurement.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitConverterAdapter.h"

#include <gtest/gtest.h>

using namespace KavriTest;
using NoticeRunGroup = ZData::DataParameter::DataGroup;

namespace
{
class NoticeOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("plot"); }
    bool AllowsOffsetAdapter() override { return true; }
    // Accepting each replacement rules the owner out as the reason when an input stays on its old
    // data set.
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

class NoticeBundle : public ZDataBundleSeam
{
public:
    NoticeBundle(ZData::IDataStore* store, ZData::IDataBundleOwner* owner)
        : ZDataBundleSeam(store, owner, ZData::BundleType::nD)
    {
    }
    // Calls the ZDataBundle version by qualified name, which bypasses virtual dispatch, and passes
    // on what that call returns.
    unsigned int Add(const ZDataToken& token) { return ZDataBundle::AddDataInput(token); }
};

// Counts what a bundle tells its readers.
class NoticeLog : public ZEventHandlerHost
{
public:
    // Subscribes at once, so whatever the bundle raises before this point is not counted. Create
    // the log after the inputs, units and locks are in place.
    explicit NoticeLog(NoticeBundle& b)
    {
        b.InputTrackedNewDataSet.AddDelegate(MakeDelegate(this, &NoticeLog::OnTracked));
        b.DefaultUnitChanged.AddDelegate(MakeDelegate(this, &NoticeLog::OnDefaultUnit));
        b.BaseUnitChanged.AddDelegate(MakeDelegate(this, &NoticeLog::OnBaseUnit));
        b.BundleAlignmentReset.AddDelegate(MakeDelegate(this, &NoticeLog::OnReset));
        b.InputDataSetDeleted.AddDelegate(MakeDelegate(this, &NoticeLog::OnSetDeleted));
    }
    // Keeps the index together with the recoverable flag, so a test can check who was told, in
    // which order and with what flag.
    void OnSetDeleted(ZData::IDataBundle&, ZData::ZInputDataSetDeletedEventArgs& a)
    {
        deletedSets << qMakePair(a.GetInputIndex(), a.IsRecoverable());
    }
    void OnTracked(ZData::IDataBundle&, ZData::ZInputDataSetChangedEventArgs& a)
    {
        tracked << a.GetInputIndex();
    }
    void OnDefaultUnit(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&) { ++defaultUnits; }
    void OnBaseUnit(ZData::IDataBundle&, ZData::ZInputUnitChangedEventArgs&) { ++baseUnits; }
    void OnReset(IBundleDetail&, ZAlignmentResetEventArgs&) { ++resets; }

    QList<unsigned int> tracked;
    QList<QPair<unsigned int, bool>> deletedSets;
    int defaultUnits = 0;
    int baseUnits = 0;
    int resets = 0;
};

// Keeps one sensor plugged in for the whole test; bundles are locals of the tests, because their
// settings differ.
class BundleNotificationTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        position = Plug(QStringLiteral("Position"), PositionType);
    }
    // Returns only after the run has been stopped, so the caller sees a finished run. Pass another
    // group to record, for example, a calibration run under the same kind of number.
    void RecordRun(unsigned int run, NoticeRunGroup::Enum group = NoticeRunGroup::Run)
    {
        repo->StartCollectingRunData(group, run, QStringLiteral("Run %1").arg(run),
                                     ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
        position->Deliver({{0.0, 1.0}, {0.5, 2.0}});
        repo->StopCollectingRunData();
    }
    // Gives the null ID when the sensor has no set for that group and number. The sensor's column
    // must exist, since the result of the cast is used unchecked.
    ExperimentUID RunSet(unsigned int run, NoticeRunGroup::Enum group = NoticeRunGroup::Run) const
    {
        ZDataSet* set = dynamic_cast<ZSensorMeasurement*>(Column(position))->GetDataSet(group, run);
        return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
    }
    // An input without data gives the null ID, the same value RunSet gives for an unknown run, so
    // two missing sets compare as equal.
    static ExperimentUID SetOf(ZDataInput* input)
    {
        ZData::IDataInfo* set = input->GetDataInfo();
        return set != nullptr ? set->GetDataSetID() : ZData::NullSetID;
    }

    FakeMeasurement* position = nullptr;
    NoticeOwner owner;
};
} // namespace

TEST_F(BundleNotificationTest, ATrackingInputFollowsANewRunAndALockedOneStays)
{
    RecordRun(1);
    NoticeBundle bundle(repo, &owner);
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    // Both inputs start on the same set, so the lock on index 1 is the only difference between
    // them.
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    bundle.LockInputDataSetTracking(1);
    NoticeLog log(bundle);

    RecordRun(2);
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(2));
    EXPECT_EQ(SetOf(bundle.GetInput(1)), RunSet(1));
    EXPECT_EQ(log.tracked, QList<unsigned int>({0u}));

    // Answering calibration runs only, the bundle lets run data pass and takes a calibration run.
    bundle.RespondToNewCalibrationRunsOnly(true);
    RecordRun(3);
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(2));
    RecordRun(4, NoticeRunGroup::CalibrationRun);
    // Without this check the next comparison could pass with a null ID on both sides.
    ASSERT_FALSE(RunSet(4, NoticeRunGroup::CalibrationRun).IsNull());
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(4, NoticeRunGroup::CalibrationRun));
    EXPECT_EQ(SetOf(bundle.GetInput(1)), RunSet(1));
    // One entry was logged for run 2 and one for run 4. Run 3 and the locked input added none.
    EXPECT_EQ(log.tracked, QList<unsigned int>({0u, 0u}));
}

TEST_F(BundleNotificationTest, ABaseUnitChangeKeepsAUserUnitOfTheSameGroupAndResetsOnce)
{
    using Unit = ZData::UnitType;
    // Each row starts with a base unit of meters. With centimeters shown and feet as the new base,
    // centimeters stay and no default unit event comes; with meters shown, the display moves to
    // feet with one event.
    const struct
    {
        Unit::Enum shown;
        Unit::Enum newBase;
        Unit::Enum shownAfter;
        int defaultUnits;
    } cases[] = {
        {Unit::Centimeters, Unit::Feet, Unit::Centimeters, 0}, // chosen by the user, same group
        {Unit::Meters, Unit::Feet, Unit::Feet, 1},             // followed the base unit
        {Unit::Centimeters, Unit::Enum(1), Unit::Enum(1), 1},  // into another group
    };
    RecordRun(1);
    for (const auto& c : cases)
    {
        // A fresh bundle for each row keeps the converter units and event counts of one case out
        // of the next.
        NoticeBundle bundle(repo, &owner);
        bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
        ZDataInput* input = bundle.GetInput(0);
        auto* converter = dynamic_cast<ZUnitConverterAdapter*>(
            input->FindDataAdapter(ZData::DataAdapterType::UnitConverter, true));
        ASSERT_NE(converter, nullptr);
        // Both units are set before the log exists, so these calls cannot add to its counts.
        converter->SetInUnit(Unit::Meters);
        converter->SetOutUnit(c.shown);
        NoticeLog log(bundle);

        ZData::ZUnitChangedEventArgs change(Unit::Meters, c.newBase, false);
        bundle.NotifyBaseUnitChanged(*input, change);
        EXPECT_EQ(converter->GetConverter().GetInUnit(), c.newBase);
        // The new base unit is printed on failure to tell which row of the table broke.
        EXPECT_EQ(converter->GetConverter().GetOutUnit(), c.shownAfter) << unsigned(c.newBase);
        EXPECT_EQ(log.defaultUnits, c.defaultUnits);
        EXPECT_EQ(log.baseUnits, 1);
        EXPECT_EQ(log.resets, 1);

        // A reversal is the listener's business.
        ZData::ZUnitChangedEventArgs reversal(c.newBase, Unit::Meters, true);
        // The flag set to true marks the change as a reversal: the input unit stays at the new
        // base instead of going back to meters, and no second alignment reset follows.
        bundle.NotifyBaseUnitChanged(*input, reversal);
        EXPECT_EQ(converter->GetConverter().GetInUnit(), c.newBase);
        EXPECT_EQ(log.resets, 1);
    }
}

TEST_F(BundleNotificationTest, APreStartRecordingGivesASensorInputAWindowOfThePeriod)
{
    // The window length checked below is a number of samples, which depends on this fixed spacing
    // of 0.5.
    position->regular = true;
    position->interval = 0.5;
    RecordRun(1);
    NoticeBundle bundle(repo, &owner);
    bundle.SetUsePreviewData(true);
    // Differs from the expected 5 on purpose: the pre-start period has to decide the length, not
    // this size.
    bundle.SetPreviewWindowSize(25);
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));

    repo->StartCollectingRunData(NoticeRunGroup::Run, 2, QStringLiteral("Run 2"),
                                 ZData::RecordingMode::PreStart, 2.0, false, ZData::MaxTimeValue);
    position->Deliver({{0.0, 1.0}, {0.5, 2.0}});
    ZDataInput* input = bundle.GetInput(0);
    // The input has moved to run 2 while that run is still being recorded; the preview checks
    // below depend on it.
    ASSERT_EQ(SetOf(input), RunSet(2));
    bundle.CheckPreviewAdaptersforInput(*input);
    ASSERT_EQ(input->GetPreviewAdapterType(), unsigned(ZData::DataAdapterType::PreviewSlidingWindow));
    ZDataAdapter* window = input->FindDataAdapter(ZData::DataAdapterType::PreviewSlidingWindow, true);
    ASSERT_NE(window, nullptr);
    // A period of 2.0 at a spacing of 0.5 spans 4 intervals, which takes 5 samples with both ends
    // counted.
    EXPECT_EQ(window->GetAdapterToken().GetSecondParameter().toUInt(), 5u);

    // The same state again keeps the adapter.
    bundle.CheckPreviewAdaptersforInput(*input);
    // Comparing pointers shows that the adapter was kept, not replaced by an equal one.
    EXPECT_EQ(input->FindDataAdapter(ZData::DataAdapterType::PreviewSlidingWindow, true), window);

    // Stopping ends the preview: the type falls back to 0 and the adapter leaves the input, so the
    // window pointer must not be used from here on.
    repo->StopCollectingRunData();
    EXPECT_EQ(input->GetPreviewAdapterType(), 0u);
    EXPECT_EQ(input->FindDataAdapter(ZData::DataAdapterType::PreviewSlidingWindow, true), nullptr);
}

TEST_F(BundleNotificationTest, DeletingTheShownRunMovesATrackingInputToTheLatestRemainingOne)
{
    RecordRun(1);
    RecordRun(2);
    NoticeBundle bundle(repo, &owner);
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(2)));
    bundle.Add(repo->GetDataToken(position->GetEUID(), RunSet(2)));
    bundle.LockInputDataSetTracking(1);
    NoticeLog log(bundle);

    repo->DeleteDataRun(NoticeRunGroup::Run, 2, true, ZData::DeleteRunReason::RunDiscarded);
    // Both inputs are reported, the locked one too, in index order. The outer parentheses keep the
    // macro from splitting the list at its commas.
    EXPECT_EQ(log.deletedSets, (QList<QPair<unsigned int, bool>>{{0u, true}, {1u, true}}));
    EXPECT_EQ(SetOf(bundle.GetInput(0)), RunSet(1));
    // The locked input is left without a data set rather than moved to run 1, but it stays
    // connected to the sensor.
    EXPECT_EQ(bundle.GetInput(1)->GetDataInfo(), nullptr);
    EXPECT_EQ(bundle.GetInput(1)->GetDataSource()->GetDataSourceID(), position->GetEUID());
}

TEST_F(BundleNotificationTest, ACountDownKeepsTheQueuedAlignmentOfDataItDoesNotRecord)
{
    RecordRun(1);
    // An earlier run held in place, as a target or an overlaid run is; its alignment is still queued.
    NoticeBundle earlier(repo, &owner);
    earlier.SetUsePreviewData(true);
    earlier.Add(repo->GetDataToken(position->GetEUID(), RunSet(1)));
    earlier.LockInputDataSetTracking(0);
    // The alignment must still be waiting here; had it finished already, the wait below would
    // prove nothing about the countdown.
    ASSERT_FALSE(earlier.GetAligner().GetAligningTasks().empty());
    ASSERT_EQ(earlier.GetAlignedDataSize(), 0u);

    repo->StartCollectingRunData(NoticeRunGroup::Run, 2, QStringLiteral("Run 2"),
                                 ZData::RecordingMode::PreStart, 2.0, false, ZData::MaxTimeValue);
    // The countdown belongs to run 2 while this input is held on run 1, so it gets no preview
    // adapter although previews are switched on.
    EXPECT_EQ(earlier.GetInput(0)->GetPreviewAdapterType(), 0u);
    // Waits before the recording is stopped, so the queued work has to finish during the
    // countdown. The size of 2 is the two samples of run 1.
    EXPECT_TRUE(PumpUntil([&] { return earlier.GetAlignedDataSize() == 2u && earlier.IsAligned(); }));
    repo->StopCollectingRunData();
}
