#pragma once
#include "ExperimentUID.h"
#include "SamplingRate.h"
#include "ZEventArgs.h"

namespace ExperimentControls
{
class ZExperimentSettings;
}

namespace Conditions
{
// A sensor's sampling rate (or, with a null sensor ID, that of a collection of sensors) changes.
class ZSensorSamplingRateEventArgs : public ZEventArgs
{
public:
    ZSensorSamplingRateEventArgs(const ExperimentUID& sensor, const SamplingRate& newRate,
                                 const SamplingRate& oldRate,
                                 ExperimentControls::ZExperimentSettings* settings)
        : SensorUID(sensor), OldSamplingRate(oldRate), NewSamplingRate(newRate), Settings(settings)
    {
    }

    ExperimentUID SensorUID;
    SamplingRate OldSamplingRate;
    SamplingRate NewSamplingRate;
    ExperimentControls::ZExperimentSettings* Settings = nullptr;
    bool Cancel = false;
    bool Proceed = false;
};
} // namespace Conditions
