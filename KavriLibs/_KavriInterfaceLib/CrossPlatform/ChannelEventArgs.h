#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Names one interface channel.
class ChannelEventArgs : public ZEventArgs
{
public:
    explicit ChannelEventArgs(IInterfaceChannel* channel) : mChannel(channel) {}

    IInterfaceChannel* GetChannel() const { return mChannel; }

private:
    IInterfaceChannel* mChannel;
};
} // namespace Vorlan
