#pragma once
#include "ExperimentUID.h"
#include "SamplingRate.h"
#include "ZEventArgs.h"

namespace ExperimentControls
{
// One sensor's rate about to change (Rate requested, ReferenceRate null) or changed (Rate in force,
// ReferenceRate the fastest rate of the connected sensors). A handler of the first may set Cancel.
class ZSamplingRateEventArgs : public ZEventArgs
{
public:
    ZSamplingRateEventArgs(const ExperimentUID& sensor, const SamplingRate& referenceRate,
                           const SamplingRate& rate, void* sender)
        : Sensor(sensor), ReferenceRate(referenceRate), Rate(rate), Sender(sender)
    {
    }

    ExperimentUID Sensor;
    SamplingRate ReferenceRate;
    SamplingRate Rate;
    void* Sender = nullptr;
    bool Cancel = false;
};
} // namespace ExperimentControls
