#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// An interface reported its battery state.
class BatteryStatusChangedEventArgs : public ZEventArgs
{
public:
    BatteryStatusChangedEventArgs(IInterface* interface, bool batteryLow)
        : mInterface(interface), mBatteryLow(batteryLow)
    {
    }

    IInterface* GetInterface() const { return mInterface; }
    bool GetBatteryLow() const { return mBatteryLow; }

private:
    IInterface* mInterface;
    bool mBatteryLow;
};
} // namespace Vorlan
