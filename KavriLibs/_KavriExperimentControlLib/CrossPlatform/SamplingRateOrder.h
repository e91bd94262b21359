#pragma once
#include "SamplingRate.h"
#include "ZDoubleHelper.h"

namespace ExperimentControls
{
// Rates compared as periods in seconds: slower is longer. A rate without a number compares false.
class SamplingRateOrder
{
public:
    // Two periods closer than this, in seconds, are the same rate.
    static constexpr double Tolerance = 2.220446049250313e-16;

    static double Period(const SamplingRate& rate) { return rate.toSeconds().GetRealOrNaN(); }
    static SamplingRate FromPeriod(double seconds) { return SamplingRate(seconds, ZData::UnitType::Seconds); }
    // A sensor's default rate: its default period, with one second said as 1 Hz.
    static SamplingRate DefaultRate(double seconds)
    {
        return seconds == 1.0 ? SamplingRate(1.0, ZData::UnitType::Hertz) : FromPeriod(seconds);
    }
    static bool NotFaster(const SamplingRate& a, const SamplingRate& b) { return Period(a) >= Period(b); }
    static bool Slower(const SamplingRate& a, const SamplingRate& b) { return Period(a) > Period(b); }
    static bool Equal(const SamplingRate& a, const SamplingRate& b)
    {
        return ZDoubleHelper::Compare(Period(a), Period(b), Tolerance) == 0;
    }
};
} // namespace ExperimentControls
