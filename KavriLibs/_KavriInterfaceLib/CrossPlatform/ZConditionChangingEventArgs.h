#pragma once
#include "ZEventArgs.h"

namespace Conditions
{
// Declared with the condition's events; no condition raises it.
class ZConditionChangingEventArgs : public ZEventArgs
{
};
} // namespace Conditions
