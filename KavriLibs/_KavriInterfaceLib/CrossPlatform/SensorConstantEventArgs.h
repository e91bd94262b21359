#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A constant measurement of a sensor changed its value.
class SensorConstantEventArgs : public ZEventArgs
{
public:
    SensorConstantEventArgs(ISensor* sensor, IMeasurement* measurement)
        : mSensor(sensor), mMeasurement(measurement)
    {
    }

    ISensor* GetSensor() const { return mSensor; }
    IMeasurement* GetMeasurement() const { return mMeasurement; }

private:
    ISensor* mSensor;
    IMeasurement* mMeasurement;
};
} // namespace Vorlan
