#pragma once
#include "NearestDataPointFoundArgs.h"

// What the histogram's nearest-point worker found.
class HistogramNearestDataPointFoundArgs : public NearestDataPointFoundArgs
{
public:
    // The found bar is a stacked segment's middle: the event shows the bar's own count as y.
    bool unadjustedYWanted = false;
};
