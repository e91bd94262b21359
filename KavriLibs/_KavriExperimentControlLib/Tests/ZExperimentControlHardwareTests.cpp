/*
 * Checks monitoring from experiment control down to a scripted interface, with the real hardware
 * manager and repository in between. The fixture builds that chain, puts one sensor on it and
 * starts the control. The tests then call StartMonitoring or StopActivity and compare what comes
 * out on several sides: the text log of run control calls, the state notices, the power modes, and
 * the flags of hardware and repository. The recorders hold just what is raised after they
 * subscribe, so the place where a test creates them decides what it sees.
 */
#include "ExperimentControlTestSupport.h"
#include "HardwareTestSupport.h"
#include "RepositoryRunFixture.h"
#include "ZNamespaceFactory.h"
#include <gtest/gtest.h>

using namespace ExperimentControls;
using ExperimentControlTest::PowerModeRecorder;
using ExperimentControlTest::RecordingExperimentControl;
using ExperimentControlTest::StateNoticeLog;

namespace
{
// Experiment control started on the real hardware manager, with one catalogue sensor on a scripted
// interface, and the real repository.
class MonitoringHardwareTest
    : public KavriSensorTest::RepositoryRunFixture<KavriHardwareTest::HardwareFixture>
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use its hardware manager. The sensor sits on
        // its channel before Startup, so the control starts with a sensor already present.
        RepositoryRunFixture::SetUp();
        iface = AddScripted(3, &usb);
        auto* sensor = new KavriSensor(hardware, 5001);
        iface->AddSensorOnNewChannel(sensor);
        sensor->SetInterface(iface);
        control = RecordingExperimentControl::Install();
        control->Startup();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when control may still be
        // null. Shutdown precedes the base, which takes down what the control works on.
        if (control != nullptr)
            control->Shutdown();
        RepositoryRunFixture::TearDown();
    }

    QStringList& RunControlCalls() { return control->runControl.calls; }

    KavriHardwareTest::FramedUsbDriver usb{0x10};
    KavriHardwareTest::ScriptedInterface* iface = nullptr;
    RecordingExperimentControl* control = nullptr;
};

// Notes deleted and recycled runs.
class MonitoringRunDeletions : public ZEventHandlerHost
{
public:
    // Both events lead to the same handler, so an empty list proves that a run was neither deleted
    // nor recycled.
    explicit MonitoringRunDeletions(IExperimentControl& control)
    {
        control.RunDeleted.AddDelegate(MakeDelegate(this, &MonitoringRunDeletions::On));
        control.RunRecycled.AddDelegate(MakeDelegate(this, &MonitoringRunDeletions::On));
    }
    void On(IExperimentControl&, const ZRunEventArgs& args) { runs << args.Run; }
    QList<unsigned int> runs;
};

// Counts the hardware manager's notices that buffered data was flushed.
class MonitoringFlushCounter : public ZEventHandlerHost
{
public:
    explicit MonitoringFlushCounter(Vorlan::IVorlan& hardware)
    {
        hardware.DataBuffersFlushed.AddDelegate(MakeDelegate(this, &MonitoringFlushCounter::On));
    }
    void On(Vorlan::IVorlan&, const ZEventArgs&) { ++flushes; }
    int flushes = 0;
};

TEST_F(MonitoringHardwareTest, StartingClearsAndCollectsTheMonitorRunThenSamplesInPowerModeTwo)
{
    StateNoticeLog notices{*control};
    PowerModeRecorder power;
    const QString name =
        Namespaces::ZNamespaceFactory::Instance()->GetCommonObjectName(QStringLiteral("Run"));

    ASSERT_TRUE(control->GetCanMonitor());
    ASSERT_TRUE(control->StartMonitoring());

    // The monitor run has the fixed number 4294967292, which is 2^32 - 4. Each start reuses it, so
    // the old data has to be deleted before collection begins.
    EXPECT_EQ(
        RunControlCalls(),
        (QStringList{
            QStringLiteral("DeleteDataRun(1, 4294967292, 0, 0)"),
            QStringLiteral("StartCollectingRunData(1, 4294967292, %1, 3, 0.0, 0, MaxTimeValue)").arg(name)}));
    // The order is part of the contract: listeners hear of the coming change from 0 to 4, then of
    // the run, then that the change is done.
    EXPECT_EQ(notices.log,
              (QStringList{QStringLiteral("Changing 0 4"), QStringLiteral("RunCreated 4294967292"),
                           QStringLiteral("Changed 0 4")}));
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Replaying});
    EXPECT_EQ(control->GetState(), State::Monitoring);
    EXPECT_EQ(control->GetCurrentRunID().GetValue(), ZExperimentControl::MonitorRunNumber);
    EXPECT_TRUE(hardware->IsSampling());
    EXPECT_FALSE(hardware->IsDataDeliverySuspended());
    EXPECT_EQ(iface->startFrames.size(), 1);
    EXPECT_TRUE(repo->IsCollectingData());
}

TEST_F(MonitoringHardwareTest, StoppingEndsSamplingAndCollectionAndKeepsTheMonitorRun)
{
    // Monitoring starts before the recorders exist, and the call list is cleared after it, so what
    // is compared below comes from the stop alone.
    ASSERT_TRUE(control->StartMonitoring());
    StateNoticeLog notices{*control};
    MonitoringRunDeletions deletions{*control};
    MonitoringFlushCounter flushes{*hardware};
    PowerModeRecorder power;
    RunControlCalls().clear();

    control->StopActivity();

    EXPECT_EQ(notices.log, (QStringList{QStringLiteral("Changing 4 0"), QStringLiteral("Changed 4 0")}));
    EXPECT_FALSE(hardware->IsSampling());
    EXPECT_EQ(flushes.flushes, 0) << "monitoring stops without flushing";
    EXPECT_TRUE(hardware->IsDataDeliverySuspended());
    EXPECT_EQ(RunControlCalls(), QStringList{QStringLiteral("StopCollectingRunData()")});
    EXPECT_FALSE(repo->IsCollectingData());
    EXPECT_TRUE(deletions.runs.isEmpty());
    EXPECT_EQ(power.modes, std::vector<PowerMode::Enum>{PowerMode::Idle});
}

TEST_F(MonitoringHardwareTest, WithoutASensorOnMonitoringIsRefusedSilently)
{
    // The sensor stays attached and is just turned off. The unchecked cast relies on every sensor
    // the manager lists being a KavriSensor.
    for (Vorlan::ISensor* sensor : hardware->GetSensors())
        static_cast<KavriSensor*>(sensor)->SetSensorTurnedOn(false);
    StateNoticeLog notices{*control};
    EXPECT_FALSE(control->StartMonitoring());
    // The refusal comes before the first notice and before the old monitor run would be deleted,
    // so its data survives.
    EXPECT_TRUE(notices.log.isEmpty());
    EXPECT_TRUE(RunControlCalls().isEmpty());
}
} // namespace
