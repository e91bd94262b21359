/*
 * Event payload that carries a raw pointer to one video measurement; it neither checks nor deletes
 * it, so null passes through.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
class IVideoMeasurement;

// Names one video measurement.
class VideoMeasurementEventArgs : public ZEventArgs
{
public:
    explicit VideoMeasurementEventArgs(IVideoMeasurement* measurement) : mMeasurement(measurement) {}

    IVideoMeasurement* GetMeasurement() const { return mMeasurement; }

private:
    IVideoMeasurement* mMeasurement;
};
} // namespace Vorlan
