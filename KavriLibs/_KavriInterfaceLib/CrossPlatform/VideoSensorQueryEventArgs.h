#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks the subscribers about a video sensor; the answer stays false unless a handler sets it.
class VideoSensorQueryEventArgs : public ZEventArgs
{
public:
    explicit VideoSensorQueryEventArgs(IVideoSensor* sensor) : mSensor(sensor), mAnswer(false) {}

    IVideoSensor* GetSensor() const { return mSensor; }
    bool GetAnswer() const { return mAnswer; }
    void SetAnswer(bool value) { mAnswer = value; }

private:
    IVideoSensor* mSensor;
    bool mAnswer;
};
} // namespace Vorlan
