#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// An output of an interface changed state.
class OutputChangedEventArgs : public ZEventArgs
{
public:
    OutputChangedEventArgs(IInterface* interface, bool state) : mInterface(interface), mState(state) {}

    IInterface* GetInterface() const { return mInterface; }
    bool GetState() const { return mState; }

private:
    IInterface* mInterface;
    bool mState;
};
} // namespace Vorlan
