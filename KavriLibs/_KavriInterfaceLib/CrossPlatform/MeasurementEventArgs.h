/*
 * Carries a single measurement pointer to event handlers; the pointer is borrowed, and a forward
 * declaration is enough to pass it along.
 */
#pragma once
#include "ZEventArgs.h"

namespace Vorlan
{
class IMeasurement;

// Names one hardware measurement.
class MeasurementEventArgs : public ZEventArgs
{
public:
    explicit MeasurementEventArgs(IMeasurement* measurement) : mMeasurement(measurement) {}

    IMeasurement* GetMeasurement() const { return mMeasurement; }

private:
    IMeasurement* mMeasurement;
};
} // namespace Vorlan
