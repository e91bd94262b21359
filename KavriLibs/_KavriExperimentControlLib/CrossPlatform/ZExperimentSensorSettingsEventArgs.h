/*
 * Gives sensor-settings events their own argument type, without added data.
 */
#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
class ZExperimentSensorSettingsEventArgs : public ZEventArgs
{
};
} // namespace ExperimentControls
