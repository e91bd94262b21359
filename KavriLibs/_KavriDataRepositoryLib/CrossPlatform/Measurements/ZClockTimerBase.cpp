/*
 * Generates the time column of a run by turning elapsed wall-clock time into whole sample periods.
 * Starting or resuming readies a data set, puts the time base one tick in the past and starts the
 * tick timer. Each tick then passes the current time to AddTimeValues, which extends the set and
 * moves the base by what it consumed. Replay uses the same collecting-set slot, with
 * SetCurrentTimeValue moving the end directly. The time base and the number of points already
 * stored together decide the next value, so they have to change in step.
 */
#include "ZClockTimerBase.h"
#include "DomUtils.h"
#include "IDataStorage.h"
#include "ZDataConstants.h"
#include "ZDataSet.h"
#include "ZDataStorageFactory.h"
#include "ZDeletedDataTransactionID.h"
#include "ZDoubleHelper.h"
#include "ZDataIndex.h"
#include "_WholePeriods.h"
#include <QDateTime>
#include <QDomElement>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

// The minimum is in milliseconds and bounds only the tick interval, not the sample period. The
// default rate is used as a period in seconds.
const int ZClockTimerBase::sMinTimerPeriod = 50;
const double ZClockTimerBase::sDefaultRate = 1.0;
const double ZClockTimerBase::sMSConversion = 1000.0;

namespace
{
// One clock shared by all timers; as a function-local static it exists before its first use,
// whatever the order of static initialisation.
std::function<long long()>& WallClock()
{
    static std::function<long long()> clock;
    return clock;
}
} // namespace

ZClockTimerBase::ZClockTimerBase(ZData::IDataStore* store, const ExperimentUID& id)
    : ZDataMeasurement(store, id), mTickTimer(TimerRepeat::Repeat)
{
    SetGenericMeasurementType(ZData::GenericMeasurementType::Time);
    SetBaseUnit(ZData::UnitType::Seconds);
    AssignDefaultUnit(ZData::UnitType::Seconds);
    NumberFormatter().SetFixedPrecision(2);
    ZClockTimerBase::SetSamplePeriod(sDefaultRate);
    mTickTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZClockTimerBase::OnTimerEvent));
}

ZClockTimerBase::~ZClockTimerBase()
{
    // The qualified name fixes the call to this class, since overrides of derived classes are
    // already gone here.
    ZClockTimerBase::StopCollectingData(ZData::MaxTimeValue);
    mTickTimer.Elapsed.RemoveDelegate(MakeDelegate(this, &ZClockTimerBase::OnTimerEvent));
}

void ZClockTimerBase::SetWallClock(std::function<long long()> now)
{
    WallClock() = std::move(now);
}

long long ZClockTimerBase::Now()
{
    const std::function<long long()>& clock = WallClock();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

int ZClockTimerBase::ToMilliseconds(double seconds)
{
    const double ms = seconds * sMSConversion;
    // The cast truncates toward zero, so the half is added with the sign of the value: 0.0625 s
    // gives 62.5, then 63.0, then 63, and -0.0625 s gives -63.
    return static_cast<int>(ms >= 0.0 ? ms + 0.5 : ms - 0.5);
}

bool ZClockTimerBase::IsUsablePeriod(double period)
{
    return std::isfinite(period) && period > 0.0;
}

double ZClockTimerBase::FirstTimeNumber(const ZDataValue& first)
{
    return first.IsEmpty() || first.IsImaginary() ? std::numeric_limits<double>::quiet_NaN()
                                                  : first.GetValue();
}

int ZClockTimerBase::TickInterval() const
{
    const int periodMs = ToMilliseconds(mSamplePeriod);
    // A period of 0.01 s is 10 ms and still ticks every 50 ms, so such a tick adds about five
    // points at once.
    return periodMs > sMinTimerPeriod ? periodMs : sMinTimerPeriod;
}

void ZClockTimerBase::Reset()
{
    if (ZDataSet* set = GetCollectingDataSet())
        set->ClearAllData();
    mFirstTimeValue = ZDataValue(0.0);
    mCurrentTimeValue = 0.0;
    mTimeBase = static_cast<double>(Now());
}

bool ZClockTimerBase::SetSamplePeriod(double period)
{
    // Every count of periods divides by it.
    if (!IsUsablePeriod(period))
        return false;
    mSamplePeriod = period;
    return true;
}

ZDataValue ZClockTimerBase::GetFirstTimeValue()
{
    return mFirstTimeValue;
}

ZData::DataError::Enum ZClockTimerBase::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    minimum = ZDataValue(0.0);
    maximum = ZDataValue(10.0);
    return ZData::DataError::NoError;
}

void ZClockTimerBase::StartCollectingData(const ExperimentUID& setID,
                                          ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                          ZData::RecordingMode::Enum mode, double countdownTime,
                                          bool useCountdown, double stopTime, bool live)
{
    // Stands outside RunClock, so it happens even when the clock already runs and the set
    // preparation is skipped.
    ZDataMeasurement::StartCollectingData(setID, group, number, mode, countdownTime, useCountdown, stopTime,
                                          live);
    RunClock(
        [&]
        {
            if (mLive && GetCollectingDataSet() != nullptr)
            {
                GetCollectingDataSet()->ClearAllData();
            }
            else
            {
                // The column is its own time axis, so both storages count with the same period.
                IDataStorage* independent = ZDataStorageFactory::CreateIntervalDataStorage(mSamplePeriod);
                IDataStorage* dependent = ZDataStorageFactory::CreateIntervalDataStorage(mSamplePeriod);
                auto set = new ZDataSet(setID, number, group, true, ZData::IndependentVariableType::Time,
                                        independent, dependent, this);
                AddDataSetToList(set);
                SetCollectingDataSet(GetDataSet(setID));
            }
            if (ZDataSet* set = GetCollectingDataSet())
                set->SetStopTime(stopTime);
        });
}

void ZClockTimerBase::ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode)
{
    RunClock(
        [&]
        {
            // A live clock keeps its set and only empties it; the base class resumes the others.
            if (mLive)
            {
                SetRecordingMode(mode);
                if (ZDataSet* set = GetCollectingDataSet())
                    set->ClearAllData();
            }
            else
            {
                ZDataMeasurement::ResumeCollectingData(setID, mode);
            }
        });
}

void ZClockTimerBase::RunClock(const std::function<void()>& prepareSet)
{
    if (mRunning)
        return;
    // Set before prepareSet, so a nested start returns at once. The timer starts last, when the
    // set and the time base are ready for a tick.
    mRunning = true;
    const int interval = TickInterval();
    if (mOwnTimer)
        mTickTimer.SetInterval(interval);
    prepareSet();
    mCurrentTimeValue = FirstTimeNumber(mFirstTimeValue);
    // One interval in the past, so that the first tick writes the first two points at once.
    mTimeBase = static_cast<double>(Now() - interval);
    if (mOwnTimer)
        mTickTimer.Start();
}

void ZClockTimerBase::StopCollectingData(double stopTime)
{
    mTickTimer.Stop();
    mRunning = false;
    // The stop time has to reach the set before the slot is cleared below. A live clock keeps its
    // set for the next start.
    if (ZDataSet* set = GetCollectingDataSet())
        set->SetStopTime(stopTime);
    if (!mLive)
        SetCollectingDataSet(nullptr);
    ZDataMeasurement::StopCollectingData(stopTime);
}

void ZClockTimerBase::StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl*)
{
    // Puts the replayed run in the collecting slot, which is where GotoReplayTime finds the set to
    // move.
    if (!mLive)
        SetCollectingDataSet(GetDataSet(setID));
    SetReplaying(true);
}

void ZClockTimerBase::StopDataReplay()
{
    SetReplaying(false);
    if (!mLive)
        SetCollectingDataSet(nullptr);
}

void ZClockTimerBase::GotoReplayTime(double time)
{
    // Going back cuts the later points instead of holding the clock.
    SetCurrentTimeValue(ZDataValue(time), true);
}

void ZClockTimerBase::Save(QDomElement& element)
{
    SavePeriod(element);
    ZDataMeasurement::Save(element);
}

void ZClockTimerBase::Open(QDomElement& element)
{
    ZDataMeasurement::Open(element);
    OpenPeriod(element);
}

void ZClockTimerBase::SavePeriod(QDomElement& element) const
{
    DomUtils::WriteBool(element, "PeriodIsDouble", true);
    // The shortest text that reads back as the same double, so saving and opening does not alter
    // the period.
    DomUtils::SetAttribute(element, "Period",
                           QString::number(mSamplePeriod, 'g', QLocale::FloatingPointShortest));
}

void ZClockTimerBase::OpenPeriod(QDomElement& element)
{
    bool periodIsDouble = false;
    DomUtils::ReadBool(element, "PeriodIsDouble", periodIsDouble);
    if (!element.hasAttribute("Period"))
        return;
    const QString text = element.attribute("Period");
    bool ok = false;
    double period = 0.0;
    // With the flag the text is in seconds; without it, whole milliseconds, so "250" becomes 0.25
    // s.
    if (periodIsDouble)
        period = text.toDouble(&ok);
    else
        period = text.toUInt(&ok) / sMSConversion;
    // A zero or broken period from a document would stop every count; the current one stays.
    if (ok && IsUsablePeriod(period))
        mSamplePeriod = period;
}

void ZClockTimerBase::OnTimerEvent(ZTimer&, ZTimerElapsedEventArgs&)
{
    AddTimeValues(Now());
}

void ZClockTimerBase::AddTimeValues(long long nowMs)
{
    ZDataSet* set = GetCollectingDataSet();
    if (set == nullptr || !IsUsablePeriod(mSamplePeriod))
        return;
    const double p = mSamplePeriod;
    // The rate factor scales wall time: with factor 2, 750 ms count as 1500 ms, or three periods
    // of 0.5 s. The advance below divides by the factor again and moves the base by 750 ms.
    const double elapsedMs = std::trunc((static_cast<double>(nowMs) - mTimeBase) * mRateFactor);
    const double t = elapsedMs / sMSConversion;
    if (std::isnan(t))
        return;
    const double periods = WholePeriods(t / p);
    // The base stays put, so the fraction keeps growing until a later tick completes a period.
    if (periods < 1.0)
        return;
    // Anything beyond the 32-bit count is left for later ticks.
    const unsigned int k = periods >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(periods);

    const ZDataValue first = GetFirstTimeValue();
    const ZDataValue last = GetLastStoredTimeValue();
    const unsigned int n = set->GetDataSize();
    // The index of the new last point. With a period of 1 s the first tick sees 2000 ms, so k = 2
    // and n = 0 give first + 1, that is two points; the next has k = 1 and n = 2 and gives first +
    // 2. As k is at least 1, the subtraction cannot wrap below zero.
    ZDataValue value = first + static_cast<double>(static_cast<unsigned int>(k + n - 1)) * p;
    CheckStopTime(value);

    // The base moves by whole periods only, in double, so that the remainder carries into the next tick.
    const double advanceMs = static_cast<double>(k) * p / mRateFactor * sMSConversion;
    if (!last.IsEmpty())
    {
        // Nothing to add, for example after the stop check lowered the value; the elapsed periods
        // are still used up.
        if (!(value > last))
        {
            mTimeBase += advanceMs;
            return;
        }
        // On an error the base is not moved, so the next tick counts the same periods again.
        if (set->_SetReceiverIntervalStorageEndValue(value, set->IsPreviewIntake(), true) != 0)
            return;
    }
    else if (set->_SetReceiverIntervalStorageEndValue(first, value, set->IsPreviewIntake(), true) != 0)
    {
        return;
    }
    mTimeBase += advanceMs;
    NotifyCurrentTimeValueUpdated(value);
}

// An empty result covers both a missing set and a failed read; callers take it as the sign to
// store a first value along with the end.
ZDataValue ZClockTimerBase::GetLastStoredTimeValue() const
{
    ZDataValue value;
    ZDataSet* set = GetCollectingDataSet();
    if (set == nullptr || set->GetCurrentDataValue(value) != 0)
        return ZDataValue();
    return value;
}

void ZClockTimerBase::SetCurrentTimeValue(const ZDataValue& target, bool cutBack)
{
    ZDataSet* set = GetCollectingDataSet();
    if (set == nullptr)
        return;
    ZDataValue value = target;
    const ZDataValue last = GetLastStoredTimeValue();
    const bool hasLast = !last.IsEmpty();
    // The stop check may lower value. If that leaves nothing beyond the last point, within the
    // epsilon, the series and the time base stay as they are.
    if (hasLast && CheckStopTime(value) &&
        ZDoubleHelper::Compare(value.GetRealOrNaN(), last.GetRealOrNaN(), ZData::MaxMeasurementEpsilon) <= 0)
        return;

    if (hasLast && value > last)
    {
        if (set->_SetReceiverIntervalStorageEndValue(value, false, true) != 0)
            return;
    }
    else if (hasLast && value < last)
    {
        // With last at 10 s and a target of 7 s the base lands 3000 ms ahead, so ticks see
        // negative elapsed time and add nothing.
        if (!cutBack)
        {
            // Hold the own timer back until the wall clock has covered the gap.
            mTimeBase = static_cast<double>(Now()) + (last.GetValue() - value.GetValue()) * sMSConversion;
            return;
        }
        // For points 0 to 5 at 1 s and a target of 2.6, the lookup gives index 3; its time is
        // later than the target, so index 2 is kept and 3 to 5 are deleted.
        unsigned int index = set->GetMaxIndexOfAnyTime(value);
        if (index != ZData::NoDataIndex)
        {
            // The set's lookup rounds to the nearest point; the cut keeps only points not after value.
            ZDataValue atIndex;
            if (set->GetIndependentValueAtIndex(index, atIndex) == 0 && atIndex > value)
                index = index == 0 ? ZData::NoDataIndex : index - 1;
        }
        const unsigned int size = set->GetDataSize();
        if (index == ZData::NoDataIndex)
        {
            // The target precedes every stored time: the clock starts over from its first time.
            set->ClearAllData();
            if (set->_SetReceiverIntervalStorageEndValue(GetFirstTimeValue(), value, false, true) != 0)
                return;
        }
        else if (index + 1 < size)
        {
            // Generated points: nothing to keep for undo.
            ZData::ZDeletedDataTransactionID transaction;
            if (set->_DeleteDataRange(transaction, index + 1, size - 1, true, false, true) != 0)
                return;
        }
    }
    else if (!hasLast)
    {
        if (set->_SetReceiverIntervalStorageEndValue(GetFirstTimeValue(), value, false, true) != 0)
            return;
    }

    // Read back because the stored end can differ from the requested time. An equal target also
    // gets here and restarts the base. If the read fails, neither the base nor the listeners are
    // touched.
    ZDataValue current;
    if (set->GetCurrentDataValue(current) == 0)
    {
        mTimeBase = static_cast<double>(Now());
        NotifyCurrentTimeValueUpdated(current);
    }
}
