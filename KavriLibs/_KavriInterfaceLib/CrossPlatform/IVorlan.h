/*
 * Defines the single point of contact between the hardware layer and the rest of the program,
 * together with the global pointer that leads to it. Control goes in through the pure virtual
 * operations, which add, remove, restore, configure and sample devices; news comes back through
 * the public event members, which subscribers attach to on the manager object. The free functions
 * at the end keep one registered manager: RegisterHardware stores it, Hardware returns it and
 * IsVorlanSubsystemRunning tests it. A caller therefore has to find a non-null manager before it
 * can call an operation or subscribe.
 */
#pragma once
#include "ExperimentUID.h"
#include "IDerivativeSettings.h"
#include "VorlanTypes.h"
#include "ZDataEnums.h"
#include "ZEvent.h"
#include "ZEventArgs.h"
#include "ZInterfaceType.h"
#include "BLETimeSynceEventArgs.h"
#include "BatteryStatusChangedEventArgs.h"
#include "ChannelEventArgs.h"
#include "ChannelSwappedEventArgs.h"
#include "ComputerInterfaceRemovedEventArgs.h"
#include "ConnectAndHarvestDataQueryEventArgs.h"
#include "CustomerTimerEventArgs.h"
#include "DigitalEventArgs.h"
#include "DownloadLoggedDataQueryArgs.h"
#include "EndLoggedDataRunArgs.h"
#include "ErrorEventArgs.h"
#include "ExpansionPortActivatedEventArgs.h"
#include "HarvestDataProgressEventArgs.h"
#include "InterfaceEventArgs.h"
#include "InterfaceQueryEventArgs.h"
#include "InterfaceRemovedEventArgs.h"
#include "InterfaceSubtypeChangedEventArgs.h"
#include "InterfaceSupportQueryEventArgs.h"
#include "MeasurementAddedEventArgs.h"
#include "MeasurementEventArgs.h"
#include "MeasurementQueryEventArgs.h"
#include "MeasurementRemovedEventArgs.h"
#include "OutputChangedEventArgs.h"
#include "OutputNameChangedEventArgs.h"
#include "OutputQueryEventArgs.h"
#include "PolynomialCalibrationChangedEventArgs.h"
#include "ProbeEventArgs.h"
#include "SensorClearedEventArgs.h"
#include "SensorConstantEventArgs.h"
#include "SensorEventArgs.h"
#include "SensorQueryEventArgs.h"
#include "StartLoggedDataRunArgs.h"
#include "VideoMeasurementEventArgs.h"
#include "VideoMeasurementRemovedEventArgs.h"
#include "VideoSensorConnectionEventArgs.h"
#include "VideoSensorEventArgs.h"
#include "VideoSensorQueryEventArgs.h"
#include "VideoSensorRemovedEventArgs.h"
#include <QDateTime>
#include <QString>
#include <QVector>

// A forward declaration is enough because QDomElement appears below only as a reference; files
// that pass an element need the Qt XML header themselves.
class QDomElement;

namespace Vorlan
{
// The hardware manager as every subsystem outside the hardware layer sees it: the operations in slot
// order, then the public events in member order. Members without raiser or subscriber are kept so that
// implementations and subscribers can rely on one fixed member order.
class IVorlan
{
public:
    // Has no effect and answers false.
    virtual bool ReservedQuery() = 0;
    virtual int StartSampling(bool restart) = 0;
    // Both arguments are bools, so swapping them compiles without complaint. StartSampling has a
    // restart argument too, but there it comes first.
    virtual int StopSampling(bool flushed, bool restart) = 0;
    virtual bool IsSampling() const = 0;
    virtual QDateTime GetSamplingStartTime() const = 0;
    virtual bool ExportLoggedData(const SensorCollection& sensors, bool flag) = 0;
    virtual bool CanPerformBLETimesync() = 0;
    virtual bool QueryInterfaceSupported(ZData::InterfaceType::Enum type) = 0;
    virtual IInterface* AddInterface(ZData::InterfaceType::Enum type,
                                     ZData::InterfaceSubType::Enum subType) = 0;
    // Takes an interface that already exists instead of creating one from a type. The map is
    // passed by value, so changes the implementation makes to its copy do not reach the caller's
    // map. RemoveInterface has a matching overload that accepts the same kind of map.
    virtual IInterface* AddInterface(IInterface* iface, SensorChannelMap sensors) = 0;
    virtual IInterface* AddInterfaceIfNotExists(ZData::InterfaceType::Enum type,
                                                ZData::InterfaceSubType::Enum subType,
                                                const QString& connectionName) = 0;
    virtual IOutput* AddOutputToInterface(OutputDeviceType::Enum type, IInterface* iface) = 0;
    // Only the second argument tells the two overloads apart. Pass a named SensorChannelMap to
    // reach the other one, since a bare {} also converts to bool and would mean false here.
    virtual void RemoveInterface(IInterface* iface, bool disconnect, bool keep) = 0;
    virtual void RemoveInterface(IInterface* iface, SensorChannelMap sensors, bool keep) = 0;
    virtual ISensor* AddSensor(int sensorID) = 0;
    // The element is a non-const reference, so a temporary cannot bind to it in standard C++:
    // store the result of firstChildElement() in a variable first. Open and Save below have the
    // same requirement.
    virtual ISensor* AddSensor(QDomElement& element) = 0;
    virtual bool DisconnectSensor(ISensor* sensor, bool keep, IInterfaceChannel* channel) = 0;
    virtual bool RemoveSensor(ISensor* sensor, bool keep, IInterfaceChannel* channel) = 0;
    // Names the sensor by its ExperimentUID, whereas RestoreSensor needs the pointer. A removed
    // sensor that may still be wanted has to be restored before it is deleted. Outputs follow the
    // same pattern with DeleteRemovedOutput and RestoreOutput.
    virtual bool DeleteRemovedSensor(ExperimentUID id) = 0;
    virtual bool RestoreSensor(ISensor* sensor) = 0;
    virtual bool RestoreSensor(ISensor* sensor, IInterface* iface, InterfaceChannelCollection channels) = 0;
    virtual ExperimentUID GetTempAVDeviceID() = 0;
    virtual void SetTempAVDeviceID(ExperimentUID& id) = 0;
    virtual bool RemoveOutput(IOutput* output, bool keep) = 0;
    virtual bool DeleteRemovedOutput(ExperimentUID id) = 0;
    virtual bool RestoreOutput(IOutput* output) = 0;
    // The vector is returned by value, so a caller can loop over it while interfaces are added or
    // removed. The copy does not keep the interfaces themselves alive, so a pointer taken from it
    // should not be stored beyond their removal.
    virtual QVector<IInterface*> GetInterfaces() const = 0;
    virtual IDigitalInterface* GetDigitalInterface() = 0;
    virtual SensorCollection GetSensors() const = 0;
    virtual bool AllSensorsTurnedOff() const = 0;
    virtual SensorCollection GetConnectedSensors() const = 0;
    virtual SensorCollection GetSensorsEnabledAndOn() const = 0;
    virtual SensorCollection GetConnectedSensorsNoDigitalAdapters() const = 0;
    virtual SensorCollection GetSensorsNoDigitalAdapters() const = 0;
    virtual SensorCollection GetSensorsNoDigitalAdaptersNoFixedSampleRates() const = 0;
    virtual SensorCollection GetUnconnectedSensors() const = 0;
    virtual ISensor* GetSensor(ExperimentUID id) const = 0;
    // Chosen when the argument is an int; an ExperimentUID selects the overload above. GetOutput
    // offers only the ExperimentUID form.
    virtual ISensor* GetSensor(int sensorID) const = 0;
    virtual IOutput* GetOutput(ExperimentUID id) const = 0;
    virtual VideoSensorCollection GetAllVideoSensors() const = 0;
    virtual VideoSensorCollection GetConnectedVideoSensors() const = 0;
    virtual VideoSensorCollection GetVisibleVideoSensors() const = 0;
    virtual MeasurementCollection GetMeasurements() const = 0;
    virtual IFrameMode* GetFrameMode() = 0;
    virtual void SetDataDeliverySuspended(bool suspended) = 0;
    virtual void CheckForSerialDevices() = 0;
    // Two bools side by side: the first says that a file is being opened, and exchanging them
    // would still compile.
    virtual void SetOpenFileConfiguration(bool openingFile, bool flag) = 0;
    virtual void SetSaveFileConfiguration(bool flag) = 0;
    virtual void ClearOpenSaveFileConfiguration() = 0;
    virtual bool Open(QDomElement& hardware) = 0;
    virtual bool Save(QDomElement& hardware) = 0;
    virtual void ResetVorlan() = 0;
    virtual bool CheckDuplicateSensorName(const QString& name) = 0;
    virtual bool CheckForDuplicateSensors(const int& sensorID) = 0;
    virtual bool IsVantixSelected() const = 0;
    virtual IInterfaceChannel* GetFreeInterfacePort(ChannelType::Enum type) = 0;
    virtual IInterfaceChannel* GetFreeDigitalAdapterChannel() = 0;
    virtual InterfaceChannelCollection FindSensorChannel(ISensor* sensor) = 0;
    virtual InterfaceChannelCollection FindSensorChannel(int sensorID) = 0;
    virtual bool IsExpansionPortActive() = 0;
    // Addresses an interface as a whole and takes volts; IOutput::SetOutputVoltage addresses one
    // output channel instead.
    virtual void SetOutputVoltage(IInterface* iface, double volts) = 0;
    // The answer has two parts: the bool tells whether the constant can be edited, and value is a
    // reference the implementation can write to. The caller must therefore pass a double variable,
    // not a literal.
    virtual bool IsTimerConstantEditable(QVector<IInterfaceChannel*> channels, int sensorID,
                                         int measurementID, double& value) = 0;
    virtual InterfaceChannelCollection GetChannelsForCustomTimer(ICustomTimer* timer) = 0;
    virtual IInterfaceChannel* GetChannelForOutput(IOutput* output) = 0;
    virtual void DeleteKavriDigitalInterface() = 0;
    virtual void SetDefaultUnitsName(const QString& name) = 0;
    virtual void SetEmptyCalibrationNameFormat(const QString& format) = 0;
    virtual void SetConnectedViaUSBString(const QString& text) = 0;
    virtual void SetDisconnectedString(const QString& text) = 0;
    virtual void SetGlidegateFormatString(const QString& text) = 0;
    virtual QString GetConnectedViaUSBString() = 0;
    virtual QString GetDisconnectedString() = 0;
    virtual QString GetGlidegateFormatString() = 0;
    // Results go into the caller's vector. The signature does not promise that earlier contents
    // are cleared, so pass an empty one; the same goes for GetSerialPortStrings.
    virtual void GetSoundSupportedSampleRates(QVector<int>& rates) = 0;
    virtual void GetSerialPortStrings(IInterface* iface, QVector<NamedConnection>& connections) = 0;
    virtual bool StartBluetoothDiscovery() = 0;
    virtual void StopBluetoothDiscovery() = 0;
    virtual void PairBluetoothDevice(const QString& name) = 0;
    virtual void AttachToConnectedBluetoothDevices() = 0;
    virtual void DetachFromConnectedBluetoothDevices() = 0;
    virtual bool RequiresBluetoothDiscoveryWhenNotSampling() = 0;
    virtual bool DoInterfaceTimeSync() = 0;
    virtual bool GetHasExpansionPortOutputEnabled() const = 0;
    // Devices are known here by name alone, so registering, unregistering and asking must all use
    // the same string.
    virtual bool RegisterCalibratableDevice(const QString& name) = 0;
    virtual bool UnregisterCalibratableDevice(const QString& name) = 0;
    virtual bool IsCalibratableDeviceRegistered(const QString& name) const = 0;
    virtual void PollForConnections() = 0;
    virtual bool RemoveSensorAndClearAllChannels(ISensor* sensor, bool keep) = 0;
    virtual bool RemoveTimersFromDigitalAdapter(IInterfaceChannel* channel) = 0;
    virtual ISensor* AddUnconnectedSensor(int sensorID) = 0;
    // Has no effect and answers false.
    virtual bool ReservedQuery2() = 0;
    // Has no effect.
    virtual void ReservedAction() = 0;
    virtual void Sleep() = 0;
    virtual void Resume() = 0;
    // Returns a reference, not a copy, so do not hold it longer than the manager lives.
    // IDerivativeSettings is passed back by const reference in SetDerivativeSettings.
    virtual IDerivativeSettings& GetDerivativeSettings() = 0;
    virtual void SetDerivativeSettings(const IDerivativeSettings& other) = 0;
    // What the discovery started by StartBluetoothDiscovery is doing.
    virtual BluetoothDiscovery::Enum GetBluetoothDiscoveryState() = 0;
    // Declared after the operations, so it takes no slot ahead of them; new operations placed in
    // between would move it.
    virtual ~IVorlan() = default;

    // The one event here whose argument object is const: handlers can read it but cannot write an
    // answer into it. The other argument objects are passed by non-const reference.
    ZEvent<IVorlan&, const ZEventArgs&> DataBuffersFlushed;
    ZEvent<IVorlan&, ErrorEventArgs&> Error;
    // This event and the next two carry nothing but the manager, so a handler that needs details
    // has to ask the manager for them.
    ZEvent<IVorlan&> VorlanReset;
    ZEvent<IVorlan&> VorlanOpened;
    ZEvent<IVorlan&> BackgroundActivityFinished;
    ZEvent<IVorlan&, InterfaceSupportQueryEventArgs&> InterfaceSupportQuery;
    ZEvent<IVorlan&, InterfaceEventArgs&> InterfaceAdded;
    // Removal has its own argument type, so a handler written for InterfaceAdded cannot be
    // attached here. For sensors it is different: SensorAdded and SensorRemoved share
    // SensorEventArgs.
    ZEvent<IVorlan&, InterfaceRemovedEventArgs&> InterfaceRemoved;
    ZEvent<IVorlan&, InterfaceEventArgs&> InterfaceConnected;
    ZEvent<IVorlan&, InterfaceEventArgs&> InterfaceDisconnected;
    ZEvent<IVorlan&, InterfaceSubtypeChangedEventArgs&> InterfaceSubtypeChanged;
    ZEvent<IVorlan&, SensorEventArgs&> SensorAdded;
    ZEvent<IVorlan&, SensorEventArgs&> UnconfiguredAdapterAdded;
    ZEvent<IVorlan&, SensorEventArgs&> SensorRemoved;
    ZEvent<IVorlan&, SensorEventArgs&> SensorRestored;
    ZEvent<IVorlan&, SensorEventArgs&> SensorConnected;
    ZEvent<IVorlan&, SensorEventArgs&> SensorDisconnected;
    ZEvent<IVorlan&, SensorEventArgs&> SensorTurnedOn;
    ZEvent<IVorlan&, SensorEventArgs&> SensorTurnedOff;
    ZEvent<IVorlan&, SensorEventArgs&> SensorNameChanged;
    ZEvent<IVorlan&, SensorEventArgs&> SensorChannelIDNameChanged;
    ZEvent<IVorlan&, SensorEventArgs&> SensorMaxSampleRateChanged;
    ZEvent<IVorlan&, SensorEventArgs&> SensorSampleRateChanged;
    ZEvent<IVorlan&, SensorConstantEventArgs&> SensorConstantChanged;
    ZEvent<IVorlan&, ProbeEventArgs&> DigitalProbeChanged;
    // Handlers receive the argument object by non-const reference, which lets them write a reply
    // into it for the raiser to read. When several handlers get the same object, a later one can
    // overwrite what an earlier one wrote.
    ZEvent<IVorlan&, SensorQueryEventArgs&> CanRemoveSensor;
    ZEvent<IVorlan&, SensorQueryEventArgs&> AutoAddSensorQuery;
    // Holds its place in the object layout. Deleting it would move the members that follow, and a
    // module still built against the former header would then attach to the wrong event.
    ZEvent<IVorlan&, InterfaceQueryEventArgs&> UnusedInterfaceQuery1;
    ZEvent<IVorlan&, InterfaceQueryEventArgs&> UnusedInterfaceQuery2;
    ZEvent<IVorlan&, OutputQueryEventArgs&> CanRemoveOutput;
    ZEvent<IVorlan&, VideoSensorEventArgs&> VideoSensorAdded;
    ZEvent<IVorlan&, VideoSensorRemovedEventArgs&> VideoSensorRemoved;
    ZEvent<IVorlan&, VideoSensorEventArgs&> VideoSensorRestored;
    ZEvent<IVorlan&, VideoSensorQueryEventArgs&> CanRemoveVideoSensor;
    ZEvent<IVorlan&, VideoSensorConnectionEventArgs&> VideoSensorConnected;
    ZEvent<IVorlan&, VideoSensorConnectionEventArgs&> VideoSensorDisconnected;
    ZEvent<IVorlan&, VideoSensorEventArgs&> VideoSensorTurnedOn;
    ZEvent<IVorlan&, VideoSensorEventArgs&> VideoSensorTurnedOff;
    ZEvent<IVorlan&, VideoSensorEventArgs&> UnusedVideoSensor;
    ZEvent<IVorlan&, MeasurementAddedEventArgs&> MeasurementAdded;
    ZEvent<IVorlan&, MeasurementRemovedEventArgs&> MeasurementRemoved;
    ZEvent<IVorlan&, MeasurementEventArgs&> MeasurementRestored;
    ZEvent<IVorlan&, MeasurementEventArgs&> UnusedMeasurement1;
    ZEvent<IVorlan&, MeasurementEventArgs&> UnusedMeasurement2;
    ZEvent<IVorlan&, MeasurementEventArgs&> MeasurementValid;
    ZEvent<IVorlan&, MeasurementEventArgs&> MeasurementInvalid;
    ZEvent<IVorlan&, MeasurementEventArgs&> MeasurementNameChanged;
    ZEvent<IVorlan&, MeasurementQueryEventArgs&> CanRemoveMeasurement;
    // The next four events form a Begin and End pair for adding and another for removing. They
    // name the sensor, while MeasurementAdded and MeasurementRemoved have argument types of their
    // own.
    ZEvent<IVorlan&, SensorEventArgs&> BeginAddingMeasurements;
    ZEvent<IVorlan&, SensorEventArgs&> EndAddingMeasurements;
    ZEvent<IVorlan&, SensorEventArgs&> BeginRemovingMeasurements;
    ZEvent<IVorlan&, SensorEventArgs&> EndRemovingMeasurements;
    ZEvent<IVorlan&, VideoMeasurementEventArgs&> VideoMeasurementAdded;
    ZEvent<IVorlan&, VideoMeasurementRemovedEventArgs&> VideoMeasurementRemoved;
    ZEvent<IVorlan&, VideoMeasurementEventArgs&> VideoMeasurementRestored;
    ZEvent<IVorlan&, ChannelEventArgs&> ChannelPlugged;
    ZEvent<IVorlan&, ChannelEventArgs&> ChannelUnplugged;
    ZEvent<IVorlan&, DigitalEventArgs&> DigitalEvent;
    ZEvent<IVorlan&, DownloadLoggedDataQueryArgs&> DownloadLoggedDataQuery;
    ZEvent<IVorlan&, StartLoggedDataRunArgs&> StartLoggedDataRun;
    ZEvent<IVorlan&, EndLoggedDataRunArgs&> EndLoggedDataRun;
    // This event and the next two pass a plain int by value, so a handler can read the number but
    // has no way to answer through it.
    ZEvent<IVorlan&, int> TriggerArmed;
    ZEvent<IVorlan&, int> HardwareTriggered;
    ZEvent<IVorlan&, int> BurstStopped;
    ZEvent<IVorlan&, BLETimeSynceEventArgs&> BLETimeSync;
    ZEvent<IVorlan&, ComputerInterfaceRemovedEventArgs&> UnusedComputerInterfaceRemoved;
    ZEvent<IVorlan&, CustomerTimerEventArgs&> UnusedCustomTimer1;
    ZEvent<IVorlan&, CustomerTimerEventArgs&> UnusedCustomTimer2;
    ZEvent<IVorlan&, CustomerTimerEventArgs&> UnusedCustomTimer3;
    ZEvent<IVorlan&, ExpansionPortActivatedEventArgs&> ExpansionPortActiveChanged;
    ZEvent<IVorlan&, ExpansionPortActivatedEventArgs&> ExpansionPortActivated;
    // From here to OutputNameChanged the sender is the output, not the manager, so handlers need
    // IOutput& as their first parameter. The events still live on the manager, which spares a
    // subscriber from attaching to each output separately.
    ZEvent<IOutput&, OutputChangedEventArgs&> OutputAdded;
    ZEvent<IOutput&, OutputChangedEventArgs&> OutputRemoved;
    ZEvent<IOutput&, OutputChangedEventArgs&> OutputConnected;
    ZEvent<IOutput&, OutputChangedEventArgs&> OutputDisconnected;
    ZEvent<IOutput&, OutputChangedEventArgs&> OutputEnabledChanged;
    ZEvent<IOutput&, OutputNameChangedEventArgs&> OutputNameChanged;
    // The sender is the manager again from this event on.
    ZEvent<IVorlan&, SensorClearedEventArgs&> SensorCleared;
    ZEvent<IVorlan&, CustomerTimerEventArgs&> UnusedCustomTimer4;
    ZEvent<IVorlan&, ChannelSwappedEventArgs&> CustomTimersSwapped;
    ZEvent<IVorlan&, PolynomialCalibrationChangedEventArgs&> PolynomialCalibrationChanged;
    ZEvent<IVorlan&, BatteryStatusChangedEventArgs&> BatteryStatusChanged;
    ZEvent<IVorlan&, ConnectAndHarvestDataQueryEventArgs&> ConnectAndHarvestDataQuery;
    ZEvent<IVorlan&, HarvestDataProgressEventArgs&> HarvestDataProgress;
};

namespace Detail
{
// As a static inside an inline function, the pointer needs no definition in a source file, and the
// translation units that include this header share it. It is returned by reference so that
// RegisterHardware can assign to it.
inline IVorlan*& RegisteredHardware()
{
    // Null is a constant initialiser, so a call made before any registration, even during the
    // construction of other static objects, reads null.
    static IVorlan* hardware = nullptr;
    return hardware;
}
} // namespace Detail

// The registered hardware manager, or null when none is registered; the manager registers itself when it
// starts. Objects of the hardware layer do not ask here: each uses the manager that made it.
inline IVorlan* Hardware()
{
    // Returns a copy of the pointer and transfers no ownership. Ask again instead of caching the
    // result, because a later registration does not change pointers already handed out.
    return Detail::RegisteredHardware();
}

// Stores the pointer without taking ownership; a second call replaces the first and deletes
// nothing. After registering a and then b, Hardware() returns b, and registering nullptr makes
// IsVorlanSubsystemRunning() false. A manager must be unregistered before it is destroyed, or
// Hardware() would keep returning its old address.
inline void RegisterHardware(IVorlan* hardware)
{
    Detail::RegisteredHardware() = hardware;
}

// Whether a hardware manager is registered; the manager unregisters itself when it stops, after which its
// events are gone.
inline bool IsVorlanSubsystemRunning()
{
    // Tests registration only; whether data is being collected is a question for IsSampling.
    return Hardware() != nullptr;
}
} // namespace Vorlan
