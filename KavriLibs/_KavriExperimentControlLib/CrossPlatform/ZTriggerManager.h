#pragma once

namespace ExperimentControls
{
// The triggers' class-wide bookkeeping as experiment control drives it.
class ZTriggerManager
{
public:
    // Deletes every trigger, live or recycled.
    static void ReleaseTriggers();
    // Arms the live triggers for the run that starts.
    static void ApplyTriggers(unsigned int run);
    // Disarms the triggers when the activity ends.
    static void ResetTriggers();
};
} // namespace ExperimentControls
