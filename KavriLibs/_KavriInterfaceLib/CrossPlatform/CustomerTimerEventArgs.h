#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Carried by event members that are never raised.
class CustomerTimerEventArgs : public ZEventArgs
{
public:
    CustomerTimerEventArgs() = default;
};
} // namespace Vorlan
