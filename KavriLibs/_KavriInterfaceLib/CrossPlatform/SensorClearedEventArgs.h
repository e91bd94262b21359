#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// The sensor of a channel was cleared.
class SensorClearedEventArgs : public ZEventArgs
{
public:
    explicit SensorClearedEventArgs(IInterfaceChannel* channel) : mChannel(channel) {}

    IInterfaceChannel* GetChannel() const { return mChannel; }

private:
    IInterfaceChannel* mChannel;
};
} // namespace Vorlan
