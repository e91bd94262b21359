#pragma once
#include "ZCondition.h"

// The common base of the software trigger, the hardware trigger and the trigger manager.
class ZTrigger : public ZCondition
{
public:
    using ZCondition::ZCondition;
};
