/*
 * Checks how the data timer makes the time values of a run while data is collected. The fixture
 * offers the timer a list of fake sensors. On start the timer picks one sensor's data stream or
 * falls back on its own tick timer, and ticks or delivered blocks then extend one data set with
 * evenly spaced times. Sensors therefore have to be in the list before the start, and stopping
 * lets go of the chosen stream. The tests cover that choice, countdown and stop time, runs clocked
 * from outside, and what is saved in the document.
 */
#include "ClockTimerTestSupport.h"
#include "ConditionTestSupport.h"
#include "ConditionTesterAdapter.h"
#include "VorlanTestDoubles.h"
#include "ZDataConstants.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KavriTest;
using ZData::RecordingMode;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
const ExperimentUID kTimerID =
    ExperimentUID::FromString(QStringLiteral("{d7d7d7d7-0000-0000-0000-000000000001}"));
const ExperimentUID kMasterID =
    ExperimentUID::FromString(QStringLiteral("{d7d7d7d7-0000-0000-0000-000000000002}"));
const ExperimentUID kTimerRunSet =
    ExperimentUID::FromString(QStringLiteral("{d7d7d7d7-0000-0000-0000-000000000003}"));

// The defaults describe an external sensor with 20 samples per second; tests change the fields
// directly before they start the timer.
class ClockSensor : public FakeSensor
{
public:
    double GetSamplePeriod(bool) override { return period; }
    bool IsOnboardSensor() const override { return onboard; }
    MeasurementCollection Measurements() const override { return measurements; }

    double period = 0.05;
    bool onboard = false;
    MeasurementCollection measurements;
};

// A sensor, its one hardware measurement and the sensor measurement bound to it.
struct SensorRig
{
    // The parts point at each other: the measurement at the sensor, the sensor and the source at
    // the measurement. A rig must therefore stay at its address once it is built.
    SensorRig(int index, double period, bool onboard, bool delivering)
    {
        sensor.period = period;
        sensor.onboard = onboard;
        // The index is padded to twelve digits, so index 1 ends in 000000000001 and each rig of a
        // test gets its own valid ID.
        sensor.euid = ExperimentUID::FromString(
            QStringLiteral("{5e5e5e5e-0000-0000-0000-%1}").arg(index, 12, 10, QChar('0')));
        hardware.euid = ExperimentUID::FromString(
            QStringLiteral("{3a3a3a3a-0000-0000-0000-%1}").arg(index, 12, 10, QChar('0')));
        hardware.sensor = &sensor;
        hardware.streamEnabled = delivering;
        sensor.measurements.append(&hardware);
        source = std::make_unique<ZSensorMeasurement>(nullptr, hardware.euid);
        source->ConnectToMeasurement(&hardware);
    }

    // The node holds plain pointers into the rig and must not be used after the rig is gone.
    ZDataTimer::SensorNode Node()
    {
        ZDataTimer::SensorNode node;
        node.sensor = &sensor;
        node.measurements.append(source.get());
        return node;
    }

    ClockSensor sensor;
    FakeMeasurement hardware;
    std::unique_ptr<ZSensorMeasurement> source;
};

class DataTimerTest : public ClockTimerFixture
{
protected:
    void SetUp() override
    {
        ClockTimerFixture::SetUp();
        // The lambda reads the list anew at each call, so nodes added later in a test are seen at
        // the next start. It captures the fixture, so TearDown has to remove it.
        ZDataTimer::SetSensorNodeSource([this]() { return nodes; });
        master = std::make_unique<ZTimeMeasurement>(nullptr, kMasterID, false);
        timer = std::make_unique<ZDataTimer>(nullptr, kTimerID, master.get());
    }
    void TearDown() override
    {
        // The timer goes first because it was built on the master and may still be using a rig's
        // stream; the rigs can go after that.
        timer.reset();
        master.reset();
        rigs.clear();
        ZDataTimer::SetSensorNodeSource(nullptr);
        ClockTimerFixture::TearDown();
    }

    SensorRig& AddSensor(double period, bool onboard = false, bool delivering = true)
    {
        // Holding the rigs by pointer keeps their addresses when the vector grows, so earlier
        // nodes and returned references stay valid.
        rigs.push_back(std::make_unique<SensorRig>(int(rigs.size()) + 1, period, onboard, delivering));
        nodes.append(rigs.back()->Node());
        return *rigs.back();
    }

    // Starts a run and returns the timer's data set. A countdown of 0 means none: the timer's
    // countdown time is cleared, so nothing is left from an earlier start in the same test.
    ZDataSet* Start(RecordingMode::Enum mode = RecordingMode::Continuous, double countdown = 0.0,
                    double stopTime = ZData::MaxTimeValue)
    {
        if (countdown != 0.0)
            timer->SetCountdownTime(countdown);
        else
            timer->ClearCountdownTime();
        timer->StartCollectingData(kTimerRunSet, RunGroup::Run, 3, mode, countdown, countdown != 0.0,
                                   stopTime, true);
        return timer->GetCollectingDataSet();
    }

    std::unique_ptr<ZTimeMeasurement> master;
    std::unique_ptr<ZDataTimer> timer;
    std::vector<std::unique_ptr<SensorRig>> rigs;
    QList<ZDataTimer::SensorNode> nodes;
};
} // namespace

// Other measurements get a data set per run, but the clock keeps one set with the same ID through
// every start, so whoever is connected to it stays connected.
TEST_F(DataTimerTest, IsAnInvisibleLiveClockWithOneReusedDataSet)
{
    EXPECT_EQ(ZData::DataSourceType::DataTimer, timer->GetDataSourceType());
    EXPECT_EQ("!DataTimer!", timer->GetMeasurementName());
    EXPECT_EQ("!DataTimer!", timer->GetLongName());
    EXPECT_FALSE(timer->IsVisible());
    EXPECT_TRUE(timer->IsLiveDataSource());
    EXPECT_FALSE(timer->DataSetsTrackRuns());
    EXPECT_EQ(4094u, static_cast<unsigned int>(timer->GetDataGroup()));
    EXPECT_DOUBLE_EQ(0.1, timer->GetSamplePeriod());

    ZDataSet* set = timer->GetCollectingDataSet();
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(ZDataTimer::sDataTimerSetNumber, set->GetDataGroupNumber());
    const ExperimentUID setID = set->GetDataSetID();

    EXPECT_EQ(set, Start());
    timer->StopCollectingData(ZData::MaxTimeValue);
    EXPECT_EQ(set, Start());
    EXPECT_EQ(setID, set->GetDataSetID());
    EXPECT_EQ(1u, timer->GetNumberOfDataSets(ZData::DataSetFilter::AllSets));
}

TEST_F(DataTimerTest, WithoutSensorCountsOnItsOwnFiftyMillisecondTimer)
{
    ZDataSet* set = Start();
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    // The period is 0.1 before the first start and becomes 0.05 when the timer has to count by
    // itself.
    EXPECT_DOUBLE_EQ(0.05, timer->GetSamplePeriod());
    EXPECT_TRUE(timer->GetTickTimer().IsActive());
    EXPECT_EQ(50, timer->GetTickTimer().GetInterval());
    TickAfter(*timer, 50);
    TickAfter(*timer, 50);
    EXPECT_EQ((std::vector<double>{0.0, 0.05, 0.1}), Values(set));
}

// The clock starts at minus the countdown, so that zero falls on the start of the run proper.
TEST_F(DataTimerTest, CountdownStartsBelowZeroAndPassesZeroAfterTheCountdown)
{
    ZDataSet* set = Start(RecordingMode::Continuous, 3.0);
    EXPECT_DOUBLE_EQ(-3.0, timer->GetCurrentTimeValue().GetValue());
    TickAfter(*timer, 50);
    const std::vector<double> first = Values(set);
    ASSERT_EQ(2u, first.size());
    EXPECT_NEAR(-3.0, first[0], 1e-9);
    EXPECT_NEAR(-2.95, first[1], 1e-9);
    // With the tick above this makes 60 ticks of 0.05 s, exactly the 3 s of the countdown.
    for (int i = 0; i < 59; ++i)
        TickAfter(*timer, 50);
    EXPECT_NEAR(0.0, Last(set), 1e-9);
    TickAfter(*timer, 50);
    EXPECT_NEAR(0.05, timer->GetCurrentTimeValue().GetValue(), 1e-9);
}

// The last time value is held back until notification is allowed, because reaching the stop time
// would end the run for those still waiting for data.
TEST_F(DataTimerTest, StopTimeHoldsOnePeriodShortUntilEveryoneHasTheirData)
{
    ZDataSet* set = Start(RecordingMode::Continuous, 0.0, 10.0);
    timer->SetOKToNotifyStopTime(false);
    // 20 s of wall time would pass the stop time, but the clock halts at 10 - 0.05 = 9.95.
    TickAfter(*timer, 20000);
    EXPECT_NEAR(9.95, Last(set), 1e-9);
    TickAfter(*timer, 1000);
    EXPECT_NEAR(9.95, Last(set), 1e-9);

    // Permission alone adds the last value, without waiting for another tick.
    timer->SetOKToNotifyStopTime(true);
    EXPECT_NEAR(10.0, Last(set), 1e-9);
    TickAfter(*timer, 1000);
    EXPECT_NEAR(10.0, Last(set), 1e-9);

    // Stopping also resets the permission and the stop time, so that the next run does not inherit
    // them.
    timer->StopCollectingData(10.0);
    EXPECT_TRUE(timer->GetOKToNotifyStopTime());
    EXPECT_EQ(ZData::MaxTimeValue, timer->GetStopTime());
}

TEST_F(DataTimerTest, KeepingFromTheCountdownContinuesTheSeriesSeamlessly)
{
    ZDataSet* set = Start(RecordingMode::PreStart, 2.0);
    // Only one of the two countdown seconds has passed when keeping starts, so the series still
    // has to be filled up to zero.
    TickAfter(*timer, 1000);
    timer->StartKeepingData(2.0, 0.0, RecordingMode::PreStart, ZData::MaxTimeValue);
    std::vector<double> values = Values(set);
    // From -2 to 0 there are 2 / 0.05 = 40 periods and so 41 values, with no gap or double at the
    // join.
    ASSERT_EQ(41u, values.size());
    EXPECT_NEAR(-2.0, values.front(), 1e-9);
    EXPECT_NEAR(0.0, values.back(), 1e-9);
    TickAfter(*timer, 50);
    TickAfter(*timer, 50);
    values = Values(set);
    EXPECT_NEAR(0.05, values[values.size() - 2], 1e-9);
    EXPECT_NEAR(0.1, values.back(), 1e-9);
}

// A sensor with a shorter period replaces the one chosen so far, and an external sensor replaces
// an on-board one whatever its period. In all other cases the earlier sensor stays.
TEST_F(DataTimerTest, ChoosesTheSensorThatDrivesTheClock)
{
    struct SensorSetup
    {
        double period;
        bool onboard;
        bool delivering;
    };
    struct Case
    {
        const char* name;
        std::vector<SensorSetup> sensors;
        int chosen; // -1: own timer
        double period;
        bool ownTimer;
    };
    // The slow sensor is still chosen as provider, but 0.5 s is too coarse for a clock, so the
    // timer ticks by itself every 0.1 s. In the on-board cases the order of the sensors matters.
    const Case cases[] = {
        {"fast sensor", {{0.02, false, true}}, 0, 0.02, false},
        {"slow sensor", {{0.5, false, true}}, 0, 0.1, true},
        {"shorter period wins", {{0.05, false, true}, {0.02, false, true}}, 1, 0.02, false},
        {"equal periods keep the first", {{0.05, false, true}, {0.05, false, true}}, 0, 0.05, false},
        {"on-board gives way", {{0.01, true, true}, {0.08, false, true}}, 1, 0.08, false},
        {"on-board later needs a shorter period", {{0.05, false, true}, {0.08, true, true}}, 0, 0.05, false},
        {"shorter on-board later wins", {{0.05, false, true}, {0.02, true, true}}, 1, 0.02, false},
        {"silent sensor is skipped", {{0.01, false, false}, {0.05, false, true}}, 1, 0.05, false},
    };
    for (const Case& c : cases)
    {
        // The nodes point into the rigs and are cleared first. The timer was stopped at the end of
        // the previous case, so it no longer uses the old streams.
        nodes.clear();
        rigs.clear();
        for (const SensorSetup& s : c.sensors)
            AddSensor(s.period, s.onboard, s.delivering);
        Start();
        Vorlan::IDataStreamProvider* expected =
            c.chosen < 0 ? nullptr : rigs[size_t(c.chosen)]->hardware.GetDataStreamProvider();
        EXPECT_EQ(expected, timer->GetDataProvider()) << c.name;
        EXPECT_DOUBLE_EQ(c.period, timer->GetSamplePeriod()) << c.name;
        EXPECT_EQ(c.ownTimer, timer->GetTickTimer().IsActive()) << c.name;
        timer->StopCollectingData(ZData::MaxTimeValue);
        EXPECT_EQ(nullptr, timer->GetDataProvider()) << c.name;
    }
}

// Each of the first three sensors is unfit for one reason: not connected, timer based, or not
// switched on. Their short period of 0.02 would otherwise win.
TEST_F(DataTimerTest, SensorsThatCannotDriveTheClockAreIgnored)
{
    AddSensor(0.02).sensor.connected = false;
    AddSensor(0.02).sensor.timerBased = true;
    AddSensor(0.02).sensor.enabledAndOn = false;
    Start();
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    EXPECT_DOUBLE_EQ(0.05, timer->GetSamplePeriod());
    timer->StopCollectingData(ZData::MaxTimeValue);

    nodes.clear();
    rigs.clear();
    AddSensor(0.02);
    // This sensor could drive the clock, but fast monitoring does not use it, and neither does a
    // fixed timer period below.
    Start(RecordingMode::FastMonitor);
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    timer->StopCollectingData(ZData::MaxTimeValue);
    timer->SetUseFixedTimerPeriod(true);
    Start();
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    EXPECT_TRUE(timer->GetTickTimer().IsActive());
}

// The choice falls on a sensor first and then on the first of its measurements that is not
// suppressed.
TEST_F(DataTimerTest, ASuppressedMeasurementLeavesTheClockToItsSensorsNextStream)
{
    SensorRig& rig = AddSensor(0.02);
    rig.hardware.suppressed = true;
    FakeMeasurement velocity;
    velocity.euid = ExperimentUID::FromString(QStringLiteral("{3a3a3a3a-0000-0000-0000-0000000000ff}"));
    velocity.sensor = &rig.sensor;
    rig.sensor.measurements.append(&velocity);
    ZSensorMeasurement velocitySource(nullptr, velocity.euid);
    velocitySource.ConnectToMeasurement(&velocity);
    // The second measurement has to be known both to the sensor and to the node, since the timer
    // gets its candidates from the node.
    nodes.last().measurements.append(&velocitySource);

    ZDataSet* set = Start();
    EXPECT_EQ(velocity.GetDataStreamProvider(), timer->GetDataProvider());
    velocity.Deliver({{0.06, 1.0}, {0.08, 1.0}, {0.1, 1.0}});
    EXPECT_NEAR(0.1, Last(set), 1e-9);
    // Stopping releases the stream of the local measurement, which is destroyed before the
    // fixture's timer.
    timer->StopCollectingData(ZData::MaxTimeValue);

    // With every measurement of the sensor suppressed, the clock keeps its own timer.
    velocity.suppressed = true;
    Start();
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    EXPECT_TRUE(timer->GetTickTimer().IsActive());
    timer->StopCollectingData(ZData::MaxTimeValue);
}

TEST_F(DataTimerTest, FastStreamMovesTheClockToEachBlocksLastTime)
{
    SensorRig& rig = AddSensor(0.02);
    ZDataSet* set = Start();
    rig.hardware.Deliver({{0.06, 1.0}, {0.08, 1.0}, {0.1, 1.0}});
    // The block holds three times, but the clock fills in every period up to the last of them: 0.1
    // / 0.02 = 5 periods, so 6 values from 0 to 0.1.
    EXPECT_EQ(6u, Values(set).size());
    EXPECT_NEAR(0.1, Last(set), 1e-9);
    rig.hardware.Deliver({});
    EXPECT_NEAR(0.1, Last(set), 1e-9);
    rig.hardware.Deliver({{0.3, 1.0}});
    EXPECT_NEAR(0.3, Last(set), 1e-9);

    // After the stop the stream is no longer connected to the clock, so the block at 0.5 adds
    // nothing.
    timer->StopCollectingData(ZData::MaxTimeValue);
    rig.hardware.Deliver({{0.5, 1.0}});
    EXPECT_NEAR(0.3, Last(set), 1e-9);
}

TEST_F(DataTimerTest, ATesterOnItsChainFiresOnceAtTheFirstTimeOfThreeSeconds)
{
    SensorRig& rig = AddSensor(0.02);
    ZDataSet* set = Start();
    ZDataInput input(nullptr);
    input.ConnectToData(timer.get(), set->GetDataSetID(), false);
    ASSERT_TRUE(input.IsConnectedToData());
    ThresholdCondition condition(3.0);
    auto* tester = new ConditionTesterAdapter(condition);
    input.AddUpstreamAdapter(tester);

    rig.hardware.Deliver({{1.0, 1.0}});
    rig.hardware.Deliver({{2.9, 1.0}});
    EXPECT_TRUE(condition.times.empty());
    // The clock goes from 2.9 to 3.1 in one block and fills in the rows between. The condition
    // must report row 150, where 150 * 0.02 = 3.0, and not the block's end, and the later rows
    // must not fire it again.
    rig.hardware.Deliver({{3.1, 1.0}});
    ASSERT_EQ(condition.times.size(), 1u);
    EXPECT_NEAR(condition.times[0], 3.0, 1e-9);

    // Rows past the threshold that are excluded are tested again and never fire.
    condition.times.clear();
    // The last row is 3.1 / 0.02 = 155, so rows 145 to 155 are excluded, which are the times 2.9
    // to 3.1 with the threshold row among them.
    const unsigned int last = set->GetDataSize() - 1;
    ExperimentUID transaction;
    ASSERT_EQ(set->ExcludeDataRange(transaction, last - 10, last), 0u);
    EXPECT_TRUE(condition.times.empty());

    timer->StopCollectingData(ZData::MaxTimeValue);
    // The tester has to leave the input's chain before it is deleted, or the chain would keep a
    // dangling pointer.
    tester->RemoveAdapter();
    delete tester;
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataTimerTest, SlowStreamHoldsTheOwnTimerBackWhenItRunsAhead)
{
    SensorRig& rig = AddSensor(0.5);
    ZDataSet* set = Start();
    EXPECT_EQ(100, timer->GetTickTimer().GetInterval());
    TickAfter(*timer, 100);
    TickAfter(*timer, 100);
    EXPECT_NEAR(0.2, Last(set), 1e-9);

    // The sensor's time is 0 while the clock is already at 0.2, two periods ahead. The next two
    // ticks therefore leave the clock where it is, and the third moves it to 0.3.
    rig.hardware.Deliver({{0.0, 1.0}});
    TickAfter(*timer, 100);
    TickAfter(*timer, 100);
    EXPECT_NEAR(0.2, Last(set), 1e-9);
    TickAfter(*timer, 100);
    EXPECT_NEAR(0.3, Last(set), 1e-9);
}

// The sensor here is fit to drive the clock, yet a remote run uses neither its stream nor the tick
// timer; time moves when the caller sets it.
TEST_F(DataTimerTest, RemoteRunsAreClockedFromOutside)
{
    AddSensor(0.02);
    ZDataSet* set = timer->GetCollectingDataSet();
    timer->StartCollectingRemoteData(kTimerRunSet, RunGroup::Run, 3, RecordingMode::Continuous);
    EXPECT_EQ(nullptr, timer->GetDataProvider());
    EXPECT_DOUBLE_EQ(0.05, timer->GetSamplePeriod());
    EXPECT_FALSE(timer->GetOwnTimer());
    EXPECT_FALSE(timer->GetTickTimer().IsActive());
    // Setting 0.2 also fills in the rows before it: 0, 0.05, 0.1, 0.15 and 0.2.
    timer->SetCurrentTimeValue(ZDataValue(0.2), true);
    EXPECT_EQ(5u, Values(set).size());
    timer->StopCollectinRemoteData();
    EXPECT_FALSE(timer->IsRunning());
}

TEST_F(DataTimerTest, DocumentHoldsThePeriodButNotTheDataSet)
{
    QDomDocument document;
    QDomElement element = document.createElement("DataTimerMeasurement");
    timer->Save(element);
    EXPECT_EQ("TRUE", element.attribute("PeriodIsDouble"));
    EXPECT_EQ("0.1", element.attribute("Period"));
    EXPECT_TRUE(element.firstChildElement("DataSet").isNull());

    // A period of zero would stop the clock from ever advancing, so it is not taken over and 0.1
    // stays in force.
    element.setAttribute("Period", "0");
    timer->Open(element);
    EXPECT_DOUBLE_EQ(0.1, timer->GetSamplePeriod());
    // Without this attribute the period is read as whole milliseconds, so 50 means 0.05 s.
    element.removeAttribute("PeriodIsDouble");
    element.setAttribute("Period", "50");
    timer->Open(element);
    EXPECT_DOUBLE_EQ(0.05, timer->GetSamplePeriod());
    EXPECT_NE(nullptr, timer->GetCollectingDataSet());
}
