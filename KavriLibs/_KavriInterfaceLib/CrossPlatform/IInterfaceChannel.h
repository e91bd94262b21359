/*
 * Ties one port to what is plugged into it and to the custom timers that use it. A sensor, output
 * or probe is looked up from here, and GetInterface leads back to the owning device. Sensor IDs
 * can be read from or written to the sensor itself, with CanWriteSensorIDToSensor telling
 * beforehand whether writing is possible.
 */
#pragma once
#include "VorlanTypes.h"
#include <QString>
#include <QStringList>
#include <QVector>

namespace Vorlan
{
// One port of an interface, in slot order: at most one sensor (a sensor with several inputs holds
// neighbouring channels) or one output, and possibly a digital probe known by its catalogue ID.
class IInterfaceChannel
{
public:
    virtual IInterface* GetInterface() const = 0;
    virtual ISensor* GetSensor() const = 0;
    virtual void SetSensor(ISensor* sensor) = 0;
    // Returns the adapter and, through the parameter, the port on it that this channel belongs to.
    virtual KavriSensor* GetDigitalAdapter(int& port) const = 0;
    virtual IOutput* GetOutput() const = 0;
    virtual bool RemoveOutput() = 0;
    // Takes no output, so the one dropped by RemoveOutput has to be remembered behind this
    // interface.
    virtual bool RestoreOutput() = 0;
    virtual QString GetUniqueIDString() const = 0;
    virtual QString GetProbeName() = 0;
    virtual int GetChannelType() = 0;
    virtual int GetDigitalProbeID() = 0;
    virtual int GetChannelID() = 0;
    virtual int GetSensorDisplayOrder() = 0;
    virtual bool IsSensorOrProbeConnected() = 0;
    virtual bool GetValidSensors(QVector<int>& ids, QStringList& names) = 0;
    virtual KavriSensor* AddSensor(int sensorID) = 0;
    virtual void SetDigitalProbeID(int probeID) = 0;
    virtual bool IsSensorDetected() = 0;
    virtual void SetSensorDetected(bool detected) = 0;
    virtual bool CanWriteSensorIDToSensor() = 0;
    virtual int ReadSensorIDFromSensor() = 0;
    virtual bool WriteSensorIDToSensor(int sensorID) = 0;
    virtual bool AddCustomTimerMeasurement(ICustomTimer* timer) = 0;
    // Returns a reference, so changes made through it alter the channel's own list, and it must
    // not outlive the channel.
    virtual QVector<ICustomTimer*>& GetCustomerTimers() = 0;
    virtual bool RemoveCustomTimerMeasurement(ICustomTimer* timer) = 0;
    virtual void ClearCustomTimers() = 0;
    virtual bool HasCustomTimers() const = 0;
    virtual bool IsVelkanExpansionPortChannel() const = 0;
    virtual bool IsVelkanExpansionPortAnalogChannel() const = 0;
    virtual bool IsVelkanExpansionPortDigitalChannel() const = 0;
    virtual void SwapCustomTimers(IInterfaceChannel* other) = 0;
    virtual bool IsAnalogMinMaxVoltageChannel() const = 0;
    virtual bool IsVisibleAnalogChannel() const = 0;
    virtual ~IInterfaceChannel() = default;
    // Declared after the destructor, and moving it up would shift the slots in between.
    virtual bool IsUniqueIDStringATitle() = 0;
};
} // namespace Vorlan
