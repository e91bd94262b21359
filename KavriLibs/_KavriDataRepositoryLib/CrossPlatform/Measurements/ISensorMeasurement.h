#pragma once
#include "IDataMeasurement.h"
#include "ZEvent.h"
#include "ZSensorMeasurementEventArgs.h"

namespace Vorlan
{
class ISensor;
class IMeasurement;
} // namespace Vorlan

namespace ZData
{
// The data column of one hardware measurement of a sensor.
class ISensorMeasurement : public IDataMeasurement
{
public:
    ZEvent<ISensorMeasurement&, ZSensorMeasurementEventArgs&> MeasurementConnected;
    ZEvent<ISensorMeasurement&, ZSensorMeasurementEventArgs&> MeasurementDisconnected;

    ~ISensorMeasurement() override = default;

    // Null while unbound.
    virtual Vorlan::ISensor* GetVorlanSensor() const = 0;
    virtual Vorlan::IMeasurement* GetVorlanMeasurement() const = 0;
    // The sensor is connected, enabled and on, and the bound measurement is valid and delivering.
    virtual bool IsMeasurementAvailable() const = 0;
    virtual bool IsISE() const = 0;
};
} // namespace ZData
