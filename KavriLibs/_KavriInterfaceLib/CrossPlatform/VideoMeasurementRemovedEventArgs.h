#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// No video hardware exists here, so nothing raises an event with it.
class VideoMeasurementRemovedEventArgs : public ZEventArgs
{
public:
    VideoMeasurementRemovedEventArgs() = default;
};
} // namespace Vorlan
