/*
 * Checks a start or stop condition against a simulated position sensor whose ramp makes the firing
 * time easy to work out. A test arms a condition, calls StartTesting and, where firing matters,
 * starts a run, attaches an event log and delivers rows. The condition holds a data bundle, and
 * normally a test, from StartTesting until it fires or StopTesting is called, and the tests watch
 * that release closely. Further cases cover unit changes, a source that is removed or replaced,
 * and the data timer as source.
 */
#include "IDataSource.h"
#include "IDataTimer.h"
#include "RunningRepositoryFixture.h"
#include "ZDataIdentifiers.h"
#include "ZStartStopCondition.h"
#include "ZUnitManager.h"

#include <QDomDocument>

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using ExperimentControls::Error;

// Records, in order, the changes and firings of a start or stop condition and what it held when it fired.
class StartStopEventLog : public ZEventHandlerHost
{
public:
    // The log keeps a reference, so the condition must outlive it; the tests declare the condition
    // first. Changes made before the log is constructed are not recorded.
    explicit StartStopEventLog(ZStartStopCondition& condition) : mCondition(condition)
    {
        condition.ConditionChanged.AddDelegate(MakeDelegate(this, &StartStopEventLog::OnChanged));
        condition.Triggered.AddDelegate(MakeDelegate(this, &StartStopEventLog::OnTriggered));
    }
    void OnChanged(Conditions::ICondition&, Conditions::ZConditionEventArgs&) { log << "changed"; }
    void OnTriggered(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& args)
    {
        log << "triggered";
        times.push_back(args.Time.GetRealOrNaN());
        // Read inside the notification, because the release has to come before the Triggered
        // event; a check made after delivery could not tell which came first.
        releasedWhenFired = !mCondition.GetActive() && mCondition.GetTest() == nullptr &&
                            mCondition.GetTestBundle() == nullptr;
    }

    QStringList log;
    std::vector<double> times;
    bool releasedWhenFired = false;

private:
    ZStartStopCondition& mCondition;
};

// A position sensor in metres recording run 1; its column is what the conditions watch.
class StartStopConditionFixture : public KavriTest::RunningRepositoryFixture
{
protected:
    // The small catalogue gives metres scale 1 and centimetres scale 100, so 0.5 m reads as 50 cm.
    // It is loaded before the measurement that uses these units is created.
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        QDomDocument units;
        ASSERT_TRUE(units.setContent(QStringLiteral(
            "<Catalog><Units><UnitGroup ID=\"5\"><Unit ID=\"0\" Tag=\"m\" Scale=\"1\" Offset=\"0\"/>"
            "<Unit ID=\"1\" Tag=\"cm\" Scale=\"100\" Offset=\"0\"/></UnitGroup></Units></Catalog>")));
        ZUnitManager::Reset();
        ZUnitManager::Initialize(units.documentElement());
        position = NewMeasurement(QStringLiteral("Position"), KavriTest::PositionType);
        position->unit = ZData::UnitType::Meters;
        position->defaultUnit = ZData::UnitType::Meters;
        position->interval = 0.25;
        PlugIn(position);
        column = Column(position)->GetDataSourceID();
    }
    void TearDown() override
    {
        RunningRepositoryFixture::TearDown();
        ZUnitManager::Reset();
    }
    void StartRun(double countdown = 0.0)
    {
        repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                     ZData::RecordingMode::Continuous, countdown, countdown > 0.0,
                                     ZData::MaxTimeValue);
    }
    // Rows every 0.25 s whose values are their times less one.
    void DeliverRamp(double from, double to)
    {
        std::vector<ZPointEx<double>> points;
        // The tolerance keeps the end row in, so 0 to 2 gives nine rows with values -1 to 1. Both
        // ends are included, which is why a following block starts at 2.25.
        for (double t = from; t <= to + 1e-9; t += 0.25)
            points.push_back({t, t - 1.0});
        position->Deliver(points);
    }
    // Threshold and offset are tagged as metres whatever unit the source shows. A failed source
    // assertion leaves only this helper; the calling test carries on with a condition that was not
    // armed.
    void Arm(ZStartStopCondition& condition, const ExperimentUID& source, ZData::TriggerMode::Enum behavior,
             double threshold, double offset = 0.0)
    {
        ASSERT_EQ(condition.SetDataSource(source), Error::Ok);
        condition.SetBehavior(behavior);
        condition.SetValueThreshold(ZPhysicalQuantity(threshold, ZData::UnitType::Meters));
        condition.SetValueOffset(ZPhysicalQuantity(offset, ZData::UnitType::Meters));
        condition.SetActive(true);
    }

    KavriTest::FakeMeasurement* position = nullptr;
    ExperimentUID column;
};

struct StartStopFiringCase
{
    const char* name;
    ZData::TriggerMode::Enum behavior;
    double threshold;
    double offset;
    std::vector<double> times;
};

class StartStopFiringTable : public StartStopConditionFixture,
                             public ::testing::WithParamInterface<StartStopFiringCase>
{
};

// Values run -1 … 3 m over 0 … 4 s.
TEST_P(StartStopFiringTable, FiresOnceAtTheFirstPassingValueAndReleasesItsBundleFirst)
{
    const StartStopFiringCase& k = GetParam();
    ZStartStopCondition condition;
    Arm(condition, column, k.behavior, k.threshold, k.offset);
    StartRun();
    condition.StartTesting();
    ASSERT_NE(condition.GetTestBundle(), nullptr);
    // Attached after StartTesting so that arming leaves no entries, and the log can be expected to
    // hold exactly one change followed by one firing.
    StartStopEventLog events{condition};

    // A level of 2 m is met at 3 s, in the second block, so testing must carry on across
    // deliveries; a condition that fired in the first block must stay silent in the second.
    DeliverRamp(0.0, 2.0);
    DeliverRamp(2.25, 4.0);

    EXPECT_EQ(events.times, k.times);
    if (!k.times.empty())
    {
        EXPECT_EQ(events.log, QStringList({"changed", "triggered"}));
        EXPECT_TRUE(events.releasedWhenFired);
    }
    else
    {
        EXPECT_TRUE(condition.GetActive());
        // Both silent cases stay active, but for different reasons: the falling edge has a test
        // that a rising ramp never passes, while the unknown value 7 gets no test at all.
        EXPECT_EQ(condition.GetTest() == nullptr, k.behavior == ZData::TriggerMode::Enum(7));
    }
    repo->StopCollectingRunData();
}

// The level is threshold less offset: 3 - 3 = 0 m, which the ramp value t - 1 reaches at 1 s.
// IsBelow 0 passes on the first value, -1 m at 0 s, and Immediate passes there too, although the
// ramp never reaches its 9 m.
INSTANTIATE_TEST_SUITE_P(
    Behaviors, StartStopFiringTable,
    ::testing::Values(
        StartStopFiringCase{"LevelIsThresholdLessOffset", ZData::TriggerMode::PositiveEdge, 3.0, 3.0, {1.0}},
        StartStopFiringCase{"RisingLaterInASecondBlock", ZData::TriggerMode::PositiveEdge, 2.0, 0.0, {3.0}},
        StartStopFiringCase{"Falling", ZData::TriggerMode::NegativeEdge, 0.0, 0.0, {}},
        StartStopFiringCase{"IsBelow", ZData::TriggerMode::IsBelow, 0.0, 0.0, {0.0}},
        StartStopFiringCase{"ImmediateFiresOnTheFirstValue", ZData::TriggerMode::Immediate, 9.0, 0.0, {0.0}},
        StartStopFiringCase{"UnknownBehaviorNeverFires", ZData::TriggerMode::Enum(7), 0.0, 0.0, {}}),
    [](const ::testing::TestParamInfo<StartStopFiringCase>& info) { return std::string(info.param.name); });

// With centimetres shown, 50 means 50 cm, which is 0.5 m in the base unit. The ramp has that value
// at 1.5 s, and the expected time shows that a value equal to the level already passes IsAbove.
TEST_F(StartStopConditionFixture, ThresholdInTheShownUnitIsTestedInTheBaseUnit)
{
    repo->GetDataSource(column)->SetDefaultUnit(ZData::UnitType::Centimeters);
    ZStartStopCondition condition;
    Arm(condition, column, ZData::TriggerMode::IsAbove, 50.0);
    StartRun();
    condition.StartTesting();
    StartStopEventLog events{condition};
    DeliverRamp(0.0, 4.0);
    EXPECT_EQ(events.times, std::vector<double>({1.5}));
    repo->StopCollectingRunData();
}

TEST_F(StartStopConditionFixture, ThresholdFollowsTheSourcesNewUnitQuietly)
{
    ZStartStopCondition condition;
    Arm(condition, column, ZData::TriggerMode::IsAbove, 1.0);
    StartStopEventLog events{condition};
    repo->GetDataSource(column)->SetDefaultUnit(ZData::UnitType::Centimeters);
    // The number is rescaled from 1 to 100 while the quantity keeps its metre tag; the unit the
    // number is meant in comes from GetDataSourceUnit. No changed event may go out for this.
    EXPECT_DOUBLE_EQ(condition.GetValueThreshold().GetRealOrNaN(), 100.0);
    EXPECT_EQ(condition.GetValueThreshold().GetUnit(), ZData::UnitType::Meters);
    EXPECT_EQ(condition.GetDataSourceUnit(), ZData::UnitType::Centimeters);
    EXPECT_TRUE(events.log.isEmpty());
}

TEST_F(StartStopConditionFixture, OnlyAnActiveConditionTestsAndASecondStartOnlyRenewsTheTest)
{
    ZStartStopCondition condition;
    Arm(condition, column, ZData::TriggerMode::IsAbove, 1.0);
    condition.SetActive(false);
    condition.StartTesting();
    EXPECT_EQ(condition.GetTestBundle(), nullptr);
    EXPECT_EQ(condition.GetTest(), nullptr);

    condition.SetActive(true);
    condition.StartTesting();
    ZData::IDataBundle* bundle = condition.GetTestBundle();
    ASSERT_NE(bundle, nullptr);
    condition.SetBehavior(ZData::TriggerMode::IsBelow);
    // Testing is already on, so this start must keep the same bundle, compared by pointer, and the
    // renewed test must have the level 1.0.
    condition.StartTesting();
    EXPECT_EQ(condition.GetTestBundle(), bundle);
    EXPECT_EQ(condition.GetTest()->GetLevel().GetRealOrNaN(), 1.0);

    condition.StopTesting();
    EXPECT_FALSE(condition.GetActive());
    EXPECT_EQ(condition.GetTestBundle(), nullptr);
    EXPECT_EQ(condition.GetTest(), nullptr);
}

// Deleting the source deactivates the condition; stopping must still give back the test and the bundle,
// which would otherwise stay connected to data the condition no longer follows.
TEST_F(StartStopConditionFixture, StoppingAfterTheSourceWentAwayStillReleases)
{
    const ExperimentUID typed =
        repo->AddUserEnteredData(QStringLiteral("Typed"), ZData::DataType::Numbers, true).GetDataSourceID();
    ZStartStopCondition condition;
    Arm(condition, typed, ZData::TriggerMode::IsAbove, 1.0);
    condition.StartTesting();
    ASSERT_NE(condition.GetTestBundle(), nullptr);
    ASSERT_TRUE(repo->RemoveDataSource(typed, true));
    ASSERT_FALSE(condition.GetActive());

    condition.StopTesting();
    EXPECT_EQ(condition.GetTestBundle(), nullptr);
    EXPECT_EQ(condition.GetTest(), nullptr);
}

TEST_F(StartStopConditionFixture, FollowsOnlyTheReplacementOfItsOwnSource)
{
    ZStartStopCondition condition;
    Arm(condition, column, ZData::TriggerMode::IsAbove, 1.0);
    const ExperimentUID other =
        repo->AddUserEnteredData(QStringLiteral("Other"), ZData::DataType::Numbers, true).GetDataSourceID();
    const ExperimentUID third =
        repo->AddUserEnteredData(QStringLiteral("Third"), ZData::DataType::Numbers, true).GetDataSourceID();

    // The first replacement concerns two sources the condition does not use and must leave it
    // alone; the second swaps its own source and must move it to the new one.
    repo->ReplaceDataSource(other, third, false);
    EXPECT_EQ(condition.GetDataSource(), column);
    repo->ReplaceDataSource(column, other, false);
    EXPECT_EQ(condition.GetDataSource(), other);
}

// The data timer runs from minus the count-down: threshold 3 less offset 3 fires the start when it
// reaches 0, threshold 10 the stop.
TEST_F(StartStopConditionFixture, DataTimerStartAndStopFireAtTheirTimes)
{
    const ExperimentUID timer = repo->GetDataTimer()->GetDataSourceID();
    ZStartStopCondition start;
    ZStartStopCondition stop;
    Arm(start, timer, ZData::TriggerMode::PositiveEdge, 3.0, 3.0);
    Arm(stop, timer, ZData::TriggerMode::PositiveEdge, 10.0);
    StartRun(3.0);
    start.StartTesting();
    stop.StartTesting();
    StartStopEventLog startEvents{start};
    StartStopEventLog stopEvents{stop};

    // The timer starts at -3, so 14 s of rows take it to 11, past the stop level of 10. The
    // expected times 0 and 10 are counted from the end of the count-down.
    DeliverRamp(0.0, 14.0);

    EXPECT_EQ(startEvents.times, std::vector<double>({0.0}));
    EXPECT_EQ(stopEvents.times, std::vector<double>({10.0}));
    repo->StopCollectingRunData();
}
} // namespace
