#pragma once
#include "ZNearestDataPoint.h"

// Finds the bar of a histogram bundle nearest to a position; it is handed the histogram's interface
// through SetBundle and reads the bars through the histogram's own range reads.
class ZNearestDataPointHistogram : public ZNearestDataPoint
{
public:
    ZNearestDataPointHistogram() = default;
    ~ZNearestDataPointHistogram() override = default;
};
