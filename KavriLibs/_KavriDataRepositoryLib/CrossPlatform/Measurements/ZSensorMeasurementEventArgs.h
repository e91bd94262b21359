#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ISensorMeasurement;

// Names the sensor measurement whose hardware connection is reported.
class ZSensorMeasurementEventArgs : public ZEventArgs
{
public:
    explicit ZSensorMeasurementEventArgs(ISensorMeasurement* measurement) : mMeasurement(measurement) {}

    ISensorMeasurement* GetSensorMeasurement() const { return mMeasurement; }

private:
    ISensorMeasurement* mMeasurement;
};
} // namespace ZData
