#pragma once

class ZCondition;

namespace ExperimentControls
{
class IExperimentControl;
class IExperimentSettings;

// The sensor behind the trigger's switching source becomes the current settings' active sensor, provided
// the trigger belongs to the current or the active settings.
void MakeSwitchingSensorActive(ZCondition& trigger, unsigned int settingsID, IExperimentControl& control,
                               IExperimentSettings& current);

// After a trigger's rate change: as above, but only when the current settings' active sensor takes no
// part in the trigger.
void MakeTriggerSourceActive(ZCondition& trigger, unsigned int settingsID, IExperimentControl& control,
                             IExperimentSettings& current);
} // namespace ExperimentControls
