#pragma once
#include "ZThreadCompletionArgs.h"

// What the nearest-point worker found, handed to the finder's thread.
class NearestDataPointFoundArgs : public ZThreadCompletionArgs
{
public:
    int index = 0;
    double x = 0.0;
    double y = 0.0;
    double spare1 = 0.0;
    double spare2 = 0.0;
    bool found = false;
    bool requestFlag = false;
    bool hasSmallerX = false;
    bool hasLargerX = false;
};
