#pragma once
#include "ZDataValue.h"

// An (x, y) pair of data values: x the independent value (such as time), y the dependent one.
class ZDataPoint2D
{
public:
    ZDataPoint2D() : x(0.0), y(0.0) {}
    ZDataPoint2D(const ZDataValue& xValue, const ZDataValue& yValue) : x(xValue), y(yValue) {}

    ZDataValue x;
    ZDataValue y;
};
