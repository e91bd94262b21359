#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Two channels swapped their custom timers.
class ChannelSwappedEventArgs : public ZEventArgs
{
public:
    ChannelSwappedEventArgs(IInterfaceChannel* first, IInterfaceChannel* second)
        : mFirst(first), mSecond(second)
    {
    }

    IInterfaceChannel* GetFirst() const { return mFirst; }
    IInterfaceChannel* GetSecond() const { return mSecond; }

private:
    IInterfaceChannel* mFirst;
    IInterfaceChannel* mSecond;
};
} // namespace Vorlan
