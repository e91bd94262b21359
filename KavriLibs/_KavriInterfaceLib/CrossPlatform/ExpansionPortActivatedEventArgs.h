/*
 * Tells event handlers which interface had its expansion port switched and whether it is now
 * active; the interface pointer is held but not owned.
 */
#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// An interface's expansion port was switched.
class ExpansionPortActivatedEventArgs : public ZEventArgs
{
public:
    ExpansionPortActivatedEventArgs(IInterface* interface, bool active)
        : mInterface(interface), mActive(active)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    bool GetActive() const { return mActive; }

private:
    IInterface* mInterface;
    bool mActive;
};
} // namespace Vorlan
