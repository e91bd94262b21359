#pragma once
#include "SamplingRate.h"
#include "ZEventArgs.h"
#include <memory>

namespace ExperimentControls
{
// The slowest and fastest common rate that the enabled sensors share; the arguments own their copies.
class ZCommonSamplingRateRangeEventArgs : public ZEventArgs
{
public:
    ZCommonSamplingRateRangeEventArgs(const SamplingRate& slowest, const SamplingRate& fastest)
        : SlowestRate(std::make_unique<SamplingRate>(slowest)),
          FastestRate(std::make_unique<SamplingRate>(fastest))
    {
    }

    std::unique_ptr<SamplingRate> SlowestRate;
    std::unique_ptr<SamplingRate> FastestRate;
};
} // namespace ExperimentControls
