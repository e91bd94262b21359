#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// A digital probe was set on a channel.
class ProbeEventArgs : public ZEventArgs
{
public:
    ProbeEventArgs(IInterfaceChannel* channel, int probeID) : mChannel(channel), mProbeID(probeID) {}

    IInterfaceChannel* GetChannel() const { return mChannel; }
    int GetProbeID() const { return mProbeID; }

private:
    IInterfaceChannel* mChannel;
    int mProbeID;
};
} // namespace Vorlan
