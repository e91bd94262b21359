/*
 * Event payload holding one trigger mode, required at construction and left writable by the public
 * field.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace Conditions
{
class ZTriggerBehaviorEventArgs : public ZEventArgs
{
public:
    explicit ZTriggerBehaviorEventArgs(ZData::TriggerMode::Enum behavior) : Behavior(behavior) {}
    ZData::TriggerMode::Enum Behavior;
};
} // namespace Conditions
