#pragma once
#include "IRepositoryRunControl.h"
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
    int StartSampling(bool restart) override
    {
        calls << QStringLiteral("StartSampling(%1)").arg(restart);
        sampling = startResult == 0;
        return startResult;
    }
    int StopSampling(bool flushed, bool restart) override
    {
        calls << QStringLiteral("StopSampling(%1, %2)").arg(flushed).arg(restart);
        sampling = false;
        return 0;
    }
    bool IsSampling() const override { return sampling; }
    void SetDataDeliverySuspended(bool suspended) override
    {
        calls << QStringLiteral("SetDataDeliverySuspended(%1)").arg(suspended);
    }

    int startResult = 0;
    bool sampling = false;
    QStringList calls;
};

// Debug lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Current() = this;
        mPrevious = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(mPrevious);
        Current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines;

private:
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }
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
        ZPowerManager::SetModeObserver([this](PowerMode::Enum mode) { modes.push_back(mode); });
    }
    ~PowerModeRecorder() { ZPowerManager::SetModeObserver({}); }
    PowerModeRecorder(const PowerModeRecorder&) = delete;
    PowerModeRecorder& operator=(const PowerModeRecorder&) = delete;

    std::vector<PowerMode::Enum> modes;
};

// A started repository over the sampling double and a started experiment control.
class StartedExperimentControlFixture : public KavriTest::StorageTestFolder
{
protected:
    void SetUp() override
    {
        KavriTest::StorageTestFolder::SetUp();
        hardware = std::make_unique<SamplingHardwareDouble>();
        ZData::StartRepository();
        control = ExperimentControls::ZExperimentControl::Instance();
        control->Startup();
    }
    void TearDown() override
    {
        if (control != nullptr)
            control->Shutdown();
        ZData::StopRepository();
        hardware.reset();
        KavriTest::StorageTestFolder::TearDown();
    }

    bool RepositoryCollecting() const { return ZDataRepository::Instance()->IsCollectingData(); }

    std::unique_ptr<SamplingHardwareDouble> hardware;
    ExperimentControls::ZExperimentControl* control = nullptr;
};

// Records the state notices of experiment control.
class StateNoticeLog : public ZEventHandlerHost
{
public:
    explicit StateNoticeLog(ExperimentControls::IExperimentControl& control)
    {
        control.StateChanging.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnChanging));
        control.StateChanged.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnChanged));
        control.RunCreated.AddDelegate(MakeDelegate(this, &StateNoticeLog::OnRunCreated));
    }
    void OnChanging(ExperimentControls::IExperimentControl&,
                    const ExperimentControls::ZExperimentControlEventArgs& a)
    {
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
    template <class A1, class A2> int Add(ZTwoArgEventBase<A1, A2>& event)
    {
        event.AddDelegate(MakeDelegate(this, &AnySubscriber::template On<A1, A2>));
        return 0;
    }
};
} // namespace ExperimentControlTest
