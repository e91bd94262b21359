#pragma once

#include <algorithm>
#include <cmath>

// Whole periods in a quotient, absorbing its representation error (0.15 / 0.01 is 14.999999999999998).
inline double WholePeriods(double quotient)
{
    return std::floor(quotient + std::max(1e-9, std::fabs(quotient) * 1e-12));
}
