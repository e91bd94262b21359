/*
 * Lets tests drive experiment control against the real repository while hardware, log output and
 * power requests are replaced or observed. A call from the control goes through RunControl() to
 * the recording run control, which may write a text line and then forwards it to
 * ZData::Repository(). The fixture builds the hardware double, the repository and the control in
 * that order and takes them down in reverse. The recorders hook into process-wide handlers while
 * they live, and the subscribers attach to the control's events.
 */
#pragma once
#include "IRepositoryRunControl.h"
#include "StartedRepository.h"
#include "ZDataConstants.h"
#include "StorageTestFolder.h"
#include "VorlanManagerTestDouble.h"
#include "ZDataRepository.h"
#include "ZExperimentControl.h"
#include "ZPowerManager.h"
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace ExperimentControlTest
{
// The hardware manager double with a scriptable sampling result; it records the sampling calls.
class SamplingHardwareDouble : public KavriTest::VorlanManagerTestDouble
{
public:
    // The outcome is scripted: with startResult 0 the double reports that it is sampling, with
    // another value the start fails and IsSampling() turns false. The call is listed in both
    // cases, with flags as digits, so a restart reads "StartSampling(1)".
    int StartSampling(bool restart) override
    {
        calls << QStringLiteral("StartSampling(%1)").arg(restart);
        sampling = startResult == 0;
        return startResult;
    }
    // Stopping succeeds whatever startResult holds, and also when nothing was sampling.
    int StopSampling(bool flushed, bool restart) override
    {
        calls << QStringLiteral("StopSampling(%1, %2)").arg(flushed).arg(restart);
        sampling = false;
        return 0;
    }
    bool IsSampling() const override { return sampling; }
    void SetDataDeliverySuspended(bool suspended) override
    {
        // Only noted: suspending the delivery leaves `sampling` as it is.
        calls << QStringLiteral("SetDataDeliverySuspended(%1)").arg(suspended);
    }

    // Set this before the start it should affect; it stays in force for later starts too.
    int startResult = 0;
    bool sampling = false;
    QStringList calls;
};

// Debug lines written while it lives.
class LogCapture
{
public:
    // The pointer is set before the handler goes in, so the first message already finds its
    // capture. There is one pointer for the process, so keep just one capture alive at a time.
    LogCapture()
    {
        Current() = this;
        mPrevious = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        // The former handler returns before the pointer is cleared, the reverse of the
        // constructor's order.
        qInstallMessageHandler(mPrevious);
        Current() = nullptr;
    }
    // A copy's destructor would put the handler back a second time and clear the pointer while the
    // first capture still lives.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines;

private:
    // Qt takes a plain function as message handler, with no room for an object, so Handle finds
    // its capture through this static. Keeping it inside a function spares the header a separate
    // definition.
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    // Takes messages of every type, not just debug ones, and keeps the text alone. They are not
    // passed on to the former handler, so they do not appear in the usual output while a capture
    // lives.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (Current() != nullptr)
            Current()->lines << text;
    }
    QtMessageHandler mPrevious = nullptr;
};

// Power-mode requests in order, while it lives.
class PowerModeRecorder
{
public:
    PowerModeRecorder()
    {
        // The observer holds `this`, so the recorder must stay where it is until its destructor
        // removes the observer; hence the deleted copies.
        ZPowerManager::SetModeObserver([this](PowerMode::Enum mode) { modes.push_back(mode); });
    }
    // Sets an empty observer and does not bring back one that was set earlier.
    ~PowerModeRecorder() { ZPowerManager::SetModeObserver({}); }
    PowerModeRecorder(const PowerModeRecorder&) = delete;
    PowerModeRecorder& operator=(const PowerModeRecorder&) = delete;

    std::vector<PowerMode::Enum> modes;
};

// The repository's run control with the calls that start, stop, delete and replay runs written down,
// arguments included, before they are passed on to the real repository.
class RecordingRunControl : public ZData::IRepositoryRunControl
{
public:
    using Group = ZData::DataParameter::DataGroup::Enum;
    using Mode = ZData::RecordingMode::Enum;
    using Reason = ZData::DeleteRunReason::Enum;

    // Enums and flags are written as numbers and the countdown with one decimal, so a countdown of
    // 2 reads "2.0". The arguments keep the order of the parameters.
    void StartCollectingRunData(Group group, unsigned int run, QString name, Mode mode, double countdown,
                                bool useCountdown, double stopTime) override
    {
        // The "no stop time" limit is written by name, so tests need not spell out its number; a
        // stop time of 10 reads "10".
        const QString stop =
            stopTime == ZData::MaxTimeValue ? QStringLiteral("MaxTimeValue") : QString::number(stopTime);
        calls << QStringLiteral("StartCollectingRunData(%1, %2, %3, %4, %5, %6, %7)")
                     .arg(group)
                     .arg(run)
                     .arg(name)
                     .arg(mode)
                     .arg(countdown, 0, 'f', 1)
                     .arg(useCountdown)
                     .arg(stop);
        // Forwarded after the line is written, so calls that the repository's work sets off in
        // turn are listed after this one.
        Real()->StartCollectingRunData(group, run, name, mode, countdown, useCountdown, stopTime);
    }
    void StopCollectingRunData() override
    {
        calls << QStringLiteral("StopCollectingRunData()");
        Real()->StopCollectingRunData();
    }
    void DeleteDataRun(Group group, unsigned int run, bool keepForUndo, Reason reason) override
    {
        calls << QStringLiteral("DeleteDataRun(%1, %2, %3, %4)")
                     .arg(group)
                     .arg(run)
                     .arg(keepForUndo)
                     .arg(reason);
        Real()->DeleteDataRun(group, run, keepForUndo, reason);
    }
    // The line has the fixed word "set" in place of the ID, so a test can compare it without
    // knowing the ID, but cannot tell two run sets apart by it.
    void DeleteDataRun(ExperimentUID runSet, Reason reason) override
    {
        calls << QStringLiteral("DeleteDataRun(set, %1)").arg(reason);
        Real()->DeleteDataRun(runSet, reason);
    }
    void StartDataReplay(Group group, unsigned int run) override
    {
        calls << QStringLiteral("StartDataReplay(%1, %2)").arg(group).arg(run);
        Real()->StartDataReplay(group, run);
    }
    void StopDataReplay() override
    {
        calls << QStringLiteral("StopDataReplay()");
        Real()->StopDataReplay();
    }

    // From here down the calls are forwarded without a line in `calls`, so a test that compares
    // the whole list does not see them. A subclass can override one to list it and then call this
    // version.
    void ResumeCollectingRunData(unsigned int run) override { Real()->ResumeCollectingRunData(run); }
    void StartKeepingCollectedData(double from, double pre) override
    {
        Real()->StartKeepingCollectedData(from, pre);
    }
    ZData::DataError::Enum KeepSample(const ZData::ZDataAddress& a, ZDataValue& v) override
    {
        return Real()->KeepSample(a, v);
    }
    void CreateRun(Group group, unsigned int run, QString name) override
    {
        Real()->CreateRun(group, run, name);
    }
    void SetManualSamplingTarget(const ZData::ZDataAddress& t) override
    {
        Real()->SetManualSamplingTarget(t);
    }
    void SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& t) override
    {
        Real()->SetManualSamplingTargets(t);
    }
    ZData::ZDataAddress GetManualSamplingTarget() const override { return Real()->GetManualSamplingTarget(); }
    QVector<ZData::ZDataAddress> GetManualSamplingTargets() const override
    {
        return Real()->GetManualSamplingTargets();
    }
    void NotifyMonitorRunSampleRateChanged(Vorlan::ISensor* s, double rate) override
    {
        Real()->NotifyMonitorRunSampleRateChanged(s, rate);
    }
    void SetRunStopTime(double stopTime) override { Real()->SetRunStopTime(stopTime); }
    ZData::IDataReplayControl* GetDataReplayControl() const override
    {
        return Real()->GetDataReplayControl();
    }
    ZData::IDataTimer* GetDataTimer() const override { return Real()->GetDataTimer(); }
    void RecoverDataRun(ExperimentUID runSet) override { Real()->RecoverDataRun(runSet); }
    void DeleteCalibrationDataRun(ExperimentUID runSet, bool keep, Reason reason) override
    {
        Real()->DeleteCalibrationDataRun(runSet, keep, reason);
    }
    void RecoverCalibrationDataRun(ExperimentUID runSet) override
    {
        Real()->RecoverCalibrationDataRun(runSet);
    }
    void DeleteDataSets(Group group, ExperimentUID set, bool keep) override
    {
        Real()->DeleteDataSets(group, set, keep);
    }
    void DeleteDataSets(Group group, ExperimentUID set) override { Real()->DeleteDataSets(group, set); }
    void RecoverDataSets(Group group, ExperimentUID set) override { Real()->RecoverDataSets(group, set); }
    bool DoesRunDataSetExist(Group group, unsigned int number) const override
    {
        return Real()->DoesRunDataSetExist(group, number);
    }
    bool DoesRunDataExistInAnySet(Group group, unsigned int number) const override
    {
        return Real()->DoesRunDataExistInAnySet(group, number);
    }
    void StartCollectingLoggedData(Vorlan::SensorCollection& sensors, unsigned int run, QString name) override
    {
        Real()->StartCollectingLoggedData(sensors, run, name);
    }
    void StopCollectingLoggedData() override { Real()->StopCollectingLoggedData(); }
    void StartCollectingRemoteRunData(Group group, unsigned int run, QString name, Mode mode) override
    {
        Real()->StartCollectingRemoteRunData(group, run, name, mode);
    }
    void StopCollectingRemoteRunData() override { Real()->StopCollectingRemoteRunData(); }
    void StartCollectingRemoteLoggedData(Vorlan::SensorCollection& sensors, unsigned int run,
                                         QString name) override
    {
        Real()->StartCollectingRemoteLoggedData(sensors, run, name);
    }
    void StopCollectingRemoteLoggedData() override { Real()->StopCollectingRemoteLoggedData(); }

    QStringList calls;

private:
    // Looked up anew for each call, so the recorder keeps no pointer to a repository that has
    // since been stopped. A repository must therefore exist whenever a call comes in.
    static ZData::IRepositoryRunControl* Real() { return ZData::Repository(); }
};

// Experiment control over the recording run control, installed as the process's instance.
class RecordingExperimentControl : public ExperimentControls::ZExperimentControl
{
public:
    // Ownership passes to the installed instance; the pointer returned is for access only and must
    // not be deleted by the test.
    static RecordingExperimentControl* Install()
    {
        auto* control = new RecordingExperimentControl();
        InstallInstance(std::unique_ptr<ExperimentControls::ZExperimentControl>(control));
        return control;
    }
    ~RecordingExperimentControl() override
    {
        // Lets a test see the deletion after the object is gone, so the flag it points to must
        // outlive the control.
        if (destroyed != nullptr)
            *destroyed = true;
    }
    // The control's way to the repository's run functions; returning the recorder here is what
    // puts it in between. The method is const but hands out a non-const pointer, hence the mutable
    // member.
    ZData::IRepositoryRunControl* RunControl() const override { return &runControl; }

    mutable RecordingRunControl runControl;
    bool* destroyed = nullptr;
};

// A started repository over the sampling double and a started experiment control.
class StartedExperimentControlFixture : public KavriTest::StorageTestFolder
{
protected:
    // The hardware double and the repository stand before the control starts up, as its run
    // control forwards to the repository.
    void SetUp() override
    {
        KavriTest::StorageTestFolder::SetUp();
        hardware = std::make_unique<SamplingHardwareDouble>();
        ZData::StartRepository();
        control = RecordingExperimentControl::Install();
        control->Startup();
    }
    void TearDown() override
    {
        // Null when SetUp ended before the control was installed, as the test framework still runs
        // TearDown after a fatal failure there.
        if (control != nullptr)
            control->Shutdown();
        // Stopped after the control's shutdown, whose calls may still reach it, and before the
        // hardware double goes.
        ZData::StopRepository();
        hardware.reset();
        KavriTest::StorageTestFolder::TearDown();
    }

    bool RepositoryCollecting() const { return KavriTest::StartedRepository()->IsCollectingData(); }

    // A reference to the live list, so a test can clear it between steps and compare just what
    // follows.
    QStringList& RunControlCalls() { return control->runControl.calls; }

    std::unique_ptr<SamplingHardwareDouble> hardware;
    // Not owned: the installed instance holds the control.
    RecordingExperimentControl* control = nullptr;
};

// Records the state notices of experiment control.
class StateNoticeLog : public ZEventHandlerHost
{
public:
    // The three events share one list, so their order relative to each other can be checked, for
    // instance that a run is created between the changing and the changed notice.
    explicit StateNoticeLog(ExperimentControls::IExperimentControl& control)
    {
        control.StateChanging.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnChanging));
        control.StateChanged.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnChanged));
        control.RunCreated.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnRunCreated));
    }
    void OnChanging(ExperimentControls::IExperimentControl&,
                    const ExperimentControls::ZExperimentControlEventArgs& a)
    {
        // States are written as their enum numbers, old before new: a change from 0 to 1 reads
        // "Changing 0 1".
        log << QStringLiteral("Changing %1 %2").arg(a.oldState).arg(a.newState);
    }
    void OnChanged(ExperimentControls::IExperimentControl&,
                   const ExperimentControls::ZExperimentControlEventArgs& a)
    {
        log << QStringLiteral("Changed %1 %2").arg(a.oldState).arg(a.newState);
    }
    void OnRunCreated(ExperimentControls::IExperimentControl&, const ExperimentControls::ZRunEventArgs& a)
    {
        log << QStringLiteral("RunCreated %1").arg(a.Run);
    }

    QStringList log;
};
// Subscribes a handler that does nothing to each of experiment control's 31 events.
class AnySubscriber : public ZEventHandlerHost
{
public:
    // The list is kept by hand, so an event added to the interface must be added here as well. The
    // commas are operators and run from left to right, so the events are subscribed in the order
    // written.
    void SubscribeAll(ExperimentControls::IExperimentControl& c)
    {
        Add(c.Error), Add(c.Resetting), Add(c.InterfaceConnectionChanged), Add(c.Opening), Add(c.Opened);
        Add(c.StateChanging), Add(c.StateChanged), Add(c.SpareStateEvent), Add(c.CurrentSettingsChanging);
        Add(c.CurrentSettingsChanged), Add(c.VideoSensorAdded), Add(c.VideoSensorRemoved);
        Add(c.VideoSensorRestored), Add(c.VideoSensorConnected), Add(c.VideoSensorDisconnected);
        Add(c.ActiveManualTargetsChanged), Add(c.PlaybackChanged), Add(c.HardwarePrepared), Add(c.RunCreated);
        Add(c.RunResumed), Add(c.RunDeleted), Add(c.RunRecycled), Add(c.RunRestored), Add(c.SpareRunEvent);
        Add(c.RunNameChanged), Add(c.CurrentRunChanged), Add(c.SensorSamplingRateChanging);
        Add(c.SensorSamplingRateChanged), Add(c.SamplingRateChanging), Add(c.SamplingRateChanged);
        Add(c.CommonSamplingRateRangeChanged);
    }

private:
    template <class A1, class A2> void On(A1, A2) {}
    // The argument types are deduced from the event's base class, which picks the On with the
    // matching signature; one pair of templates thus serves events with different arguments.
    template <class A1, class A2> int Add(ZTwoArgEventBase<A1, A2>& event)
    {
        event.AddDelegate(MakeDelegate(this, &AnySubscriber::template On<A1, A2>));
        return 0;
    }
};
} // namespace ExperimentControlTest
