#pragma once

#include "ZDataConstants.h"

// The tolerance a data set compares its values with.
constexpr double kEpsilon = ZData::MaxMeasurementEpsilon;
