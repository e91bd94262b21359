#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A hardware measurement was removed, possibly kept for undo.
class MeasurementRemovedEventArgs : public ZEventArgs
{
public:
    MeasurementRemovedEventArgs(IMeasurement* measurement, bool keepForUndo)
        : mMeasurement(measurement), mKeepForUndo(keepForUndo)
    {
    }

    IMeasurement* GetMeasurement() const { return mMeasurement; }
    bool GetKeepForUndo() const { return mKeepForUndo; }

private:
    IMeasurement* mMeasurement;
    bool mKeepForUndo;
};
} // namespace Vorlan
