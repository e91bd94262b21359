/*
 * Carries one interface pointer from an event's raiser to its handlers, neither owned nor checked
 * for null.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Names one interface.
class InterfaceEventArgs : public ZEventArgs
{
public:
    explicit InterfaceEventArgs(IInterface* interface) : mInterface(interface) {}

    IInterface* GetInterface() const { return mInterface; }

private:
    IInterface* mInterface;
};
} // namespace Vorlan
