#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
class PlaybackEventArgs : public ZEventArgs
{
};
} // namespace ExperimentControls
