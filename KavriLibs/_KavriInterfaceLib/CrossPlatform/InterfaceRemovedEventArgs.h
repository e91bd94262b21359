#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// An interface left the list; the flag tells a removal operation from a reset.
class InterfaceRemovedEventArgs : public ZEventArgs
{
public:
    InterfaceRemovedEventArgs(IInterface* interface, bool removed) : mInterface(interface), mRemoved(removed)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    bool GetRemoved() const { return mRemoved; }

private:
    IInterface* mInterface;
    bool mRemoved;
};
} // namespace Vorlan
