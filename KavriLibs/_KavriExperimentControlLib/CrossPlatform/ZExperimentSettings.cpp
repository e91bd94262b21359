#include "ZExperimentSettings.h"
#include "IDataReplayControl.h"
#include "ICondition.h"
#include "IExperimentControl.h"
#include "IFrameMode.h"
#include "IRepositoryRunControl.h"
#include "ISensor.h"
#include "ISensorSettings.h"
#include "IVorlan.h"
#include "Namespace.h"
#include "ZSensorSettings.h"
#include <QTextStream>
#include <limits>

using Namespaces::ZNumberedObjectID;

namespace ExperimentControls
{
namespace
{
ZExperimentSettings*& DefaultSettingsHolder()
{
    static ZExperimentSettings* settings = nullptr;
    return settings;
}

QString RecordingModeName(int mode)
{
    static const char* const kNames[] = {"None", "Continuous", "Manual", "FastMonitor", "PreStart"};
    if (mode < ZData::RecordingMode::None || mode > ZData::RecordingMode::PreStart)
        return QStringLiteral("***Bad value***");
    return QString::fromLatin1(kNames[mode]);
}

ZData::IDataReplayControl* ReplayControl()
{
    ZData::IRepositoryRunControl* runControl = ZData::RepositoryRunControl();
    return runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
}

double CurrentReplayTime()
{
    ZData::IDataReplayControl* replay = ReplayControl();
    return replay != nullptr ? replay->GetCurrentReplayTime() : std::numeric_limits<double>::infinity();
}

void GotoReplayTime(double time)
{
    if (ZData::IDataReplayControl* replay = ReplayControl())
        replay->GotoTime(time);
}

// The period in seconds; NaN when the rate holds no number.
double PeriodInSeconds(const SamplingRate& rate)
{
    return rate.toSeconds().GetRealOrNaN();
}

constexpr double kNoPosition = std::numeric_limits<double>::infinity();
} // namespace

const SamplingRate ZExperimentSettings::mDefaultCommonSamplingRate{20.0, ZData::UnitType::Hertz};
QList<SamplingRate> ZExperimentSettings::sCommonSamplingRates;

ZExperimentSettings::ZExperimentSettings(unsigned int id) : mID(id)
{
    SubscribeToRunEvents(true);
    mHardware = Vorlan::Hardware();
    if (mHardware != nullptr)
    {
        mHardware->SensorSampleRateChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSampleRateChanged));
        mHardware->SensorMaxSampleRateChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorMaxSampleRateChanged));
    }
    UpdateValidCommonSamplingRates();
}

ZExperimentSettings::ZExperimentSettings() : mID(ZNumberedObjectID::Null.GetValue())
{
    SubscribeToRunEvents(false);
}

void ZExperimentSettings::SubscribeToRunEvents(bool currentRun)
{
    mControl = ExperimentControl();
    if (currentRun)
        mControl->CurrentRunChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnCurrentRunChanged));
    mControl->RunRecycled.AddDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunRecycled));
    mControl->RunDeleted.AddDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunDeleted));
    mControl->RunRestored.AddDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunRestored));
}

ZExperimentSettings::~ZExperimentSettings()
{
    mControl->CurrentRunChanged.RemoveDelegate(MakeDelegate(this, &ZExperimentSettings::OnCurrentRunChanged));
    mControl->RunRecycled.RemoveDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunRecycled));
    mControl->RunDeleted.RemoveDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunDeleted));
    mControl->RunRestored.RemoveDelegate(MakeDelegate(this, &ZExperimentSettings::OnRunRestored));
    // A hardware manager that has stopped took its events with it.
    if (mHardware != nullptr && mHardware == Vorlan::Hardware())
    {
        mHardware->SensorSampleRateChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSampleRateChanged));
        mHardware->SensorMaxSampleRateChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorMaxSampleRateChanged));
    }
    UnsubscribeSensorSettings(mSensorSettings);
    mSensorSettings.Clear();
    UnsubscribeSensorSettings(mRemovedSensorSettings);
    mRemovedSensorSettings.Clear();
}

ZExperimentSettings* ZExperimentSettings::DefaultSettings()
{
    ZExperimentSettings*& settings = DefaultSettingsHolder();
    if (settings == nullptr)
        settings = new ZExperimentSettings();
    return settings;
}

void ZExperimentSettings::DeleteDefaultSettings()
{
    ZExperimentSettings*& settings = DefaultSettingsHolder();
    delete settings;
    settings = nullptr;
}

void ZExperimentSettings::Reset() {}

void ZExperimentSettings::Initialize()
{
    if (!sCommonSamplingRates.isEmpty())
        return;
    struct Rung
    {
        double value;
        ZData::UnitType::Enum unit;
    };
    using U = ZData::UnitType;
    static const Rung kLadder[] = {
        {24, U::Hours},      {12, U::Hours},      {4, U::Hours},       {3, U::Hours},
        {2, U::Hours},       {1, U::Hours},       {30, U::Minutes},    {15, U::Minutes},
        {10, U::Minutes},    {5, U::Minutes},     {2, U::Minutes},     {1, U::Minutes},
        {30, U::Seconds},    {15, U::Seconds},    {10, U::Seconds},    {5, U::Seconds},
        {2, U::Seconds},     {1, U::Hertz},       {2, U::Hertz},       {5, U::Hertz},
        {10, U::Hertz},      {20, U::Hertz},      {25, U::Hertz},      {40, U::Hertz},
        {50, U::Hertz},      {100, U::Hertz},     {200, U::Hertz},     {250, U::Hertz},
        {500, U::Hertz},     {1, U::KiloHertz},   {2, U::KiloHertz},   {2.5, U::KiloHertz},
        {4, U::KiloHertz},   {5, U::KiloHertz},   {10, U::KiloHertz},  {20, U::KiloHertz},
        {25, U::KiloHertz},  {40, U::KiloHertz},  {50, U::KiloHertz},  {100, U::KiloHertz},
        {200, U::KiloHertz}, {250, U::KiloHertz}, {400, U::KiloHertz}, {500, U::KiloHertz},
        {1, U::MegaHertz},   {2, U::MegaHertz},   {2.5, U::MegaHertz}, {4, U::MegaHertz},
        {5, U::MegaHertz},   {10, U::MegaHertz},  {20, U::MegaHertz},  {25, U::MegaHertz},
        {40, U::MegaHertz},  {50, U::MegaHertz},  {100, U::MegaHertz}, {200, U::MegaHertz},
        {250, U::MegaHertz}, {400, U::MegaHertz}, {500, U::MegaHertz}, {1, U::GigaHertz}};
    for (const Rung& rung : kLadder)
        sCommonSamplingRates.append(SamplingRate(rung.value, rung.unit));
}

void ZExperimentSettings::Save(QDomElement&) {}

void ZExperimentSettings::Open(QDomElement&) {}

bool ZExperimentSettings::GetSettingsAreCurrent() const
{
    IExperimentSettings* current = mControl->GetCurrentSettings();
    return current != nullptr && current->GetID() == mID;
}

// --- Tool mode and activation ---

void ZExperimentSettings::SetToolMode(ToolMode::Enum mode)
{
    if (mode == mToolMode)
        return;
    if (mToolMode == ToolMode::Playback)
        SavePlaybackPosition();
    mToolMode = mode;
    if (mode == ToolMode::Playback)
        StartPlaybackAtSavedPosition();
    else if (mode == ToolMode::Record)
        mControl->StopActivity();
    RaiseSettingsEvent(ToolModeChanged);
}

void ZExperimentSettings::OnSettigsActivated()
{
    if (mToolMode == ToolMode::Playback && !mControl->IsCollecting())
    {
        if (mPlaybackRun.GetValue() == 0)
            SetToolMode(ToolMode::Record);
        else
            StartPlaybackAtSavedPosition();
    }
    if (mHardware != nullptr && mHardware == Vorlan::Hardware())
    {
        if (Vorlan::IFrameMode* frameMode = mHardware->GetFrameMode())
            frameMode->SetFastMonitor(GetRecordingMode() == ZData::RecordingMode::FastMonitor);
    }
}

void ZExperimentSettings::OnSettigsDeactivating()
{
    if (mToolMode != ToolMode::Playback || mControl->GetState() != State::Playback)
        return;
    SavePlaybackPosition();
    mPlaybackSwitching = true;
    mControl->PlaybackStop();
    mPlaybackSwitching = false;
}

void ZExperimentSettings::StartPlaybackAtSavedPosition()
{
    mPlaybackSwitching = true;
    mControl->PlaybackStart();
    mPlaybackSwitching = false;
    GotoReplayTime(GetPlaybackPosition(mPlaybackRun.GetValue()));
}

void ZExperimentSettings::SavePlaybackPosition()
{
    SetPlaybackPosition(mPlaybackRun.GetValue(), CurrentReplayTime());
}

// --- Playback ---

void ZExperimentSettings::SetPlaybackRun(ZNumberedObjectID run)
{
    if (run == mPlaybackRun)
        return;
    const bool inPlayback = mControl->GetState() == State::Playback;
    IExperimentSettings* active = mControl->GetActiveSettings();
    const bool restart = inPlayback && active != nullptr && active->GetID() == mID;
    ZData::IRepositoryRunControl* runControl = ZData::RepositoryRunControl();
    if (restart)
    {
        SavePlaybackPosition();
        mPlaybackRunHistory.append(mPlaybackRun.GetValue());
        if (runControl != nullptr)
            runControl->StopDataReplay();
    }
    const unsigned int oldRun = mPlaybackRun.GetValue();
    mPlaybackRun = run;
    if (restart)
    {
        // The replay start must not overwrite the new run's saved position before it is read.
        mPlaybackSwitching = true;
        if (runControl != nullptr)
            runControl->StartDataReplay(ZData::DataParameter::DataGroup::Run, run.GetValue());
        mPlaybackSwitching = false;
        GotoReplayTime(GetPlaybackPosition(run.GetValue()));
    }
    if (inPlayback)
        PlaybackRunChanged.Raise(*this, ZRunEventArgs(run.GetValue(), oldRun));
}

void ZExperimentSettings::ResumePlayback()
{
    mPlaybackSwitching = true;
    if (ZData::IRepositoryRunControl* runControl = ZData::RepositoryRunControl())
        runControl->StartDataReplay(ZData::DataParameter::DataGroup::Run, mPlaybackRun.GetValue());
    mPlaybackSwitching = false;
    GotoReplayTime(GetPlaybackPosition(mPlaybackRun.GetValue()));
    mToolMode = ToolMode::Playback;
}

void ZExperimentSettings::SetPlaybackPosition(unsigned int run, double time)
{
    if (mPlaybackSwitching)
        return;
    mPlaybackPositions.insert(run, time);
}

double ZExperimentSettings::GetPlaybackPosition(unsigned int run)
{
    auto it = mPlaybackPositions.constFind(run);
    if (it == mPlaybackPositions.constEnd())
        return kNoPosition;
    if (it.value() != kNoPosition)
        return it.value();
    if (mControl->GetState() != State::Playback)
        return kNoPosition;
    double start = 0.0;
    double end = 0.0;
    mControl->PlaybackGetTimeSpan(start, end);
    return start;
}

void ZExperimentSettings::SetPlaybackSpeed(int speed)
{
    mPlaybackSpeed = speed;
    mControl->PlaybackSetSpeed(speed);
    RaiseSettingsEvent(PlaybackSpeedChanged);
}

void ZExperimentSettings::SetPlaybackRepeat(bool repeat)
{
    mPlaybackRepeat = repeat;
    if (ZData::IDataReplayControl* replay = ReplayControl())
        replay->SetReplayRepeat(repeat);
    RaiseSettingsEvent(PlaybackRepeatChanged);
}

// --- Run events ---

void ZExperimentSettings::OnCurrentRunChanged(IExperimentControl&, const ZRunEventArgs& args)
{
    if (mPlaybackRun.GetValue() == 0)
        mPlaybackRun = ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, args.Run);
}

void ZExperimentSettings::OnRunRecycled(IExperimentControl&, const ZRunEventArgs&) {}

void ZExperimentSettings::OnRunDeleted(IExperimentControl&, const ZRunEventArgs& args)
{
    const int index = mPlaybackRunHistory.lastIndexOf(args.Run);
    if (index < 0)
        return;
    mPlaybackRunHistory.removeAt(index);
    PlaybackRunChanged.Raise(*this, ZRunEventArgs(mPlaybackRun.GetValue(), args.Run));
}

void ZExperimentSettings::OnRunRestored(IExperimentControl&, const ZRunEventArgs& args)
{
    const int index = mPlaybackRunHistory.lastIndexOf(args.Run);
    if (index < 0)
        return;
    mPlaybackRunHistory.removeAt(index);
    mPlaybackRun = ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, args.Run);
    PlaybackRunChanged.Raise(*this, ZRunEventArgs(mPlaybackRun.GetValue(), args.Run));
}

// --- Triggers ---

void ZExperimentSettings::TriggerCreated(Conditions::ICondition* trigger)
{
    if (trigger != nullptr)
        trigger->ConditionChanged.AddDelegate(MakeDelegate(this, &ZExperimentSettings::OnTriggerChanged));
    RaiseSettingsEvent(TriggersChanged);
}

void ZExperimentSettings::TriggerDeleted(Conditions::ICondition* trigger)
{
    if (trigger != nullptr)
        trigger->ConditionChanged.RemoveDelegate(MakeDelegate(this, &ZExperimentSettings::OnTriggerChanged));
    RaiseSettingsEvent(TriggersChanged);
}

void ZExperimentSettings::OnTriggerChanged(Conditions::ICondition&, Conditions::ZConditionEventArgs&)
{
    RaiseSettingsEvent(TriggersChanged);
}

// --- Copying ---

void ZExperimentSettings::Clone(const ZExperimentSettings& source)
{
    mSamplingRateBusyCount = 0;
    UpdateValidCommonSamplingRates();

    mRecordingMode = source.mRecordingMode;
    mCommonSamplingRate = source.mCommonSamplingRate;
    mUseCommonSamplingRate = source.mUseCommonSamplingRate;
    mPlaybackRun = source.mPlaybackRun;
    mActiveSensor = source.mActiveSensor;

    UnsubscribeSensorSettings(mSensorSettings);
    mSensorSettings.Clear();
    for (auto it = source.mSensorSettings.mSettings.constBegin();
         it != source.mSensorSettings.mSettings.constEnd(); ++it)
    {
        const auto* original = dynamic_cast<const ZSensorSettings*>(it.value());
        if (original == nullptr)
            continue;
        ISensorSettings* copy = original->Clone(mID).release();
        mSensorSettings.mSettings.insert(it.key(), copy);
        copy->SensorExperimentSettingsChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
        copy->SamplingRateChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
    }
    for (ISensorSettings* each : qAsConst(mSensorSettings.mSettings))
    {
        auto* sensor = static_cast<ZSensorSettings*>(each);
        for (ISensorSettings* other : qAsConst(mSensorSettings.mSettings))
            sensor->AddRelatedSensor(static_cast<ZSensorSettings*>(other));
    }

    mStartCondition.Clone(source.mStartCondition);
    mStopCondition.Clone(source.mStopCondition);

    for (auto it = source.mPlaybackPositions.constBegin(); it != source.mPlaybackPositions.constEnd(); ++it)
        mPlaybackPositions.insert(it.key(), kNoPosition);
}

void ZExperimentSettings::Clear()
{
    UnsubscribeSensorSettings(mSensorSettings);
    mSensorSettings.Clear();
}

void ZExperimentSettings::UnsubscribeSensorSettings(SensorSettingsCollection& collection)
{
    for (ISensorSettings* sensor : qAsConst(collection.mSettings))
    {
        if (sensor == nullptr)
            continue;
        sensor->SensorExperimentSettingsChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
        sensor->SamplingRateChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
    }
}

void ZExperimentSettings::RaiseSettingsEvent(SettingsEvent& event)
{
    event.Raise(*this, ZExperimentSettingsEventArgs(mID));
}

QString ZExperimentSettings::toString() const
{
    QString text;
    QTextStream stream(&text);
    stream << "EC::Settings ID = " << mID << ", Common SR = " << mCommonSamplingRate.toString()
           << ", UseCommon = " << (mUseCommonSamplingRate ? 1 : 0)
           << ", Recording mode = " << RecordingModeName(mRecordingMode);
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
    {
        if (Vorlan::ISensor* sensor = hardware->GetSensor(mActiveSensor))
            stream << ", Active Sensor = " << sensor->GetName();
    }
    stream << Qt::endl << mSensorSettings.toString();
    stream.flush();
    return text;
}

// --- Common sampling rate: recording mode, remote recording and the plain setters ---

SamplingRate ZExperimentSettings::GetMaxCommonSamplingRate() const
{
    return sCommonSamplingRates.isEmpty() ? SamplingRate::Fastest : sCommonSamplingRates.last();
}

SamplingRate ZExperimentSettings::GetMinCommonSamplingRate() const
{
    return sCommonSamplingRates.isEmpty() ? SamplingRate::Slowest : sCommonSamplingRates.first();
}

void ZExperimentSettings::UpdateValidCommonSamplingRates()
{
    mValidCommonSamplingRates.clear();
    const double slowest = PeriodInSeconds(GetMinCommonSamplingRate());
    const double fastest = PeriodInSeconds(GetMaxCommonSamplingRate());
    for (const SamplingRate& rung : qAsConst(sCommonSamplingRates))
    {
        const double period = PeriodInSeconds(rung);
        if (slowest >= period && period >= fastest)
            mValidCommonSamplingRates.append(rung);
    }
}

QList<SamplingRate> ZExperimentSettings::GetCommonSamplingRates() const
{
    return sCommonSamplingRates;
}

int ZExperimentSettings::SetCommonSamplingRate(SamplingRate rate)
{
    mCommonSamplingRate = rate;
    RaiseSettingsEvent(CommonSamplingRateChanged);
    return 0;
}

void ZExperimentSettings::SetRecordingMode(ZData::RecordingMode::Enum mode)
{
    if (mode == mRecordingMode)
        return;
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
    {
        if (Vorlan::IFrameMode* frameMode = hardware->GetFrameMode())
            frameMode->SetFastMonitor(mode == ZData::RecordingMode::FastMonitor);
    }
    mRecordingMode = mode;
    RaiseSettingsEvent(RecordingModeChanged);
}

void ZExperimentSettings::SetRemoteRecording(bool remote)
{
    mRemoteRecording = remote;
    RaiseSettingsEvent(RemoteRecordingChanged);
}

// The sensor-side regime and rate negotiation answer the values of a set without sensors.

bool ZExperimentSettings::GetCanUseCommonSamplingRate()
{
    return false;
}

void ZExperimentSettings::SetTargetSensor(const ExperimentUID&) {}

void ZExperimentSettings::_SetUseCommonSamplingRate(bool) {}

int ZExperimentSettings::IncreaseCommonSamplingRate()
{
    return 0;
}

int ZExperimentSettings::DecreaseCommonSamplingRate()
{
    return 0;
}

bool ZExperimentSettings::CanChangeSamplingRate() const
{
    return false;
}

bool ZExperimentSettings::CanIncreaseCommonSamplingRate()
{
    return false;
}

bool ZExperimentSettings::CanDecreaseCommonSamplingRate()
{
    return false;
}

bool ZExperimentSettings::CanChangeHardwareSamplingRate() const
{
    return false;
}

ISensorSettings* ZExperimentSettings::GetActiveSensorSettings()
{
    return mActiveSensor.isNull() ? nullptr : mSensorSettings.Find(mActiveSensor);
}

void ZExperimentSettings::SetActiveSensor(ISensorSettings*, bool) {}

void ZExperimentSettings::SetActiveSensor(ExperimentUID, bool) {}

Vorlan::ISensorInfo* ZExperimentSettings::GetActiveSensor()
{
    ISensorSettings* settings = GetActiveSensorSettings();
    return settings != nullptr ? settings->GetSensorinfo() : nullptr;
}

int ZExperimentSettings::SetSamplingRate(Vorlan::ISensorInfo*, SamplingRate&)
{
    return 0;
}

int ZExperimentSettings::SetSamplingRate(Vorlan::SensorCollection&, SamplingRate&)
{
    return 0;
}

// --- Hardware and sensor-settings events ---

void ZExperimentSettings::OnSensorConnected(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorReconnected(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorDisconnected(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnChannelPluged(Vorlan::IInterfaceChannel&)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnChannelUnpluged(Vorlan::IInterfaceChannel&)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnDigitalEvent(Vorlan::DigitalEventArgs&)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorExperimentSettingsChanged(ISensorSettings&,
                                                            const ZExperimentSensorSettingsEventArgs&)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorTurnedOnOrOff(Vorlan::ISensorInfo*, bool)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorAdded(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorRemoved(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorRestored(Vorlan::ISensorInfo*)
{
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnInterfaceAdded(Vorlan::IInterface&) {}

void ZExperimentSettings::OnInterfaceRemoved(Vorlan::IInterface&) {}

void ZExperimentSettings::OnSensorSamplingRateChanging(IExperimentControl&,
                                                       Conditions::ZSensorSamplingRateEventArgs&)
{
}

void ZExperimentSettings::OnSensorSamplingRateChanged(IExperimentControl&,
                                                      Conditions::ZSensorSamplingRateEventArgs&)
{
}
} // namespace ExperimentControls
