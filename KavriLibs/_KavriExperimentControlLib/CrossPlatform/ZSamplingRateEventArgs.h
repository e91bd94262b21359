#pragma once
#include "ExperimentUID.h"
#include "SamplingRate.h"
#include "ZEventArgs.h"

namespace ExperimentControls
{
// A sampling-rate request for one sensor; handlers may write into it.
class ZSamplingRateEventArgs : public ZEventArgs
{
public:
    ZSamplingRateEventArgs(const ExperimentUID& sensor, const SamplingRate& rate) : Sensor(sensor), Rate(rate)
    {
    }

    ExperimentUID Sensor;
    SamplingRate Rate;
};
} // namespace ExperimentControls
