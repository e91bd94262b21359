/*
 * An empty ZEventArgs subtype that overloads and delegates can tell apart.
 */
#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
class ZVideoSensorEventArgs : public ZEventArgs
{
};
} // namespace ExperimentControls
