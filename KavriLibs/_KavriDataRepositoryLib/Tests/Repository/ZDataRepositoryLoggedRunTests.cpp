/*
 * Takes the store through the collections that are not plain live runs: logged data, a remote run
 * and the replay of a recorded run. Each test binds a fake sensor to a measurement, starts one
 * kind of collection, and checks which measurements take part, what the run's parameters hold and
 * what is left after the stop. StopDataCollection ends whichever kind is going on, while two of
 * the tests also use the stop made for their own kind. The fakes are members of the fixture, so
 * the store has to be stopped before they are destroyed.
 */
#include "RunningRepositoryFixture.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using namespace KavriTest;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
// Both events write to one log, so a single comparison checks their number and their order.
class CollectionEventCount : public ZEventHandlerHost
{
public:
    explicit CollectionEventCount(ZData::IRepository& r)
    {
        r.DataCollectionStarted.AddDelegate(MakeDelegate(this, &CollectionEventCount::OnStarted));
        r.DataCollectionStopped.AddDelegate(MakeDelegate(this, &CollectionEventCount::OnStopped));
    }
    void OnStarted(ZData::IRepository&, ZData::DataCollectionEventArgs& a)
    {
        log << QStringLiteral("started mode %1").arg(a.GetRecordingMode());
    }
    void OnStopped(ZData::IRepository&, ZData::DataCollectionEventArgs&) { log << QStringLiteral("stopped"); }

    QStringList log;
};

// Does not subscribe by itself, because the surrogate it listens to exists only once a remote run
// has started.
class SyncedTimes : public ZEventHandlerHost
{
public:
    void OnTime(ZData::IDataTimeSyncAndControl&, ZData::ZDataReplayTimeUpdatedEventArgs& a)
    {
        times.push_back(a.GetTime().GetValue());
    }
    std::vector<double> times;
};

class LoggedRunTest : public RunningRepositoryFixture
{
protected:
    // The stop belongs here and not in the base destructor: this class's members, the fake sensor
    // and hardware, are already destroyed by the time a base destructor runs.
    void TearDown() override
    {
        ZData::StopRepository();
        RunningRepositoryFixture::TearDown();
    }

    // Reads from the parameter set that is current at the time of the call. If the lookup leaves
    // the value untouched, it stays an invalid QVariant, which toMap turns into an empty map and
    // toDateTime into an invalid time.
    QVariant Parameter(const ExperimentUID& parameter) const
    {
        QVariant value;
        ZDataParameterManager::Instance()->_GetRunParameterValue(value, repo->GetRunParameterSetID(),
                                                                 parameter);
        return value;
    }

    // Outlive the store, which unbinds its sensor measurements when it stops.
    FakeSensor sensor;
    FakeMeasurement hardware;
};
} // namespace

TEST_F(LoggedRunTest, LoggedDataOfNoSensorsStartsOnlyTheMasterTimes)
{
    // Bound although the collection is empty, so the checks can show that a sensor outside the
    // collection is left alone.
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardware, sensor);
    CollectionEventCount events(*repo);
    Vorlan::SensorCollection none;
    repo->StartCollectingLoggedData(none, 4, QStringLiteral("Logged"));
    const ExperimentUID id = repo->GetRunParameterSetID();

    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::LoggedData);
    EXPECT_TRUE(Parameter(ZData::DataParameter::SampleRates).toMap().isEmpty());
    // With no sensor there is no logger to supply a start time, so the parameter holds no valid
    // one.
    EXPECT_FALSE(Parameter(ZData::DataParameter::RunStartTime).toDateTime().isValid());
    const auto continuous = ZData::RecordingMode::Continuous;
    EXPECT_EQ(repo->GetMasterTimeMeasurement()->GetRecordingMode(), continuous);
    EXPECT_EQ(repo->GetMasterDateTimeMeasurement()->GetRecordingMode(), continuous);
    EXPECT_EQ(repo->GetDataTimerMeasurement()->GetRecordingMode(), ZData::RecordingMode::None);
    EXPECT_EQ(measurement->GetRecordingMode(), ZData::RecordingMode::None);
    EXPECT_EQ(measurement->GetDataSet(id), nullptr);

    // The general stop ends logged data too, and the log then shows exactly one start and one
    // stop.
    repo->StopDataCollection();
    EXPECT_FALSE(repo->IsCollectingData());
    EXPECT_EQ(events.log, QStringList({"started mode 1", "stopped"}));
}

TEST_F(LoggedRunTest, LoggedDataStartsTheCollectionsSensorsAtTheLoggersStartTime)
{
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardware, sensor);
    FakeInterface logger;
    // Set before the start, because the run's start time is checked as soon as that call returns.
    sensor.iface = &logger;
    Vorlan::SensorCollection sensors{&sensor};
    repo->StartCollectingLoggedData(sensors, 1, QStringLiteral("Logged"));
    const ExperimentUID id = repo->GetRunParameterSetID();
    ASSERT_NE(measurement->GetDataSet(id), nullptr);
    // Zero milliseconds since the epoch is a valid QDateTime, so this differs from the invalid
    // time an empty collection gives.
    EXPECT_EQ(Parameter(ZData::DataParameter::RunStartTime).toDateTime(), QDateTime::fromMSecsSinceEpoch(0));
    repo->StopCollectingLoggedData();
}

TEST_F(LoggedRunTest, RemoteRunClockReachesTheSurrogateOnlyWhileTheRunLasts)
{
    BindSensorMeasurement(hardware, sensor);
    CollectionEventCount events(*repo);
    repo->StartCollectingRemoteRunData(RunGroup::Run, 1, QStringLiteral("Remote"),
                                       ZData::RecordingMode::Continuous);
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::RemoteRunData);
    // Lives only as long as the remote run: the getter returns null after the stop, so the pointer
    // must not be used beyond it.
    SurrogateTimeSync* surrogate = repo->GetSurrogateTimeSync();
    ASSERT_NE(surrogate, nullptr);
    EXPECT_EQ(repo->GetDataTimerMeasurement()->GetReplayTimeSync(), surrogate);
    SyncedTimes synced;
    surrogate->ReplayTimeSync.AddDelegate(MakeDelegate(&synced, &SyncedTimes::OnTime));
    // The time reaches the subscriber within the call, with no event pumping.
    repo->SynchronizeExperimentClockTime(ZDataValue(12.5));
    EXPECT_EQ(synced.times, std::vector<double>{12.5});

    repo->StopDataCollection();
    // With the run over, 13.0 goes nowhere and the list still holds only 12.5.
    repo->SynchronizeExperimentClockTime(ZDataValue(13.0));
    EXPECT_EQ(synced.times.size(), 1u);
    EXPECT_EQ(repo->GetSurrogateTimeSync(), nullptr);
    EXPECT_EQ(repo->GetDataTimerMeasurement()->GetReplayTimeSync(), nullptr);
    EXPECT_EQ(events.log, QStringList({"started mode 1", "stopped"}));
}

TEST_F(LoggedRunTest, ReplayStartsOnceAndEndsThroughStopDataCollection)
{
    ZSensorMeasurement* measurement = BindSensorMeasurement(hardware, sensor);
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Run"), ZData::RecordingMode::Continuous,
                                 0.0, false, ZData::MaxTimeValue);
    // Two points give the replay a recorded run to work on.
    hardware.Deliver({{0.0, 1.0}, {0.1, 2.0}});
    repo->StopCollectingRunData();

    repo->StartDataReplay(RunGroup::Run, 1);
    // Marks only the change into or out of replay, so it is already false here although the
    // measurement is replaying.
    EXPECT_FALSE(repo->IsSwitchingReplayMode());
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::Replay);
    EXPECT_TRUE(measurement->IsReplaying());
    const ExperimentUID replayed = repo->GetRunParameterSetID();
    // A start during a replay is ignored: the parameter set stays that of run 1 although run 2 was
    // asked for.
    repo->StartDataReplay(RunGroup::Run, 2);
    EXPECT_EQ(repo->GetRunParameterSetID(), replayed);

    repo->StopDataCollection();
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::NoCollection);
    EXPECT_FALSE(measurement->IsReplaying());
    EXPECT_FALSE(repo->IsSwitchingReplayMode());

    // No run 9 was recorded, yet the store still enters the replay state and needs a stop to leave
    // it.
    repo->StartDataReplay(RunGroup::Run, 9);
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::Replay);
    EXPECT_FALSE(repo->IsSwitchingReplayMode());
    repo->StopDataReplay();
}
