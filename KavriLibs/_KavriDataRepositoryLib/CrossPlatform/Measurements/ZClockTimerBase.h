#pragma once
#include "ZDataMeasurement.h"
#include "ZDataValue.h"
#include "ZTimer.h"
#include "ZTimerElapsedEventArgs.h"
#include <functional>

// A data measurement whose values are generated, not measured: first value, first + period, ... growing
// while a clock runs. Its sets use interval storages, so a tick only moves the end value.
class ZClockTimerBase : public ZDataMeasurement
{
public:
    static const int sMinTimerPeriod;
    static const double sDefaultRate;
    static const double sMSConversion;

    ZClockTimerBase(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZClockTimerBase() override;

    // Milliseconds since the epoch as every clock timer sees them; tests install their own clock. An
    // empty function restores the system clock.
    static void SetWallClock(std::function<long long()> now);
    static long long Now();
    // Seconds to whole milliseconds, halves away from zero.
    static int ToMilliseconds(double seconds);
    // A period the clock can count with: finite and above zero.
    static bool IsUsablePeriod(double period);

    virtual bool IsLive() const { return mLive; }
    virtual void Reset();
    // Refuses (false) a period that is zero, negative or not finite.
    virtual bool SetSamplePeriod(double period);
    virtual double GetSamplePeriod() const { return mSamplePeriod; }
    virtual ZDataValue GetFirstTimeValue();
    // Hook: may lower the value and answer true.
    virtual bool CheckStopTime(ZDataValue&) { return false; }
    // Hook: called after the series grew or moved.
    virtual void NotifyCurrentTimeValueUpdated(const ZDataValue&) {}

    ZData::DataError::Enum GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const override;
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double countdownTime,
                             bool useCountdown, double stopTime, bool live) override;
    void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode) override;
    void StopCollectingData(double stopTime) override;
    void StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control) override;
    void StopDataReplay() override;
    void GotoReplayTime(double time) override;
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    void OnTimerEvent(ZTimer& timer, ZTimerElapsedEventArgs& args);
    // Extends the current set by the whole periods elapsed since the time base.
    void AddTimeValues(long long nowMs);
    // Empty without a current set.
    ZDataValue GetLastStoredTimeValue() const;
    // Moves the end of the series to value; an earlier value cuts the later points (cutBack) or holds the
    // clock until the wall clock has covered the gap.
    void SetCurrentTimeValue(const ZDataValue& value, bool cutBack);

    bool IsRunning() const { return mRunning; }
    double GetTimeBase() const { return mTimeBase; }
    double GetRateFactor() const { return mRateFactor; }
    bool GetOwnTimer() const { return mOwnTimer; }
    const ZTimer& GetTickTimer() const { return mTickTimer; }
    // The first time value as a number (NaN when it holds none).
    double GetCurrentTimeNumber() const { return mCurrentTimeValue; }

protected:
    void SetLive(bool live) { mLive = live; }
    void SetFirstTimeValue(const ZDataValue& value) { mFirstTimeValue = value; }
    const ZDataValue& FirstTimeValue() const { return mFirstTimeValue; }
    void SetCurrentTimeNumber(double value) { mCurrentTimeValue = value; }
    void SetTimeBase(double ms) { mTimeBase = ms; }
    void SetRateFactor(double factor) { mRateFactor = factor; }
    void SetOwnTimer(bool own) { mOwnTimer = own; }
    void StoreSamplePeriod(double period) { mSamplePeriod = period; }
    void SetRunning(bool running) { mRunning = running; }
    ZTimer& TickTimer() { return mTickTimer; }
    // max(sMinTimerPeriod, period in ms).
    int TickInterval() const;
    static double FirstTimeNumber(const ZDataValue& first);
    // "PeriodIsDouble" and "Period"; reading refuses a period the clock cannot count with.
    void SavePeriod(QDomElement& element) const;
    void OpenPeriod(QDomElement& element);

private:
    // Starts the clock from the first time value unless it already runs; prepareSet readies the set it
    // will count on.
    void RunClock(const std::function<void()>& prepareSet);

    bool mLive = false;
    bool mRunning = false;
    ZDataValue mFirstTimeValue = ZDataValue(0.0);
    double mSamplePeriod = 0.0;
    double mCurrentTimeValue = 0.0;
    // Kept in double milliseconds so that whole periods of any length add up without drift.
    double mTimeBase = 0.0;
    double mRateFactor = 1.0;
    ZTimer mTickTimer;
    bool mOwnTimer = true;
};
