#pragma once
#include "VorlanTypes.h"

namespace Vorlan
{
// A user-defined timing measurement over digital events of several ports, in slot order.
class ICustomTimer
{
public:
    virtual int GetNumEvents() = 0;
    // False past the end; the channel is null when none is bound.
    virtual bool GetEvent(int i, IInterfaceChannel*& channel, DigitalTimer::EventType& kind) = 0;
    virtual bool AppendEvent(IInterfaceChannel* channel, DigitalTimer::EventType kind) = 0;
    virtual bool ClearEvents() = 0;
    virtual IMeasurementInfo* GetMeasurement() = 0;
    virtual void UpdateInterfaceChannel(int channelNumber, IInterfaceChannel* channel) = 0;
    virtual bool IsConnected() const = 0;
    virtual ~ICustomTimer() = default;
};
} // namespace Vorlan
