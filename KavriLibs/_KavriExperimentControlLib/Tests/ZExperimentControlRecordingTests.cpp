/*
 * Drives recording, monitoring and playback end to end: tests feed raw stream bytes of a simulated
 * walk into a fake Vantix device's driver, let the hardware manager poll them, and read the
 * outcome back from the repository. A run goes from StartRecording through feeds to StopActivity
 * or a condition that ends it. What happened on the way is checked in the run control calls and in
 * small event recorders that must subscribe before the step they watch. In the logged notices the
 * states appear as numbers: 0 idle, 1 waiting, 2 recording.
 */
#include "DigitalLoggerTestSupport.h"
#include "ExperimentControlTestSupport.h"
#include "RecordingRoadSupport.h"
#include "FakeVantixDevice.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "IDataTimer.h"
#include "ISensorSettings.h"
#include "InterfaceEventArgs.h"
#include "PlaybackEventArgs.h"
#include "Namespace.h"
#include "SensorEventArgs.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include "ZDataSet.h"
#include "ZExperimentControlErrorEventArgs.h"
#include "ZExperimentSettings.h"
#include "ZNamespaceFactory.h"
#include "ZSensorMeasurement.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace ExperimentControls;
using ExperimentControlTest::RecordingExperimentControl;
using ExperimentControlTest::StateNoticeLog;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// QString. The Qt macros open that namespace when Qt is built with one and do nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace
{
using RecordingRoad::kRoadMotionSensor;
using RecordingRoad::kRoadPeriod;
using RecordingRoad::RoadEchoAt;
using RecordingRoad::RoadExperimentControl;
using RecordingRoad::RoadInt32;
using RecordingRoad::RoadPositionAt;
using RecordingRoad::RoadStreamBlock;
using RecordingRoad::RoadWalkBlock;

// Counts experiment control's Error events.
class RoadErrorCounter : public ZEventHandlerHost
{
public:
    explicit RoadErrorCounter(IExperimentControl& control)
    {
        control.Error.AddDelegate(MakeDelegate(this, &RoadErrorCounter::On));
    }
    void On(IExperimentControl&, const ZExperimentControlErrorEventArgs&) { ++errors; }
    int errors = 0;
};

// The record road's fixture with the checks of its own tests.
class RecordingRoadTest : public RecordingRoad::RoadFixture
{
protected:
    // A stream byte that is no block: the driver stops and the next poll reports a read error.
    void FeedReadError()
    {
        const unsigned char junk = 0x55;
        iface->GetVantixDriver()->QueueMultichannelData(&junk, 1);
        hardware->PollForData();
        hardware->PollForData();
    }

    // Returns a reference, so a test can clear the list between two phases and compare just the
    // later calls.
    QStringList& RunControlCalls() { return control->roadRunControl.calls; }
};

TEST_F(RecordingRoadTest, ContinuousRecordingWithoutConditionsKeepsTheWholeWalkInANewRun)
{
    StateNoticeLog notices{*control};
    const QString name = QStringLiteral("Run #1");
    ASSERT_TRUE(control->GetCanStartRecording());
    Namespaces::ZNumberedObjectID run;

    ASSERT_TRUE(control->StartRecording(run));

    // StartRecording fills in the ID it is given; the first run of a fresh repository is number 1.
    EXPECT_EQ(run.GetValue(), 1u);
    EXPECT_EQ(control->GetState(), State::Recording);
    // Recording deletes the monitor run, 4294967292, before it begins to collect into run 1.
    EXPECT_EQ(
        RunControlCalls(),
        (QStringList{QStringLiteral("DeleteDataRun(1, 4294967292, 1, 0)"),
                     QStringLiteral("StartCollectingRunData(1, 1, %1, 1, 0.0, 0, MaxTimeValue)").arg(name)}));
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 2"), QStringLiteral("RunCreated 1"),
                                        QStringLiteral("Changed 0 2")}));
    EXPECT_TRUE(hardware->IsSampling());
    EXPECT_DOUBLE_EQ(motion->GetSamplePeriod(true), kRoadPeriod);

    // Each position waits for the next echo: 202 echoes give 201 samples.
    FeedWalk(0, 101);
    // Sample 100 needs echo 101, which is the first one of this feed. A driver or sensor that lost
    // its state between polls would drop the sample at this seam.
    FeedWalk(101, 101);
    // The column is fetched while the run still collects, and the pointer is read after the stop.
    ZDataSet* column = position->GetCollectingDataSet();
    ASSERT_NE(column, nullptr);
    control->StopActivity();

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_FALSE(repo->IsCollectingData());
    // The expected positions are worked out with the sensor's own speed of sound, so the
    // comparison doesn't depend on a constant repeated in the test.
    const double speedOfSound = motion->FindMeasurement(100)->GetConstantValue();
    RecordingRoad::ExpectRoadWalk(*column, 201u, 0, speedOfSound);
}

// The game matches one quantity at a time: a suppressed measurement keeps nothing of the run.
TEST_F(RecordingRoadTest, ASuppressedVelocityRecordsNothingWhileThePositionRecords)
{
    auto* velocity =
        dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(motion->FindMeasurement(2)->GetEUID()));
    ASSERT_NE(velocity, nullptr);
    // Suppression belongs to one measurement: switching it on for the velocity must leave the
    // position of the same sensor untouched.
    motion->FindMeasurement(2)->SetDataSuppressed(true);
    EXPECT_TRUE(motion->FindMeasurement(2)->IsDataSuppressed());
    EXPECT_FALSE(motion->FindMeasurement(1)->IsDataSuppressed());
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));

    FeedWalk(0, 101);
    ZDataSet* positions = position->GetCollectingDataSet();
    ZDataSet* velocities = velocity->GetCollectingDataSet();
    control->StopActivity();

    ASSERT_NE(positions, nullptr);
    // Echoes 0 to 100 give samples 0 to 99; the last echo still waits for its successor when the
    // run stops.
    EXPECT_EQ(positions->GetDataSizeFullAccess(), 100u);
    // Having no velocity column and having an empty one both count as nothing recorded.
    if (velocities != nullptr)
    {
        EXPECT_EQ(velocities->GetDataSizeFullAccess(), 0u);
    }

    // Lifting it lets the next run's velocities through.
    motion->FindMeasurement(2)->SetDataSuppressed(false);
    Namespaces::ZNumberedObjectID next;
    // The check needs a new run: the same walk is fed again, so the lifted suppression is what
    // differs from the first recording.
    ASSERT_TRUE(control->StartRecording(next));
    FeedWalk(0, 101);
    velocities = velocity->GetCollectingDataSet();
    control->StopActivity();
    ASSERT_NE(velocities, nullptr);
    EXPECT_GT(velocities->GetDataSizeFullAccess(), 0u);
}

TEST_F(RecordingRoadTest, ManualModeRecordsAtOnceAndBindsNoCondition)
{
    settings->SetRecordingMode(ZData::RecordingMode::Manual);
    // With an active start condition a run could be held in the waiting state. Manual mode has to
    // pass it by and go straight to recording, which the notices below show as 0 to 2.
    ASSERT_EQ(settings->GetStartCondition()->SetActive(true), Error::Ok);
    StateNoticeLog notices{*control};
    Namespaces::ZNumberedObjectID run;

    ASSERT_TRUE(control->StartRecording(run));

    EXPECT_EQ(control->GetState(), State::Recording);
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 2"), QStringLiteral("RunCreated 1"),
                                        QStringLiteral("Changed 0 2")}));
    // Without delegates on the working conditions a trigger would reach no one, so neither
    // condition can start or stop this run.
    EXPECT_FALSE(control->Working()->StartCondition().Triggered.HasDelegates());
    EXPECT_FALSE(control->Working()->StopCondition().Triggered.HasDelegates());
    // The call matches that of the continuous run except for the fourth argument, which is 2 here
    // and 1 there. The filter leaves out the deletion of the monitor run.
    EXPECT_EQ(RunControlCalls().filter(QStringLiteral("StartCollectingRunData")),
              QStringList{QStringLiteral("StartCollectingRunData(1, 1, Run #1, 2, 0.0, 0, MaxTimeValue)")});
}

TEST_F(RecordingRoadTest, AManualTargetThatKeepsNothingCostsTheLaterTargetsNoSample)
{
    settings->SetRecordingMode(ZData::RecordingMode::Manual);
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    auto* velocity =
        dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(motion->FindMeasurement(2)->GetEUID()));
    ASSERT_NE(velocity, nullptr);
    // The token is copied from the position and given a fresh UUID, so the address is well formed
    // but matches no data source. Setting the targets still succeeds; the failure shows when a
    // sample is kept.
    ZDataToken unknown = position->GetDataToken();
    unknown.SetDataSourceID(ExperimentUID::createUuid());
    ASSERT_EQ(control->SetManualSamplingTargets({ZData::ZDataAddress(position->GetDataToken(), 0),
                                                 ZData::ZDataAddress(unknown, 0),
                                                 ZData::ZDataAddress(velocity->GetDataToken(), 0)}),
              Error::Ok);
    ExperimentControlTest::LogCapture capture;

    for (int press = 0; press < 2; ++press)
    {
        // The first press follows echoes 0 to 9 and the second echoes 10 to 19, so there is new
        // data to keep each time. KeepSample goes on past the failing second target and still
        // returns its error.
        FeedWalk(10 * press, 10);
        EXPECT_EQ(control->KeepSample(), Error::InvalidParameterValue) << press;
    }

    const QVector<ZData::ZDataAddress> targets = control->GetManualSamplingTargets();
    ASSERT_EQ(targets.size(), 3);
    // A target's row index moves on by one for each sample it keeps: two presses take it from 0 to
    // 2, while the failing target stays at 0.
    EXPECT_EQ(targets[0].GetRowIndex(), 2);
    EXPECT_EQ(targets[1].GetRowIndex(), 0);
    EXPECT_EQ(targets[2].GetRowIndex(), 2) << "the target after the failing one keeps both samples";
    ZDataSet* velocities = velocity->GetCollectingDataSet();
    ASSERT_NE(velocities, nullptr);
    // Twenty echoes came in, but the non-preview size counts just the two samples kept by the
    // presses.
    EXPECT_EQ(velocities->GetNonPreviewDataSize(), 2u);
    EXPECT_EQ(position->GetCollectingDataSet()->GetNonPreviewDataSize(), 2u);

    // The failure is logged with its source file named from the tree, not from the build folder.
    const QStringList errors = capture.lines.filter(QStringLiteral("\"InvalidParameterValue\""));
    // One line is expected for each press. The size is asserted before the first line is read, as
    // indexing an empty list would be invalid.
    ASSERT_EQ(errors.size(), 2);
    // Captures the unbroken text between "in" and ", line". A path with a space in it would not
    // match and would leave the capture empty.
    const QRegularExpression file(QStringLiteral("in\\s+(\\S+)\\s+, line"));
    EXPECT_EQ(
        file.match(errors[0]).captured(1),
        QStringLiteral("KavriLibs/_KavriExperimentControlLib/CrossPlatform/ZExperimentControl.Recording.cpp"))
        << errors[0].toStdString();
}

TEST_F(RecordingRoadTest, APeriodTheSensorRefusesEndsInIdleWithTheHardwareErrorLogged)
{
    // A sensor that samples already keeps its period.
    ASSERT_EQ(hardware->StartSampling(false), 0);
    StateNoticeLog notices{*control};
    ExperimentControlTest::LogCapture capture;
    Namespaces::ZNumberedObjectID run;

    EXPECT_FALSE(control->StartRecording(run));

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(control->GetLastHardwareError(), ZExperimentControl::kGeneralError);
    // The first notice announces recording, but the second reports 0 to 0: a failed start is still
    // closed with a Changed notice. No RunCreated stands between them because the period is set
    // before a run is made.
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 2"), QStringLiteral("Changed 0 0")}));
    EXPECT_EQ(RunControlCalls(), QStringList{}) << "no run is created";
    EXPECT_FALSE(capture.lines.filter(QStringLiteral("\"HardwareError\"")).isEmpty());
    // The sampling that the test began by itself is stopped as well, so a failed start leaves the
    // hardware at rest.
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_FALSE(repo->IsCollectingData());
}

TEST_F(RecordingRoadTest, AReadErrorWhileRecordingStopsTheRunWithoutAnErrorEvent)
{
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    FeedWalk(0, 10);
    // The counter is attached just before the junk is fed, so it sees what the read error raises
    // and nothing from the start.
    RoadErrorCounter errors{*control};

    FeedReadError();

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(errors.errors, 0);
    // The cause isn't lost for lack of an event: it can still be asked for as the last hardware
    // error.
    EXPECT_EQ(control->GetLastHardwareError(), ZExperimentControl::kDataReadError);
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_FALSE(repo->IsCollectingData());
}

TEST_F(RecordingRoadTest, AReadErrorWhileMonitoringRestartsSampling)
{
    ASSERT_TRUE(control->StartMonitoring());
    FeedWalk(0, 10);
    // The count is taken after monitoring has made its own start request, so the one extra request
    // expected below is the restart.
    const int starts = device->Count(VantixDriver::kStartSamplingRequest);

    FeedReadError();

    EXPECT_EQ(control->GetState(), State::Monitoring);
    EXPECT_EQ(control->GetLastHardwareError(), ZExperimentControl::kDataReadError);
    EXPECT_TRUE(hardware->IsSampling());
    EXPECT_EQ(device->Count(VantixDriver::kStartSamplingRequest), starts + 1);
}

TEST_F(RecordingRoadTest, UnpluggingTheSensorEndsEveryCollectingState)
{
    const struct
    {
        const char* name;
        bool monitor;
    } rows[] = {{"recording", false}, {"monitoring", true}};
    for (const auto& row : rows)
    {
        Namespaces::ZNumberedObjectID run;
        // The ASSERT macros expand to an if and else of their own. GoogleTest shields them, so the
        // else below still belongs to the test of row.monitor.
        if (row.monitor)
            ASSERT_TRUE(control->StartMonitoring()) << row.name;
        else
            ASSERT_TRUE(control->StartRecording(run)) << row.name;
        ASSERT_TRUE(control->IsCollecting()) << row.name;

        // The fake device only changes its answer here; the hardware manager and the control learn
        // of the missing sensor through the connection poll that follows.
        device->SetSensorPresent(0, false);
        iface->PollForConnections();

        EXPECT_EQ(control->GetState(), State::Idle) << row.name;
        EXPECT_FALSE(hardware->IsSampling()) << row.name;
        EXPECT_FALSE(repo->IsCollectingData()) << row.name;
        device->SetSensorPresent(0, true);
        iface->PollForConnections();
        // The sensor object found after plugging in again need not be the earlier one, so the
        // fixture's pointer is renewed. The next row would otherwise work with a stale sensor.
        motion = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_TRUE(motion != nullptr && motion->IsSensorConnected()) << row.name;
    }
}
} // namespace

namespace
{
// Notes deleted runs with their numbers.
class RoadRunDeletions : public ZEventHandlerHost
{
public:
    explicit RoadRunDeletions(IExperimentControl& control)
    {
        control.RunDeleted.AddDelegate(MakeDelegate(this, &RoadRunDeletions::On));
    }
    void On(IExperimentControl&, const ZRunEventArgs& args) { runs << args.Run; }
    QList<unsigned int> runs;
};
} // namespace

TEST_F(RecordingRoadTest, ADeviceRefusingToStartEndsCollectionAndDeletesTheNewRun)
{
    // One failure is queued for the start request. It is the device that refuses, late in the
    // start, after the control has already done its own part.
    device->QueueReplies(VantixDriver::kStartSamplingRequest,
                         {KavriTest::FakeVantixDevice::Reply::Failure()});
    RoadRunDeletions deletions{*control};
    Namespaces::ZNumberedObjectID run;

    EXPECT_FALSE(control->StartRecording(run));

    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_EQ(control->GetLastHardwareError(), ZExperimentControl::kFailedToStartSampling);
    EXPECT_FALSE(repo->IsCollectingData()) << "the run started collecting before sampling failed";
    // Run 1 existed for a moment, because the run is created and collecting before the device is
    // asked to sample. The failure therefore has to undo both, and no empty run stays in the list.
    EXPECT_EQ(deletions.runs, QList<unsigned int>{1u});
    EXPECT_TRUE(control->GetRunIDs().isEmpty());
}

TEST_F(RecordingRoadTest, ResumingAnswersWhetherTheRunReallyGoesOn)
{
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    FeedWalk(0, 11);
    control->StopActivity();
    ASSERT_EQ(control->GetRunIDs(), QList<unsigned int>{1u});

    // The queued failure is used up by the first resume, so the second one meets a device that
    // starts normally.
    device->QueueReplies(VantixDriver::kStartSamplingRequest,
                         {KavriTest::FakeVantixDevice::Reply::Failure()});
    // A failed resume must keep the run, unlike a failed new recording: it holds earlier data, and
    // the second resume below continues the same ID.
    EXPECT_FALSE(control->ResumeRecording(run));
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(repo->IsCollectingData());

    EXPECT_TRUE(control->ResumeRecording(run));
    EXPECT_EQ(control->GetState(), State::Recording);
}

namespace
{
// Settings that note the sensors they hear of, as "<settings ID> <event> <sensor ID>".
class RoadSpySettings : public ZExperimentSettings
{
public:
    // The sets of one test write to the same list, so the log also shows the order in which the
    // sets were told.
    RoadSpySettings(unsigned int id, QStringList& log) : ZExperimentSettings(id), mLog(log) {}
    void OnSensorAdded(Vorlan::ISensorInfo* sensor) override { Note("added", sensor); }
    void OnSensorRemoved(Vorlan::ISensorInfo* sensor) override { Note("removed", sensor); }

private:
    void Note(const char* what, Vorlan::ISensorInfo* sensor)
    {
        mLog << QStringLiteral("%1 %2 %3").arg(GetID()).arg(QLatin1String(what)).arg(sensor->GetSensorID());
    }
    QStringList& mLog;
};

// Counts experiment control's notices of interface connections.
class RoadConnectionNotices : public ZEventHandlerHost
{
public:
    explicit RoadConnectionNotices(IExperimentControl& control)
    {
        control.InterfaceConnectionChanged.AddDelegate(MakeDelegate(this, &RoadConnectionNotices::On));
    }
    void On(IExperimentControl&, const ZExperimentControlEventArgs& args)
    {
        ++notices;
        // The event shares its argument type with state changes. NoState on both sides tells a
        // listener that just a connection changed.
        EXPECT_EQ(args.oldState, ZExperimentControlEventArgs::NoState);
        EXPECT_EQ(args.newState, ZExperimentControlEventArgs::NoState);
    }
    int notices = 0;
};
} // namespace

TEST_F(RecordingRoadTest, SensorsReachNumberedSettingsInOrderButNotTheTimerOrTheSetAsideSensor)
{
    QStringList log;
    // The sets go in as 0, 7, 2 but are expected to hear of sensors as 2, 7. The order follows the
    // ID and not the insertion, and set 0 hears nothing.
    control->PutSettings(std::make_unique<RoadSpySettings>(0, log));
    control->PutSettings(std::make_unique<RoadSpySettings>(7, log));
    control->PutSettings(std::make_unique<RoadSpySettings>(2, log));
    // These two sensors carry reserved IDs. Their events must be filtered out by ID, since they
    // are raised in the same way as the one for the motion sensor.
    KavriSensor timerSensor{hardware, ZExperimentControl::kCustomTimerSensorID};
    KavriSensor asideSensor{hardware, ZExperimentControl::kSetAsideSensorID};
    for (Vorlan::ISensor* sensor :
         {static_cast<Vorlan::ISensor*>(&timerSensor), static_cast<Vorlan::ISensor*>(&asideSensor),
          static_cast<Vorlan::ISensor*>(motion)})
    {
        Vorlan::SensorEventArgs args{sensor};
        // Raising the event by hand reaches the control without plugging anything in, so the
        // motion sensor that is already there can be announced again.
        hardware->SensorAdded.Raise(*hardware, args);
    }
    EXPECT_EQ(log, (QStringList{QStringLiteral("2 added 1130"), QStringLiteral("7 added 1130")}));

    log.clear();
    Vorlan::SensorEventArgs removed{motion};
    hardware->SensorRemoved.Raise(*hardware, removed);
    // The repeated removal must add nothing to the log, so each set is told of it once.
    hardware->SensorRemoved.Raise(*hardware, removed);
    EXPECT_EQ(log, (QStringList{QStringLiteral("2 removed 1130"), QStringLiteral("7 removed 1130")}))
        << "a second removal before the restoration is not passed on";
}

TEST_F(RecordingRoadTest, AnInterfaceDisconnectingEndsARecordingSilentlyAndIsAnnouncedWhenIdle)
{
    ASSERT_TRUE(control->AnyInterfacesConnected());
    Vorlan::InterfaceEventArgs args{iface};
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    RoadConnectionNotices notices{*control};

    // Only the event is raised; the interface itself stays as it was. AnyInterfacesConnected
    // therefore has to follow these events for the checks below to hold.
    hardware->InterfaceDisconnected.Raise(*hardware, args);
    EXPECT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(repo->IsCollectingData());
    // While recording, the disconnection shows as the end of the run and not as a connection
    // notice.
    EXPECT_EQ(notices.notices, 0);
    EXPECT_FALSE(control->AnyInterfacesConnected());

    hardware->InterfaceConnected.Raise(*hardware, args);
    // Once idle, both directions are announced: connecting makes the count 1 and the next
    // disconnection makes it 2.
    EXPECT_EQ(notices.notices, 1);
    EXPECT_TRUE(control->AnyInterfacesConnected());
    hardware->InterfaceDisconnected.Raise(*hardware, args);
    EXPECT_EQ(notices.notices, 2);
}

namespace
{
// State changes as "<old> <new> <byCondition> run <n>".
class RoadStateLog : public ZEventHandlerHost
{
public:
    explicit RoadStateLog(IExperimentControl& control)
    {
        control.StateChanged.AddDelegate(MakeDelegate(this, &RoadStateLog::On));
    }
    // The third number is 1 when a condition caused the change and 0 when a call did, which tells
    // a timed stop from a StopActivity.
    void On(IExperimentControl&, const ZExperimentControlEventArgs& a)
    {
        log << QStringLiteral("%1 %2 %3 run %4")
                   .arg(a.oldState)
                   .arg(a.newState)
                   .arg(a.byCondition)
                   .arg(a.run.GetValue());
    }
    QStringList log;
};

// Counts the hardware manager's notices that buffered data was flushed.
class RoadFlushCounter : public ZEventHandlerHost
{
public:
    explicit RoadFlushCounter(Vorlan::IVorlan& hardware)
    {
        hardware.DataBuffersFlushed.AddDelegate(MakeDelegate(this, &RoadFlushCounter::On));
    }
    void On(Vorlan::IVorlan&, const ZEventArgs&) { ++flushes; }
    int flushes = 0;
};

using RecordingRoad::RoadArm;
} // namespace

// The built-in activity's set: a 3 s count-down on the data timer, a stop at 10 s, the motion sensor at
// its own 0.05 s.
TEST_F(RecordingRoadTest, TheRecordRoadCountsDownOnTheDataTimerAndKeepsTenSecondsOfTheWalk)
{
    const ExperimentUID timer = repo->GetDataTimer()->GetDataSourceID();
    RoadArm(*settings->GetStartCondition(), timer, 3.0, 3.0);
    RoadArm(*settings->GetStopCondition(), timer, 10.0, 0.0);
    // The common rate is 1 s while the sensor's own is 0.05 s. The period checked after the start
    // shows that the sensor's own rate wins.
    settings->SetCommonSamplingRate(SamplingRate(1.0, ZData::UnitType::Seconds));
    ISensorSettings* own = settings->GetSensorSettings().Find(motion->GetEUID());
    ASSERT_NE(own, nullptr);
    own->SetSamplingRate(SamplingRate(kRoadPeriod, ZData::UnitType::Seconds), false);
    settings->SetActiveSensor(own, false);
    StateNoticeLog notices{*control};
    RoadStateLog states{*control};
    RoadFlushCounter flushes{*hardware};

    ASSERT_TRUE(control->GetCanStartRecording());
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    EXPECT_EQ(run.GetValue(), 1u);
    EXPECT_EQ(control->GetState(), State::Waiting);
    EXPECT_DOUBLE_EQ(motion->GetSamplePeriod(true), kRoadPeriod);
    EXPECT_EQ(RunControlCalls(),
              (QStringList{QStringLiteral("DeleteDataRun(1, 4294967292, 1, 0)"),
                           QStringLiteral("StartCollectingRunData(1, 1, Run #1, 4, 3.0, 1, 10)")}));
    // Changing announces recording, 2, but Changed arrives with waiting, 1, because the start
    // condition holds the run back. The run itself is created already.
    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 0 2"), QStringLiteral("RunCreated 1"),
                                        QStringLiteral("Changed 0 1")}));
    RunControlCalls().clear();

    // Sample 60 is device time 3 s; it is reported when sample 61 arrives.
    FeedWalk(0, 61);
    // Echoes 0 to 60 report samples 0 to 59, the last at 2.95 s, so the count-down has not run out
    // yet.
    EXPECT_EQ(control->GetState(), State::Waiting);
    FeedWalk(61, 1);
    EXPECT_EQ(control->GetState(), State::Recording);
    EXPECT_EQ(RunControlCalls(), QStringList{QStringLiteral("StartKeepingCollectedData(3, 0)")});
    ZDataSet* column = position->GetCollectingDataSet();
    ASSERT_NE(column, nullptr);

    // The data timer reaches 10 s once every stream has its data up to there: the stop condition ends the
    // run.
    RunControlCalls().clear();
    // Ten seconds after device time 3 s is sample 260, which needs echo 261. The feeds can go on
    // to echo 311, so the loop ends by the state change if the stop condition works and by the
    // bound if it doesn't.
    for (int first = 62; first < 312 && control->GetState() == State::Recording; first += 50)
        FeedWalk(first, 50);

    // first() must not be called on an empty list, hence the assert before it.
    ASSERT_FALSE(RunControlCalls().isEmpty());
    // The stop time has to be the first call after recording began and must come just once, so the
    // run is cut at 10 s whatever arrived beyond it.
    EXPECT_EQ(RunControlCalls().first(), QStringLiteral("SetRunStopTime(10)"));
    EXPECT_EQ(RunControlCalls().filter(QStringLiteral("SetRunStopTime")).size(), 1);
    EXPECT_EQ(control->GetState(), State::Idle);
    // The user's start leads to waiting without a condition; both later changes, to recording and
    // back to idle, are made by conditions.
    EXPECT_EQ(states.log, (QStringList{QStringLiteral("0 1 0 run 1"), QStringLiteral("1 2 1 run 1"),
                                       QStringLiteral("2 0 1 run 1")}));
    EXPECT_EQ(flushes.flushes, 1);
    EXPECT_EQ(control->deepest, 2) << "the flush notice runs ForceIdle inside the stop";
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_FALSE(repo->IsCollectingData());

    const double speedOfSound = motion->FindMeasurement(100)->GetConstantValue();
    // Ten seconds at 0.05 s are 200 intervals, and with both ends kept that makes 201 samples.
    ASSERT_EQ(column->GetDataSizeFullAccess(), 201u);
    for (unsigned int i = 0; i < 201; ++i)
    {
        ZDataValue x;
        ZDataValue y;
        // Both reads return 0 on success. The assert stops the test before an unfilled value could
        // be compared.
        ASSERT_EQ(column->GetIndependentValueAtIndexFullAccess(i, x), 0u);
        ASSERT_EQ(column->GetDataAtIndexFullAccess(i, y), 0u);
        EXPECT_NEAR(x.GetValue(), kRoadPeriod * i, 1e-9) << i;
        // Time starts again at 0 when recording begins, while the walk goes on: kept sample 0 is
        // device sample 60 at 3 s, and kept sample 200 is device sample 260 at 13 s.
        EXPECT_NEAR(y.GetValue(), RoadPositionAt(int(i) + 60, speedOfSound), 1e-9) << i;
    }
}

namespace
{
constexpr int kFastRotarySensor = 1131;
constexpr double kFastPeriod = 0.001;

// The rotary sensor's count for record `index`: a back-and-forth turn, so a lost or doubled record shows.
int FastCountAt(int index)
{
    // Since 7 and 1999 share no factor, 1999 records in a row have different counts, from -999 to
    // 999. Index 0 gives -999, 1 gives -992, and 286 wraps to 2002 % 1999 - 999 = -996.
    return (index * 7) % 1999 - 999;
}

QByteArray FastCountRecords(int first, int count)
{
    QByteArray data;
    for (int i = first; i < first + count; ++i)
        data += RoadInt32(FastCountAt(i));
    return data;
}

// The column the repository kept against what a sensor of the same kind made of the same records.
void ExpectColumnMatchesTwin(ZDataSet& column, const KavriSensorTest::StreamRecorder& twin, const char* what)
{
    // Equal sizes keep the index into twin.points in range below. A failed assert leaves just this
    // helper, and the calling test goes on with its next line.
    ASSERT_EQ(column.GetDataSizeFullAccess(), twin.points.size()) << what;
    for (unsigned int i = 0; i < twin.points.size(); ++i)
    {
        ZDataValue x;
        ZDataValue y;
        ASSERT_EQ(column.GetIndependentValueAtIndexFullAccess(i, x), 0u) << what;
        ASSERT_EQ(column.GetDataAtIndexFullAccess(i, y), 0u) << what;
        ASSERT_NEAR(x.GetValue(), twin.points[i].x, 1e-9) << what << ' ' << i;
        ASSERT_NEAR(y.GetValue(), twin.points[i].y, 1e-9) << what << ' ' << i;
    }
}
} // namespace

// A 1 kHz sensor beside the motion sensor, its records arriving in bursts larger than one stream read.
TEST_F(RecordingRoadTest, BurstsFromAFastSensorBesideTheMotionSensorLoseNoSample)
{
    // Presence and data sheet are both set before the poll, because the poll is what finds and
    // identifies the sensor.
    device->SetSensorPresent(1, true);
    // The first two bytes of the encoded ID are enough, as 1131 fits into 16 bits. The ID of the
    // sensor that was found is checked further down.
    device->SetDataSheet(1, RoadInt32(kFastRotarySensor).left(2));
    iface->PollForConnections();
    KavriSensor* rotary = iface->GetChannels()[1]->GetKavriSensor();
    ASSERT_NE(rotary, nullptr);
    ASSERT_EQ(rotary->GetSensorID(), kFastRotarySensor);
    auto* angle =
        dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(rotary->FindMeasurement(11)->GetEUID()));
    ASSERT_NE(angle, nullptr);

    const ExperimentUID timer = repo->GetDataTimer()->GetDataSourceID();
    // Just a stop condition is armed, so the run goes to recording at once and ends at 10 s.
    RoadArm(*settings->GetStopCondition(), timer, 10.0, 0.0);
    const struct
    {
        KavriSensor* sensor;
        double period;
    } rates[] = {{motion, kRoadPeriod}, {rotary, kFastPeriod}};
    for (const auto& rate : rates)
    {
        ISensorSettings* own = settings->GetSensorSettings().Find(rate.sensor->GetEUID());
        ASSERT_NE(own, nullptr);
        // Each sensor gets its own rate. The data timer must then follow two streams that differ
        // fiftyfold in speed, and the stop has to wait until both have reached 10 s.
        own->SetSamplingRate(SamplingRate(rate.period, ZData::UnitType::Seconds), false);
    }
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    ASSERT_EQ(control->GetState(), State::Recording);
    ASSERT_DOUBLE_EQ(motion->GetSamplePeriod(true), kRoadPeriod);
    ASSERT_DOUBLE_EQ(rotary->GetSamplePeriod(true), kFastPeriod);
    ZDataSet* positions = position->GetCollectingDataSet();
    ZDataSet* angles = angle->GetCollectingDataSet();
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(angles, nullptr);

    // 2 s a burst: 8000 bytes of the fast sensor, then the motion sensor's 40 echoes; on to 12 s.
    for (int burst = 0; burst < 6 && control->GetState() == State::Recording; ++burst)
    {
        // Both parts of a burst cover the same two seconds: burst 2 starts at record 4000, which
        // is 4 s at 0.001 s, and at echo 80, which is 4 s at 0.05 s.
        const QByteArray fast = FastCountRecords(burst * 2000, 2000);
        const QByteArray stream = RoadStreamBlock(1, fast) + RoadWalkBlock(burst * 40, 40);
        // The test is worth something only if a burst doesn't fit into one read. A larger read
        // size would otherwise let it pass without splitting a block across polls.
        ASSERT_GT(stream.size(), VantixDriver::kStreamReadSize);
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
        hardware->PollForData();
        // No Qt event loop runs during the test, so posted events get their turn here between
        // polls.
        QCoreApplication::processEvents();
    }
    // A poll reads one stream buffer a port: the backlog drains on the polls that follow.
    for (int poll = 0; poll < 20 && control->GetState() == State::Recording; ++poll)
    {
        hardware->PollForData();
        QCoreApplication::processEvents();
    }
    // If the stop condition never fired, the loop above gave up after 20 polls and the test ends
    // here, before the columns are compared.
    ASSERT_EQ(control->GetState(), State::Idle);
    EXPECT_FALSE(repo->IsCollectingData());

    // The twins take the records up to 10 s in one block (a position waits for the next echo); idle
    // experiment control holds sensor data back, so the test lets it through for them.
    hardware->SetDataDeliverySuspended(false);
    std::unique_ptr<KavriSensor> motionTwin = Build(kRoadMotionSensor);
    std::unique_ptr<KavriSensor> rotaryTwin = Build(kFastRotarySensor);
    // A false result means that the period was accepted. The twins need the rates of the real
    // sensors, or their times would not match.
    ASSERT_FALSE(motionTwin->SetSamplePeriod(kRoadPeriod));
    ASSERT_FALSE(rotaryTwin->SetSamplePeriod(kFastPeriod));
    // The recorders are attached before sampling starts, so they see the very first point.
    KavriSensorTest::StreamRecorder motionRecords{motionTwin->FindMeasurement(1)};
    KavriSensorTest::StreamRecorder rotaryRecords{rotaryTwin->FindMeasurement(11)};
    motionTwin->StartSampling();
    rotaryTwin->StartSampling();
    // The twin takes its data directly and not through the driver, so the first four bytes of the
    // stream block are cut off. The counts below are built without a block and need no cut. Echoes
    // 0 to 201 give 201 positions, from 0 to 10 s.
    QByteArray echoes = RoadWalkBlock(0, 202).mid(4);
    // An angle doesn't wait for the next record: 10001 records at 0.001 s give 10001 points, from
    // 0 to 10 s with both ends.
    QByteArray counts = FastCountRecords(0, 10001);
    ASSERT_TRUE(
        motionTwin->ProcessData(reinterpret_cast<unsigned char*>(echoes.data()), echoes.size(), false));
    ASSERT_TRUE(
        rotaryTwin->ProcessData(reinterpret_cast<unsigned char*>(counts.data()), counts.size(), false));
    // The reference itself is checked first, so a twin that produced too little can't make a short
    // column look right.
    ASSERT_EQ(motionRecords.points.size(), 201u);
    ASSERT_EQ(rotaryRecords.points.size(), 10001u);

    ExpectColumnMatchesTwin(*positions, motionRecords, "position");
    ExpectColumnMatchesTwin(*angles, rotaryRecords, "angle");
    ZDataValue last;
    // Index 10000 is the last point, at 10000 * 0.001 = 10 s: the run keeps the sample on the stop
    // time and none after it.
    ASSERT_EQ(angles->GetIndependentValueAtIndexFullAccess(10000, last), 0u);
    EXPECT_NEAR(last.GetValue(), 10.0, 1e-9);
}

// What experiment control reports of the replay clock, as "kind time speed".
class RoadPlaybackLog : public ZEventHandlerHost
{
public:
    explicit RoadPlaybackLog(IExperimentControl& control)
    {
        control.PlaybackChanged.AddDelegate(MakeDelegate(this, &RoadPlaybackLog::On));
    }
    // The arguments are copied into the vector, so they can be read after the event has returned.
    void On(IExperimentControl&, const PlaybackEventArgs& args) { events.push_back(args); }
    std::vector<PlaybackEventArgs> events;
};

TEST_F(RecordingRoadTest, PlaybackReplaysARecordedRunFromItsStartAndKeepsThePositionInTheActiveSet)
{
    // Nothing has been recorded yet, so there is no run to play.
    EXPECT_FALSE(control->GetCanPlayback());
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    FeedWalk(0, 101);
    FeedWalk(101, 101);
    control->StopActivity();
    // Recording makes its run the playback run of the active set, without the test choosing one.
    ASSERT_EQ(settings->GetPlaybackRun().GetValue(), run.GetValue());
    // Infinity is no position inside the run. Playback has to take the start of the span instead,
    // as PlaybackAtStart confirms below.
    settings->SetPlaybackPosition(run.GetValue(), std::numeric_limits<double>::infinity());
    ASSERT_TRUE(control->GetCanPlayback());
    RoadPlaybackLog log{*control};

    ASSERT_EQ(control->PlaybackStart(), Error::Ok);

    ASSERT_EQ(control->GetState(), State::Playback);
    // PlaybackStart enters the playback state but leaves the clock paused; PlaybackPlay is what
    // sets it going.
    EXPECT_TRUE(control->PlaybackCanPlay());
    EXPECT_FALSE(control->PlaybackIsPlaying());
    double start = 0.0;
    double end = 0.0;
    control->PlaybackGetTimeSpan(start, end);
    ASSERT_LT(start, end);
    EXPECT_TRUE(control->PlaybackAtStart());
    EXPECT_DOUBLE_EQ(control->PlaybackGetPosition(), start);

    // Positions are kept inside the span.
    control->PlaybackSetPosition(end + 100.0);
    EXPECT_TRUE(control->PlaybackAtEnd());
    control->PlaybackSetPosition(start - 100.0);
    EXPECT_TRUE(control->PlaybackAtStart());

    // Every time update becomes the active set's position of its playback run.
    log.events.clear();
    control->PlaybackSetPosition(5.0);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().kind, unsigned(PlaybackEventArgs::TimeUpdated));
    // The event and the set are compared with the position the clock reports and not with 5.0, so
    // the checks hold even if the clock settles on a nearby time.
    EXPECT_DOUBLE_EQ(log.events.back().time, control->PlaybackGetPosition());
    EXPECT_DOUBLE_EQ(settings->GetPlaybackPosition(run.GetValue()), control->PlaybackGetPosition());

    // The alternate steps move exactly like the plain ones; an unknown target does nothing.
    const double before = control->PlaybackGetPosition();
    control->PlaybackSkip(Playback::StepAhead);
    // The step length is measured from the first move. Two steps ahead must then land on before +
    // 2 * step, and two steps back on before.
    const double step = control->PlaybackGetPosition() - before;
    ASSERT_GT(step, 0.0);
    control->PlaybackSkip(Playback::StepAheadAlternate);
    EXPECT_NEAR(control->PlaybackGetPosition(), before + 2 * step, 1e-9);
    control->PlaybackSkip(Playback::StepBackAlternate);
    control->PlaybackSkip(Playback::StepBack);
    EXPECT_NEAR(control->PlaybackGetPosition(), before, 1e-9);
    control->PlaybackSkip(static_cast<Playback::Enum>(6));
    EXPECT_NEAR(control->PlaybackGetPosition(), before, 1e-9);

    // A speed or volume change while paused reports a pause.
    int slowest = 0;
    int fastest = 0;
    control->PlaybackGetSpeedRange(slowest, fastest);
    ASSERT_EQ(slowest, -4);
    log.events.clear();
    control->PlaybackSetSpeed(slowest);
    // At the low end of the range a further decrease must be refused while an increase stays
    // possible.
    EXPECT_FALSE(control->PlaybackCanDecreaseSpeed());
    EXPECT_TRUE(control->PlaybackCanIncreaseSpeed());
    control->PlaybackSetVolume(0.25);
    // One event comes from the speed and one from the volume. The second still carries the slowest
    // speed, as changing the volume leaves it alone.
    ASSERT_EQ(log.events.size(), 2u);
    for (const PlaybackEventArgs& args : log.events)
    {
        EXPECT_EQ(args.kind, unsigned(PlaybackEventArgs::Paused));
        EXPECT_EQ(args.speed, slowest);
    }

    // Playing takes the set's speed and reports it.
    settings->SetPlaybackSpeed(0);
    log.events.clear();
    // The clock still stands at the slowest speed from above while the set now says 0, so the
    // speed read after this call shows that playing takes the value of the set.
    ASSERT_EQ(control->PlaybackPlay(), Error::Ok);
    EXPECT_TRUE(control->PlaybackIsPlaying());
    EXPECT_EQ(control->PlaybackGetSpeed(), 0);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().kind, unsigned(PlaybackEventArgs::Playing));
    control->PlaybackPause();
    EXPECT_FALSE(control->PlaybackIsPlaying());
    EXPECT_EQ(log.events.back().kind, unsigned(PlaybackEventArgs::Paused));

    // A later playback resumes where the set's position was left.
    const double left = settings->GetPlaybackPosition(run.GetValue());
    // The position was read from the set before the stop, so the comparison after the restart uses
    // the value that playback left behind.
    ASSERT_EQ(control->PlaybackStop(), Error::Ok);
    EXPECT_EQ(control->GetState(), State::Idle);
    log.events.clear();
    control->PlaybackSetVolume(0.5);
    // Outside playback a volume change raises no PlaybackChanged event, as listeners would
    // otherwise be told of a pause while idle.
    EXPECT_TRUE(log.events.empty());
    ASSERT_EQ(control->PlaybackStart(), Error::Ok);
    // A stored position inside the span is taken up again, in contrast to the infinite one at the
    // first start.
    EXPECT_NEAR(control->PlaybackGetPosition(), left, 1e-9);
    control->PlaybackStop();
}
