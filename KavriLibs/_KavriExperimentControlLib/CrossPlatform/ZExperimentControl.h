/*
 * Holds the state of an experiment and the entry points that change it: settings kept by id, runs,
 * recording, replay, monitoring and sampling rates. A central state value moves between idle,
 * waiting, recording, playback and monitoring by way of a table of member functions, with one cell
 * for each pair of states. Handlers take in events from the hardware manager, the settings, the
 * start and stop conditions and the replay clock, and work on the same fields as calls from
 * outside. Callers reach the object through Instance, and run data is reached through RunControl,
 * which can be null.
 */
#pragma once
#include "IExperimentControl.h"
#include "ZConditionTriggeredEventArgs.h"
#include "ZExperimentSettingsEventArgs.h"
#include <QSet>
#include "IDataParameterControl.h"
#include "IVorlan.h"
#include "ZEventHandlerHost.h"
#include <QMap>
#include <QString>
#include <QVector>
#include <map>
#include <memory>

namespace ZData
{
// Only pointers and references to these types appear below, so forward declarations are enough; a
// source file that calls into them needs their headers.
class IRepositoryRunControl;
class IDataReplayControl;
class ZDataReplayTimeUpdatedEventArgs;
class ZDataReplayVolumeChangedEventArgs;
} // namespace ZData

namespace ExperimentControls
{
class ZExperimentSettings;

// The single experiment-control object. Its members are split by concern over the
// ZExperimentControl*.cpp files.
class ZExperimentControl : public IExperimentControl, public ZEventHandlerHost
{
public:
    // The run number of monitoring, never drawn from the run numbering.
    static constexpr unsigned int MonitorRunNumber = 0xFFFFFFFCu;
    // Starting value of lastHardwareError. The error codes below are all nonzero, so zero stays
    // free to mean that no error has occurred.
    static constexpr int NoHardwareError = 0;

    // --- Recording and hardware events ---
    // The hardware manager's error codes that experiment control reads or writes.
    static constexpr int kGeneralError = 1;
    static constexpr int kDataReadError = 2;
    static constexpr int kDataOverflowError = 3;
    // The numbers are the hardware manager's own and not a sequence made here: 4 is absent, and
    // the gap must not be closed by renumbering.
    static constexpr int kFailedToStartSampling = 5;
    // Sensors never announced to the settings: the custom timers' sensor and one the manager keeps aside.
    static constexpr int kCustomTimerSensorID = 21000;
    static constexpr int kSetAsideSensorID = 33002;
    // Static, so it can be asked before an instance exists. Only exact matches count: 21000 and
    // 33002 give true, while 21001 gives false.
    static bool IsIgnoredSensor(int sensorID)
    {
        return sensorID == kSetAsideSensorID || sensorID == kCustomTimerSensorID;
    }
    // The name of a hardware manager's error code, as the error log prints it.
    static QString HardwareErrorName(int code);
    // --- end of recording and hardware events ---

    static ZExperimentControl* Instance();

    // Defined out of line because workingSettings is a unique_ptr to a class that is only forward
    // declared here. Destroying it needs the complete class, so a defaulted body in this header
    // would not compile in files that include nothing more.
    ~ZExperimentControl() override;

    // IExperimentControl
    // clang-format off
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    ZPhysicalQuantity GetExperimentTime() const override;
    // Returns a plain pointer. Entries of the settings maps belong to their unique_ptr, so a
    // caller must not delete such an entry, nor use the pointer once the entry is destroyed.
    IExperimentSettings* CreateSettings(unsigned int id, bool copyCurrent) override;
    Error::Enum DeleteSettings(unsigned int id, bool keep) override;
    Error::Enum DeleteAllSettings(bool keep) override;
    Error::Enum RestoreSettings(unsigned int id) override;
    Error::Enum CopySettings(unsigned int from, unsigned int to) override;
    IExperimentSettings* GetSettingIDs(unsigned int id) override;
    IExperimentSettings* GetCurrentSettings() override;
    IExperimentSettings* GetActiveSettings() override;
    Error::Enum SetCurrentSettings(unsigned int id) override;
    IExperimentSettings* GetSettings(unsigned int id) override;
    QList<unsigned int> GetTrials() const override;
    QList<unsigned int> GetRunIDs() const override;
    QMap<unsigned int, Namespaces::ZNumberedObjectID> GetRuns() const override;
    Namespaces::ZNumberedObjectID GetCurrentRunID() const override;
    Error::Enum SetCurrentRun(Namespaces::ZNumberedObjectID run) override;
    unsigned int CreateEmptyRun() override;
    QString GetRunName(const Namespaces::ZNumberedObjectID& run) const override;
    QString GetRunName(unsigned int run) const override;
    ExperimentUID GetUniqueRunGroupID(const Namespaces::ZNumberedObjectID& run) override;
    // The type of the first argument picks the overload: a ZNumberedObjectID names a run, an
    // ExperimentUID a run group. The recycle and reason arguments are the same for both.
    Error::Enum DeleteRun(Namespaces::ZNumberedObjectID run, bool recycle, ZData::DeleteRunReason::Enum reason) override;
    Error::Enum DeleteRun(ExperimentUID runGroupID, bool recycle, ZData::DeleteRunReason::Enum reason) override;
    Error::Enum DeleteAllRuns(bool recycle, ZData::DeleteRunReason::Enum reason) override;
    Error::Enum DeleteLastRun(bool recycle, ZData::DeleteRunReason::Enum reason) override;
    Error::Enum RestoreRun(unsigned int run, ExperimentUID runGroupID) override;
    void OnDataSetAdded(ZData::IDataMeasurement& measurement, ZData::ZDataSetAddedEventArgs& args) override;
    void OnDataSetRemoved(ZData::IDataMeasurement& measurement, ZData::ZDataSetDeletedEventArgs& args) override;
    // The trigger comes back through the reference to a pointer, while the return value carries
    // only the error code. Check the code before using the pointer.
    Error::Enum CreateTrigger(Conditions::ICondition*& trigger, TriggerBehavior::Enum behavior) override;
    Error::Enum ReleaseTrigger(Conditions::ICondition* trigger, bool keep) override;
    Error::Enum RestoreTrigger(Conditions::ICondition* trigger) override;
    bool IsIdle() const override;
    State::Enum GetState() const override;
    bool IsCollecting() const override;
    // The run is a non-const reference, so the call may replace the caller's id; a caller that
    // still needs the former value must copy it first.
    bool StartRecording(Namespaces::ZNumberedObjectID& run) override;
    bool ResumeRecording(Namespaces::ZNumberedObjectID& run) override;
    bool StartHarvestingData(const Vorlan::SensorCollection& sensors, Namespaces::ZNumberedObjectID& run, bool remote) override;
    Error::Enum PlaybackStart() override;
    Error::Enum PlaybackStop() override;
    Error::Enum PlaybackPause() override;
    Error::Enum PlaybackPlay() override;
    bool PlaybackCanPlay() const override;
    bool PlaybackIsPlaying() const override;
    Error::Enum PlaybackSetSpeed(int speed) override;
    int PlaybackGetSpeed() const override;
    void PlaybackGetSpeedRange(int& slowest, int& fastest) const override;
    Error::Enum PlaybackIncreaseSpeed() override;
    Error::Enum PlaybackDecreaseSpeed() override;
    bool PlaybackCanIncreaseSpeed() const override;
    bool PlaybackCanDecreaseSpeed() const override;
    Error::Enum PlaybackSetPosition(double time) override;
    double PlaybackGetPosition() const override;
    void PlaybackGetTimeSpan(double& start, double& end) const override;
    Error::Enum PlaybackSkip(Playback::Enum target) override;
    Error::Enum PlaybackSetVolume(double volume) override;
    Error::Enum PlaybackMute(bool mute) override;
    bool PlaybackGetIsMuted() const override;
    bool PlaybackAtStart() const override;
    bool PlaybackAtEnd() const override;
    bool StartMonitoring() override;
    void StopActivity() override;
    void SetClientFlag(bool flag) override;
    bool GetClientFlag() const override;
    bool GetSensorsConnected() const override;
    bool GetCanStartRecording() const override;
    bool GetCanPlayback() const override;
    bool GetCanMonitor() const override;
    int GetLastHardwareError() const override;
    Error::Enum KeepSample() override;
    Error::Enum SetManualSamplingTarget(const ZData::ZDataAddress& target) override;
    Error::Enum SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& targets) override;
    QVector<ZData::ZDataAddress> GetManualSamplingTargets() const override;
    QVector<SamplingRate> GetAllSamplingRates(Vorlan::ISensor* sensor) const override;
    SamplingRate GetSamplingRate(const ExperimentUID& id) const override;
    SamplingRate GetFastestSamplingRate() const override;
    // Takes the sensor by id, unlike the overload without an id and the later one that takes an
    // ISensor pointer. The rate is a non-const reference and may come back changed, and the result
    // is a plain int, not an Error::Enum.
    int SetSamplingRate(const ExperimentUID& id, SamplingRate& rate, void* sender) override;
    int SetSamplingRate(SamplingRate& rate, void* sender) override;
    int GetLastSamplingRate(const ExperimentUID& id, SamplingRate& rate) const override;
    void SetDisableCommonSamplingRateForSingleSensor(bool disable) override;
    bool GetDisableCommonSamplingRateForSingleSensor() const override;
    void SetKeepEmptyRuns(bool keep) override;
    bool GetKeepEmptyRuns() const override;
    bool AnySensorsConnected() const override;
    bool AnyVideoSensorsConnected() const override;
    bool AnyInterfacesConnected() const override;
    bool HasDisconnectedSensors() const override;
    // clang-format on

    void Startup() override;
    void Reset() override;
    void Shutdown() override;
    // Const counterpart of the override with the same name. Overload resolution picks it when the
    // control itself is const, and the settings cannot be changed through the pointer it returns.
    virtual const IExperimentSettings* GetCurrentSettings() const;
    virtual QSet<Conditions::ICondition*> GetTriggers(unsigned int settingsID);
    virtual bool IsInPlayback() const;
    virtual QVector<State::Enum> GetStates() const;
    virtual QVector<State::Enum> GetValidStates() const;
    // Const, so a caller can ask whether the requested state may follow the present one without
    // starting the transition; SetState is the call that is free to change the state.
    virtual bool GetIsValidStateTransition(State::Enum requested) const;
    virtual bool SetState(State::Enum requested);
    virtual bool GetSensorsConnectedAndOn(bool noDigitalAdapters, bool skipVideoSensors,
                                          bool skipCustomTimers) const;
    virtual void ForceIdle();
    // This step, StartSampling and StartHarvesting return a plain int where most neighbouring
    // operations return an Error::Enum, so their results must not be compared with
    // experiment-control error values.
    virtual int PrepareHardware(ZData::RecordingMode::Enum mode);
    virtual int StartSampling();
    virtual int StartHarvesting();
    virtual QString toString() const;
    virtual Error::Enum IncreaseSamplingRate(SamplingRate& rate);
    virtual Error::Enum DecreaseSamplingRate(SamplingRate& rate);

    bool GetPerformingCalibrationRuns() const;
    // A new run id for a recording; registered nowhere.
    Namespaces::ZNumberedObjectID CreateRun();
    void UpdateRunList(bool restore, QMap<unsigned int, ExperimentUID>* runGroups);
    void OnRunParameterChanged(ZData::IDataParameterControl& control,
                               ZData::ZDataParameterValueChangedEventArgs& args);
    void OnExperimentSettingsChanged(IExperimentSettings& settings, const ZExperimentSettingsEventArgs& args);
    void OnStartConditionTriggered(Conditions::ICondition& condition,
                                   Conditions::ZConditionTriggeredEventArgs& args);
    void OnStopConditionTriggered(Conditions::ICondition& condition,
                                  Conditions::ZConditionTriggeredEventArgs& args);

    // Replay-clock handlers, bound by PlaybackStart.
    void SubscribeReplayHandlers(bool subscribe);
    // Takes the kind and the time as plain values, so replay handlers with different argument
    // types, or with no arguments at all, can call it alike.
    void RaisePlaybackChanged(ZData::IDataReplayControl& control, unsigned int kind, double time);
    void OnReplayPlayStarted(ZData::IDataReplayControl& control);
    void OnReplayPlayPaused(ZData::IDataReplayControl& control);
    void OnReplayTimeUpdated(ZData::IDataReplayControl& control,
                             ZData::ZDataReplayTimeUpdatedEventArgs& args);
    void OnReplaySpeedChanged(ZData::IDataReplayControl& control);
    void OnReplayVolumeChanged(ZData::IDataReplayControl& control,
                               ZData::ZDataReplayVolumeChangedEventArgs& args);

    // Hardware-manager handlers, bound in Startup.
    void OnVorlanError(Vorlan::IVorlan& hardware, Vorlan::ErrorEventArgs& args);
    // These handlers take the hardware object first and the event arguments second. The signature
    // has to fit the event's delegate, so changing a parameter here breaks the binding.
    void OnSensorAdded(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorRemoved(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorRestored(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorConnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorDisconnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorTurnedOn(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorTurnedOff(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnInterfaceAdded(Vorlan::IVorlan& hardware, Vorlan::InterfaceEventArgs& args);
    void OnInterfaceRemoved(Vorlan::IVorlan& hardware, Vorlan::InterfaceRemovedEventArgs& args);
    void OnInterfaceConnected(Vorlan::IVorlan& hardware, Vorlan::InterfaceEventArgs& args);
    void OnInterfaceDisconnected(Vorlan::IVorlan& hardware, Vorlan::InterfaceEventArgs& args);
    // The arguments are a non-const reference, so the handler can write its answer into them for
    // the code that raised the query.
    void OnCanRemoveSensor(Vorlan::IVorlan& hardware, Vorlan::SensorQueryEventArgs& args);
    void OnDataBuffersFlushed(Vorlan::IVorlan& hardware, const ZEventArgs& args);
    void OnVideoSensorAdded(Vorlan::IVorlan& hardware, Vorlan::VideoSensorEventArgs& args);
    void OnVideoSensorRemoved(Vorlan::IVorlan& hardware, Vorlan::VideoSensorRemovedEventArgs& args);
    void OnVideoSensorRestored(Vorlan::IVorlan& hardware, Vorlan::VideoSensorEventArgs& args);
    void OnVideoSensorConnected(Vorlan::IVorlan& hardware, Vorlan::VideoSensorConnectionEventArgs& args);
    void OnVideoSensorDisconnected(Vorlan::IVorlan& hardware, Vorlan::VideoSensorConnectionEventArgs& args);
    void OnVideoSensorTurnedOn(Vorlan::IVorlan& hardware, Vorlan::VideoSensorEventArgs& args);
    void OnVideoSensorTurnedOff(Vorlan::IVorlan& hardware, Vorlan::VideoSensorEventArgs& args);
    void OnChannelPluged(Vorlan::IVorlan& hardware, Vorlan::ChannelEventArgs& args);
    void OnChannelUnpluged(Vorlan::IVorlan& hardware, Vorlan::ChannelEventArgs& args);
    void OnDigitalEvent(Vorlan::IVorlan& hardware, Vorlan::DigitalEventArgs& args);
    void OnStartLoggedDataRun(Vorlan::IVorlan& hardware, Vorlan::StartLoggedDataRunArgs& args);
    void OnEndLoggedDataRun(Vorlan::IVorlan& hardware, Vorlan::EndLoggedDataRunArgs& args);
    void OnDownloadLoggedDataQuery(Vorlan::IVorlan& hardware, Vorlan::DownloadLoggedDataQueryArgs& args);

    // --- Sampling-rate requests ---
    // Changes one sensor's rate between activities, announced before and after; the caller's rate stays.
    int SetSamplingRate(Vorlan::ISensor* sensor, SamplingRate& rate, bool setHardware, void* sender);
    // Sets the sensor's period; on success rate becomes the period taken, in rate's own unit.
    int InternalSetSamplingRate(Vorlan::ISensor* sensor, SamplingRate& rate);
    // --- end of sampling-rate requests ---

protected:
    // Protected, so outside code cannot make a second control, while a derived test double can
    // still be constructed and handed to InstallInstance.
    ZExperimentControl();

    // Makes control the process's instance; a test double of this class installs itself so.
    static void InstallInstance(std::unique_ptr<ZExperimentControl> control);
    // The registered repository's run control, through which runs are collected, deleted and replayed;
    // null before the repository starts and after it stops, when the run operations do nothing.
    virtual ZData::IRepositoryRunControl* RunControl() const;
    // The run control's replay clock, fetched anew on each call; null without a run control.
    ZData::IDataReplayControl* ReplayControl() const;

    // The transitions of the state table; each may write the resulting state.
    using Transition = Error::Enum (ZExperimentControl::*)(State::Enum&);
    // The transitions share one signature so that each fits a table cell. Since newState is passed
    // by reference, the caller must read it after the call and not assume that the requested state
    // was reached.
    Error::Enum Idle2Waiting(State::Enum& newState);
    Error::Enum Idle2Recording(State::Enum& newState);
    Error::Enum Idle2Playback(State::Enum& newState);
    Error::Enum Idle2Monitoring(State::Enum& newState);
    Error::Enum Waiting2Recording(State::Enum& newState);
    // Names no source state but has the common signature, so this one function can fill the cells
    // of several states that end in idle.
    Error::Enum GotoIdle(State::Enum& newState);
    // Square by State::Count, so a new state placed before Count adds both a row and a column: a
    // Count of 5 gives 25 cells, a Count of 6 gives 36. A cell without an initialiser is a null
    // member pointer, and calling through it is undefined behaviour, so a cell must be tested
    // before it is used.
    static const Transition mStateTransions[State::Count][State::Count];

    // Const, so building the arguments does not alter the control. The event arguments also carry
    // a run and a recording mode; these are not parameters here, so a caller cannot choose them.
    ZExperimentControlEventArgs StateArgs(State::Enum oldState, State::Enum newState, bool byCondition);

    struct RemovedSensorRecord
    {
        ExperimentUID sensor;
        // Same map type as the one UpdateRunList takes by pointer, so a record's map can be passed
        // to it directly by address.
        QMap<unsigned int, ExperimentUID> runGroups;
    };

    // A std::map and not a QMap, because unique_ptr values can be moved but not copied, and Qt's
    // implicitly shared containers need copyable values. Erasing an entry destroys its record.
    std::map<ExperimentUID, std::unique_ptr<RemovedSensorRecord>> removedSensorRuns;
    // The interface pointers serve as keys and are not owned. QMap::value gives false both for an
    // interface recorded as false and for one not in the map, so use contains to tell them apart.
    // An entry should go before its interface is destroyed, since a later interface could get the
    // same address.
    QMap<Vorlan::IInterface*, bool> interfaceConnected;
    ExperimentUID lastRateSensor;
    SamplingRate lastSamplingRate;
    QList<unsigned int> trials;
    // Owns the settings by id. The map sorts its keys, so a walk visits ids 1, 2 and 7 in that
    // order however they were inserted, and adding an entry does not move the existing settings
    // objects.
    std::map<unsigned int, std::unique_ptr<IExperimentSettings>> settings;
    // Same type as settings, so an entry passes from one map to the other by moving its
    // unique_ptr. The settings object keeps its address, and pointers to it stay valid.
    std::map<unsigned int, std::unique_ptr<IExperimentSettings>> deletedSettings;
    // Starts at 0 while the settings map is still empty, so the id alone does not prove that such
    // settings exist: look it up before use.
    unsigned int currentSettingsID = 0;
    unsigned int previousSettingsID = 0;
    bool mSubsystemStarted = false;
    bool disableCommonSamplingRateForSingleSensor = true;
    bool keepEmptyRuns = false;
    // A new control is idle, which is the source state of the four Idle2 transitions.
    State::Enum state = State::Idle;
    bool clientFlag = false;
    bool byCondition = false;
    Vorlan::SensorCollection harvestSensors;
    QVector<ZData::ZDataAddress> manualSamplingTargets;
    // Default-constructed and therefore the null run at first; code that needs a real run has to
    // test for that.
    Namespaces::ZNumberedObjectID currentRun;
    Namespaces::ZNumberedObjectID currentCalibrationRun;
    int lastHardwareError = NoHardwareError;
    unsigned int activeSettingsID = 0;
    // Owned apart from the settings map and empty until something is assigned, so it must be
    // tested before it is dereferenced.
    std::unique_ptr<ZExperimentSettings> workingSettings;
    bool shutDown = false;
    bool mOpening = false;
    bool mSaving = false;
    int recordingStart = 0;
    double lastReplayTime = 0.0;
    ZData::DataParameter::DataGroup::Enum dataGroup = ZData::DataParameter::DataGroup::Run;
    QString monitorRunName;

private:
    // Hands out the owning pointer itself by reference, which lets the instance be replaced.
    // Assigning another control destroys the previous one, and pointers obtained earlier from
    // Instance then dangle.
    static std::unique_ptr<ZExperimentControl>& Holder();
};
} // namespace ExperimentControls

// The experiment control as its concrete class.
ExperimentControls::ZExperimentControl* zExperimentControl();
