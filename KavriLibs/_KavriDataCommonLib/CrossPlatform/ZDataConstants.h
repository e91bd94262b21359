#pragma once
#include <limits>

namespace ZData
{
// Tolerance of every comparison of sample times and values.
constexpr double MaxMeasurementEpsilon = 1e-9;
constexpr double MaxMeasurementResolution = 1e-8;
// Minimum digits when a number becomes text.
constexpr int MaxMeasurementPrecision = 8;
constexpr double MaxTimeValue = std::numeric_limits<double>::max();
} // namespace ZData
