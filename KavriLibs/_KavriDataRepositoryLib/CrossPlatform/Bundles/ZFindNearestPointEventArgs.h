#pragma once
#include "ZEventArgs.h"

namespace ZData
{
// The row of a 2-D bundle nearest to a requested position, as the nearest-point finder reports it.
class ZFindNearestPointEventArgs : public ZEventArgs
{
public:
    unsigned int index = 0;
    double x = 0.0;
    double y = 0.0;
    bool found = false;
    bool requestFlag = false;
    double foundX = 0.0;
    double foundY = 0.0;
    double spare1 = 0.0;
    double spare2 = 0.0;
    bool hasSmallerX = false;
    bool hasLargerX = false;
};
} // namespace ZData
