#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// No video hardware exists here, so nothing raises an event with it.
class VideoSensorQueryEventArgs : public ZEventArgs
{
public:
    VideoSensorQueryEventArgs() = default;
};
} // namespace Vorlan
