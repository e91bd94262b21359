#pragma once
#include "ZEventArgs.h"

namespace ExperimentControls
{
class ZCommonSamplingRateRangeEventArgs : public ZEventArgs
{
public:
    explicit ZCommonSamplingRateRangeEventArgs(unsigned int settingsID = 0) : SettingsID(settingsID) {}

    unsigned int SettingsID;
};
} // namespace ExperimentControls
