#pragma once
#include "ZDataValue.h"

// One remembered row of a history transform: the input point and the row's own independent value z
// (a copy of x when the row has none of its own).
struct HistoryPoint
{
    ZDataValue x;
    ZDataValue y;
    ZDataValue z;
};
