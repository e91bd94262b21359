/*
 * Takes the repository through runs, from start through keeping and stopping to resuming, and
 * checks the order of calls, the events and the stored run parameters. The measurements and the
 * event listener append lines to one shared list, so the order across objects becomes a plain list
 * comparison; tests clear the list before the step they examine. The fixture adds A and B, which
 * track runs, and C, which does not. Parameters are read back from the parameter manager by the
 * run's set identifier. The last tests add a real sensor measurement and count the samples that
 * reach its data set.
 */
#include "DataSourceTestSupport.h"
#include "EventPump.h"
#include "RunningRepositoryFixture.h"
#include "StartedRepository.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataRepository.h"
#include "ZDataSet.h"
#include "ZDataTimer.h"
#include "ZSensorMeasurement.h"

#include <QDateTime>
#include <cmath>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;
using ZData::DataError;
using ZData::RecordingMode;
using RunGroup = ZData::DataParameter::DataGroup;

namespace
{
QString StopText(double t)
{
    return t == ZData::MaxTimeValue ? QStringLiteral("max") : QString::number(t);
}

// A data measurement that writes every run call it receives into a shared log.
class RecordingMeasurement : public TestMeasurement
{
public:
    // The log is shared and not owned, so it has to outlive the measurement.
    RecordingMeasurement(ZData::IDataStore* store, const QString& name, QStringList* log,
                         bool tracksRuns = true)
        : TestMeasurement(store), mName(name), mLog(log), mTracksRuns(tracksRuns)
    {
    }

    // Decides whether the store lets the measurement take part in a start. With false it receives
    // no suspend or start call, though it is still resumed and stopped.
    bool DataSetsTrackRuns() const override { return mTracksRuns; }
    // The line is written before the base class runs, so the log keeps the order of arrival even
    // if the base class makes further calls.
    void SuspendEventFiring() override
    {
        *mLog << mName + " Suspend";
        TestMeasurement::SuspendEventFiring();
    }
    void ResumeEventFiring() override
    {
        *mLog << mName + " Resume";
        TestMeasurement::ResumeEventFiring();
    }
    // Flags print as 1 or 0. Continuous mode with a used countdown of 2 and a stop time of 5 gives
    // "A Start run 3 mode 1 countdown 2 1 stop 5 live 1".
    void StartCollectingData(const ExperimentUID& setID, RunGroup::Enum group, unsigned int run,
                             RecordingMode::Enum mode, double countdown, bool useCountdown, double stopTime,
                             bool live) override
    {
        *mLog << QStringLiteral("%1 Start run %2 mode %3 countdown %4 %5 stop %6 live %7")
                     .arg(mName)
                     .arg(run)
                     .arg(mode)
                     .arg(countdown)
                     .arg(useCountdown)
                     .arg(StopText(stopTime))
                     .arg(live);
        // The set identifier is kept apart from the text, because it is not known beforehand and
        // could not stand in an expected line.
        setIDs << setID;
        TestMeasurement::StartCollectingData(setID, group, run, mode, countdown, useCountdown, stopTime,
                                             live);
    }
    // Resuming hands over neither a run number nor a stop time. The run is known by its set
    // identifier alone, which is recorded for comparison with the one from the start.
    void ResumeCollectingData(const ExperimentUID& setID, RecordingMode::Enum mode) override
    {
        *mLog << QStringLiteral("%1 Resume run mode %2").arg(mName).arg(mode);
        setIDs << setID;
        TestMeasurement::ResumeCollectingData(setID, mode);
    }
    void StartKeepingData(double keepFrom, double keepTo, RecordingMode::Enum mode, double stopTime) override
    {
        *mLog << QStringLiteral("%1 Keep %2 %3 mode %4 stop %5")
                     .arg(mName)
                     .arg(keepFrom)
                     .arg(keepTo)
                     .arg(mode)
                     .arg(StopText(stopTime));
        TestMeasurement::StartKeepingData(keepFrom, keepTo, mode, stopTime);
    }
    void StopCollectingData(double stopTime) override
    {
        *mLog << QStringLiteral("%1 Stop %2").arg(mName, StopText(stopTime));
        TestMeasurement::StopCollectingData(stopTime);
    }
    // Answers with a value preset by the test and does not call the base class, so a test can see
    // whether the store passes on or ignores a measurement's answer.
    unsigned int KeepCurrentDataValue(unsigned int row, ZDataValue&) override
    {
        *mLog << QStringLiteral("%1 KeepSample %2").arg(mName).arg(row);
        return keepAnswer;
    }
    void MonitorRunSampleRateChanged(bool changed) override
    {
        *mLog << QStringLiteral("%1 MonitorRate %2").arg(mName).arg(changed);
    }

    unsigned int keepAnswer = DataError::NoError;
    QList<ExperimentUID> setIDs;

private:
    QString mName;
    QStringList* mLog;
    bool mTracksRuns;
};

// Writes the store's collection and target events into the same log.
class RepositoryEventLog : public ZEventHandlerHost
{
public:
    // The listener writes to the list that the measurements use, which makes it possible to check
    // that an event comes after the last call.
    RepositoryEventLog(ZData::IRepository& r, QStringList* log) : mLog(log)
    {
        r.DataCollectionStarted.AddDelegate(MakeDelegate(this, &RepositoryEventLog::OnStarted));
        r.DataCollectionStopped.AddDelegate(MakeDelegate(this, &RepositoryEventLog::OnStopped));
        r.ManualSamplingTargetsChanged.AddDelegate(MakeDelegate(this, &RepositoryEventLog::OnTargets));
    }
    void OnStarted(ZData::IRepository&, ZData::DataCollectionEventArgs& a) { *mLog << Text("Started", a); }
    void OnStopped(ZData::IRepository&, ZData::DataCollectionEventArgs& a) { *mLog << Text("Stopped", a); }
    // Only the sizes of the old and new target lists are noted: going from no targets to two gives
    // "Targets 0>2".
    void OnTargets(ZData::IRepository&, const ZData::ManualSamplingTargetsChangedEventArgs& a)
    {
        *mLog << QStringLiteral("Targets %1>%2")
                     .arg(a.GetPreviousTargets().size())
                     .arg(a.GetNewTargets().size());
    }
    // The countdown takes two places, the time and then whether it is used, so "countdown 2 1" is
    // a used countdown of 2.
    static QString Text(const char* what, const ZData::DataCollectionEventArgs& a)
    {
        return QStringLiteral("%1 mode %2 previous %3 countdown %4 %5 resumed %6")
            .arg(QLatin1String(what))
            .arg(a.GetRecordingMode())
            .arg(a.GetPreviousRecordingMode())
            .arg(a.GetCountdownTime())
            .arg(a.GetUseCountdown())
            .arg(a.IsResumed());
    }
    QList<ExperimentUID> setIDs;

private:
    QStringList* mLog;
};

class RateSensor : public FakeManagedSensor
{
public:
    // A period is given only when the current one is asked for. A store that asked otherwise would
    // record 0 and fail the check on the sample rates.
    double GetSamplePeriod(bool current) override { return current ? period : 0.0; }
    bool IsFixedRateSensor() const override { return fixedRate; }

    double period = 0.05;
    bool fixedRate = false;
};

class RunControlTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        // The base fixture has to be set up first, since it provides the store. The order of
        // adding matters too: the expected logs list A, B and C in this order.
        a = Add("A", true);
        b = Add("B", true);
        c = Add("C", false);
        events = std::make_unique<RepositoryEventLog>(*repo, &log);
    }
    void TearDown() override
    {
        // The listener goes while the store still exists, so events raised during the shutdown do
        // not reach it.
        events.reset();
        RunningRepositoryFixture::TearDown();
    }

    RecordingMeasurement* Add(const QString& name, bool tracksRuns)
    {
        auto* m = new RecordingMeasurement(repo, name, &log, tracksRuns);
        // The raw pointer form is used, and the fixture does not delete the measurement after the
        // store has accepted it.
        repo->_AddDataSource(m);
        return m;
    }

    // The fixed countdown of 2 and the defaults, stop time 5 and run 3, are the numbers that
    // return in the expected log lines.
    void Start(RecordingMode::Enum mode, double stopTime = 5.0, unsigned int run = 3)
    {
        repo->StartCollectingRunData(RunGroup::Run, run, QStringLiteral("Run three"), mode, 2.0, true,
                                     stopTime);
    }

    QVariant Parameter(const ExperimentUID& setID, const ExperimentUID& parameter) const
    {
        // Starts out as an invalid variant, which converts to 0, an empty string or an empty map.
        // If the manager leaves it untouched, a check for a real value fails.
        QVariant value;
        ZDataParameterManager::Instance()->_GetRunParameterValue(value, setID, parameter);
        return value;
    }

    // Outlive the store, which unbinds its sensor measurements when it stops.
    RateSensor sensor;
    FakeMeasurement hardwareMeasurement;
    QStringList log;
    std::unique_ptr<RepositoryEventLog> events;
    RecordingMeasurement* a = nullptr;
    RecordingMeasurement* b = nullptr;
    RecordingMeasurement* c = nullptr;
};
} // namespace

TEST_F(RunControlTest, StartWritesTheRunParametersAndCallsEveryParticipantBeforeTheEvent)
{
    RateSensor fixed;
    // The fixed-rate sensor is there to be left out: the stored sample rates must name only the
    // other one.
    fixed.fixedRate = true;
    fixed.euid = ExperimentUID::createUuid();
    mHardware->sensors = {&sensor, &fixed};

    Start(RecordingMode::Continuous);

    // A and B are each suspended and then started, and no one is resumed before the last start. C
    // takes no part in the start but is resumed with the others. The store's event follows after
    // the last resume, when every participant is running.
    EXPECT_EQ(log, QStringList({"A Suspend", "A Start run 3 mode 1 countdown 2 1 stop 5 live 1", "B Suspend",
                                "B Start run 3 mode 1 countdown 2 1 stop 5 live 1", "A Resume", "B Resume",
                                "C Resume", "Started mode 1 previous 0 countdown 2 1 resumed 0"}));
    const ExperimentUID id = repo->GetRunParameterSetID();
    ASSERT_NE(id, ZData::NullUniqueGroupID);
    // The identifier handed to the measurement, the one held by the store and the one the manager
    // keeps for run 3 must be the same, or samples and parameters would belong to different runs.
    EXPECT_EQ(a->setIDs, QList<ExperimentUID>{id});
    EXPECT_EQ(ZDataParameterManager::Instance()->GetUniqueRunGroupID(3), id);
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunNumber).toUInt(), 3u);
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunName).toString(), QStringLiteral("Run three"));
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RecordingMode).toInt(), 1);
    const QVariantMap rates = Parameter(id, ZData::DataParameter::SampleRates).toMap();
    // The map is keyed by the sensor's identifier as text, and holds one entry although two
    // sensors are connected.
    EXPECT_EQ(rates.keys(), QStringList{sensor.euid.ToString()});
    EXPECT_DOUBLE_EQ(rates.value(sensor.euid.ToString()).toDouble(), 0.05);
    EXPECT_TRUE(Parameter(id, ZData::DataParameter::RecordingStartTime).toDateTime().isValid());
    EXPECT_TRUE(Parameter(id, ZData::DataParameter::RunStartTime).toDateTime().isValid());

    EXPECT_TRUE(repo->IsCollectingData());
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::RunData);
    ZDataTimer* timer = repo->GetDataTimerMeasurement();
    EXPECT_DOUBLE_EQ(timer->GetCountdownTime(), 2.0);
    EXPECT_FALSE(timer->GetOKToNotifyStopTime()) << "a 5 s stop time holds the timer's stop notice back";

    // A second start while collecting changes nothing.
    log.clear();
    // Mode, stop time and run number all differ from the running run, so any of them getting
    // through would be noticed.
    Start(RecordingMode::Manual, 1.0, 4);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(repo->GetRecordingMode(), RecordingMode::Continuous);
}

TEST_F(RunControlTest, OnlyContinuousModeHandsTheStopTimeToTheParticipants)
{
    struct Case
    {
        RecordingMode::Enum mode;
        QString handedOver;
    };
    for (const Case& k :
         {Case{RecordingMode::Continuous, "stop 5"}, Case{RecordingMode::Manual, "stop max"},
          Case{RecordingMode::PreStart, "stop max"}, Case{RecordingMode::FastMonitor, "stop max"}})
    {
        log.clear();
        Start(k.mode);
        ASSERT_GE(log.size(), 2) << k.mode;
        // Entry 0 is A's suspend call and entry 1 its start line. The size check before it keeps
        // the index valid.
        EXPECT_TRUE(log[1].contains(k.handedOver)) << log[1].toStdString();
        EXPECT_DOUBLE_EQ(repo->GetRunStopTime(), 5.0) << "the store keeps the given value";
        // Each round has to end its run, because a start is ignored while the store is collecting.
        repo->StopCollectingRunData();
    }
}

TEST_F(RunControlTest, StopCallsEveryLiveMeasurementClearsTargetsQuietlyAndClosesTheRun)
{
    Start(RecordingMode::Continuous);
    // Saved now, because the store gives up its identifier on stopping while the stored parameters
    // are still looked up by it.
    const ExperimentUID id = repo->GetRunParameterSetID();
    ZData::ZDataAddress target(
        ZDataToken(a->GetDataSourceID(), id, a->GetDataSourceType(), ZData::UnitType::None), 4);
    repo->SetManualSamplingTarget(target);
    // Setting the target has written a line of its own, so the list is cleared after it and not
    // before.
    log.clear();

    repo->StopCollectingRunData();

    // Unlike the start, the stop also reaches C. As before, resuming waits until the last
    // measurement has been stopped. There is no "Targets 1>0" line, since the targets are cleared
    // without an event, and the final event reports mode 0 with the former mode 1 as previous.
    EXPECT_EQ(log, QStringList({"A Suspend", "A Stop 5", "B Suspend", "B Stop 5", "C Suspend", "C Stop 5",
                                "A Resume", "B Resume", "C Resume",
                                "Stopped mode 0 previous 1 countdown 0 0 resumed 0"}));
    EXPECT_TRUE(repo->GetManualSamplingTargets().isEmpty());
    EXPECT_EQ(repo->GetManualSamplingTarget(), ZData::ZDataAddress());
    EXPECT_FALSE(repo->IsCollectingData());
    EXPECT_EQ(repo->GetRunParameterSetID(), ZData::NullUniqueGroupID);
    EXPECT_EQ(repo->GetRunStopTime(), ZData::MaxTimeValue);
    EXPECT_EQ(repo->GetCollectionKind(), ZDataRepository::RunData);
    // The time of stopping is written to the run's parameters and outlasts the run.
    EXPECT_TRUE(Parameter(id, ZData::DataParameter::RunStopTime).toDateTime().isValid());

    log.clear();
    repo->StopCollectingRunData();
    EXPECT_TRUE(log.isEmpty()) << "a stop while idle is ignored";
}

TEST_F(RunControlTest, KeepingEndsThePreStartPhaseOnly)
{
    Start(RecordingMode::Continuous);
    log.clear();
    // In continuous mode the data is already being kept, so the call is ignored without a call to
    // any measurement.
    repo->StartKeepingCollectedData(1.5, 0.5);
    EXPECT_TRUE(log.isEmpty());
    repo->StopCollectingRunData();

    Start(RecordingMode::PreStart);
    log.clear();
    repo->StartKeepingCollectedData(1.5, 0.5);
    // Leaving the pre-start phase hands over the stop time 5 that was held back as "max" at the
    // start. The two keep times pass through in the order given. C is only resumed, and the event
    // shows mode 1 after mode 4.
    EXPECT_EQ(log, QStringList({"A Suspend", "A Keep 1.5 0.5 mode 1 stop 5", "B Suspend",
                                "B Keep 1.5 0.5 mode 1 stop 5", "A Resume", "B Resume", "C Resume",
                                "Started mode 1 previous 4 countdown 0 0 resumed 0"}));
    EXPECT_EQ(repo->GetRecordingMode(), RecordingMode::Continuous);
    EXPECT_EQ(repo->GetPreviousRecordingMode(), RecordingMode::PreStart);
    // The countdown belonged to the start of the run and is no longer in use once keeping begins.
    EXPECT_FALSE(repo->GetUseCountdown());
    EXPECT_FALSE(repo->GetDataTimerMeasurement()->GetOKToNotifyStopTime());
}

TEST_F(RunControlTest, ResumeContinuesTheRunInItsStoredMode)
{
    Start(RecordingMode::Manual);
    const ExperimentUID id = repo->GetRunParameterSetID();
    repo->StopCollectingRunData();
    log.clear();

    repo->ResumeCollectingRunData(3);

    // Mode 2 is not passed in; it comes from what was stored for run 3 when it was started in
    // manual mode. C takes part here, and there are no suspend calls.
    EXPECT_EQ(log, QStringList({"A Resume run mode 2", "B Resume run mode 2", "C Resume run mode 2",
                                "Started mode 2 previous 0 countdown 0 0 resumed 1"}));
    // The list already holds the identifier from the start, so the last entry is the one from
    // resuming.
    EXPECT_EQ(a->setIDs.last(), id);
    EXPECT_EQ(repo->GetRunParameterSetID(), id);
    // The stop time of 5 from the first start is not taken up again; the resumed run is unlimited.
    EXPECT_EQ(repo->GetRunStopTime(), ZData::MaxTimeValue);
}

TEST_F(RunControlTest, KeepSampleAnswers)
{
    Start(RecordingMode::Manual);
    // A live source that is not a data measurement. It has to give the same answer as an
    // identifier that the store does not know.
    auto* constant = new TestDataSource(repo, ZData::DataSourceType::ExperimentalConstant);
    repo->_AddDataSource(constant);
    const auto address = [](const ExperimentUID& source, int row)
    {
        return ZData::ZDataAddress(
            ZDataToken(source, ZData::NullSetID, ZData::DataSourceType::Undefined, ZData::UnitType::None),
            row);
    };
    // A and B refuse with different errors. The wildcard case still expects no error, so single
    // refusals do not count there, while addressing A directly returns A's own answer.
    a->keepAnswer = DataError::InputValueOutOfRange;
    b->keepAnswer = DataError::InvalidOperation;
    ZDataValue value(1.0);
    struct Case
    {
        ZData::ZDataAddress address;
        DataError::Enum answer;
    };
    // The negative row is aimed at A, yet expects an answer other than A's preset one: the store
    // rejects the row before asking the measurement.
    for (const Case& k : {Case{address(a->GetDataSourceID(), -1), DataError::InvalidIndex},
                          Case{address(ZDataToken::WildCardDataSourceID, 2), DataError::NoError},
                          Case{address(a->GetDataSourceID(), 2), DataError::InputValueOutOfRange},
                          Case{address(constant->GetDataSourceID(), 2), DataError::InvalidValue},
                          Case{address(ExperimentUID::createUuid(), 2), DataError::InvalidValue}})
        EXPECT_EQ(repo->KeepSample(k.address, value), k.answer);
    EXPECT_TRUE(log.contains("C KeepSample 2")) << "the wildcard reaches every live data measurement";
}

// Runs without the fixture, so it starts and stops the repository itself.
TEST(RunSizingTest, EstimateCountOfSamples)
{
    ZData::StartRepository();
    ZDataRepository* repo = KavriTest::StartedRepository();
    struct Case
    {
        double period;
        bool useDefault;
        unsigned int count;
    };
    // The shorter the period, the shorter the time allowed for: 2400 samples of 0.05 cover 120,
    // 6000 of 0.01 cover 60, 30000 of 0.001 cover 30, 150000 of 0.0001 cover 15 and 1000000 of
    // 0.00001 cover 10. With the default flag, 1500 samples of 0.05 cover 75. A period of zero, a
    // negative one or one that is not a number gives 0.
    for (const Case& k : {Case{0.05, false, 2400}, Case{0.001, false, 30000}, Case{0.0001, false, 150000},
                          Case{0.00001, false, 1000000}, Case{0.01, false, 6000}, Case{0.05, true, 1500},
                          Case{0.0, false, 0}, Case{-1.0, false, 0}, Case{std::nan(""), false, 0}})
        EXPECT_EQ(repo->EstimateCountOfSamples(k.period, k.useDefault), k.count) << k.period;

    repo->StartCollectingRunData(RunGroup::Run, 1, QString(), RecordingMode::Manual, 0.0, false,
                                 ZData::MaxTimeValue);
    // During a manual run the period no longer matters: the same 0.05 that gave 2400 or 1500
    // samples before now gives 10.
    EXPECT_EQ(repo->EstimateCountOfSamples(0.05, false), 10u);
    EXPECT_EQ(repo->EstimateCountOfSamples(0.05, true), 10u) << "by hand, whatever the trigger";
    // The checks above do not leave the test when they fail, so this stop is reached and the
    // repository does not stay running for later tests.
    ZData::StopRepository();
}

TEST_F(RunControlTest, RunParametersWithoutCollecting)
{
    const ExperimentUID id = ExperimentUID::createUuid();
    // An empty name is replaced by one built from the run number, here "!Run 3!", and the mode
    // starts as 1.
    repo->PrepareNewRunParameters(id, 3, QString());
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunName).toString(), QStringLiteral("!Run 3!"));
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RecordingMode).toInt(), 1);

    mHardware->sensors = {&sensor};
    // The set exists already, so the name "Mine" is not taken over, as the check further down
    // shows. The call serves to fill in sample rates, so that their disappearance can be seen
    // afterwards.
    repo->PrepareNewRunParameters(id, 3, QStringLiteral("Mine"));
    ASSERT_FALSE(Parameter(id, ZData::DataParameter::SampleRates).toMap().isEmpty());

    // The same set again: only the mode and the rates are rewritten.
    repo->CreateRun(RunGroup::Run, 3, QStringLiteral("Other"));
    EXPECT_EQ(ZDataParameterManager::Instance()->GetUniqueRunGroupID(3), id);
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunName).toString(), QStringLiteral("!Run 3!"));
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RecordingMode).toInt(), 0);
    EXPECT_TRUE(Parameter(id, ZData::DataParameter::SampleRates).toMap().isEmpty());

    // A new identifier for an existing run number replaces its set.
    const ExperimentUID replacement = ExperimentUID::createUuid();
    // A run number has one set at a time, so the set under the former identifier must be gone
    // afterwards.
    repo->AddNewRunParameters({}, replacement, 3, QStringLiteral("New"), RecordingMode::Manual);
    EXPECT_EQ(ZDataParameterManager::Instance()->GetUniqueRunGroupID(3), replacement);
    EXPECT_FALSE(ZDataParameterManager::Instance()->RunParameterSetExists(id));

    Start(RecordingMode::Continuous, 5.0, 7);
    repo->CreateRun(RunGroup::Run, 8, QStringLiteral("Eight"));
    // The unsigned number asks by run number, whereas the check above asks by set identifier.
    EXPECT_FALSE(ZDataParameterManager::Instance()->RunParameterSetExists(8u)) << "ignored while collecting";
}

TEST_F(RunControlTest, ManualSamplingTargetsRaiseOnlyOnChange)
{
    const ZData::ZDataAddress one(
        ZDataToken(a->GetDataSourceID(), ZData::NullSetID, a->GetDataSourceType(), ZData::UnitType::None), 1);
    const ZData::ZDataAddress two(one.GetDataToken(), 2);
    repo->SetManualSamplingTargets({one, two});
    // Repeating the same list raises nothing. The single target that follows replaces the whole
    // list, hence one event from two targets to one.
    repo->SetManualSamplingTargets({one, two});
    repo->SetManualSamplingTarget(two);
    EXPECT_EQ(log, QStringList({"Targets 0>2", "Targets 2>1"}));
    EXPECT_EQ(repo->GetManualSamplingTarget(), two);
}

TEST_F(RunControlTest, StopTimeNoticeWaitsForEveryWaitingSource)
{
    Start(RecordingMode::Continuous);
    ZDataTimer* timer = repo->GetDataTimerMeasurement();
    ASSERT_FALSE(timer->GetOKToNotifyStopTime());
    // A and B are marked as waiting for their stop time. C is not, so it must not hold the notice
    // back.
    a->SetStopTimeSet(true);
    b->SetStopTimeSet(true);
    a->SetReceivedStopTime(true);
    // A has reached its stop time but B has not, so the timer stays blocked.
    repo->NotifyReceivedStopTime(a);
    EXPECT_FALSE(timer->GetOKToNotifyStopTime());
    // B reports through the container interface, without its flag being set by the test first. As
    // the last one waiting, it releases the timer's notice.
    static_cast<IDataSetContainer*>(b)->_NotifyReceivedStopTime();
    EXPECT_TRUE(timer->GetOKToNotifyStopTime());
}

TEST_F(RunControlTest, MonitorRateChangeReachesEveryDataMeasurement)
{
    // The call names no source, and still reaches C, which does not track runs.
    repo->NotifyMonitorRunSampleRateChanged(nullptr, 10.0);
    EXPECT_EQ(log, QStringList({"A MonitorRate 1", "B MonitorRate 1", "C MonitorRate 1"}));
}

// A hardware measurement's blocks reach the data set of the run the store started, and the run's
// parameters describe it.
TEST_F(RunControlTest, SampledBlocksEndUpInTheRunsDataSet)
{
    sensor.period = 0.1;
    hardwareMeasurement.sensor = &sensor;
    mHardware->sensors = {&sensor};
    auto* measurement = new ZSensorMeasurement(repo, hardwareMeasurement.euid);
    // The measurement is connected to its hardware before the store gets it, so it can take
    // samples as soon as the run starts.
    ASSERT_TRUE(measurement->ConnectToMeasurement(&hardwareMeasurement));
    repo->_AddDataSource(measurement);

    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"), RecordingMode::Continuous, 0.0,
                                 false, ZData::MaxTimeValue);
    const ExperimentUID id = repo->GetRunParameterSetID();
    // Each pair is a time and a value. The samples arrive in two blocks, which must end up one
    // after the other in the same data set.
    hardwareMeasurement.Deliver({{0.0, 1.0}, {0.1, 2.0}, {0.2, 3.0}});
    hardwareMeasurement.Deliver({{0.3, 4.0}});
    repo->StopCollectingRunData();
    // This sample comes after the stop and must be dropped: five are delivered in all, but the set
    // holds four.
    hardwareMeasurement.Deliver({{0.4, 5.0}});

    ZDataSet* set = measurement->GetDataSet(RunGroup::Run, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetDataSetID(), id);
    ASSERT_EQ(set->GetDataSize(), 4u);
    for (unsigned int i = 0; i < 4; ++i)
    {
        ZDataValue value;
        ASSERT_EQ(set->GetDataAtIndex(i, value), 0u);
        // The values delivered were 1 to 4, so index 0 must hold 1 and index 3 must hold 4. This
        // checks the order as well as the number.
        EXPECT_DOUBLE_EQ(value.GetValue(), 1.0 + i);
    }
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunNumber).toUInt(), 1u);
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RunName).toString(), QStringLiteral("Walk"));
    EXPECT_EQ(Parameter(id, ZData::DataParameter::RecordingMode).toInt(), 1);
    EXPECT_DOUBLE_EQ(
        Parameter(id, ZData::DataParameter::SampleRates).toMap().value(sensor.euid.ToString()).toDouble(),
        0.1);
}

// A resumed run takes samples past the time at which it was stopped.
TEST_F(RunControlTest, ResumedRunIsNotCutAtTheEarlierStopTime)
{
    hardwareMeasurement.sensor = &sensor;
    auto* measurement = new ZSensorMeasurement(repo, hardwareMeasurement.euid);
    ASSERT_TRUE(measurement->ConnectToMeasurement(&hardwareMeasurement));
    repo->_AddDataSource(measurement);

    // The stop time 0.2 equals the time of the last sample in the first block, which is still
    // taken, so three samples are expected.
    repo->StartCollectingRunData(RunGroup::Run, 1, QStringLiteral("Walk"), RecordingMode::Continuous, 0.0,
                                 false, 0.2);
    hardwareMeasurement.Deliver({{0.0, 1.0}, {0.1, 2.0}, {0.2, 3.0}});
    repo->StopCollectingRunData();
    ZDataSet* set = measurement->GetDataSet(RunGroup::Run, 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetDataSizeFullAccess(), 3u);

    repo->ResumeCollectingRunData(1);
    // Both times lie beyond the earlier limit of 0.2. Had the limit survived the resume, the set
    // would stay at three samples.
    hardwareMeasurement.Deliver({{0.3, 4.0}, {0.4, 5.0}});
    repo->StopCollectingRunData();
    // The pointer fetched before the resume is used again: the resumed run adds to the same data
    // set, and 3 and 2 samples make 5.
    EXPECT_EQ(set->GetDataSizeFullAccess(), 5u);
}
