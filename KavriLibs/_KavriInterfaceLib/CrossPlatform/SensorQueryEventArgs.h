#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks the subscribers about a sensor; the answer stays false unless a handler sets it.
class SensorQueryEventArgs : public ZEventArgs
{
public:
    explicit SensorQueryEventArgs(ISensor* sensor) : mSensor(sensor), mAnswer(false) {}

    ISensor* GetSensor() const { return mSensor; }
    bool GetAnswer() const { return mAnswer; }
    void SetAnswer(bool value) { mAnswer = value; }

private:
    ISensor* mSensor;
    bool mAnswer;
};
} // namespace Vorlan
