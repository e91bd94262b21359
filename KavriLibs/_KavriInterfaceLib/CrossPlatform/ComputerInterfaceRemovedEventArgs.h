#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Carried by an event member that is never raised.
class ComputerInterfaceRemovedEventArgs : public ZEventArgs
{
public:
    ComputerInterfaceRemovedEventArgs() = default;
};
} // namespace Vorlan
