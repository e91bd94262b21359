#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
// Names the settings set that raises the event.
class ZExperimentSettingsEventArgs : public ZEventArgs
{
public:
    explicit ZExperimentSettingsEventArgs(unsigned int settingsID) : SettingsID(settingsID) {}

    unsigned int SettingsID;
};
} // namespace ExperimentControls
