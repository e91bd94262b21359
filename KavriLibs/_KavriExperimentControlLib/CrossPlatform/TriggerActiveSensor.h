#pragma once

class ZCondition;

namespace ExperimentControls
{
class IExperimentControl;
class IExperimentSettings;

// After a trigger's rate change: when the current settings' active sensor takes no part in the trigger,
// the sensor behind the trigger's switching source becomes the active one, provided the trigger belongs
// to the current or the active settings.
void MakeTriggerSourceActive(ZCondition& trigger, unsigned int settingsID, IExperimentControl& control,
                             IExperimentSettings& current);
} // namespace ExperimentControls
