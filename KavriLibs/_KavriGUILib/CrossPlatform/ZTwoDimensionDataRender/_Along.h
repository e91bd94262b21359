#pragma once

#include "ZPointEx.h"

// The coordinate of a point along the horizontal or the vertical axis.
inline double& Along(ZPointEx<double>& point, bool horizontal)
{
    return horizontal ? point.x : point.y;
}
