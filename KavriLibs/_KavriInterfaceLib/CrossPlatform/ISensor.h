#pragma once
#include "ISensorInfo.h"
#include <QByteArray>

class QDomElement;

namespace Vorlan
{
// A physical or virtual sensor with its hardware measurements. The collections returned are fresh
// vectors; the caller owns the vector, never the measurements.
class ISensor : public ISensorInfo
{
public:
    ~ISensor() override = default;

    virtual IInterface* GetInterface() = 0;
    virtual MeasurementCollection Measurements() const = 0;
    virtual MeasurementCollection ISEMeasurements() const = 0;
    virtual MeasurementCollection DefaultMeasurements() const = 0;
    virtual MeasurementCollection PreferredMeasurements() const = 0;
    virtual MeasurementCollection Constants() const = 0;
    virtual MeasurementCollection GetLinkedMeasurements() = 0;
    virtual void* GetLinkedObject() = 0;
    virtual void SetSensorEnabled(bool enabled) = 0;
    virtual void SetSensorTurnedOn(bool on) = 0;
    virtual bool CanRemoveSensor() = 0;
    virtual bool IsSampling() = 0;
    virtual bool IsVelkanExpansionPortSensor() const = 0;
    virtual bool IsVelkanExpansionPortDigitalSensor() const = 0;
    virtual void SetRemovalBlocked(bool blocked) = 0;
    virtual bool SetODOCapCoefficients(const QByteArray& coefficients, ODOCapCoeffErrorCode::Enum& code) = 0;
    virtual bool ReassignInputChannels(InterfaceChannelCollection& from, InterfaceChannelCollection& to) = 0;
    virtual void RemoveInputChannel(IInterfaceChannel* channel) = 0;
    virtual void ConfigureSensorMeasurmentEnabled(int measurementID, bool streamEnabled, bool enabled,
                                                  bool restore, bool keep) = 0;
    virtual bool Open(QDomElement& element) = 0;
    virtual bool Save(QDomElement& element) = 0;
    virtual QString GetUniqueChannelIDString(const KavriMeasurement* measurement) const = 0;
    virtual bool IsUniqueChannelIDStringATitle(const KavriMeasurement* measurement) const = 0;
    virtual ExperimentUID GetAVDeviceID() const = 0;
    virtual void SetAVDeviceID(ExperimentUID& id) = 0;
    virtual int GetSensorDatasheetID() = 0;
    virtual QString GetSensorDatasheetName() = 0;
    virtual bool IsUnconfiguredAdapter() = 0;
    virtual QList<int> GetGainList() = 0;
    // Timed by digital events rather than sampled at a rate.
    virtual bool IsTimerBased() = 0;
    // A sensor whose sample period cannot be changed; its rate is not a run's setting.
    virtual bool IsFixedRateSensor() const { return false; }

    using ISensorInfo::GetUniqueChannelIDString;
};
} // namespace Vorlan
