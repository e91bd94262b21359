#pragma once
#include "ZEventArgs.h"

namespace Vorlan
{
class IMeasurement;

// A hardware measurement's number-format digit count changed (a range constant picked another range).
class MeasurementNumFmtDigitsCountChangedEventArgs : public ZEventArgs
{
public:
    MeasurementNumFmtDigitsCountChangedEventArgs(IMeasurement* measurement, int outputFormatMode,
                                                 int digitsCount)
        : mMeasurement(measurement), mOutputFormatMode(outputFormatMode), mDigitsCount(digitsCount)
    {
    }

    IMeasurement* GetMeasurement() const { return mMeasurement; }
    int GetOutputFormatMode() const { return mOutputFormatMode; }
    int GetDigitsCount() const { return mDigitsCount; }

private:
    IMeasurement* mMeasurement;
    int mOutputFormatMode;
    int mDigitsCount;
};
} // namespace Vorlan
