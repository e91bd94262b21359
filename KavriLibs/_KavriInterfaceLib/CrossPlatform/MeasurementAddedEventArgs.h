#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A hardware measurement was added; the flag asks receivers to bring back what they kept for it.
class MeasurementAddedEventArgs : public ZEventArgs
{
public:
    MeasurementAddedEventArgs(IMeasurement* measurement, bool reAdded)
        : mMeasurement(measurement), mReAdded(reAdded)
    {
    }

    IMeasurement* GetMeasurement() const { return mMeasurement; }
    bool GetReAdded() const { return mReAdded; }

private:
    IMeasurement* mMeasurement;
    bool mReAdded;
};
} // namespace Vorlan
