/*
 * Adds nothing to ZEventArgs, but gives handlers a distinct argument type.
 */
#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
class ZVideoSensorConnectionEventArgs : public ZEventArgs
{
};
} // namespace ExperimentControls
