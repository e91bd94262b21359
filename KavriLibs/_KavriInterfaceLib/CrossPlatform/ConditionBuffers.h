#pragma once
#include "ZDuration.h"

namespace Conditions
{
// The amount of data kept before and after a trigger.
struct ConditionBuffers
{
    ZDuration PreData;
    ZDuration PostData;
};
} // namespace Conditions
