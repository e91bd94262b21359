#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Carried by two event members that are never raised.
class InterfaceQueryEventArgs : public ZEventArgs
{
public:
    InterfaceQueryEventArgs() = default;
};
} // namespace Vorlan
