/*
 * Plays the hardware manager for tests of code that listens to it or queries it. A test puts
 * sensors in its list and raises events, either one by one or through PlugIn, Unplug and Restore,
 * which keep the list and the event order in step. The queries for sensors by identifier and for
 * measurements are answered from that same list, so subscribers that ask back during an event see
 * its current state. Most other operations do nothing and return false, null or an empty value.
 */
#pragma once
#include "IFrameMode.h"
#include "IVorlan.h"
#include "VorlanTestDoubles.h"
#include <QDomElement>

namespace KavriTest
{
// A sensor that lists its hardware measurements, for the manager double below.
class FakeManagedSensor : public FakeSensor
{
public:
    Vorlan::MeasurementCollection Measurements() const override { return measurements; }

    // Filled by the test; the manager reads it when a sensor is plugged in, unplugged or restored
    // and when all measurements are asked for.
    Vorlan::MeasurementCollection measurements;
};

// Trigger settings that only tell whether the hardware trigger starts collection.
class FrameModeTestDouble : public Vorlan::IFrameMode
{
public:
    // All setters accept any arguments and report success without storing them, so setting a mode
    // never changes what IsUsingHardwareTrigger answers.
    bool SetMode(ZData::TriggerMode::Enum, Vorlan::IMeasurement*, bool, double, double, double) override
    {
        return true;
    }
    bool SetMode(ZData::TriggerMode::Enum, Vorlan::IMeasurement*, bool, double, double, double,
                 Vorlan::SensorCollection&, double) override
    {
        return true;
    }
    bool SetMode(ZData::TriggerMode::Enum) override { return true; }
    bool SetSource(Vorlan::IMeasurement*) override { return true; }
    bool SetOneShot(bool) override { return true; }
    bool SetLevel(double) override { return true; }
    bool SetPreTriggerSize(double) override { return true; }
    bool SetPostTriggerSize(double) override { return true; }
    bool SetTriggerSize(double, double) override { return true; }
    bool SetSamplePeriod(Vorlan::SensorCollection&, double) override { return true; }
    bool IsFastMonitor() override { return false; }
    void SetFastMonitor(bool) override {}
    bool IsUsingHardwareTrigger() override { return usingHardwareTrigger; }

    // The one answer a test can change here; it decides what IsUsingHardwareTrigger returns.
    bool usingHardwareTrigger = false;
};

// The hardware manager as the data side sees it. Every operation answers a neutral value; GetSensors
// answers a settable collection, and the Raise helpers raise the manager's events the way the hardware
// layer does (a sensor's measurements inside a Begin/End batch). It registers itself as the hardware
// manager while it lives.
class VorlanManagerTestDouble : public Vorlan::IVorlan
{
public:
    // Code that reaches the manager through Vorlan::Hardware() must run after this point, so a
    // test creates the double before the objects that look it up.
    VorlanManagerTestDouble() { Vorlan::RegisterHardware(this); }
    ~VorlanManagerTestDouble() override
    {
        // Clears the registration only if it is still its own. When a second double has registered
        // meanwhile, destroying the first must not take that one away.
        if (Vorlan::Hardware() == this)
            Vorlan::RegisterHardware(nullptr);
    }

    // The registration refers to one object by address; a copy would hold the same sensors without
    // being the registered manager.
    VorlanManagerTestDouble(const VorlanManagerTestDouble&) = delete;
    VorlanManagerTestDouble& operator=(const VorlanManagerTestDouble&) = delete;

    // --- Settable answers ---
    Vorlan::SensorCollection sensors;
    // Null by default, which GetFrameMode then returns as it is. The double does not delete it, so
    // the test keeps the object alive while it is set.
    Vorlan::IFrameMode* frameMode = nullptr;

    // --- Raise helpers ---
    void RaiseMeasurementAdded(Vorlan::IMeasurement* measurement, bool reAdded = false)
    {
        // The arguments live on the stack of this call, so a subscriber has to take what it needs
        // before it returns. This goes for all the Raise helpers.
        Vorlan::MeasurementAddedEventArgs args(measurement, reAdded);
        MeasurementAdded.Raise(*this, args);
    }
    void RaiseMeasurementRemoved(Vorlan::IMeasurement* measurement, bool keepForUndo)
    {
        // Tells subscribers about the removal but leaves the sensor and its measurement list as
        // they are; keepForUndo is only passed on.
        Vorlan::MeasurementRemovedEventArgs args(measurement, keepForUndo);
        MeasurementRemoved.Raise(*this, args);
    }
    void RaiseMeasurementRestored(Vorlan::IMeasurement* measurement)
    {
        // Restoring has an event of its own, so subscribers can tell a measurement that returns
        // after an undo from one that is added.
        Vorlan::MeasurementEventArgs args(measurement);
        MeasurementRestored.Raise(*this, args);
    }
    void RaiseMeasurementValid(Vorlan::IMeasurement* measurement)
    {
        Vorlan::MeasurementEventArgs args(measurement);
        MeasurementValid.Raise(*this, args);
    }
    void RaiseMeasurementInvalid(Vorlan::IMeasurement* measurement)
    {
        Vorlan::MeasurementEventArgs args(measurement);
        MeasurementInvalid.Raise(*this, args);
    }
    // The answer of the subscribers; false when nobody answers.
    bool AskCanRemoveMeasurement(Vorlan::IMeasurement* measurement)
    {
        // The answer travels back in the arguments: subscribers set it during Raise, and it is
        // read afterwards.
        Vorlan::MeasurementQueryEventArgs args(measurement);
        CanRemoveMeasurement.Raise(*this, args);
        return args.GetAnswer();
    }
    bool AskCanRemoveSensor(Vorlan::ISensor* sensor)
    {
        // Only asks. Unplug does not call this, so a test that wants the question put before a
        // removal has to ask it first.
        Vorlan::SensorQueryEventArgs args(sensor);
        CanRemoveSensor.Raise(*this, args);
        return args.GetAnswer();
    }

    void RaiseVideoMeasurementAdded(Vorlan::IVideoMeasurement* measurement)
    {
        // Video measurements have their own events, and PlugIn, Unplug and Restore raise none of
        // them; a test raises these by hand.
        Vorlan::VideoMeasurementEventArgs args(measurement);
        VideoMeasurementAdded.Raise(*this, args);
    }
    void RaiseVideoMeasurementRemoved(Vorlan::IVideoMeasurement* measurement, bool keepForUndo)
    {
        Vorlan::VideoMeasurementRemovedEventArgs args(measurement, keepForUndo);
        VideoMeasurementRemoved.Raise(*this, args);
    }
    void RaiseVideoMeasurementRestored(Vorlan::IVideoMeasurement* measurement)
    {
        Vorlan::VideoMeasurementEventArgs args(measurement);
        VideoMeasurementRestored.Raise(*this, args);
    }
    bool AskCanRemoveVideoSensor(Vorlan::IVideoSensor* sensor)
    {
        // Works like the sensor query above, with the answer read from the arguments after the
        // event.
        Vorlan::VideoSensorQueryEventArgs args(sensor);
        CanRemoveVideoSensor.Raise(*this, args);
        return args.GetAnswer();
    }

    void RaiseBeginAddingMeasurements(Vorlan::ISensor* sensor)
    {
        // Every begin needs its matching end for the same sensor. PlugIn and Restore pair them; a
        // test that calls the helpers directly must do so itself.
        RaiseSensorEvent(BeginAddingMeasurements, sensor);
    }
    void RaiseEndAddingMeasurements(Vorlan::ISensor* sensor)
    {
        RaiseSensorEvent(EndAddingMeasurements, sensor);
    }
    void RaiseBeginRemovingMeasurements(Vorlan::ISensor* sensor)
    {
        RaiseSensorEvent(BeginRemovingMeasurements, sensor);
    }
    void RaiseEndRemovingMeasurements(Vorlan::ISensor* sensor)
    {
        RaiseSensorEvent(EndRemovingMeasurements, sensor);
    }
    // Raises the event alone and does not touch the sensor list. A test whose subscribers look the
    // sensor up should use PlugIn or fill the list first.
    void RaiseSensorAdded(Vorlan::ISensor* sensor) { RaiseSensorEvent(SensorAdded, sensor); }
    void RaiseSensorConnected(Vorlan::ISensor* sensor) { RaiseSensorEvent(SensorConnected, sensor); }
    void RaiseSensorDisconnected(Vorlan::ISensor* sensor) { RaiseSensorEvent(SensorDisconnected, sensor); }
    void RaiseSensorChannelIDNameChanged(Vorlan::ISensor* sensor)
    {
        RaiseSensorEvent(SensorChannelIDNameChanged, sensor);
    }
    void RaiseInterfaceSubtypeChanged(Vorlan::IInterface* iface, ZData::InterfaceSubType::Enum oldSubType,
                                      ZData::InterfaceSubType::Enum newSubType)
    {
        // The interface itself is not changed here; both subtypes are reported just as the caller
        // gives them.
        Vorlan::InterfaceSubtypeChangedEventArgs args(iface, oldSubType, newSubType);
        InterfaceSubtypeChanged.Raise(*this, args);
    }

    // A sensor's arrival: SensorAdded, then its measurements in one adding batch; the sensor joins the
    // manager's list unless it is there already.
    void PlugIn(Vorlan::ISensor* sensor, bool reAdded = false)
    {
        // The list is updated before the first event, so a subscriber that queries the manager
        // from SensorAdded already finds the sensor. For a sensor with two measurements the events
        // are SensorAdded, begin, added, added, end.
        if (!sensors.contains(sensor))
            sensors.push_back(sensor);
        RaiseSensorAdded(sensor);
        RaiseBeginAddingMeasurements(sensor);
        // Measurements() returns its collection by value, so the loop walks a copy and a
        // subscriber may change the sensor's own list meanwhile. reAdded goes out with each
        // measurement, not with SensorAdded.
        for (Vorlan::IMeasurement* m : sensor->Measurements())
            RaiseMeasurementAdded(m, reAdded);
        RaiseEndAddingMeasurements(sensor);
    }
    // A sensor's removal: its measurements in one removing batch; the sensor leaves the manager's list.
    void Unplug(Vorlan::ISensor* sensor, bool keepForUndo)
    {
        // The sensor stays in the list until the batch has ended, so subscribers can still look it
        // up while its measurements go. Neither SensorDisconnected nor a removal query is raised.
        RaiseBeginRemovingMeasurements(sensor);
        for (Vorlan::IMeasurement* m : sensor->Measurements())
            RaiseMeasurementRemoved(m, keepForUndo);
        RaiseEndRemovingMeasurements(sensor);
        // Does nothing for a sensor that was never in the list, although the removal events have
        // been raised for it all the same.
        sensors.removeAll(sensor);
    }
    // Undo of a kept removal: the measurements come back in one adding batch.
    void Restore(Vorlan::ISensor* sensor)
    {
        // Unplug took the sensor out of the list, so it goes back in before the events. Unlike
        // PlugIn this raises no SensorAdded, and the measurements arrive as restored rather than
        // added.
        if (!sensors.contains(sensor))
            sensors.push_back(sensor);
        RaiseBeginAddingMeasurements(sensor);
        for (Vorlan::IMeasurement* m : sensor->Measurements())
            RaiseMeasurementRestored(m);
        RaiseEndAddingMeasurements(sensor);
    }

    // --- Vorlan::IVorlan ---
    bool ReservedQuery() override { return false; }
    // Sampling cannot be started through this double: the call returns 0 and IsSampling goes on
    // answering false.
    int StartSampling(bool) override { return 0; }
    int StopSampling(bool, bool) override { return 0; }
    bool IsSampling() const override { return false; }
    QDateTime GetSamplingStartTime() const override { return {}; }
    bool ExportLoggedData(const Vorlan::SensorCollection&, bool) override { return false; }
    bool CanPerformBLETimesync() override { return false; }
    bool QueryInterfaceSupported(ZData::InterfaceType::Enum) override { return false; }
    Vorlan::IInterface* AddInterface(ZData::InterfaceType::Enum, ZData::InterfaceSubType::Enum) override
    {
        return nullptr;
    }
    Vorlan::IInterface* AddInterface(Vorlan::IInterface*, Vorlan::SensorChannelMap) override
    {
        return nullptr;
    }
    Vorlan::IInterface* AddInterfaceIfNotExists(ZData::InterfaceType::Enum, ZData::InterfaceSubType::Enum,
                                                const QString&) override
    {
        return nullptr;
    }
    Vorlan::IOutput* AddOutputToInterface(Vorlan::OutputDeviceType::Enum, Vorlan::IInterface*) override
    {
        return nullptr;
    }
    void RemoveInterface(Vorlan::IInterface*, bool, bool) override {}
    void RemoveInterface(Vorlan::IInterface*, Vorlan::SensorChannelMap, bool) override {}
    // Neither overload creates a sensor or raises an event. Sensors enter through the list or
    // PlugIn.
    Vorlan::ISensor* AddSensor(int) override { return nullptr; }
    Vorlan::ISensor* AddSensor(QDomElement&) override { return nullptr; }
    bool DisconnectSensor(Vorlan::ISensor*, bool, Vorlan::IInterfaceChannel*) override { return false; }
    // Answers false and leaves the list unchanged; a test that needs a removal to happen calls
    // Unplug.
    bool RemoveSensor(Vorlan::ISensor*, bool, Vorlan::IInterfaceChannel*) override { return false; }
    bool DeleteRemovedSensor(ExperimentUID) override { return false; }
    bool RestoreSensor(Vorlan::ISensor*) override { return false; }
    bool RestoreSensor(Vorlan::ISensor*, Vorlan::IInterface*, Vorlan::InterfaceChannelCollection) override
    {
        return false;
    }
    ExperimentUID GetTempAVDeviceID() override { return {}; }
    void SetTempAVDeviceID(ExperimentUID&) override {}
    bool RemoveOutput(Vorlan::IOutput*, bool) override { return false; }
    bool DeleteRemovedOutput(ExperimentUID) override { return false; }
    bool RestoreOutput(Vorlan::IOutput*) override { return false; }
    QVector<Vorlan::IInterface*> GetInterfaces() const override { return {}; }
    Vorlan::IDigitalInterface* GetDigitalInterface() override { return nullptr; }
    Vorlan::SensorCollection GetSensors() const override { return sensors; }
    bool AllSensorsTurnedOff() const override { return false; }
    // This and the other filtered sensor queries answer an empty collection even when sensors are
    // plugged in; only GetSensors, the two GetSensor lookups and GetMeasurements use the list.
    Vorlan::SensorCollection GetConnectedSensors() const override { return {}; }
    Vorlan::SensorCollection GetSensorsEnabledAndOn() const override { return {}; }
    Vorlan::SensorCollection GetConnectedSensorsNoDigitalAdapters() const override { return {}; }
    Vorlan::SensorCollection GetSensorsNoDigitalAdapters() const override { return {}; }
    Vorlan::SensorCollection GetSensorsNoDigitalAdaptersNoFixedSampleRates() const override { return {}; }
    Vorlan::SensorCollection GetUnconnectedSensors() const override { return {}; }
    // Searches the list in order and returns the first match, or null when no sensor has the
    // identifier. A sensor can be found from PlugIn until the end of Unplug.
    Vorlan::ISensor* GetSensor(ExperimentUID id) const override
    {
        for (Vorlan::ISensor* s : sensors)
            if (s->GetEUID() == id)
                return s;
        return nullptr;
    }
    // If two listed sensors share a number, the one added first is returned.
    Vorlan::ISensor* GetSensor(int sensorID) const override
    {
        for (Vorlan::ISensor* s : sensors)
            if (s->GetSensorID() == sensorID)
                return s;
        return nullptr;
    }
    Vorlan::IOutput* GetOutput(ExperimentUID) const override { return nullptr; }
    Vorlan::VideoSensorCollection GetAllVideoSensors() const override { return {}; }
    Vorlan::VideoSensorCollection GetConnectedVideoSensors() const override { return {}; }
    Vorlan::VideoSensorCollection GetVisibleVideoSensors() const override { return {}; }
    Vorlan::MeasurementCollection GetMeasurements() const override
    {
        // Collected anew on each call, in the order of the sensor list, so changes to a sensor's
        // measurements show at once and those of an unplugged sensor are gone.
        Vorlan::MeasurementCollection all;
        for (Vorlan::ISensor* s : sensors)
            all += s->Measurements();
        return all;
    }
    Vorlan::IFrameMode* GetFrameMode() override { return frameMode; }
    void SetDataDeliverySuspended(bool) override {}
    void CheckForSerialDevices() override {}
    void SetOpenFileConfiguration(bool, bool) override {}
    void SetSaveFileConfiguration(bool) override {}
    void ClearOpenSaveFileConfiguration() override {}
    // Reading and writing a configuration both report failure and leave the element untouched.
    bool Open(QDomElement&) override { return false; }
    bool Save(QDomElement&) override { return false; }
    void ResetVorlan() override {}
    bool CheckDuplicateSensorName(const QString&) override { return false; }
    bool CheckForDuplicateSensors(const int&) override { return false; }
    bool IsVantixSelected() const override { return false; }
    Vorlan::IInterfaceChannel* GetFreeInterfacePort(Vorlan::ChannelType::Enum) override { return nullptr; }
    Vorlan::IInterfaceChannel* GetFreeDigitalAdapterChannel() override { return nullptr; }
    Vorlan::InterfaceChannelCollection FindSensorChannel(Vorlan::ISensor*) override { return {}; }
    Vorlan::InterfaceChannelCollection FindSensorChannel(int) override { return {}; }
    bool IsExpansionPortActive() override { return false; }
    void SetOutputVoltage(Vorlan::IInterface*, double) override {}
    // The last argument is an output that stays as the caller set it, since the answer is always
    // false.
    bool IsTimerConstantEditable(QVector<Vorlan::IInterfaceChannel*>, int, int, double&) override
    {
        return false;
    }
    Vorlan::InterfaceChannelCollection GetChannelsForCustomTimer(Vorlan::ICustomTimer*) override
    {
        return {};
    }
    Vorlan::IInterfaceChannel* GetChannelForOutput(Vorlan::IOutput*) override { return nullptr; }
    void DeleteKavriDigitalInterface() override {}
    void SetDefaultUnitsName(const QString&) override {}
    void SetEmptyCalibrationNameFormat(const QString&) override {}
    void SetConnectedViaUSBString(const QString&) override {}
    void SetDisconnectedString(const QString&) override {}
    void SetGlidegateFormatString(const QString&) override {}
    QString GetConnectedViaUSBString() override { return {}; }
    QString GetDisconnectedString() override { return {}; }
    QString GetGlidegateFormatString() override { return {}; }
    // Adds nothing to the vector, so the caller keeps whatever it held before.
    void GetSoundSupportedSampleRates(QVector<int>&) override {}
    void GetSerialPortStrings(Vorlan::IInterface*, QVector<Vorlan::NamedConnection>&) override {}
    bool StartBluetoothDiscovery() override { return false; }
    void StopBluetoothDiscovery() override {}
    // Matches StartBluetoothDiscovery, which always answers false: discovery never leaves the
    // stopped state.
    BluetoothDiscovery::Enum GetBluetoothDiscoveryState() override { return BluetoothDiscovery::Stopped; }
    void PairBluetoothDevice(const QString&) override {}
    void AttachToConnectedBluetoothDevices() override {}
    void DetachFromConnectedBluetoothDevices() override {}
    bool RequiresBluetoothDiscoveryWhenNotSampling() override { return false; }
    bool DoInterfaceTimeSync() override { return false; }
    bool GetHasExpansionPortOutputEnabled() const override { return false; }
    bool RegisterCalibratableDevice(const QString&) override { return false; }
    bool UnregisterCalibratableDevice(const QString&) override { return false; }
    bool IsCalibratableDeviceRegistered(const QString&) const override { return false; }
    void PollForConnections() override {}
    bool RemoveSensorAndClearAllChannels(Vorlan::ISensor*, bool) override { return false; }
    bool RemoveTimersFromDigitalAdapter(Vorlan::IInterfaceChannel*) override { return false; }
    Vorlan::ISensor* AddUnconnectedSensor(int) override { return nullptr; }
    bool ReservedQuery2() override { return false; }
    void ReservedAction() override {}
    void Sleep() override {}
    void Resume() override {}
    // The interface returns a reference, so a real object must stand behind it. It is a member and
    // stays valid as long as the double does.
    IDerivativeSettings& GetDerivativeSettings() override { return mDerivativeSettings; }
    // The given settings are dropped; GetDerivativeSettings still returns the neutral ones
    // afterwards.
    void SetDerivativeSettings(const IDerivativeSettings&) override {}

private:
    // The setters discard their values, so the getters answer 0 and false whatever a caller has
    // stored.
    class NeutralDerivativeSettings : public IDerivativeSettings
    {
    public:
        int GetAlgorithm() const override { return 0; }
        void SetAlgorithm(int) override {}
        int GetSpan() const override { return 0; }
        void SetSpan(int) override {}
        bool GetIsAdaptive() const override { return false; }
        void SetIsAdaptive(bool) override {}
    };

    // Shared by the events whose only argument is a sensor. The event comes in by reference, so
    // the subscribers of the manager's own member are called and not those of a copy.
    void RaiseSensorEvent(ZEvent<Vorlan::IVorlan&, Vorlan::SensorEventArgs&>& event, Vorlan::ISensor* sensor)
    {
        Vorlan::SensorEventArgs args(sensor);
        event.Raise(*this, args);
    }

    NeutralDerivativeSettings mDerivativeSettings;
};
} // namespace KavriTest
