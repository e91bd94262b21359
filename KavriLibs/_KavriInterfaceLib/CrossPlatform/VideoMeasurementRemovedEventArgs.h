#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
class IVideoMeasurement;

// A video measurement was removed, possibly kept for undo.
class VideoMeasurementRemovedEventArgs : public ZEventArgs
{
public:
    VideoMeasurementRemovedEventArgs(IVideoMeasurement* measurement, bool keepForUndo)
        : mMeasurement(measurement), mKeepForUndo(keepForUndo)
    {
    }

    IVideoMeasurement* GetMeasurement() const { return mMeasurement; }
    bool GetKeepForUndo() const { return mKeepForUndo; }

private:
    IVideoMeasurement* mMeasurement;
    bool mKeepForUndo;
};
} // namespace Vorlan
