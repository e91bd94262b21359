/*
 * Sets out an abstract contract for one experiment settings set, so that callers read and change
 * rates, sensors, recording, triggers and playback without knowing the implementing class.
 * Requests come in through the setters, and news from sensors, interfaces and the experiment
 * control through the handlers whose names begin with On. Changes go out through the public ZEvent
 * members, which are the only state held here. Apart from the destructor each function is pure
 * virtual, so an implementer has to supply them all.
 */
#pragma once
#include "ExperimentControlTypes.h"
#include "ExperimentUID.h"
#include "ISavable.h"
#include "SamplingRate.h"
#include "ZDataEnums.h"
#include "ZEvent.h"
#include "ZExperimentSensorSettingsEventArgs.h"
#include "ZExperimentSettingsEventArgs.h"
#include "ZNumberedObjectID.h"
#include "ZRunEventArgs.h"
#include "ZSensorSamplingRateEventArgs.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

namespace Vorlan
{
// These types appear below only as pointers and references, so a declaration is enough; code that
// uses their members has to include their headers itself.
class IVorlan;
class ISensor;
class ISensorInfo;
class IInterface;
class IInterfaceChannel;
class DigitalEventArgs;
class SensorEventArgs;
using SensorCollection = QVector<ISensor*>;
} // namespace Vorlan

namespace Conditions
{
class ICondition;
}

namespace ExperimentControls
{
class IExperimentControl;
class ISensorSettings;
class SensorSettingsCollection;

// One experiment settings set: recording mode, rates, sensor settings, start and stop conditions, tool
// mode and playback choices.
class IExperimentSettings : public ISavable
{
public:
    // Listeners add their delegates straight to these public members. The arguments are const, so
    // a handler can read the change but not answer through it.
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> TriggersChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> CommonSamplingRateChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> SettingsChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> RecordingModeChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> RemoteRecordingChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> SensorSettingsChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> ActiveSensorChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> ToolModeChanged;
    // For the two rate events the sender is the experiment control, not this settings object, and
    // the arguments are not const, so a handler can write into them. The signature equals that of
    // SamplingRateChanging and SamplingRateChanged in ISensorSettings.
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SensorSamplingRateChanging;
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SensorSamplingRateChanged;
    ZEvent<IExperimentSettings&, const ZRunEventArgs&> PlaybackRunChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> PlaybackSpeedChanged;
    ZEvent<IExperimentSettings&, const ZExperimentSettingsEventArgs&> PlaybackRepeatChanged;
    ZEvent<ISensorSettings&, const ZExperimentSensorSettingsEventArgs&> SpareSensorSettingsEvent1;
    ZEvent<ISensorSettings&, const ZExperimentSensorSettingsEventArgs&> SpareSensorSettingsEvent2;

    ~IExperimentSettings() override = default;

    void Save(QDomElement& element) override = 0;
    void Open(QDomElement& element) override = 0;
    // MakeSwitchingSensorActive compares a trigger's settings ID with this value to decide whether
    // the trigger belongs to these settings, so two sets with the same ID would be taken for one
    // another.
    virtual unsigned int GetID() const = 0;
    virtual unsigned int GetAssociatedID() const = 0;
    virtual void SetAssociatedID(unsigned int id) = 0;
    virtual bool GetSettingsAreActive() const = 0;
    virtual bool GetSettingsAreCurrent() const = 0;
    virtual ToolMode::Enum GetToolMode() const = 0;
    virtual void SetToolMode(ToolMode::Enum mode) = 0;
    virtual SamplingRate GetMaxCommonSamplingRate() const = 0;
    virtual SamplingRate GetMinCommonSamplingRate() const = 0;
    // Not const, unlike the minimum and maximum above, so it cannot be asked through a const
    // reference.
    virtual SamplingRate GetCommonSamplingRate() = 0;
    virtual int SetCommonSamplingRate(SamplingRate rate) = 0;
    virtual bool GetCanUseCommonSamplingRate() = 0;
    virtual ExperimentUID GetTargetSensor() const = 0;
    virtual void SetTargetSensor(const ExperimentUID& sensor) = 0;
    virtual QList<SamplingRate> GetValidCommonSamplingRates() = 0;
    virtual bool GetUseCommonSamplingRate() const = 0;
    virtual void _SetUseCommonSamplingRate(bool use) = 0;
    virtual int IncreaseCommonSamplingRate() = 0;
    virtual int DecreaseCommonSamplingRate() = 0;
    virtual bool CanChangeSamplingRate() const = 0;
    virtual bool CanIncreaseCommonSamplingRate() = 0;
    virtual bool CanDecreaseCommonSamplingRate() = 0;
    // The reference leads to the settings' own collection. Its Clear and Open delete the entries,
    // so a pointer taken from it must not be kept across either call.
    virtual const SensorSettingsCollection& GetSensorSettings() const = 0;
    virtual ISensorSettings* GetActiveSensorSettings() = 0;
    // The raise flag has no default, so each caller has to choose. MakeSwitchingSensorActive uses
    // the identifier overload and passes false.
    virtual void SetActiveSensor(ISensorSettings* sensor, bool raise) = 0;
    virtual void SetActiveSensor(ExperimentUID sensor, bool raise) = 0;
    virtual bool CanChangeActiveSensor() const = 0;
    virtual ZData::RecordingMode::Enum GetRecordingMode() const = 0;
    virtual void SetRecordingMode(ZData::RecordingMode::Enum mode) = 0;
    virtual bool GetRemoteRecording() const = 0;
    virtual void SetRemoteRecording(bool remote) = 0;
    // Callers get the condition itself and not a copy, so a change made through the pointer
    // changes the trigger of these settings.
    virtual Conditions::ICondition* GetStartCondition() = 0;
    virtual Conditions::ICondition* GetStopCondition() = 0;
    virtual Namespaces::ZNumberedObjectID GetPlaybackRun() const = 0;
    virtual void SetPlaybackRun(Namespaces::ZNumberedObjectID run) = 0;
    // The map comes back by value: editing it leaves the settings as they were, and a position is
    // stored through SetPlaybackPosition.
    virtual QMap<unsigned int, double> GetPlaybackRunPositions() = 0;
    virtual void SetPlaybackPosition(unsigned int run, double time) = 0;
    // +infinity for a run without a position.
    virtual double GetPlaybackPosition(unsigned int run) = 0;
    // A cleared run has no position, so GetPlaybackPosition then gives +infinity; test for that
    // and not for 0, which is a real position.
    virtual void ClearPlaybackPosition(unsigned int run) = 0;
    virtual void SetPlaybackSpeed(int speed) = 0;
    virtual int GetPlaybackSpeed() const = 0;
    virtual void ResumePlayback() = 0;
    virtual bool GetPlaybackRepeat() = 0;
    virtual void SetPlaybackRepeat(bool repeat) = 0;
    virtual QList<SamplingRate> GetCommonSamplingRates() const = 0;
    // The rate is a non-const reference in both overloads, so the call needs a variable, not a
    // temporary, and may leave another rate in it. Read the variable again afterwards.
    virtual int SetSamplingRate(Vorlan::ISensorInfo* sensor, SamplingRate& rate) = 0;
    virtual int SetSamplingRate(Vorlan::SensorCollection& sensors, SamplingRate& rate) = 0;
    virtual bool CanChangeHardwareSamplingRate() const = 0;
    // The hardware sensor of the active sensor's settings, or null.
    virtual Vorlan::ISensorInfo* GetActiveSensor() = 0;
    virtual void OnSensorConnected(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnSensorReconnected(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnSensorDisconnected(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnSensorTurnedOnOrOff(Vorlan::ISensorInfo* sensor, bool on) = 0;
    virtual void OnSensorAdded(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnSensorRemoved(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnSensorRestored(Vorlan::ISensorInfo* sensor) = 0;
    virtual void OnInterfaceAdded(Vorlan::IInterface& iface) = 0;
    virtual void OnInterfaceRemoved(Vorlan::IInterface& iface) = 0;
    virtual void OnChannelPluged(Vorlan::IInterfaceChannel& channel) = 0;
    virtual void OnChannelUnpluged(Vorlan::IInterfaceChannel& channel) = 0;
    virtual void OnDigitalEvent(Vorlan::DigitalEventArgs& args) = 0;
    // Takes the same parameters as the SensorExperimentSettingsChanged event of ISensorSettings,
    // so an implementer can bind it directly to its entries.
    virtual void OnSensorExperimentSettingsChanged(ISensorSettings& sensor,
                                                   const ZExperimentSensorSettingsEventArgs& args) = 0;
    virtual void OnSensorMaxSampleRateChanged(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args) = 0;
    virtual void OnSensorSampleRateChanged(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args) = 0;
    // This handler and the next fit both the entries' own rate events and the two rate events
    // declared above.
    virtual void OnSensorSamplingRateChanging(IExperimentControl& control,
                                              Conditions::ZSensorSamplingRateEventArgs& args) = 0;
    virtual void OnSensorSamplingRateChanged(IExperimentControl& control,
                                             Conditions::ZSensorSamplingRateEventArgs& args) = 0;
    virtual QString toString() const = 0;
    virtual void OnSettigsActivated() = 0;
    virtual void OnSettigsDeactivating() = 0;
};
} // namespace ExperimentControls
