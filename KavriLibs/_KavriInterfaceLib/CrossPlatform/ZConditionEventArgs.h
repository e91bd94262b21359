#pragma once
#include "ZEventArgs.h"

namespace Conditions
{
// A condition changed; the sender is the condition.
class ZConditionEventArgs : public ZEventArgs
{
};
} // namespace Conditions
