#pragma once
#include "ZDataValue.h"
#include "ZEventArgs.h"

namespace Conditions
{
// The time at which a condition fired, as a real number.
class ZConditionTriggeredEventArgs : public ZEventArgs
{
public:
    explicit ZConditionTriggeredEventArgs(double time) : Time(ZDataValue(time)) {}
    ZDataValue Time;
};
} // namespace Conditions
