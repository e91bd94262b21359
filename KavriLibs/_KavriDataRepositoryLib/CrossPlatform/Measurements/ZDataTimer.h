/*
 * Joins recording and replay in one clock object, so the same class is both a source of time
 * values and the control surface for playback. The recording side takes start, keep, resume and
 * stop calls from the repository and holds the stop time, the countdown and the current data
 * provider, whose blocks come in through OnNewData. The replay side holds a time window, a step
 * and a speed code, keeps a list of time-sync controls to command, and has handlers for the time
 * events those controls raise. Both sides use the sample period of the inherited clock, which also
 * answers for resolution and regular interval.
 */
#pragma once
#include "IDataReplayControl.h"
#include "IDataTimeSyncAndControl.h"
#include "IDataTimer.h"
#include "ZClockTimerBase.h"
#include "ZClockTimerFamily.h"
#include <QList>
#include <functional>

class ZTimeMeasurement;

namespace Vorlan
{
// Pointers and references are the only uses of these types here, so forward declarations are
// enough; code that calls their members needs the full headers.
class IDataStreamProvider;
class ISensor;
class ZNewDataEventArgs;
} // namespace Vorlan

// The experiment clock. While a run records it counts the run's elapsed time on one live data set, on
// its own timer or following a sensor's data stream, and holds back at a stop time until every
// measurement has its data. While a recorded run plays back it is the replay clock.
class ZDataTimer : public ZClockTimerFamily<ZData::IDataTimer>, public ZData::IDataReplayControl
{
    typedef ZClockTimerFamily<ZData::IDataTimer> Family;

public:
    // The values sit with the definitions in a source file, so code that includes this header
    // cannot use these as compile-time constants, for instance as case labels.
    static const double sDefaultReplayStep;
    static const double sMaxPeriod;
    static const unsigned int sDataTimerSetNumber;
    static const int sMinFastestPlaybackSpeedCode;
    static const int sMaxFastestPlaybackSpeedCode;

    // A sensor and the data sources of its measurements, as the clock considers them at a run's start.
    struct SensorNode
    {
        // A node deletes neither the sensor nor the sources, because copying or destroying it only
        // copies or drops plain pointers. They must stay alive while the node is in use.
        Vorlan::ISensor* sensor = nullptr;
        QList<ZData::IDataSource*> measurements;
    };
    // A function that returns an empty list is not the same as an empty function: the first
    // reports no sensors, the second brings back the default source. The setter is static, so one
    // source serves every clock in the process.
    typedef std::function<QList<SensorNode>()> SensorNodeSource;
    // Where the clock finds the sensors at a run's start; an empty function restores the repository's
    // data summary of sensors.
    static void SetSensorNodeSource(SensorNodeSource source);

    ZDataTimer(ZData::IDataStore* store, const ExperimentUID& id, ZTimeMeasurement* masterTime);
    ~ZDataTimer() override;

    // --- Recording (called by the repository) ---
    void SetCountdownTime(double seconds);
    void ClearCountdownTime();
    void SetOKToNotifyStopTime(bool ok);
    bool GetOKToNotifyStopTime() const { return mOKToNotifyStopTime; }
    double GetStopTime() const { return mStopTime; }
    double GetCountdownTime() const { return mCountdownTime; }
    Vorlan::IDataStreamProvider* GetDataProvider() const { return mDataProvider; }
    void StartCollectingData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                             unsigned int number, ZData::RecordingMode::Enum mode, double countdownTime,
                             bool useCountdown, double stopTime, bool live) override;
    void ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode) override;
    void StartKeepingData(double keepFrom, double keepTo, ZData::RecordingMode::Enum mode,
                          double stopTime) override;
    void StopCollectingData(double stopTime) override;
    void StartCollectingRemoteData(const ExperimentUID& setID, ZData::DataParameter::DataGroup::Enum group,
                                   unsigned int number, ZData::RecordingMode::Enum mode) override;
    void StopCollectinRemoteData() override;
    void OnNewData(Vorlan::IDataStreamProvider& provider, Vorlan::ZNewDataEventArgs& block);
    void DisconnectFromDataProvider();

    // --- Clock hooks ---
    bool SetSamplePeriod(double period) override;
    ZDataValue GetFirstTimeValue() override;
    // The value comes by non-const reference, so the check can adjust the time it is given as well
    // as return a verdict.
    bool CheckStopTime(ZDataValue& value) override;
    void NotifyCurrentTimeValueUpdated(const ZDataValue& value) override;

    // --- ZData::IDataTimer ---
    ZDataValue GetCurrentTimeValue() const override;
    // The qualified name matters: a plain Reset() here would call this override again and recurse
    // without end.
    void Reset() override { ZClockTimerBase::Reset(); }
    void SetUseFixedTimerPeriod(bool use) override { mUseFixedTimerPeriod = use; }
    bool GetUseFixedTimerPeriod() const override { return mUseFixedTimerPeriod; }

    // --- Replay (called by the repository) ---
    void StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control) override;
    void StopDataReplay() override;
    // A no-op override: the time passed in is dropped.
    void GotoReplayTime(double) override {}
    void AddDataReplayTimeSyncAndControl(ZData::IDataTimeSyncAndControl* control);
    void RemoveDataReplayTimeSyncAndControl(ZData::IDataTimeSyncAndControl* control);
    // Each handler receives the control that the event concerns, since mTimeSyncControls can hold
    // several while mTimeSync points to just one.
    void OnReplayTimeSync(ZData::IDataTimeSyncAndControl& control,
                          ZData::ZDataReplayTimeUpdatedEventArgs& args);
    void OnReplayPlaybackEnd(ZData::IDataTimeSyncAndControl& control,
                             ZData::ZDataReplayTimeUpdatedEventArgs& args);
    void OnReplayTimeOffsetChanged(ZData::IDataTimeSyncAndControl& control,
                                   ZData::ZDataReplayTimeOffsetChangedEventArgs& args);
    bool IsReplayActive() const { return mReplayActive; }
    double GetReplayStep() const { return mReplayStep; }
    double GetReplayTimeOffset() const { return mReplayTimeOffset; }
    const ZDataValue& GetPendingGotoTime() const { return mPendingGotoTime; }
    bool AreControlsPlaying() const { return mControlsPlaying; }

    // --- ZData::IDataReplayControl ---
    void Play() override;
    void Pause() override;
    // Answers from ZDataMeasurement and not from this class's flags. IsReplayActive reads
    // mReplayActive and IsPlaying reads mPlaying, so the three can differ and are not
    // interchangeable.
    bool IsReplaying() const override { return ZDataMeasurement::IsReplaying(); }
    bool IsPlaying() const override { return mPlaying; }
    void GotoTime(double time) override;
    double GetCurrentReplayTime() const override;
    double GetStartTimeValue() const override { return GetCurrentTimeNumber(); }
    void StepForward() override;
    void StepBackward() override;
    void GotoBeginningOfData() override;
    void GotoEndOfData() override;
    void GetReplayTimeSpan(ZDataValue& start, ZDataValue& stop) const override;
    ZData::IDataTimeSyncAndControl* GetReplayTimeSync() const override { return mTimeSync; }
    void SetReplaySpeed(int speed) override;
    int GetReplaySpeed() const override { return mReplaySpeedCode; }
    void GetReplaySpeedRange(int& slowest, int& fastest) const override;
    // Only stores the flag. Repeat has no matching Send method, so the controls are not told of a
    // change here.
    void SetReplayRepeat(bool repeat) override { mRepeat = repeat; }
    bool GetReplayRepeat() const override { return mRepeat; }
    void Mute(bool mute) override;
    bool GetIsMuted() const override { return mMuted; }
    void SetVolume(double volume) override;
    double GetVolume() const override { return mVolume; }
    bool GetHasVideoData() const override;

    // --- Fixed answers ---
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::DataTimer;
    }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsSampled() const override { return false; }
    bool IsLiveDataSource() const override { return IsLive(); }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::DataTimer;
    }
    // Resolution and regular interval both follow the sample period: with a period of 0.5 both
    // return 0.5, and a new period shows in both at once.
    double GetResolution() const override { return GetSamplePeriod(); }
    double GetRegularInterval() const override { return GetSamplePeriod(); }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override;
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override;
    // The rate is 0.0 whatever the data set, so a caller must not divide by it to get an interval;
    // GetRegularInterval gives that directly.
    double GetSampleRate(const ExperimentUID&) const override { return 0.0; }

    // The data source part and the period; the live set is not written.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    void SetupSamplePeriod();
    void SetReplayStartStopTimes();
    // The steps of SetReplayStartStopTimes.
    void FindReplaySpan();
    double FastestRunSamplePeriod(double fallback) const;
    void SnapReplayWindowToGrid(double period, double duration);
    void SetReplayDataTimeSync();
    void ConnectToTimeSync();
    void DisconnectFromTimeSync();
    void RaiseReplayTimeUpdated(const ZDataValue& time);
    void StartReplayTick();
    // These mirror the public playback commands. StepForward, StepBackward and SetReplayRepeat
    // have no counterpart among them.
    void SendPlayCommandToControls();
    void SendPauseCommandToControls();
    void SendGotoTimeCommandToControls(double time);
    void SendGotoBeginningCommandToControls();
    void SendGotoEndCommandToControls();
    void SendSetReplaySpeedCommandToControls(int code);
    void SendMuteCommandToControls(bool mute);
    void SendVolumeLevelCommandToControls(double volume);

    // Null at first, so a caller of GetDataProvider must test the pointer before using it.
    Vorlan::IDataStreamProvider* mDataProvider = nullptr;
    ZTimeMeasurement* mMasterTime = nullptr;
    double mCountdownTime = 0.0;
    // Has no initialiser here, unlike its neighbours, so every constructor must set it before
    // GetStopTime is called.
    double mStopTime;
    bool mOKToNotifyStopTime = true;
    bool mUseFixedTimerPeriod = false;

    ExperimentUID mReplaySetID;
    // The list holds plain pointers and never deletes what they point to. A control must be taken
    // out before it is destroyed, or a stale pointer stays behind.
    QList<ZData::IDataTimeSyncAndControl*> mTimeSyncControls;
    ZData::IDataTimeSyncAndControl* mTimeSync = nullptr;
    // The span of the data and the replay window below are separate pairs, so changing the window
    // leaves the data's own limits intact.
    ZDataValue mDataStart;
    ZDataValue mDataEnd;
    ZDataValue mReplayStart;
    ZDataValue mReplayStop;
    ZDataValue mPendingGotoTime;
    // Starts at 0.0, which added to a time does not move it, so a real step has to be set before
    // stepping can have an effect.
    double mReplayStep = 0.0;
    bool mReplayActive = false;
    bool mPlaying = false;
    bool mMuted = false;
    double mVolume = 50.0;
    double mReplayTimeOffset = 0.0;
    // Kept apart from mPlaying so that the state of the controls and that of the clock can be told
    // apart.
    bool mControlsPlaying = false;
    bool mTimeSyncConnected = false;
    bool mNotifying = false;
    int mReplaySpeedCode = 0;
    // Also without an initialiser, so the constructor has to supply it.
    int mFastestReplaySpeedCode;
    bool mRepeat = false;
};
