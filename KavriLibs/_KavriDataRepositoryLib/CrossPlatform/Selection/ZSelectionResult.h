#pragma once
#include "ZDataValue.h"

// The outcome of recomputing a pair of value ranges, carried unchanged to listeners.
struct ZSelectionResult
{
    static const ZSelectionResult EMPTY_SELECTION_RESULT;

    unsigned int count = 0;
    unsigned int firstIndex = 0;
    unsigned int lastIndex = 0;
    unsigned int midpointIndex = 0;
    ZDataValue firstX;
    ZDataValue firstY;
    ZDataValue lastX;
    ZDataValue lastY;
    ZDataValue midpointX;
    ZDataValue midpointY;
};
