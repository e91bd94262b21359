/*
 * Lets handlers answer a yes-or-no question about a measurement by writing into the shared
 * arguments. The answer starts false, and the last handler to set it wins.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks the subscribers about a hardware measurement.
class MeasurementQueryEventArgs : public ZEventArgs
{
public:
    explicit MeasurementQueryEventArgs(IMeasurement* measurement) : mMeasurement(measurement), mAnswer(false)
    {
    }

    IMeasurement* GetMeasurement() const { return mMeasurement; }
    bool GetAnswer() const { return mAnswer; }
    void SetAnswer(bool value) { mAnswer = value; }

private:
    IMeasurement* mMeasurement;
    bool mAnswer;
};
} // namespace Vorlan
