/*
 * Makes the sensor behind a trigger the active sensor of the current settings.
 * MakeTriggerSourceActive stops if the active sensor already takes part in the trigger, and
 * otherwise leaves the work to MakeSwitchingSensorActive.
 */
#include "TriggerActiveSensor.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "ISensor.h"
#include "ZCondition.h"

namespace ExperimentControls
{
void MakeSwitchingSensorActive(ZCondition& trigger, unsigned int settingsID, IExperimentControl& control,
                               IExperimentSettings& current)
{
    ZData::IDataBundle* bundle = nullptr;
    unsigned int input = 0;
    // The qualified name runs ZCondition's own version even if a derived class has another. With
    // no switching source the bundle stays null, the sensor lookup yields null and nothing
    // changes.
    trigger.ZCondition::GetSwitchingDataSource(bundle, input);
    Vorlan::ISensor* sensor = nullptr;
    trigger.GetVorlanSensor(bundle, int(input), sensor);
    if (sensor == nullptr)
        return;
    IExperimentSettings* activeSettings = control.GetActiveSettings();
    // The current settings receive the sensor even when the trigger belongs to the active ones.
    if (settingsID == current.GetID() || (activeSettings != nullptr && settingsID == activeSettings->GetID()))
        current.SetActiveSensor(sensor->GetEUID(), false);
}

void MakeTriggerSourceActive(ZCondition& trigger, unsigned int settingsID, IExperimentControl& control,
                             IExperimentSettings& current)
{
    Vorlan::ISensorInfo* active = current.GetActiveSensor();
    for (Vorlan::ISensor* sensor : trigger.GetParticipatingSensors())
        if (static_cast<Vorlan::ISensorInfo*>(sensor) == active)
            return;
    MakeSwitchingSensorActive(trigger, settingsID, control, current);
}
} // namespace ExperimentControls
