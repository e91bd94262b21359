#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// No video hardware exists here, so nothing raises an event with it.
class VideoSensorConnectionEventArgs : public ZEventArgs
{
public:
    VideoSensorConnectionEventArgs() = default;
};
} // namespace Vorlan
