/*
 * Carries a borrowed sensor pointer to event handlers, fixed at construction and never deleted
 * here.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Names one sensor.
class SensorEventArgs : public ZEventArgs
{
public:
    explicit SensorEventArgs(ISensor* sensor) : mSensor(sensor) {}

    ISensor* GetSensor() const { return mSensor; }

private:
    ISensor* mSensor;
};
} // namespace Vorlan
