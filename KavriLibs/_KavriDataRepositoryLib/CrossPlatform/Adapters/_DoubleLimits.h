#pragma once

#include <limits>

// The double limits the library's sources spell alike, defined once so they combine in one unit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();
