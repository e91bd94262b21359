/*
 * Holds one experiment's sampling, playback and trigger settings and keeps them in line with the
 * run control and the hardware. Sensor events add, park or revive per-sensor entries, choose the
 * active sensor and pass through AdjustCommonSamplingRate, which rebuilds the valid rates and
 * corrects the common rate. Step changes move along one shared ladder, so Initialize must have
 * filled it before valid rates can exist. Playback positions are kept per run, and
 * mPlaybackSwitching blocks saving them while a replay starts or stops. Changes are announced
 * through settings events that carry mID.
 */
#include "ZExperimentSettings.h"
#include "DocumentText.h"
#include "IDataReplayControl.h"
#include "ICondition.h"
#include "IExperimentControl.h"
#include "IFrameMode.h"
#include "IRepository.h"
#include "ISensor.h"
#include "ISensorSettings.h"
#include "IVorlan.h"
#include "Namespace.h"
#include "SamplingRateOrder.h"
#include "ZCondition.h"
#include "ZExperimentControl.h"
#include "ZSensorSettings.h"
#include <QDebug>
#include <QTextStream>
#include <limits>

using Namespaces::ZNumberedObjectID;

namespace ExperimentControls
{
namespace
{
// The function-local static is set up on first use, so it does not depend on the order in which
// other files' static objects are initialised. Returning a reference lets the callers fill and
// clear the same pointer.
ZExperimentSettings*& DefaultSettingsHolder()
{
    static ZExperimentSettings* settings = nullptr;
    return settings;
}

ZData::IDataReplayControl* ReplayControl()
{
    ZData::IRepositoryRunControl* runControl = ZData::Repository();
    return runControl != nullptr ? runControl->GetDataReplayControl() : nullptr;
}

// Infinity is also the value of kNoPosition, so a position saved without a replay control later
// reads as not saved.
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

using Order = SamplingRateOrder;

Vorlan::IVorlan* HardwareManager()
{
    return Vorlan::Hardware();
}

Vorlan::SensorCollection SensorsEnabledAndOn()
{
    Vorlan::IVorlan* hardware = HardwareManager();
    return hardware != nullptr ? hardware->GetSensorsEnabledAndOn() : Vorlan::SensorCollection();
}

bool CurrentSettingsAreFastMonitor()
{
    IExperimentSettings* current = ExperimentControl()->GetCurrentSettings();
    return current != nullptr && current->GetRecordingMode() == ZData::RecordingMode::FastMonitor;
}

State::Enum ControlState()
{
    return ExperimentControl()->GetState();
}

bool IsCollectingOrReplaying(State::Enum state)
{
    return state == State::Waiting || state == State::Recording || state == State::Playback;
}

SamplingRate SensorFastestRate(Vorlan::ISensorInfo* sensor, bool fastMonitor)
{
    return Order::FromPeriod(sensor->GetFastestSamplePeriod(true, fastMonitor));
}

constexpr double kNoPosition = std::numeric_limits<double>::infinity();
} // namespace

const SamplingRate ZExperimentSettings::mDefaultCommonSamplingRate{20.0, ZData::UnitType::Hertz};
// Ordered from slowest to fastest: the range limits read its first and last rung, and the stepping
// methods compare neighbours.
QList<SamplingRate> ZExperimentSettings::sCommonSamplingRates;
bool ZExperimentSettings::mInitialized = false;

// A set with an id follows the current run and the hardware. If Initialize has not filled the
// ladder yet, the valid rates stay empty until a later update.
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

// The default set has the null id and takes no current-run or hardware events, so new runs do not
// fill in its playback run.
ZExperimentSettings::ZExperimentSettings() : mID(ZNumberedObjectID::Null.GetValue())
{
    SubscribeToRunEvents(false);
}

// Both constructors call this before anything else that needs mControl, which the playback methods
// use without a null check.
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

// The control is used without a check, so it must outlive the set, and the default set must be
// deleted before the control goes. Entries are unsubscribed before each collection is cleared,
// because afterwards there would be nothing left to unsubscribe from.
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

// mInitialized makes later calls return at once. The default set gets its common rate here because
// its constructor does not compute one.
void ZExperimentSettings::Initialize()
{
    if (mInitialized)
        return;
    sCommonSamplingRates.clear();
    // Values in hours, minutes and seconds are periods, so a larger number is slower; values in
    // hertz are frequencies, so a larger number is faster.
    struct Rung
    {
        double value;
        ZData::UnitType::Enum unit;
    };
    using U = ZData::UnitType;
    // Keep the order from one sample every 24 hours up to 1 GHz. A rung out of place would break
    // the neighbour comparisons and the limits read from both ends.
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
    DefaultSettings()->mCommonSamplingRate = GetDefaultCommonSamplingRate();
    mInitialized = true;
}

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
    // The position is read while the replay is still running, before StopActivity below can end
    // it.
    if (mToolMode == ToolMode::Playback)
        SavePlaybackPosition();
    mToolMode = mode;
    if (mode == ToolMode::Playback)
        StartPlaybackAtSavedPosition();
    else if (mode == ToolMode::Record)
        mControl->StopActivity();
    RaiseSettingsEvent(ToolModeChanged);
}

// Playback resumes only if nothing is being collected and a playback run is set. With run value 0,
// meaning no run, the set falls back to Record, which also stops activity.
void ZExperimentSettings::OnSettigsActivated()
{
    if (mToolMode == ToolMode::Playback && !mControl->IsCollecting())
    {
        if (mPlaybackRun.GetValue() == 0)
            SetToolMode(ToolMode::Record);
        else
            StartPlaybackAtSavedPosition();
    }
    // Recording mode belongs to each set, so the frame mode is written again on activation, and
    // only if the remembered manager is still the running one.
    if (mHardware != nullptr && mHardware == Vorlan::Hardware())
    {
        if (Vorlan::IFrameMode* frameMode = mHardware->GetFrameMode())
            frameMode->SetFastMonitor(GetRecordingMode() == ZData::RecordingMode::FastMonitor);
    }
}

// Stops the replay but leaves mToolMode at Playback, so the next activation resumes from the saved
// position.
void ZExperimentSettings::OnSettigsDeactivating()
{
    if (mToolMode != ToolMode::Playback || mControl->GetState() != State::Playback)
        return;
    // Save first, because SetPlaybackPosition drops calls while the flag is set. The flag keeps
    // position updates during the stop from replacing the saved value.
    SavePlaybackPosition();
    mPlaybackSwitching = true;
    mControl->PlaybackStop();
    mPlaybackSwitching = false;
}

// The flag drops position updates while PlaybackStart runs, so the replay's opening time cannot
// replace the saved position before the last line reads it.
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
    // The replay is switched only if this set is the active one; otherwise the run is just stored,
    // with an event if a replay is going on.
    const bool restart = inPlayback && active != nullptr && active->GetID() == mID;
    ZData::IRepositoryRunControl* runControl = ZData::Repository();
    if (restart)
    {
        // Position and history concern the old run, so both are written before mPlaybackRun
        // changes.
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

// Starts the replay through the repository and sets the mode field directly, so ToolModeChanged is
// not raised and SetToolMode does not start a second replay.
void ZExperimentSettings::ResumePlayback()
{
    mPlaybackSwitching = true;
    if (ZData::IRepositoryRunControl* runControl = ZData::Repository())
        runControl->StartDataReplay(ZData::DataParameter::DataGroup::Run, mPlaybackRun.GetValue());
    mPlaybackSwitching = false;
    GotoReplayTime(GetPlaybackPosition(mPlaybackRun.GetValue()));
    mToolMode = ToolMode::Playback;
}

// While a start or stop is under way the call is dropped and the earlier value stays.
void ZExperimentSettings::SetPlaybackPosition(unsigned int run, double time)
{
    if (mPlaybackSwitching)
        return;
    mPlaybackPositions.insert(run, time);
}

// A run with no entry gives infinity and a stored time is returned as it is. An entry without a
// time gives the start of the replay span, but only in the Playback state. Runs copied by Clone
// have such entries.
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
    // A playback run that is already set is kept when new runs arrive.
    if (mPlaybackRun.GetValue() == 0)
        mPlaybackRun = ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, args.Run);
}

void ZExperimentSettings::OnRunRecycled(IExperimentControl&, const ZRunEventArgs&) {}

// Only runs in the playback history matter. The latest matching entry is removed, and listeners
// get the unchanged playback run as the new run and the deleted one as the old.
void ZExperimentSettings::OnRunDeleted(IExperimentControl&, const ZRunEventArgs& args)
{
    const int index = mPlaybackRunHistory.lastIndexOf(args.Run);
    if (index < 0)
        return;
    mPlaybackRunHistory.removeAt(index);
    PlaybackRunChanged.Raise(*this, ZRunEventArgs(mPlaybackRun.GetValue(), args.Run));
}

// A run found in the history becomes the playback run again and its entry is used up. mPlaybackRun
// is set directly, so a running replay is not switched here.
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
    // A null trigger still announces the change. For a real one, TriggerDeleted must end the
    // subscription made here.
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
    // Copies the source's choices but keeps this set's id, tool mode and target sensor. Resetting
    // the busy count forgets a rate change in progress.
    mSamplingRateBusyCount = 0;
    UpdateValidCommonSamplingRates();

    mRecordingMode = source.mRecordingMode;
    mCommonSamplingRate = source.mCommonSamplingRate;
    mUseCommonSamplingRate = source.mUseCommonSamplingRate;
    mPlaybackRun = source.mPlaybackRun;
    mActiveSensor = source.mActiveSensor;

    // Old entries must be unsubscribed while they are still in the map.
    UnsubscribeSensorSettings(mSensorSettings);
    mSensorSettings.Clear();
    for (auto it = source.mSensorSettings.mSettings.constBegin();
         it != source.mSensorSettings.mSettings.constEnd(); ++it)
    {
        const auto* original = dynamic_cast<const ZSensorSettings*>(it.value());
        if (original == nullptr)
            continue;
        // release hands ownership to the raw pointer kept in the map. The copy is made for this
        // set's id, not the source's.
        ISensorSettings* copy = original->Clone(mID).release();
        mSensorSettings.mSettings.insert(it.key(), copy);
        copy->SensorExperimentSettingsChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
        copy->SamplingRateChanged.AddDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
    }
    // This needs a second pass: sensors are linked to the copies in this set, and all of those
    // must exist first.
    for (ISensorSettings* each : qAsConst(mSensorSettings.mSettings))
    {
        auto* sensor = static_cast<ZSensorSettings*>(each);
        for (ISensorSettings* other : qAsConst(mSensorSettings.mSettings))
            sensor->AddRelatedSensor(static_cast<ZSensorSettings*>(other));
    }

    mStartCondition.Clone(source.mStartCondition);
    mStopCondition.Clone(source.mStopCondition);

    // Only the run numbers are taken over. Without a position, playback begins at the start of the
    // span instead of the source's last place.
    for (auto it = source.mPlaybackPositions.constBegin(); it != source.mPlaybackPositions.constEnd(); ++it)
        mPlaybackPositions.insert(it.key(), kNoPosition);
}

void ZExperimentSettings::Clear()
{
    UnsubscribeSensorSettings(mSensorSettings);
    mSensorSettings.Clear();
}

// Ends the subscriptions but deletes nothing, so it serves both the live and the parked entries.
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
        sensor->SamplingRateChanging.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanging));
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
           << ", Recording mode = " << DocumentText::RecordingModeName(mRecordingMode);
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
    return getFastestCommonSamplingRate();
}

SamplingRate ZExperimentSettings::GetMinCommonSamplingRate() const
{
    return getSlowestCommonSamplingRate();
}

// Takes the slowest default among the connected sensors: defaults of 10 Hz and 2 Hz give 2 Hz.
// With no sensor connected the result is 20 Hz.
SamplingRate ZExperimentSettings::GetDefaultCommonSamplingRate()
{
    Vorlan::IVorlan* hardware = HardwareManager();
    const Vorlan::SensorCollection sensors =
        hardware != nullptr ? hardware->GetConnectedSensors() : Vorlan::SensorCollection();
    if (sensors.isEmpty())
        return mDefaultCommonSamplingRate;
    SamplingRate result = SamplingRate::Fastest;
    for (Vorlan::ISensor* sensor : sensors)
    {
        const SamplingRate rate = Order::DefaultRate(sensor->GetDefaultSamplePeriod());
        if (Order::Slower(rate, result))
            result = rate;
    }
    return result;
}

// The sensor with the lowest top rate sets the ceiling: fastest rates of 100 Hz and 20 Hz give 20
// Hz. With no sensor on, the top rung is the limit.
SamplingRate ZExperimentSettings::getFastestCommonSamplingRate()
{
    const Vorlan::SensorCollection sensors = SensorsEnabledAndOn();
    SamplingRate result =
        sCommonSamplingRates.isEmpty() ? SamplingRate::Fastest : sCommonSamplingRates.last();
    if (sensors.isEmpty())
        return result;
    const bool fastMonitor = CurrentSettingsAreFastMonitor();
    for (Vorlan::ISensor* sensor : sensors)
    {
        if (!sensor->IsSensorEnabledAndOn())
        {
            qDebug() << "getFastestCommonSamplingRate"
                     << " Sensor " << sensor->GetName() << " skipped";
            continue;
        }
        const SamplingRate fastest = SensorFastestRate(sensor, fastMonitor);
        if (Order::Slower(fastest, result))
            result = fastest;
    }
    return result;
}

// The highest of the sensors' lower limits wins: slowest rates of 1 Hz and 5 Hz give 5 Hz, since
// one sensor cannot go below that.
SamplingRate ZExperimentSettings::getSlowestCommonSamplingRate()
{
    const Vorlan::SensorCollection sensors = SensorsEnabledAndOn();
    SamplingRate result =
        sCommonSamplingRates.isEmpty() ? SamplingRate::Slowest : sCommonSamplingRates.first();
    for (Vorlan::ISensor* sensor : sensors)
    {
        if (!sensor->IsSensorEnabledAndOn())
        {
            qDebug() << "getSlowestCommonSamplingRate"
                     << " Sensor " << sensor->GetName() << " skipped";
            continue;
        }
        // A period of zero or less sets no lower limit.
        const double period = sensor->GetSlowestSamplePeriod();
        if (period > 0.0 && Order::Slower(result, Order::FromPeriod(period)))
            result = Order::FromPeriod(period);
    }
    return result;
}

// Pulls the rate into the range of each sensor that is turned on and reports whether it moved.
// Each sensor starts from the rate the previous one left, and within one sensor the upper limit is
// applied last. A request of 100 Hz with a sensor limit of 20 Hz becomes 20 Hz.
bool ZExperimentSettings::TruncateSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate)
{
    bool changed = false;
    for (Vorlan::ISensor* sensor : sensors)
    {
        if (sensor == nullptr || !sensor->IsSensorTurnedOn())
            continue;
        const double slowestPeriod = sensor->GetSlowestSamplePeriod();
        const SamplingRate slowest = Order::FromPeriod(slowestPeriod);
        const SamplingRate fastest = SensorFastestRate(sensor, true);
        if (slowestPeriod > 0.0 && Order::Slower(rate, slowest))
        {
            rate = slowest;
            changed = true;
        }
        if (Order::Slower(fastest, rate))
        {
            rate = fastest;
            changed = true;
        }
    }
    return changed;
}

// Finds the first pair of neighbours that encloses the rate and returns the upper one: in 10, 20,
// 50 Hz, 30 becomes 50. Outside the list the rate is unchanged and the result is false.
bool ZExperimentSettings::CeilingSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    for (int i = 1; i < rates.size(); ++i)
    {
        if (Order::NotFaster(rates[i - 1], rate) && Order::NotFaster(rate, rates[i]))
        {
            rate = rates[i];
            return true;
        }
    }
    return false;
}

// Returns the lower neighbour: in 10, 20, 50 Hz, 30 becomes 20. The neighbours are converted
// first, so the result keeps the unit of the caller's rate.
bool ZExperimentSettings::FloorSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    const ZData::UnitType::Enum unit = rate.GetUnit();
    for (int i = 1; i < rates.size(); ++i)
    {
        SamplingRate previous = rates[i - 1];
        SamplingRate current = rates[i];
        previous.ConvertTo(unit);
        current.ConvertTo(unit);
        if (Order::NotFaster(previous, rate) && Order::NotFaster(rate, current))
        {
            rate = previous;
            return true;
        }
    }
    return false;
}

// A rate on a rung or between two rungs moves to the next rung above: in 10, 20, 50 Hz, both 20
// and 30 give 50. On the last rung or outside the list the result is false.
bool ZExperimentSettings::GetNextSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    for (int i = 1; i < rates.size(); ++i)
    {
        const SamplingRate& previous = rates[i - 1];
        if (Order::Equal(previous, rate) || (Order::Slower(previous, rate) && Order::Slower(rate, rates[i])))
        {
            rate = rates[i];
            return true;
        }
    }
    return false;
}

bool ZExperimentSettings::GetPreviousSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    for (int i = 1; i < rates.size(); ++i)
    {
        const SamplingRate& previous = rates[i - 1];
        const SamplingRate& current = rates[i];
        if (Order::Equal(current, rate) ||
            (Order::NotFaster(previous, rate) && Order::NotFaster(rate, current)))
        {
            rate = previous;
            return true;
        }
    }
    return false;
}

// An exact rung goes to its successor, a rate below the list enters at the first rung and a rate
// between rungs is rounded up. With 10, 20, 50 Hz, 5 gives 10, 20 gives 50 and 30 gives 50. At or
// above the top, or with an empty list, the result is false and the rate is unchanged.
bool ZExperimentSettings::TryIncreaseSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    if (rates.isEmpty())
        return false;
    for (int i = 0; i < rates.size(); ++i)
    {
        if (!Order::Equal(rates[i], rate))
            continue;
        if (i + 1 == rates.size())
            return false;
        rate = rates[i + 1];
        return true;
    }
    if (Order::Slower(rate, rates.first()))
    {
        rate = rates.first();
        return true;
    }
    if (Order::Slower(rates.last(), rate))
        return false;
    return CeilingSamplingRate(rates, rate);
}

// Mirrors the upward step: with 10, 20, 50 Hz, 200 gives 50, 30 gives 20 and 20 gives 10, while 10
// or less gives false.
bool ZExperimentSettings::TryDecreaseSamplingRate(const QList<SamplingRate>& rates, SamplingRate& rate)
{
    if (rates.isEmpty())
        return false;
    for (int i = rates.size() - 1; i >= 0; --i)
    {
        if (!Order::Equal(rates[i], rate))
            continue;
        if (i == 0)
            return false;
        rate = rates[i - 1];
        return true;
    }
    if (Order::Slower(rate, rates.first()))
        return false;
    if (Order::Slower(rates.last(), rate))
    {
        rate = rates.last();
        return true;
    }
    return FloorSamplingRate(rates, rate);
}

// Keeps the rungs within the common limits of the sensors now on. Limits of 1 Hz and 20 Hz leave
// 1, 2, 5, 10 and 20 Hz. If the sensors' ranges do not overlap the list is empty, and stepping
// then fails.
void ZExperimentSettings::UpdateValidCommonSamplingRates()
{
    mValidCommonSamplingRates.clear();
    const SamplingRate slowest = GetMinCommonSamplingRate();
    const SamplingRate fastest = GetMaxCommonSamplingRate();
    for (const SamplingRate& rung : qAsConst(sCommonSamplingRates))
    {
        if (Order::NotFaster(slowest, rung) && Order::NotFaster(rung, fastest))
            mValidCommonSamplingRates.append(rung);
    }
}

// The rate is written only on success. Fewer than two entries count as no agreement, so
// SetActiveSensor then turns to the active sensor's rate.
bool ZExperimentSettings::AllSensorsHaveSameRate(SamplingRate& rate) const
{
    const QList<ISensorSettings*> entries = mSensorSettings.mSettings.values();
    if (entries.size() < 2)
        return false;
    const SamplingRate first = entries.first()->GetSamplingRate();
    for (ISensorSettings* entry : entries)
    {
        if (!Order::Equal(entry->GetSamplingRate(), first))
            return false;
    }
    rate = first;
    return true;
}

// Rebuilds the valid rates, corrects the common rate and announces both the rate and its range.
// With no sensor on it returns after the rebuild and announces nothing. With two or more on, the
// reason decides how the rate is corrected.
void ZExperimentSettings::AdjustCommonSamplingRate(CommonRateAdjustmentReason::Enum reason,
                                                   Vorlan::ISensorInfo* sensor)
{
    UpdateValidCommonSamplingRates();
    const SamplingRate current = mCommonSamplingRate;
    SamplingRate rate = current;
    const SamplingRate fastest = getFastestCommonSamplingRate();
    const SamplingRate slowest = getSlowestCommonSamplingRate();
    const int enabled = SensorsEnabledAndOn().size();
    if (enabled == 0)
        return;
    // With one sensor on, the common rate is kept while it is inside the limits; outside them the
    // default of the sensor passed in replaces it.
    if (enabled == 1)
    {
        if (sensor != nullptr && (Order::Slower(current, slowest) || Order::Slower(fastest, current)))
            rate = Order::DefaultRate(sensor->GetDefaultSamplePeriod());
    }
    else if (sensor != nullptr)
    {
        switch (reason)
        {
        case CommonRateAdjustmentReason::SensorAdded:
        case CommonRateAdjustmentReason::SensorTurnedOn:
        case CommonRateAdjustmentReason::SensorTurnedOff:
        {
            // Only this sensor's own limits are tested here: a common rate of 100 Hz and a sensor
            // that reaches 20 Hz give 20 Hz.
            const SamplingRate sensorFastest = SensorFastestRate(sensor, true);
            const double slowestPeriod = sensor->GetSlowestSamplePeriod();
            if (Order::Slower(sensorFastest, current))
                rate = sensorFastest;
            if (slowestPeriod > 0.0 && Order::Slower(current, Order::FromPeriod(slowestPeriod)))
                rate = Order::FromPeriod(slowestPeriod);
            break;
        }
        case CommonRateAdjustmentReason::ActiveSensorChanged:
            if (ISensorSettings* entry = mSensorSettings.Find(sensor->GetEUID()))
            {
                // The common rate follows the sensor's entry, pulled into the common range. The
                // upper limit is applied last, so it wins if the two conflict.
                rate = entry->GetSamplingRate();
                if (Order::Slower(rate, slowest))
                    rate = slowest;
                if (Order::Slower(fastest, rate))
                    rate = fastest;
            }
            break;
        case CommonRateAdjustmentReason::SensorRemoved:
            break;
        }
    }
    // Both events go out even if the rate has not moved. The range event is raised on the control,
    // not on this set.
    SetCommonSamplingRate(rate);
    ZCommonSamplingRateRangeEventArgs range(slowest, fastest);
    IExperimentControl* control = ExperimentControl();
    control->CommonSamplingRateRangeChanged.Raise(*control, range);
}

QList<SamplingRate> ZExperimentSettings::GetCommonSamplingRates() const
{
    return sCommonSamplingRates;
}

// The rate is not matched to the ladder, so it may lie between rungs; the stepping methods handle
// that case. The result is always 0.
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

// Needs at least one valid common rate and an entry count other than one, in the Idle, Recording
// or Monitoring state. The control can also rule it out when a single sensor is on.
bool ZExperimentSettings::GetCanUseCommonSamplingRate()
{
    IExperimentControl* control = ExperimentControl();
    if (control->GetDisableCommonSamplingRateForSingleSensor() && SensorsEnabledAndOn().size() == 1)
        return false;
    switch (control->GetState())
    {
    case State::Idle:
    case State::Recording:
    case State::Monitoring:
        return !mValidCommonSamplingRates.isEmpty() && mSensorSettings.mSettings.size() != 1;
    default:
        return false;
    }
}

// A null id clears the target. An id that is unknown or belongs to a sensor that is off is
// ignored, and the earlier target stays.
void ZExperimentSettings::SetTargetSensor(const ExperimentUID& sensor)
{
    if (sensor.isNull())
    {
        mTargetSensor = sensor;
        return;
    }
    Vorlan::IVorlan* hardware = HardwareManager();
    Vorlan::ISensor* found = hardware != nullptr ? hardware->GetSensor(sensor) : nullptr;
    if (found == nullptr || !found->IsSensorTurnedOn())
        return;
    qDebug() << "SetTargetSensor"
             << " : " << found->GetName();
    mTargetSensor = sensor;
}

// A real switch clears both the active and the target sensor, so a caller that wants one must set
// it after this call. A refused or repeated request changes nothing.
void ZExperimentSettings::_SetUseCommonSamplingRate(bool use)
{
    if (use == mUseCommonSamplingRate)
        return;
    if (use && !GetCanUseCommonSamplingRate())
        return;
    mUseCommonSamplingRate = use;
    mTargetSensor = ExperimentUID();
    mActiveSensor = ExperimentUID();
    RaiseSettingsEvent(CommonSamplingRateChanged);
}

bool ZExperimentSettings::IsActiveAndCollecting() const
{
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* current = control->GetCurrentSettings();
    IExperimentSettings* active = control->GetActiveSettings();
    const bool currentIsActive =
        current != nullptr && active != nullptr && current->GetID() == active->GetID();
    return currentIsActive && IsCollectingOrReplaying(control->GetState());
}

// The step function works on a copy, so the stored rate changes only after a successful step. The
// result is 0 even if nothing was done.
int ZExperimentSettings::StepCommonSamplingRate(RateStep step)
{
    if (IsActiveAndCollecting())
        return 0;
    SamplingRate rate = mCommonSamplingRate;
    const QList<SamplingRate> valid = mValidCommonSamplingRates;
    if (step(valid, rate))
        SetCommonSamplingRate(rate);
    return 0;
}

int ZExperimentSettings::IncreaseCommonSamplingRate()
{
    return StepCommonSamplingRate(&ZExperimentSettings::TryIncreaseSamplingRate);
}

int ZExperimentSettings::DecreaseCommonSamplingRate()
{
    return StepCommonSamplingRate(&ZExperimentSettings::TryDecreaseSamplingRate);
}

// A dry run: the step changes a local copy and only its verdict is returned.
bool ZExperimentSettings::CanStepCommonSamplingRate(RateStep step)
{
    if (!CanChangeSamplingRate())
        return false;
    SamplingRate rate = mCommonSamplingRate;
    const QList<SamplingRate> valid = mValidCommonSamplingRates;
    return step(valid, rate);
}

bool ZExperimentSettings::CanIncreaseCommonSamplingRate()
{
    return CanStepCommonSamplingRate(&ZExperimentSettings::TryIncreaseSamplingRate);
}

bool ZExperimentSettings::CanDecreaseCommonSamplingRate()
{
    return CanStepCommonSamplingRate(&ZExperimentSettings::TryDecreaseSamplingRate);
}

// While monitoring, a single trigger of this set with calculations blocks rate changes. In Idle
// the set must be the current one, and the other states refuse.
bool ZExperimentSettings::CanChangeSamplingRate() const
{
    switch (ControlState())
    {
    case State::Monitoring:
        for (Conditions::ICondition* trigger : zExperimentControl()->GetTriggers(mID))
        {
            const auto* condition = dynamic_cast<const ZCondition*>(trigger);
            if (condition != nullptr && condition->GetHasCalculations())
                return false;
        }
        return true;
    case State::Idle:
        return GetSettingsAreCurrent();
    default:
        return false;
    }
}

// Decides whether SetSamplingRate may also write to the sensors; if not, only the stored entries
// change. While monitoring, the current and the active set must have the same id.
bool ZExperimentSettings::CanChangeHardwareSamplingRate() const
{
    IExperimentControl* control = ExperimentControl();
    switch (control->GetState())
    {
    case State::Idle:
        return true;
    case State::Monitoring:
    {
        IExperimentSettings* current = control->GetCurrentSettings();
        IExperimentSettings* active = control->GetActiveSettings();
        return current != nullptr && active != nullptr && current->GetID() == active->GetID();
    }
    default:
        return false;
    }
}

ISensorSettings* ZExperimentSettings::GetActiveSensorSettings()
{
    return mActiveSensor.isNull() ? nullptr : mSensorSettings.Find(mActiveSensor);
}

// Switches between individual rates and one common rate. An entry makes its sensor active and
// turns the common rate off; null does the reverse. With apply, the common rate is copied to the
// entries, or a rate shared by all entries becomes the common one.
void ZExperimentSettings::SetActiveSensor(ISensorSettings* settings, bool apply)
{
    if (settings != nullptr)
    {
        Vorlan::ISensorInfo* sensor = settings->GetSensorinfo();
        const ExperimentUID id = sensor != nullptr ? sensor->GetEUID() : ExperimentUID();
        if (id == mActiveSensor || !mSensorSettings.mSettings.contains(id))
            return;
        mActiveSensor = id;
        mUseCommonSamplingRate = false;
        if (apply)
        {
            for (ISensorSettings* entry : qAsConst(mSensorSettings.mSettings))
            {
                if (entry != nullptr)
                    entry->SetSamplingRate(mCommonSamplingRate, true);
            }
        }
        RaiseSettingsEvent(ActiveSensorChanged);
        return;
    }
    SamplingRate same;
    // This must come before mActiveSensor is cleared, as the active entry is looked up through it.
    if (apply && AllSensorsHaveSameRate(same))
        mCommonSamplingRate = same;
    else if (ISensorSettings* active = GetActiveSensorSettings())
        AdjustCommonSamplingRate(CommonRateAdjustmentReason::ActiveSensorChanged, active->GetSensorinfo());
    mActiveSensor = ExperimentUID();
    mUseCommonSamplingRate = true;
    for (ISensorSettings* entry : qAsConst(mSensorSettings.mSettings))
    {
        if (auto* sensorSettings = dynamic_cast<ZSensorSettings*>(entry))
            sensorSettings->InternalSetSamplingRate(mCommonSamplingRate, false);
    }
    RaiseSettingsEvent(ActiveSensorChanged);
}

// An unknown id must stop here: passed on as a null entry it would switch the set to the common
// rate. A null id is let through for that very purpose.
void ZExperimentSettings::SetActiveSensor(ExperimentUID sensor, bool apply)
{
    if (!sensor.isNull() && !mSensorSettings.mSettings.contains(sensor))
        return;
    SetActiveSensor(mSensorSettings.Find(sensor), apply);
}

Vorlan::ISensorInfo* ZExperimentSettings::GetActiveSensor()
{
    ISensorSettings* settings = GetActiveSensorSettings();
    return settings != nullptr ? settings->GetSensorinfo() : nullptr;
}

int ZExperimentSettings::SetSamplingRate(Vorlan::ISensorInfo* sensor, SamplingRate& rate)
{
    // The collection holds ISensor pointers; every sensor the hardware manager hands out is one.
    Vorlan::SensorCollection sensors{dynamic_cast<Vorlan::ISensor*>(sensor)};
    return SetSamplingRate(sensors, rate);
}

// Applies one rate to a group of sensors and their entries. With the common rate on, the request
// is first cut to what the sensors can do. The rate parameter goes in and out: on return it holds
// the value last stored.
int ZExperimentSettings::SetSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate)
{
    // The busy count turns away nested calls, for example from handlers of events raised during
    // the change.
    if (!CanChangeSamplingRate() || mSamplingRateBusyCount != 0)
        return 0;
    mSamplingRateBusyCount = 1;
    if (mUseCommonSamplingRate)
        TruncateSamplingRate(sensors, rate);
    Vorlan::IVorlan* hardware = HardwareManager();
    const bool sampling = hardware != nullptr && hardware->IsSampling();
    const bool changeHardware = hardware != nullptr && CanChangeHardwareSamplingRate();
    const bool restart = sampling && changeHardware;
    // Running sampling is stopped only if the hardware may be changed, and is started again once
    // the new periods are set.
    if (restart)
        hardware->StopSampling(false, false);
    const Vorlan::SensorCollection group = sensors;
    for (Vorlan::ISensor* sensor : group)
    {
        ISensorSettings* entry = sensor != nullptr ? mSensorSettings.Find(sensor->GetEUID()) : nullptr;
        if (entry == nullptr)
            continue;
        if (changeHardware)
        {
            const double requested = Order::Period(rate);
            sensor->SetSamplePeriod(requested);
            // The sensor may settle on another period than requested, so the rate is read back.
            // That value is stored and also becomes the request for the next sensor in the group.
            rate = Order::FromPeriod(sensor->GetSamplePeriod(true));
            if (sampling)
            {
                if (ZData::IRepositoryRunControl* runControl = ZData::Repository())
                    runControl->NotifyMonitorRunSampleRateChanged(sensor, requested);
            }
        }
        entry->SetSamplingRate(rate, false);
    }
    if (restart)
        hardware->StartSampling(false);
    Conditions::ZSensorSamplingRateEventArgs args(ExperimentUID(), rate, rate, this);
    IExperimentControl* control = ExperimentControl();
    SensorSamplingRateChanged.Raise(*control, args);
    RaiseSettingsEvent(SensorSettingsChanged);
    // Released after the events, so listeners that call back in are still turned away.
    --mSamplingRateBusyCount;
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

void ZExperimentSettings::OnSensorTurnedOnOrOff(Vorlan::ISensorInfo* sensor, bool on)
{
    Vorlan::IVorlan* hardware = HardwareManager();
    // The target moves to the sensor just turned on if the old target is known but off.
    if (on && sensor != nullptr && hardware != nullptr)
    {
        Vorlan::ISensor* target = hardware->GetSensor(mTargetSensor);
        if (target != nullptr && !target->IsSensorTurnedOn())
            mTargetSensor = sensor->GetEUID();
    }
    RaiseSettingsEvent(SensorSettingsChanged);
    AdjustCommonSamplingRate(on ? CommonRateAdjustmentReason::SensorTurnedOn
                                : CommonRateAdjustmentReason::SensorTurnedOff,
                             sensor);
    if (!ExperimentControl()->GetDisableCommonSamplingRateForSingleSensor())
        return;
    const Vorlan::SensorCollection enabled = SensorsEnabledAndOn();
    if (enabled.size() != 1)
        return;
    // The order matters: leaving the common rate clears the active sensor, which the next call
    // then sets.
    _SetUseCommonSamplingRate(false);
    SetActiveSensor(enabled.first()->GetEUID(), false);
}

void ZExperimentSettings::SubscribeSensorSettings(ISensorSettings* entry)
{
    entry->SensorExperimentSettingsChanged.AddDelegate(
        MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
    entry->SamplingRateChanged.AddDelegate(
        MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
}

// A parked entry with the same id is taken back with its settings; otherwise a new one is made if
// the sensor's rate can be changed. Without an entry only the event is raised.
void ZExperimentSettings::OnSensorAdded(Vorlan::ISensorInfo* sensor)
{
    if (sensor == nullptr)
    {
        RaiseSettingsEvent(SensorSettingsChanged);
        return;
    }
    const bool useCommon = mUseCommonSamplingRate;
    const ExperimentUID id = sensor->GetEUID();
    ZSensorSettings* entry = nullptr;
    // take removes the entry from the parked collection, so only the live map owns it afterwards.
    if (ISensorSettings* removed = mRemovedSensorSettings.mSettings.take(id))
    {
        entry = static_cast<ZSensorSettings*>(removed);
        mUseCommonSamplingRate = false;
    }
    else if (!sensor->CanChangeSampleRate())
    {
        RaiseSettingsEvent(SensorSettingsChanged);
        return;
    }
    else
    {
        entry = new ZSensorSettings(mID, sensor);
    }
    SubscribeSensorSettings(entry);
    for (ISensorSettings* existing : qAsConst(mSensorSettings.mSettings))
    {
        if (auto* other = dynamic_cast<ZSensorSettings*>(existing))
            other->AddRelatedSensor(entry);
    }
    ISensorSettings* replaced = mSensorSettings.mSettings.value(id, nullptr);
    mSensorSettings.mSettings.insert(id, entry);
    if (replaced != nullptr && replaced != entry)
    {
        replaced->SensorExperimentSettingsChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
        replaced->SamplingRateChanged.RemoveDelegate(
            MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
        delete replaced;
    }
    AdjustCommonSamplingRate(CommonRateAdjustmentReason::SensorAdded, sensor);
    // Undoes the temporary switch made above for a parked entry; the branches below may still turn
    // the common rate off.
    mUseCommonSamplingRate = useCommon;

    Vorlan::IVorlan* hardware = HardwareManager();
    if (hardware == nullptr || hardware->GetSensors().isEmpty())
    {
        mActiveSensor = ExperimentUID();
        mTargetSensor = ExperimentUID();
    }
    else
    {
        const int connected = hardware->GetConnectedSensorsNoDigitalAdapters().size();
        if (connected == 1)
        {
            mCommonSamplingRate = Order::DefaultRate(sensor->GetDefaultSamplePeriod());
            mUseCommonSamplingRate = false;
            mActiveSensor = id;
            mTargetSensor = id;
        }
        else if (connected >= 2)
        {
            // The new sensor joins at the rate in use: the active sensor's, else the common one,
            // else that of the first entry.
            const SamplingRate fast = SensorFastestRate(sensor, true);
            SamplingRate reference;
            if (ISensorSettings* active = GetActiveSensorSettings())
                reference = active->GetSamplingRate();
            else if (GetCanUseCommonSamplingRate())
                reference = GetCommonSamplingRate();
            else
            {
                // firstKey needs a map that is not empty, which the insert above provides.
                SetActiveSensor(mSensorSettings.mSettings.firstKey(), false);
                reference = mSensorSettings.mSettings.first()->GetSamplingRate();
            }
            // The slower rate is taken: with a sensor limit of 20 Hz, a reference of 100 Hz gives
            // 20 Hz and one of 10 Hz stays 10 Hz.
            entry->InternalSetSamplingRate(Order::NotFaster(reference, fast) ? reference : fast, false);
        }
    }
    RaiseSettingsEvent(SensorSettingsChanged);
}

// With nothing connected the set returns to the common rate. With two or more connected a restore
// changes nothing, while a removal goes on if the hardware lists at least two sensors. In the
// remaining cases individual rates are used, and a sensor that has an entry becomes active.
void ZExperimentSettings::ChooseActiveSensorAfterChange(bool removal)
{
    Vorlan::IVorlan* hardware = HardwareManager();
    const int connected = hardware != nullptr ? hardware->GetConnectedSensors().size() : 0;
    if (connected == 0)
    {
        mUseCommonSamplingRate = true;
        SetActiveSensor(ExperimentUID(), removal);
        return;
    }
    // The connected count is above zero here, so hardware cannot be null.
    if (connected >= 2 && (!removal || hardware->GetSensors().size() < 2))
        return;
    mUseCommonSamplingRate = false;
    if (mSensorSettings.mSettings.isEmpty())
        return;
    // This is the highest id in map order, not the sensor added last.
    const ExperimentUID last = mSensorSettings.mSettings.lastKey();
    SetActiveSensor(last, false);
    if (removal)
        mTargetSensor = last;
}

void ZExperimentSettings::UpdateAllValidSamplingRates()
{
    for (ISensorSettings* entry : qAsConst(mSensorSettings.mSettings))
    {
        if (auto* sensorSettings = dynamic_cast<ZSensorSettings*>(entry))
            sensorSettings->UpdateValidSamplingRates();
    }
}

// The entry moves to the parked map with its settings, so OnSensorRestored or OnSensorAdded can
// take it back. While parked it has lost its subscriptions and related sensors.
void ZExperimentSettings::OnSensorRemoved(Vorlan::ISensorInfo* sensor)
{
    const ExperimentUID id = sensor != nullptr ? sensor->GetEUID() : ExperimentUID();
    ISensorSettings* entry = sensor != nullptr ? mSensorSettings.mSettings.take(id) : nullptr;
    if (entry == nullptr)
    {
        RaiseSettingsEvent(SensorSettingsChanged);
        return;
    }
    entry->SensorExperimentSettingsChanged.RemoveDelegate(
        MakeDelegate(this, &ZExperimentSettings::OnSensorExperimentSettingsChanged));
    entry->SamplingRateChanged.RemoveDelegate(
        MakeDelegate(this, &ZExperimentSettings::OnSensorSamplingRateChanged));
    // An older parked entry with this id would leak when overwritten, so it is deleted first;
    // deleting null does nothing.
    delete mRemovedSensorSettings.mSettings.value(id, nullptr);
    mRemovedSensorSettings.mSettings.insert(id, entry);
    if (auto* sensorSettings = dynamic_cast<ZSensorSettings*>(entry))
        sensorSettings->RemoveRelatedSensors();
    AdjustCommonSamplingRate(CommonRateAdjustmentReason::SensorRemoved, sensor);
    UpdateAllValidSamplingRates();
    ChooseActiveSensorAfterChange(true);
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorRestored(Vorlan::ISensorInfo* sensor)
{
    const ExperimentUID id = sensor != nullptr ? sensor->GetEUID() : ExperimentUID();
    ISensorSettings* entry = sensor != nullptr ? mRemovedSensorSettings.mSettings.take(id) : nullptr;
    if (entry == nullptr)
    {
        RaiseSettingsEvent(SensorSettingsChanged);
        return;
    }
    SubscribeSensorSettings(entry);
    delete mSensorSettings.mSettings.value(id, nullptr);
    mSensorSettings.mSettings.insert(id, entry);
    ChooseActiveSensorAfterChange(false);
    // With two or more sensors on, this reason keeps the common rate but still rebuilds the valid
    // list and sends the range.
    AdjustCommonSamplingRate(CommonRateAdjustmentReason::SensorRemoved, sensor);
    UpdateAllValidSamplingRates();
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnInterfaceAdded(Vorlan::IInterface&) {}

void ZExperimentSettings::OnInterfaceRemoved(Vorlan::IInterface&)
{
    Vorlan::IVorlan* hardware = HardwareManager();
    // With no interface left the set returns to the common rate; passing true first looks for a
    // rate that all entries share.
    if (hardware == nullptr || hardware->GetInterfaces().isEmpty())
        SetActiveSensor(ExperimentUID(), true);
}

// The change is cancelled, without an event, while this set is active and waiting or recording.
// Otherwise Proceed is true except while monitoring.
void ZExperimentSettings::OnSensorSamplingRateChanging(IExperimentControl&,
                                                       Conditions::ZSensorSamplingRateEventArgs& args)
{
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* active = control->GetActiveSettings();
    const State::Enum state = control->GetState();
    if (active != nullptr && active->GetID() == mID && (state == State::Waiting || state == State::Recording))
    {
        args.Cancel = true;
        return;
    }
    RaiseSettingsEvent(SensorSettingsChanged);
    args.Proceed = state != State::Monitoring;
}

void ZExperimentSettings::OnSensorSamplingRateChanged(IExperimentControl&,
                                                      Conditions::ZSensorSamplingRateEventArgs& args)
{
    RaiseSettingsEvent(SensorSettingsChanged);
    // The copy names this set as the source, so listeners can tell which settings the changed
    // sensor belongs to.
    Conditions::ZSensorSamplingRateEventArgs forwarded(args.SensorUID, args.NewSamplingRate,
                                                       args.OldSamplingRate, this);
    IExperimentControl* control = ExperimentControl();
    SensorSamplingRateChanged.Raise(*control, forwarded);
}
} // namespace ExperimentControls
