/*
 * Declares the abstract control through which the rest of the program runs an experiment, together
 * with the events that report what happens to it. Callers manage settings sets and runs by number
 * or id, start an activity such as recording, monitoring or playback, and follow it through the
 * state queries and events. Most commands answer an error code, the activity starters answer a
 * bool, and further results come back through reference parameters. Since the methods are pure
 * virtual, a new one must be implemented by every concrete control.
 */
#pragma once
#include "ExperimentControlError.h"
#include "ExperimentControlTypes.h"
#include "ExperimentUID.h"
#include "IMajorSubsystem.h"
#include "ISavable.h"
#include "PlaybackEventArgs.h"
#include "SamplingRate.h"
#include "ZActiveManualTargetsEventArgs.h"
#include "ZCommonSamplingRateRangeEventArgs.h"
#include "ZDataAddress.h"
#include "ZDataEnums.h"
#include "ZEvent.h"
#include "ZEventArgs.h"
#include "ZExperimentControlErrorEventArgs.h"
#include "ZExperimentControlEventArgs.h"
#include "ZNumberedObjectID.h"
#include "ZPhysicalQuantity.h"
#include "ZRunEventArgs.h"
#include "ZSamplingRateEventArgs.h"
#include "ZSensorSamplingRateEventArgs.h"
#include "ZVideoSensorConnectionEventArgs.h"
#include "ZVideoSensorEventArgs.h"
#include <QList>
#include <QMap>
#include <QVector>

// Forward declarations are enough here because these classes appear only as pointers, references
// or template arguments. Code that uses their members must include their own headers.
class QDomElement;

namespace Vorlan
{
// The collection holds plain pointers: copying it does not copy the sensors, and destroying it
// does not delete them.
class ISensor;
using SensorCollection = QVector<ISensor*>;
} // namespace Vorlan

namespace ZData
{
class IDataMeasurement;
class ZDataSetAddedEventArgs;
class ZDataSetDeletedEventArgs;
} // namespace ZData

namespace Conditions
{
class ICondition;
}

namespace ExperimentControls
{
class IExperimentSettings;

// The experiment's conductor as the rest of the system sees it: the settings sets, the runs, the state
// machine, playback and sampling rates. GUI thread only; every event is raised synchronously.
class IExperimentControl : public ISavable, public IMajorSubsystem
{
public:
    // Shares its name with the Error in Error::Enum. A name before :: is looked up among types and
    // namespaces only, so both work side by side, but a bare Error inside this class means the
    // event.
    ZEvent<IExperimentControl&, const ZExperimentControlErrorEventArgs&> Error;
    ZEvent<IExperimentControl&, const ZEventArgs&> Resetting;
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> InterfaceConnectionChanged;
    ZEvent<IExperimentControl&, const ZEventArgs&> Opening;
    ZEvent<IExperimentControl&, const ZEventArgs&> Opened;
    // The arguments are const here, so they give a handler no direct way to answer. Handlers run
    // inside the raising call, so a slow one holds up the GUI thread, and one that calls the
    // control back re-enters it in the middle of its work.
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> StateChanging;
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> StateChanged;
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> SpareStateEvent;
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> CurrentSettingsChanging;
    ZEvent<IExperimentControl&, const ZExperimentControlEventArgs&> CurrentSettingsChanged;
    ZEvent<IExperimentControl&, const ZVideoSensorEventArgs&> VideoSensorAdded;
    ZEvent<IExperimentControl&, const ZVideoSensorEventArgs&> VideoSensorRemoved;
    ZEvent<IExperimentControl&, const ZVideoSensorEventArgs&> VideoSensorRestored;
    ZEvent<IExperimentControl&, const ZVideoSensorConnectionEventArgs&> VideoSensorConnected;
    ZEvent<IExperimentControl&, const ZVideoSensorConnectionEventArgs&> VideoSensorDisconnected;
    ZEvent<IExperimentControl&, const ZActiveManualTargetsEventArgs&> ActiveManualTargetsChanged;
    ZEvent<IExperimentControl&, const PlaybackEventArgs&> PlaybackChanged;
    ZEvent<IExperimentControl&, const ZEventArgs&> HardwarePrepared;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunCreated;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunResumed;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunDeleted;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunRecycled;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunRestored;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> SpareRunEvent;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> RunNameChanged;
    ZEvent<IExperimentControl&, const ZRunEventArgs&> CurrentRunChanged;
    // From here on the arguments are not const: a handler can change them, and because events are
    // synchronous the raiser can read the change as soon as the raise returns. With several
    // handlers, a later one sees what an earlier one wrote.
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SensorSamplingRateChanging;
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SensorSamplingRateChanged;
    ZEvent<IExperimentControl&, ZSamplingRateEventArgs&> SamplingRateChanging;
    ZEvent<IExperimentControl&, ZSamplingRateEventArgs&> SamplingRateChanged;
    ZEvent<IExperimentControl&, ZCommonSamplingRateRangeEventArgs&> CommonSamplingRateRangeChanged;

    // Virtual through a base class, so deleting a control by its interface pointer destroys the
    // whole object.
    ~IExperimentControl() override = default;

    // Declared again as pure, so a concrete control must supply both Save and Open even if a base
    // class already had a body for them.
    void Save(QDomElement& element) override = 0;
    void Open(QDomElement& element) override = 0;
    virtual ZPhysicalQuantity GetExperimentTime() const = 0;

    // Settings sets.
    virtual IExperimentSettings* CreateSettings(unsigned int id, bool copyCurrent) = 0;
    virtual Error::Enum DeleteSettings(unsigned int id, bool keep) = 0;
    virtual Error::Enum DeleteAllSettings(bool keep) = 0;
    virtual Error::Enum RestoreSettings(unsigned int id) = 0;
    virtual Error::Enum CopySettings(unsigned int from, unsigned int to) = 0;
    // Despite its name this answers a single settings set, not a list of ids, and its signature
    // matches that of GetSettings.
    virtual IExperimentSettings* GetSettingIDs(unsigned int id) = 0;
    // Not const, like the other methods here that hand out a settings pointer, so a caller holding
    // only a const control cannot reach the settings.
    virtual IExperimentSettings* GetCurrentSettings() = 0;
    virtual IExperimentSettings* GetActiveSettings() = 0;
    virtual Error::Enum SetCurrentSettings(unsigned int id) = 0;
    virtual IExperimentSettings* GetSettings(unsigned int id) = 0;
    // Returned by value: the list is a snapshot, and neither later changes in the control nor
    // edits by the caller reach the other side.
    virtual QList<unsigned int> GetTrials() const = 0;

    // Runs.
    virtual QList<unsigned int> GetRunIDs() const = 0;
    // QMap iterates in ascending key order, so the runs come sorted by their number and not by
    // when they were added.
    virtual QMap<unsigned int, Namespaces::ZNumberedObjectID> GetRuns() const = 0;
    virtual Namespaces::ZNumberedObjectID GetCurrentRunID() const = 0;
    virtual Error::Enum SetCurrentRun(Namespaces::ZNumberedObjectID run) = 0;
    virtual unsigned int CreateEmptyRun() = 0;
    virtual QString GetRunName(const Namespaces::ZNumberedObjectID& run) const = 0;
    virtual QString GetRunName(unsigned int run) const = 0;
    virtual ExperimentUID GetUniqueRunGroupID(const Namespaces::ZNumberedObjectID& run) = 0;
    virtual Error::Enum DeleteRun(Namespaces::ZNumberedObjectID run, bool recycle,
                                  ZData::DeleteRunReason::Enum reason) = 0;
    // Takes a run group's id where the overload above takes a single run. The argument's type
    // alone picks between them, so check which id is at hand before deleting.
    virtual Error::Enum DeleteRun(ExperimentUID runGroupID, bool recycle,
                                  ZData::DeleteRunReason::Enum reason) = 0;
    virtual Error::Enum DeleteAllRuns(bool recycle, ZData::DeleteRunReason::Enum reason) = 0;
    virtual Error::Enum DeleteLastRun(bool recycle, ZData::DeleteRunReason::Enum reason) = 0;
    virtual Error::Enum RestoreRun(unsigned int run, ExperimentUID runGroupID) = 0;
    // Shaped like an event handler, with the source first and its arguments second. Both are
    // references, so there is no null case to handle.
    virtual void OnDataSetAdded(ZData::IDataMeasurement& measurement,
                                ZData::ZDataSetAddedEventArgs& args) = 0;
    virtual void OnDataSetRemoved(ZData::IDataMeasurement& measurement,
                                  ZData::ZDataSetDeletedEventArgs& args) = 0;

    // Triggers.
    virtual Error::Enum CreateTrigger(Conditions::ICondition*& trigger, TriggerBehavior::Enum behavior) = 0;
    // Takes the pointer by value, so the caller's own copy is not reset and must not be assumed
    // null afterwards.
    virtual Error::Enum ReleaseTrigger(Conditions::ICondition* trigger, bool keep) = 0;
    virtual Error::Enum RestoreTrigger(Conditions::ICondition* trigger) = 0;

    // States and activities.
    virtual bool IsIdle() const = 0;
    virtual State::Enum GetState() const = 0;
    // Not the opposite of IsIdle: Playback is neither idle nor one of the three collecting states,
    // which are Waiting, Recording and Monitoring.
    virtual bool IsCollecting() const = 0;
    virtual bool StartRecording(Namespaces::ZNumberedObjectID& run) = 0;
    // As in StartRecording, the run is a non-const reference: the caller needs a variable of its
    // own, and the control may change it. The bool tells success but gives no reason.
    virtual bool ResumeRecording(Namespaces::ZNumberedObjectID& run) = 0;
    virtual bool StartHarvestingData(const Vorlan::SensorCollection& sensors,
                                     Namespaces::ZNumberedObjectID& run, bool remote) = 0;

    // Playback.
    virtual Error::Enum PlaybackStart() = 0;
    virtual Error::Enum PlaybackStop() = 0;
    virtual Error::Enum PlaybackPause() = 0;
    virtual Error::Enum PlaybackPlay() = 0;
    virtual bool PlaybackCanPlay() const = 0;
    virtual bool PlaybackIsPlaying() const = 0;
    virtual Error::Enum PlaybackSetSpeed(int speed) = 0;
    virtual int PlaybackGetSpeed() const = 0;
    // Both limits come back through the references, slowest first. They have the same type, so the
    // compiler will not notice if they are swapped.
    virtual void PlaybackGetSpeedRange(int& slowest, int& fastest) const = 0;
    virtual Error::Enum PlaybackIncreaseSpeed() = 0;
    virtual Error::Enum PlaybackDecreaseSpeed() = 0;
    virtual bool PlaybackCanIncreaseSpeed() const = 0;
    virtual bool PlaybackCanDecreaseSpeed() const = 0;
    virtual Error::Enum PlaybackSetPosition(double time) = 0;
    virtual double PlaybackGetPosition() const = 0;
    // Start and end are doubles like the position, and with a void return the call has no way to
    // report a failure.
    virtual void PlaybackGetTimeSpan(double& start, double& end) const = 0;
    virtual Error::Enum PlaybackSkip(Playback::Enum target) = 0;
    virtual Error::Enum PlaybackSetVolume(double volume) = 0;
    virtual Error::Enum PlaybackMute(bool mute) = 0;
    virtual bool PlaybackGetIsMuted() const = 0;
    virtual bool PlaybackAtStart() const = 0;
    virtual bool PlaybackAtEnd() const = 0;

    virtual bool StartMonitoring() = 0;
    // Answers nothing, so a caller that needs the outcome has to read GetState or listen to the
    // state events.
    virtual void StopActivity() = 0;
    virtual void SetClientFlag(bool flag) = 0;
    virtual bool GetClientFlag() const = 0;
    virtual bool GetSensorsConnected() const = 0;
    virtual bool GetCanStartRecording() const = 0;
    virtual bool GetCanPlayback() const = 0;
    virtual bool GetCanMonitor() const = 0;
    virtual int GetLastHardwareError() const = 0;

    // Manual sampling. KeepSample asks every target and answers InvalidParameterValue when any of them
    // kept no sample; the others keep theirs and move to their next row.
    virtual Error::Enum KeepSample() = 0;
    virtual Error::Enum SetManualSamplingTarget(const ZData::ZDataAddress& target) = 0;
    // Takes the whole list in one call; KeepSample then works on every target, as described above.
    virtual Error::Enum SetManualSamplingTargets(const QVector<ZData::ZDataAddress>& targets) = 0;
    virtual QVector<ZData::ZDataAddress> GetManualSamplingTargets() const = 0;

    // Sampling rates.
    virtual QVector<SamplingRate> GetAllSamplingRates(Vorlan::ISensor* sensor) const = 0;
    virtual SamplingRate GetSamplingRate(const ExperimentUID& id) const = 0;
    virtual SamplingRate GetFastestSamplingRate() const = 0;
    // The rate is passed by non-const reference, so it may hold another value after the call; read
    // it back instead of relying on the one asked for. The sender is an untyped pointer, so
    // nothing can be called on it without knowing its real type.
    virtual int SetSamplingRate(const ExperimentUID& id, SamplingRate& rate, void* sender) = 0;
    virtual int SetSamplingRate(SamplingRate& rate, void* sender) = 0;
    // The rate comes back through the reference, because the return value is already used for the
    // int result.
    virtual int GetLastSamplingRate(const ExperimentUID& id, SamplingRate& rate) const = 0;
    virtual void SetDisableCommonSamplingRateForSingleSensor(bool disable) = 0;
    virtual bool GetDisableCommonSamplingRateForSingleSensor() const = 0;

    virtual void SetKeepEmptyRuns(bool keep) = 0;
    virtual bool GetKeepEmptyRuns() const = 0;
    // These four are const queries, so they can be asked through a const control.
    virtual bool AnySensorsConnected() const = 0;
    virtual bool AnyVideoSensorsConnected() const = 0;
    virtual bool AnyInterfacesConnected() const = 0;
    virtual bool HasDisconnectedSensors() const = 0;
};

// The process's experiment control, built on first use.
IExperimentControl* ExperimentControl();

// Writes the debug line of a failed operation; raises nothing.
void FireErrorEvent(Error::Enum code, const char* file, int line);
} // namespace ExperimentControls
