/*
 * Drives one clock for recording and for replay, and keeps its times in an interval data set of
 * its own whose last value is the current time. While recording, the time comes from the tick
 * timer or from the sample times of one chosen sensor stream. In replay it comes from ticks or
 * from a leading time-sync control. CheckStopTime limits a new time, and
 * NotifyCurrentTimeValueUpdated passes it to listeners and registered controls. StartDataReplay
 * has to succeed before Play, steps or jumps do anything, because they return unless mReplayActive
 * is set.
 */
#include "ZDataTimer.h"
#include "DataSummaryFilter.h"
#include "IDataStorage.h"
#include "IDataStore.h"
#include "IDataStreamProvider.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataStorageFactory.h"
#include "ZDataSummary.h"
#include "ZDoubleHelper.h"
#include "ZExperimentUIDManager.h"
#include "ZNewDataEventArgs.h"
#include "ZTimeMeasurement.h"
#include "_WholePeriods.h"
#include <QDomElement>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

// Used in replay when no time sync is chosen and the run lists no usable sample period.
const double ZDataTimer::sDefaultReplayStep = 0.1;
// Upper limit in seconds for the clock's period: a sensor that samples every 0.5 s still gives a
// clock period of 0.1 s.
const double ZDataTimer::sMaxPeriod = 0.1;
// Passed when the set is created and again at each start of collection, where the set number given
// by the caller is ignored.
const unsigned int ZDataTimer::sDataTimerSetNumber = 0xFFFFFFFCu;
// Limits for the fastest speed offered. A code stands for a rate of 2 to that power, so 4 is 16
// times and 20 is 1048576 times normal speed.
const int ZDataTimer::sMinFastestPlaybackSpeedCode = 4;
const int ZDataTimer::sMaxFastestPlaybackSpeedCode = 20;

namespace
{
// Shared by most time comparisons below, so that rounding from repeated additions of a period does
// not make a clock miss its stop.
const double Tolerance = ZData::MaxMeasurementEpsilon;
// Code -4 is a rate of 2^-4, one sixteenth of normal speed.
const int SlowestReplaySpeedCode = -4;

ZDataTimer::SensorNodeSource& NodeSource()
{
    // Built on first use, so it is ready even when another static object's constructor sets the
    // source. One source serves all timers of the process.
    static ZDataTimer::SensorNodeSource source;
    return source;
}

// The repository's sensors with the data sources of their measurements.
QList<ZDataTimer::SensorNode> SensorNodesFromRepository(ZData::IDataStore* store)
{
    QList<ZDataTimer::SensorNode> nodes;
    if (store == nullptr)
        return nodes;
    ZDataSummaryDefinition definition;
    // The definition nests data sources under sensors, and the summary filled from it is walked in
    // the same two levels below.
    ZDataSummaryDefinition* sensors = definition.AddChildGroup(ZDataSummaryType::Sensor);
    if (sensors == nullptr)
        return nodes;
    sensors->AddChildGroup(ZDataSummaryType::DataSource);
    ZDataSummary summary;
    store->GetDataSummaryList(summary, definition, DataSummaryFilter::VisibleOnly,
                              ZData::DataSetFilter::NotAutoSet, ZData::GenericMeasurementType::Any,
                              ZData::UnitType::None, QList<ZData::GenericMeasurementType::Enum>());
    for (int i = 0; i < summary.GetNumberOfChildren(); ++i)
    {
        ZDataSummary* node = summary.GetChildAtIndex(i);
        if (node == nullptr)
            continue;
        ZDataTimer::SensorNode entry;
        // The sensor may be null here; SetupSamplePeriod skips such an entry.
        entry.sensor = node->GetSensor();
        for (int j = 0; j < node->GetNumberOfChildren(); ++j)
        {
            ZDataSummary* child = node->GetChildAtIndex(j);
            // A null child still gets an entry, so the list is empty only for a sensor without
            // children. The dynamic_cast in SetupSamplePeriod turns the null entry into a skip.
            entry.measurements.append(child != nullptr ? child->GetDataSource() : nullptr);
        }
        nodes.append(entry);
    }
    return nodes;
}

// A suppressed measurement drops its samples before its stream raises them, so a clock bound to it
// would never move.
bool RaisesItsStream(Vorlan::IMeasurement* measurement)
{
    return measurement != nullptr && measurement->IsDeliveringData() && !measurement->IsDataSuppressed();
}

// The sensor must not be null; SetupSamplePeriod has checked that before it calls.
bool AnyMeasurementDelivers(Vorlan::ISensor* sensor)
{
    for (Vorlan::IMeasurement* measurement : sensor->Measurements())
        if (RaisesItsStream(measurement))
            return true;
    return false;
}

// log2(last / 60) to the nearest code, limited before rounding so that runs ending at or before zero
// still get the lowest code.
int FastestSpeedCode(double lastTime)
{
    // The code is chosen so that the run plays in about a minute. A run of 3600 s gives log2(60) =
    // 5.9 and so code 6, which is 64 times speed or about 56 s. A run of 600 s gives 3.3 and is
    // raised to 4.
    const double code = std::log2(lastTime / 60.0);
    // A negative or missing last time gives NaN, which would pass through min and max unchanged,
    // and converting it to int is undefined.
    if (std::isnan(code))
        return ZDataTimer::sMinFastestPlaybackSpeedCode;
    const double limited =
        std::min(std::max(code, static_cast<double>(ZDataTimer::sMinFastestPlaybackSpeedCode)),
                 static_cast<double>(ZDataTimer::sMaxFastestPlaybackSpeedCode));
    return static_cast<int>(std::round(limited));
}

int CompareValues(const ZDataValue& a, const ZDataValue& b, double tolerance)
{
    return ZDoubleHelper::Compare(a.GetRealOrNaN(), b.GetRealOrNaN(), tolerance);
}
} // namespace

// Replaces the sensor list for all timers. An empty source brings back the lookup in the
// repository.
void ZDataTimer::SetSensorNodeSource(SensorNodeSource source)
{
    NodeSource() = std::move(source);
}

// The master time is kept as a plain pointer and is not deleted by this class. MaxTimeValue as
// stop time means that no stop is set.
ZDataTimer::ZDataTimer(ZData::IDataStore* store, const ExperimentUID& id, ZTimeMeasurement* masterTime)
    : Family(store, id), mMasterTime(masterTime), mStopTime(ZData::MaxTimeValue),
      mFastestReplaySpeedCode(sMinFastestPlaybackSpeedCode)
{
    SetMeasurementName("!DataTimer!");
    SetLongName(GetMeasurementName());
    NumberFormatter().SetFixedPrecision(3);
    SetLive(true);
    // Runs before this constructor has set a collecting set. The storages below are therefore
    // created with the same sMaxPeriod, to match the clock from the start.
    SetSamplePeriod(sMaxPeriod);
    ZDataSource::SetVisible(false);
    SetDataGroup(ZData::DataParameter::DataGroup::DataTimer);

    IDataStorage* independent = ZDataStorageFactory::CreateIntervalDataStorage(sMaxPeriod);
    IDataStorage* dependent = ZDataStorageFactory::CreateIntervalDataStorage(sMaxPeriod);
    const ExperimentUID setID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    auto set = new ZDataSet(setID, sDataTimerSetNumber, ZData::DataParameter::DataGroup::DataTimer, true,
                            ZData::IndependentVariableType::Time, independent, dependent, this);
    // The set must be in the list first, since GetDataSet finds it there by its ID.
    AddDataSetToList(set);
    SetCollectingDataSet(GetDataSet(setID));
}

// Delegates are removed and the tick is stopped first, so that no callback arrives while the
// members are being cleared. DisconnectFromTimeSync still uses mTimeSync, so a registered control
// has to live until it is removed or this timer is gone.
ZDataTimer::~ZDataTimer()
{
    DisconnectFromDataProvider();
    DisconnectFromTimeSync();
    TickTimer().Stop();
    mMasterTime = nullptr;
    ClearDataSetList();
    SetCollectingDataSet(nullptr);
    if (SourceDeleted.HasDelegates())
    {
        // The data sets are already cleared here, so handlers should use the pointer only to
        // identify the source.
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

// --- Recording ---

void ZDataTimer::SetCountdownTime(double seconds)
{
    // A countdown of 5 s starts the clock at -5, so that time zero falls at the end of the
    // countdown.
    SetFirstTimeValue(ZDataValue(-seconds));
}

void ZDataTimer::ClearCountdownTime()
{
    SetFirstTimeValue(ZDataValue(0.0));
}

void ZDataTimer::SetOKToNotifyStopTime(bool ok)
{
    if (ok == mOKToNotifyStopTime)
        return;
    mOKToNotifyStopTime = ok;
    // Releases a clock that CheckStopTime held one period short. With a stop at 10 s and a period
    // of 0.1 s it waited at 9.9 and now moves to 10. The range test keeps out the "no stop" value
    // MaxTimeValue.
    if (ok && mStopTime >= 0.0 && mStopTime < ZData::MaxTimeValue &&
        GetRecordingMode() != ZData::RecordingMode::None)
        SetCurrentTimeValue(ZDataValue(mStopTime), false);
}

// The set ID and set number of the caller are ignored, since the clock writes to its own latest
// set. The order matters: the old stream is dropped and the tick defaults are restored first, and
// only then may SetupSamplePeriod replace them with a sensor's stream and period.
void ZDataTimer::StartCollectingData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum group,
                                     unsigned int, ZData::RecordingMode::Enum mode, double countdownTime,
                                     bool useCountdown, double stopTime, bool live)
{
    DisconnectFromDataProvider();
    // sMinTimerPeriod is in milliseconds, and the division turns it into the seconds that
    // SetSamplePeriod expects.
    SetSamplePeriod(sMinTimerPeriod / sMSConversion);
    SetOwnTimer(true);
    // Fast monitoring and a fixed timer period both stay with the tick timer at its shortest
    // period.
    if (mode != ZData::RecordingMode::FastMonitor && !mUseFixedTimerPeriod)
        SetupSamplePeriod();
    ZClockTimerBase::StartCollectingData(GetLatestDataSetID(), group, sDataTimerSetNumber, mode,
                                         countdownTime, useCountdown, stopTime, live);
    // Kept for StartKeepingData, which sets the clock back to minus this value.
    mCountdownTime = countdownTime;
    mStopTime = stopTime;
}

void ZDataTimer::ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode)
{
    ZClockTimerBase::ResumeCollectingData(setID, mode);
    if (GetRecordingMode() != ZData::RecordingMode::FastMonitor)
        SetupSamplePeriod();
    // A resumed recording has neither a countdown nor a stop time, whatever the first start had.
    mCountdownTime = 0.0;
    mStopTime = ZData::MaxTimeValue;
}

// Restarts the clock's data when kept samples begin. With keepFrom 2 and no countdown, the first
// time value becomes -2 while the current time is set to 0.
void ZDataTimer::StartKeepingData(double keepFrom, double, ZData::RecordingMode::Enum mode, double stopTime)
{
    SetRecordingMode(mode);
    if (ZDataSet* set = GetCollectingDataSet())
    {
        // The old times have to go before the first time value moves, or they would stand beside
        // times counted from another origin.
        set->ClearAllData();
        SetFirstTimeValue(ZDataValue(-keepFrom));
        set->_SetReceiverIntervalStorageEndValue(ZDataValue(-mCountdownTime), ZDataValue(0.0), false, true);
        SetCurrentTimeNumber(-mCountdownTime);
        // Ties the new current time to this moment, so that time spent before the restart is not
        // counted.
        SetTimeBase(static_cast<double>(Now()));
    }
    // MaxTimeValue means that no new stop is given, and the stop from the start call stays in
    // force.
    if (stopTime != ZData::MaxTimeValue)
        mStopTime = stopTime;
}

void ZDataTimer::StopCollectingData(double stopTime)
{
    ZClockTimerBase::StopCollectingData(stopTime);
    DisconnectFromDataProvider();
    mStopTime = ZData::MaxTimeValue;
    // Restores the default, so that the next recording is not held short of its stop unless the
    // caller asks for it again.
    mOKToNotifyStopTime = true;
}

void ZDataTimer::StartCollectingRemoteData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum group,
                                           unsigned int, ZData::RecordingMode::Enum mode)
{
    SetSamplePeriod(sMinTimerPeriod / sMSConversion);
    // The tick is switched off because a remote source supplies the time.
    SetOwnTimer(false);
    mCountdownTime = 0.0;
    mStopTime = ZData::MaxTimeValue;
    ZClockTimerBase::StartCollectingData(GetLatestDataSetID(), group, sDataTimerSetNumber, mode, 0.0, false,
                                         ZData::MaxTimeValue, true);
}

void ZDataTimer::StopCollectinRemoteData()
{
    StopCollectingData(ZData::MaxTimeValue);
}

void ZDataTimer::OnNewData(Vorlan::IDataStreamProvider&, Vorlan::ZNewDataEventArgs& block)
{
    // An empty block has no last sample, and the index below would be -1.
    if (block.GetCount() <= 0 || block.GetPoints() == nullptr)
        return;
    // Only the newest sample moves the clock. Stream times count from the start of the stream, so
    // the first time value is added: after a 5 s countdown, a sample at 5.2 sets the clock to 0.2.
    const double lastTime = block.GetPoints()[block.GetCount() - 1].x;
    SetCurrentTimeValue(ZDataValue(lastTime) + FirstTimeValue(), false);
}

void ZDataTimer::DisconnectFromDataProvider()
{
    if (mDataProvider == nullptr)
        return;
    mDataProvider->NewData.RemoveDelegate(MakeDelegate(this, &ZDataTimer::OnNewData));
    mDataProvider = nullptr;
}

// Looks for a sensor whose stream can drive the clock and attaches to the first suitable
// measurement it has. If none is found, the period and the tick timer stay as the caller set them.
void ZDataTimer::SetupSamplePeriod()
{
    const SensorNodeSource& source = NodeSource();
    const QList<SensorNode> nodes = source ? source() : SensorNodesFromRepository(GetDataStore());
    // Points into nodes, which therefore must not be changed while best is in use.
    const SensorNode* best = nullptr;
    for (const SensorNode& node : nodes)
    {
        Vorlan::ISensor* sensor = node.sensor;
        // Timer-based sensors are left out along with those that are absent or switched off.
        if (node.measurements.isEmpty() || sensor == nullptr || !sensor->IsSensorConnected() ||
            !sensor->IsSensorEnabledAndOn() || sensor->IsTimerBased())
            continue;
        // The first candidate needs no comparison. After that, equal periods keep the earlier
        // sensor, because the comparison is strict.
        bool better = best == nullptr;
        if (!better)
        {
            if (!sensor->IsOnboardSensor() && best->sensor->IsOnboardSensor())
                better = true;
            else
                better = best->sensor->GetSamplePeriod(true) > sensor->GetSamplePeriod(true);
        }
        // Delivery is tested last, so the measurements are walked only for a sensor that would
        // win. A silent sensor can't take the place of one that delivers.
        if (better && AnyMeasurementDelivers(sensor))
            best = &node;
    }
    if (best == nullptr)
        return;
    for (ZData::IDataSource* source : best->measurements)
    {
        auto sensorMeasurement = dynamic_cast<ZData::ISensorMeasurement*>(source);
        if (sensorMeasurement == nullptr)
            continue;
        Vorlan::IMeasurement* measurement = sensorMeasurement->GetVorlanMeasurement();
        // The sensor passed because some measurement delivers, not necessarily this one, so the
        // test is repeated. The stream must also run over time, since OnNewData takes the x of a
        // sample as a time.
        if (!RaisesItsStream(measurement) ||
            measurement->GetIndependentVariableType() != ZData::IndependentVariableType::Time)
            continue;
        Vorlan::IDataStreamProvider* provider = measurement->GetDataStreamProvider();
        Vorlan::ISensor* sensor = measurement->GetSensor();
        if (provider == nullptr || sensor == nullptr)
            continue;
        mDataProvider = provider;
        mDataProvider->NewData.AddDelegate(MakeDelegate(this, &ZDataTimer::OnNewData));
        const double period = sensor->GetSamplePeriod(true);
        // A period of 0.02 s is taken as it is and the tick timer goes off. A period of 0.5 s is
        // cut to 0.1 s and the tick timer stays on, so the clock still moves between samples.
        SetSamplePeriod(std::min(period, sMaxPeriod));
        // A fast stream drives the clock alone; a slow one only holds the own timer back.
        if (period <= sMaxPeriod)
            SetOwnTimer(false);
        return;
    }
}

// --- Clock hooks ---

bool ZDataTimer::SetSamplePeriod(double period)
{
    // If the base refuses the period, the storage must stay as it is, or its spacing would no
    // longer match the clock.
    if (!ZClockTimerBase::SetSamplePeriod(period))
        return false;
    ZDataSet* set = GetCollectingDataSet();
    // An interval storage has one fixed spacing, so a new period needs new storages. The stored
    // times go with the old ones; a caller that still needs the last time has to read it first, as
    // SnapReplayWindowToGrid does.
    if (set != nullptr && set->GetIndependentDataInterval() != period)
    {
        IDataStorage* independent = ZDataStorageFactory::CreateIntervalDataStorage(period);
        IDataStorage* dependent = ZDataStorageFactory::CreateIntervalDataStorage(period);
        // ReplaceStorage takes the dependent storage first, the reverse of the order in the
        // ZDataSet constructor.
        set->ReplaceStorage(dependent, independent);
    }
    return true;
}

ZDataValue ZDataTimer::GetFirstTimeValue()
{
    return IsReplaying() ? mReplayStart : FirstTimeValue();
}

// Limits the value in place and returns true once the stop is reached. Setting the exact stop
// value hides any overshoot of the last tick.
bool ZDataTimer::CheckStopTime(ZDataValue& value)
{
    if (mPlaying)
    {
        if (CompareValues(value, mReplayStop, Tolerance) >= 0)
        {
            TickTimer().Stop();
            value = mReplayStop;
            return true;
        }
        return false;
    }
    // Only continuous recording observes mStopTime; in other modes the clock runs on.
    if (GetRecordingMode() == ZData::RecordingMode::Continuous &&
        ZDoubleHelper::Compare(value.GetRealOrNaN(), mStopTime, Tolerance) >= 0)
    {
        // Until every measurement has its data up to the stop time, the clock stays one period short.
        value = mOKToNotifyStopTime ? mStopTime : mStopTime - GetSamplePeriod();
        return true;
    }
    return false;
}

void ZDataTimer::NotifyCurrentTimeValueUpdated(const ZDataValue& value)
{
    if (!IsReplaying())
        return;
    // Controls join when the time plus the offset reaches zero. With an offset of 2 they start at
    // clock time -2, and until then the tick carries the clock alone. The flag makes this happen
    // once in each pass.
    if (mPlaying && !mControlsPlaying &&
        ZDoubleHelper::Compare(value.GetRealOrNaN() + mReplayTimeOffset, 0.0, Tolerance) >= 0)
    {
        SendPlayCommandToControls();
        // From here the time sync leads the clock.
        if (mTimeSync != nullptr)
            TickTimer().Stop();
    }
    RaiseReplayTimeUpdated(value);
    // Below the stop, the controls are only moved along. The rest of the method deals with
    // reaching the end.
    if (value < mReplayStop)
    {
        SendGotoTimeCommandToControls(value.GetRealOrNaN());
        return;
    }
    if (mPlaying && mRepeat)
    {
        // Rewinding also clears mControlsPlaying, so the controls are started anew at their offset
        // in the next pass.
        GotoBeginningOfData();
        StartReplayTick();
    }
    else
    {
        // Pause must run before mPlaying is cleared. It returns at once when not playing, and then
        // the tick would not stop and ReplayPlayPaused would not be raised.
        Pause();
        SendGotoEndCommandToControls();
        mPlaying = false;
        mControlsPlaying = false;
    }
}

// Returns the later of the current time number and the last stored time. With nothing stored, a
// clock set to -5 for a countdown reports -5.
ZDataValue ZDataTimer::GetCurrentTimeValue() const
{
    const ZDataValue last = GetLastStoredTimeValue();
    const ZDataValue start(GetCurrentTimeNumber());
    if (last.IsEmpty() || start > last)
        return start;
    return last;
}

// --- Replay ---

void ZDataTimer::StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control)
{
    if (IsReplaying())
        return;
    DisconnectFromDataProvider();
    mReplaySetID = setID;
    // The marks of an earlier replay are emptied, because FindReplaySpan starts from mDataStart
    // and mDataEnd and would otherwise mix two runs.
    mPendingGotoTime.SetEmpty();
    mDataStart.SetEmpty();
    mDataEnd.SetEmpty();
    // The base must enter replay first, since SetReplayStartStopTimes returns when IsReplaying is
    // false.
    ZClockTimerBase::StartDataReplay(setID, control);
    SetReplayStartStopTimes();
    SetTimeBase(static_cast<double>(Now()));
    // Replay counts as active only with both ends known and a set to store times in.
    if (!mReplayStart.IsEmpty() && !mReplayStop.IsEmpty() && GetCollectingDataSet() != nullptr)
    {
        mReplayActive = true;
        // StopDataReplay disconnects but keeps mTimeSync, so a second replay has to connect again.
        if (mTimeSync != nullptr)
            ConnectToTimeSync();
        mPlaying = false;
        TickTimer().SetInterval(sMinTimerPeriod);
    }
    else
    {
        mReplayActive = false;
    }
}

void ZDataTimer::StopDataReplay()
{
    if (!IsReplaying())
        return;
    // The controls are paused and sent to the end while the replay is still in force, before its
    // state is reset below.
    SendPauseCommandToControls();
    SendGotoEndCommandToControls();
    TickTimer().Stop();
    DisconnectFromTimeSync();
    ZClockTimerBase::StopDataReplay();
    mDataStart.SetEmpty();
    mDataEnd.SetEmpty();
    mReplayStart.SetEmpty();
    mReplayStop.SetEmpty();
    mReplaySpeedCode = 0;
    SetRateFactor(1.0);
    mReplayActive = false;
    mPlaying = false;
    mReplaySetID = ZData::NullSetID;
}

// Runs at the start of a replay and again when the time sync or its offset changes. Each run
// begins from the data span that FindReplaySpan restores, so offsets and added periods don't pile
// up in the window.
void ZDataTimer::SetReplayStartStopTimes()
{
    if (!IsReplaying())
        return;
    mReplayTimeOffset = 0.0;
    FindReplaySpan();
    if (mReplayStart.IsEmpty() || mReplayStop.IsEmpty())
        return;

    // Set early, because the GotoTime calls further down do nothing without it.
    mReplayActive = true;
    double step = sDefaultReplayStep;
    double duration = 0.0;
    if (mTimeSync != nullptr)
    {
        step = mTimeSync->GetReplayStep();
        mReplayTimeOffset = mTimeSync->GetReplayTimeOffset(mReplaySetID);
        const double syncStart = mTimeSync->GetReplayStartTime();
        // The sync can only move the start earlier, so no recorded data is cut off.
        if (mReplayStart.GetRealOrNaN() > syncStart)
            mReplayStart = ZDataValue(syncStart);
        duration = mTimeSync->GetReplayDuration(mReplaySetID);
    }
    else
    {
        step = FastestRunSamplePeriod(step);
    }
    // Steps keep the full size while the clock's period is limited. With a step of 1 s,
    // StepForward moves 1 s but ticks lie on a grid of 0.1 s.
    mReplayStep = step;
    SetCurrentTimeNumber(mReplayStart.GetRealOrNaN());
    SnapReplayWindowToGrid(std::min(step, sMaxPeriod), duration);

    // A jump that was past the old stop is carried out if the new window reaches it. It is emptied
    // first, so that it can't be repeated later.
    if (!mPendingGotoTime.IsEmpty() && CompareValues(mPendingGotoTime, mReplayStop, Tolerance) <= 0)
    {
        const double pending = mPendingGotoTime.GetValue();
        mPendingGotoTime.SetEmpty();
        GotoTime(pending);
    }
}

// The run's whole span, from the master's time set or else from the time sync.
void ZDataTimer::FindReplaySpan()
{
    mReplayStart = mDataStart;
    mReplayStop = mDataEnd;
    ZDataSet* times = mMasterTime != nullptr ? mMasterTime->GetDataSet(mReplaySetID) : nullptr;
    // The master's own reads stop at the replay time while it replays.
    if (times != nullptr && times->GetDataSizeFullAccess() > 0)
    {
        ZDataValue first;
        // A result of 0 marks a successful read.
        if (times->GetDataAtIndexFullAccess(0, first) == 0 && !first.IsEmpty())
        {
            // A known earlier start is kept, and the end is treated likewise. Repeated calls
            // during one replay can widen the span but not shrink it.
            if (!(mDataStart < first))
                mReplayStart = first;
            mDataStart = mReplayStart;
        }
        ZDataValue last;
        times->_GetCurrentDataValue(last, true);
        // A last time that is no valid number becomes NaN and gives the lowest code, 4.
        mFastestReplaySpeedCode = FastestSpeedCode(
            last.IsValidNumber() ? last.GetValue() : std::numeric_limits<double>::quiet_NaN());
        if (!last.IsEmpty())
        {
            if (!(mDataEnd > last))
                mReplayStop = last;
            mDataEnd = mReplayStop;
        }
    }
    else if (mTimeSync != nullptr && mDataStart.IsEmpty())
    {
        // Without stored times the sync defines the run, from zero to its duration.
        mReplayStart = ZDataValue(0.0);
        mReplayStop = ZDataValue(mTimeSync->GetReplayDuration(mReplaySetID));
    }
}

// The shortest sample period of the run's sensors that the clock can step by, or fallback.
double ZDataTimer::FastestRunSamplePeriod(double fallback) const
{
    QVariant rates;
    if (ZDataParameterManager* parameters = ZDataParameterManager::Instance())
        parameters->_GetRunParameterValue(rates, mReplaySetID, ZData::DataParameter::SampleRates);
    // Without a manager or a sample-rate entry the map is empty, and the fallback is returned.
    const QVariantMap map = rates.toMap();
    double smallest = std::numeric_limits<double>::max();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
    {
        bool ok = false;
        const double period = it.value().toDouble(&ok);
        // Entries that are not numbers or can't serve as a clock period are passed over. Of 0.5
        // and 0.02, the result is 0.02.
        if (ok && IsUsablePeriod(period) && period < smallest)
            smallest = period;
    }
    return smallest < std::numeric_limits<double>::max() ? smallest : fallback;
}

// One period before the start, shifted by the offset, and a stop a whole number of periods later.
void ZDataTimer::SnapReplayWindowToGrid(double period, double duration)
{
    // With data from 0 to 10, a period of 0.1 and no offset, the start becomes -0.1 and the window
    // holds 101 periods. An offset of 2 gives a window from -2.1 to 12.
    mReplayStart -= period;
    double end = 0.0;
    if (mReplayTimeOffset > 0.0)
    {
        mReplayStart -= mReplayTimeOffset;
        end = mReplayStop.GetRealOrNaN() + mReplayTimeOffset;
    }
    else
    {
        // An offset of -2 with a duration of 10 puts the end at 12, as the media then finishes
        // later than its own length.
        end = duration - mReplayTimeOffset;
    }
    if (end > mReplayStop.GetRealOrNaN())
        mReplayStop = ZDataValue(end);

    // Read before SetSamplePeriod, which may replace the storage that holds it. GotoTime then puts
    // the clock back there.
    const ZDataValue last = GetLastStoredTimeValue();
    SetSamplePeriod(period);
    if (last.IsValidNumber())
        GotoTime(last.GetValue());

    // Read back rather than reused, because SetSamplePeriod may have refused the new period.
    const double gridPeriod = GetSamplePeriod();
    const double quotient = (mReplayStop.GetRealOrNaN() - mReplayStart.GetRealOrNaN()) / gridPeriod;
    int count = 0;
    // An unusable quotient leaves the count at 0, so that the stop falls on the start.
    if (!std::isnan(quotient))
    {
        const double whole = WholePeriods(quotient);
        // The limits come before the cast, since converting a double outside the int range is
        // undefined.
        count = whole >= 2147483647.0 ? 2147483647 : whole <= -2147483648.0 ? -2147483647 - 1 : int(whole);
    }
    mReplayStop = mReplayStart + count * gridPeriod;
}

void ZDataTimer::RaiseReplayTimeUpdated(const ZDataValue& time)
{
    // While mNotifying is set, GotoTime returns at once, so a handler can't move the clock that is
    // just reporting to it. Restoring the old value keeps the guard up when raises are nested.
    const bool wasNotifying = mNotifying;
    mNotifying = true;
    ZData::ZDataReplayTimeUpdatedEventArgs args(time);
    ZData::IDataReplayControl& sender = *this;
    ReplayTimeUpdated.Raise(sender, args);
    mNotifying = wasNotifying;
}

void ZDataTimer::StartReplayTick()
{
    TickTimer().Start();
}

void ZDataTimer::Play()
{
    if (!mReplayActive || mPlaying)
        return;
    double t = GetCurrentReplayTime();
    // Play at the end of the data starts over from the beginning.
    if (ZDoubleHelper::Compare(t, mReplayStop.GetRealOrNaN(), Tolerance) >= 0)
    {
        GotoBeginningOfData();
        t = GetCurrentReplayTime();
    }
    mPlaying = true;
    ZData::IDataReplayControl& sender = *this;
    ReplayPlayStarted.Raise(sender);
    // At -1 with an offset of 0.5 the sum is -0.5, so the controls wait and
    // NotifyCurrentTimeValueUpdated starts them later.
    if (ZDoubleHelper::Compare(t + mReplayTimeOffset, 0.0, Tolerance) >= 0)
        SendPlayCommandToControls();
    // Elapsed time counts from here, so a pause before it does not make the clock jump.
    SetTimeBase(static_cast<double>(Now()));
    // When a sync leads and its controls are running, it supplies the times and no tick is needed.
    if (!(mTimeSync != nullptr && mControlsPlaying))
        StartReplayTick();
}

void ZDataTimer::Pause()
{
    if (!mReplayActive || !mPlaying)
        return;
    TickTimer().Stop();
    SendPauseCommandToControls();
    mPlaying = false;
    ZData::IDataReplayControl& sender = *this;
    ReplayPlayPaused.Raise(sender);
}

void ZDataTimer::GotoTime(double time)
{
    // The mNotifying test stops a jump made by a handler of ReplayTimeUpdated from starting
    // another round of events.
    if (!mReplayActive || mNotifying)
        return;
    mControlsPlaying = false;
    if (ZDoubleHelper::Compare(time, mReplayStop.GetRealOrNaN(), Tolerance) > 0)
    {
        // Carried out once the replay stop has grown past it.
        mPendingGotoTime = ZDataValue(time);
        return;
    }
    // A target before the window is dropped, not moved to the start.
    if (ZDoubleHelper::Compare(time, mReplayStart.GetRealOrNaN(), Tolerance) < 0)
        return;
    SetCurrentTimeValue(ZDataValue(time), true);
    if (mTimeSyncControls.isEmpty())
        return;
    // Running controls are paused around the jump and started again after it.
    if (mPlaying)
        SendPauseCommandToControls();
    SendGotoTimeCommandToControls(time);
    if (mPlaying)
        SendPlayCommandToControls();
}

// Reports the window's start when nothing is stored or the stored time lies before it, and NaN
// when that value is not a number.
double ZDataTimer::GetCurrentReplayTime() const
{
    const ZDataValue last = GetLastStoredTimeValue();
    const ZDataValue time = last.IsEmpty() || last < mReplayStart ? mReplayStart : last;
    return time.IsValidNumber() ? time.GetValue() : std::numeric_limits<double>::quiet_NaN();
}

void ZDataTimer::StepForward()
{
    if (!mReplayActive || mPlaying)
        return;
    const double t = GetCurrentReplayTime();
    const double stop = mReplayStop.GetRealOrNaN();
    if (ZDoubleHelper::Compare(t, stop, Tolerance) >= 0)
        return;
    const double next = ZDoubleHelper::Compare(t, mReplayStart.GetRealOrNaN(), Tolerance) < 0
                            ? mReplayStart.GetRealOrNaN()
                            : t + mReplayStep;
    // A step that reaches or passes the stop lands exactly on it: from 9.7 with a step of 0.5 and
    // a stop at 10, the clock goes to 10 and not 10.2.
    if (ZDoubleHelper::Compare(next, stop, Tolerance) >= 0)
        GotoEndOfData();
    else
        SetCurrentTimeValue(ZDataValue(next), true);
}

void ZDataTimer::StepBackward()
{
    if (!mReplayActive || mPlaying)
        return;
    const ZDataValue last = GetLastStoredTimeValue();
    // With nothing stored, previous equals the start, and the comparison below then leads to
    // GotoBeginningOfData.
    const double previous = last.IsEmpty() ? mReplayStart.GetRealOrNaN() : last.GetRealOrNaN() - mReplayStep;
    if (ZDoubleHelper::Compare(previous, mReplayStart.GetRealOrNaN(), Tolerance) > 0)
        SetCurrentTimeValue(ZDataValue(previous), true);
    else
        GotoBeginningOfData();
}

void ZDataTimer::GotoBeginningOfData()
{
    if (!mReplayActive)
        return;
    SendGotoBeginningCommandToControls();
    // With the set empty, GetCurrentReplayTime falls back to mReplayStart, and that is the time
    // raised below.
    if (ZDataSet* set = GetCollectingDataSet())
        set->ClearAllData();
    mControlsPlaying = false;
    SetTimeBase(static_cast<double>(Now()));
    RaiseReplayTimeUpdated(ZDataValue(GetCurrentReplayTime()));
}

void ZDataTimer::GotoEndOfData()
{
    if (!mReplayActive)
        return;
    SendGotoEndCommandToControls();
    SetCurrentTimeValue(mReplayStop, true);
}

void ZDataTimer::GetReplayTimeSpan(ZDataValue& start, ZDataValue& stop) const
{
    start = ZDataValue(0.0);
    stop = ZDataValue(0.0);
    if (IsReplaying())
    {
        start = mReplayStart;
        stop = mReplayStop;
    }
}

void ZDataTimer::SetReplaySpeed(int speed)
{
    if (!IsReplaying() || speed == mReplaySpeedCode)
        return;
    mReplaySpeedCode = speed;
    SendSetReplaySpeedCommandToControls(speed);
    // Code 3 gives 8 times speed and code -2 a quarter, while the controls receive the code
    // itself.
    SetRateFactor(std::pow(2.0, speed));
    ZData::IDataReplayControl& sender = *this;
    ReplaySpeedChanged.Raise(sender);
}

void ZDataTimer::GetReplaySpeedRange(int& slowest, int& fastest) const
{
    slowest = SlowestReplaySpeedCode;
    fastest = mFastestReplaySpeedCode;
}

void ZDataTimer::Mute(bool mute)
{
    // An unchanged value sends and raises nothing, so a listener that writes the same value back
    // does not start a loop. SetVolume does likewise.
    if (mute == mMuted)
        return;
    mMuted = mute;
    SendMuteCommandToControls(mute);
    ZData::ZDataReplayVolumeChangedEventArgs args(mVolume, mMuted);
    ZData::IDataReplayControl& sender = *this;
    ReplayVolumeChanged.Raise(sender, args);
}

void ZDataTimer::SetVolume(double volume)
{
    if (ZDoubleHelper::Compare(volume, mVolume, ZDoubleHelper::MachineEpsilon) == 0)
        return;
    mVolume = volume;
    SendVolumeLevelCommandToControls(volume);
    ZData::ZDataReplayVolumeChangedEventArgs args(mVolume, mMuted);
    ZData::IDataReplayControl& sender = *this;
    ReplayVolumeChanged.Raise(sender, args);
}

bool ZDataTimer::GetHasVideoData() const
{
    return mTimeSync != nullptr && mTimeSync->HasVideoData();
}

// --- Time-sync registration ---

void ZDataTimer::AddDataReplayTimeSyncAndControl(ZData::IDataTimeSyncAndControl* control)
{
    // A control registered twice would get each command twice. The list holds plain pointers and
    // does not own the controls.
    if (control == nullptr || mTimeSyncControls.contains(control))
        return;
    mTimeSyncControls.append(control);
    SetReplayDataTimeSync();
}

void ZDataTimer::RemoveDataReplayTimeSyncAndControl(ZData::IDataTimeSyncAndControl* control)
{
    // The control must still be alive here, because choosing a new lead first removes delegates
    // from the old one.
    if (!mTimeSyncControls.removeOne(control))
        return;
    SetReplayDataTimeSync();
}

void ZDataTimer::SetReplayDataTimeSync()
{
    // Must come before mTimeSync changes, since the delegates are removed through the old pointer.
    DisconnectFromTimeSync();
    mTimeSync = nullptr;
    // A control with a time offset leads; otherwise the one with the finest step.
    double bestStep = std::numeric_limits<double>::max();
    bool offsetFound = false;
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
    {
        const double step = control->GetReplayStep();
        const double offset = control->GetReplayTimeOffset(mReplaySetID);
        if (!offsetFound)
        {
            // The first control with an offset takes the lead whatever its step: one with step 0.1
            // and offset 1.5 replaces one with step 0.04 and no offset. After that, only controls
            // with an offset and a finer step can replace it.
            if (offset != 0.0)
            {
                mTimeSync = control;
                offsetFound = true;
                bestStep = step;
            }
            else if (step > 0.0 && step < bestStep)
            {
                mTimeSync = control;
                bestStep = step;
            }
        }
        else if (offset != 0.0 && step > 0.0 && step < bestStep)
        {
            mTimeSync = control;
            bestStep = step;
        }
    }
    if (mTimeSync != nullptr)
        ConnectToTimeSync();
    // Step and offset of the lead shape the replay window, so it is computed again.
    if (IsReplaying())
        SetReplayStartStopTimes();
}

void ZDataTimer::ConnectToTimeSync()
{
    // The flag prevents a second registration, after which each event could be handled twice.
    if (mTimeSync == nullptr || mTimeSyncConnected)
        return;
    mTimeSyncConnected = true;
    mTimeSync->ReplayTimeSync.AddDelegate(MakeDelegate(this, &ZDataTimer::OnReplayTimeSync));
    mTimeSync->ReplayPlaybackEnd.AddDelegate(MakeDelegate(this, &ZDataTimer::OnReplayPlaybackEnd));
    mTimeSync->ReplayTimeOffsetChanged.AddDelegate(
        MakeDelegate(this, &ZDataTimer::OnReplayTimeOffsetChanged));
}

void ZDataTimer::DisconnectFromTimeSync()
{
    if (!mTimeSyncConnected)
        return;
    mTimeSyncConnected = false;
    if (mTimeSync == nullptr)
        return;
    mTimeSync->ReplayTimeSync.RemoveDelegate(MakeDelegate(this, &ZDataTimer::OnReplayTimeSync));
    mTimeSync->ReplayPlaybackEnd.RemoveDelegate(MakeDelegate(this, &ZDataTimer::OnReplayPlaybackEnd));
    mTimeSync->ReplayTimeOffsetChanged.RemoveDelegate(
        MakeDelegate(this, &ZDataTimer::OnReplayTimeOffsetChanged));
}

void ZDataTimer::OnReplayTimeSync(ZData::IDataTimeSyncAndControl&,
                                  ZData::ZDataReplayTimeUpdatedEventArgs& args)
{
    const ZDataValue stored = GetLastStoredTimeValue();
    // An empty set counts as one tick before zero, so that a sync time of 0 is a full tick later
    // and is accepted.
    const double last = stored.IsEmpty() ? -sMinTimerPeriod / sMSConversion : stored.GetRealOrNaN();
    const double time = args.GetTime().GetRealOrNaN();
    // Moves shorter than a tick, and moves backwards, are left to the clock.
    if (ZDoubleHelper::Compare(time, mReplayStart.GetRealOrNaN(), ZDoubleHelper::MachineEpsilon) >= 0 &&
        ToMilliseconds(time - last) >= sMinTimerPeriod)
        SetCurrentTimeValue(args.GetTime(), true);
}

void ZDataTimer::OnReplayPlaybackEnd(ZData::IDataTimeSyncAndControl&, ZData::ZDataReplayTimeUpdatedEventArgs&)
{
    const ZDataValue last = GetLastStoredTimeValue();
    // Media may end before the data does. The tick was stopped while the sync led, so it has to be
    // started again for the rest.
    if (mPlaying && CompareValues(last, mReplayStop, Tolerance) < 0)
    {
        // The clock carries the replay on to the end of the data.
        StartReplayTick();
    }
    else if (mRepeat)
    {
        GotoBeginningOfData();
        StartReplayTick();
    }
}

void ZDataTimer::OnReplayTimeOffsetChanged(ZData::IDataTimeSyncAndControl&,
                                           ZData::ZDataReplayTimeOffsetChangedEventArgs& args)
{
    if (!IsReplaying())
        return;
    mReplayTimeOffset = args.GetOffset();
    SetReplayStartStopTimes();
}

// --- Commands to the registered controls ---

void ZDataTimer::SendPlayCommandToControls()
{
    // Set even when no control is registered, so that the offset test does not fire again on later
    // ticks.
    mControlsPlaying = true;
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->Play();
}

void ZDataTimer::SendPauseCommandToControls()
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->Pause();
}

void ZDataTimer::SendGotoTimeCommandToControls(double time)
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->GotoTime(time);
}

void ZDataTimer::SendGotoBeginningCommandToControls()
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->GotoBeginning();
}

void ZDataTimer::SendGotoEndCommandToControls()
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->GotoEnd();
}

void ZDataTimer::SendSetReplaySpeedCommandToControls(int code)
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->SetReplaySpeed(code);
}

void ZDataTimer::SendMuteCommandToControls(bool mute)
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->Mute(mute);
}

void ZDataTimer::SendVolumeLevelCommandToControls(double volume)
{
    for (ZData::IDataTimeSyncAndControl* control : mTimeSyncControls)
        control->SetVolumeLevel(volume);
}

// --- Fixed answers and document ---

ZData::IndependentVariableType::Enum ZDataTimer::GetNaturalIndependentVariableType(ExperimentUID&) const
{
    // The ID passed by reference is left as the caller gave it.
    return ZData::IndependentVariableType::Time;
}

ZData::IndependentVariableType::Enum ZDataTimer::GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                                   ExperimentUID&) const
{
    return ZData::IndependentVariableType::Time;
}

void ZDataTimer::Save(QDomElement& element)
{
    // The period is written to the same element as the source's own data, and Open reads both back
    // from there.
    SavePeriod(element);
    ZDataSource::Save(element);
}

void ZDataTimer::Open(QDomElement& element)
{
    ZDataSource::Open(element);
    OpenPeriod(element);
}
