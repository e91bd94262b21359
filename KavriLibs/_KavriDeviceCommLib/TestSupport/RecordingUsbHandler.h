#pragma once
#include "UsbDriver.h"
#include "UsbDriverEventHandler.h"

#include <vector>

namespace KavriTest
{
// Plays the hardware manager's part: records every arrival and removal with the device's numbers as
// they were at the call.
class RecordingUsbHandler : public UsbDriverEventHandler
{
public:
    struct Event
    {
        bool added;
        UsbDriver* driver;
        int vendorID;
        int productID;
    };

    bool OnDeviceAdded(UsbDriver* driver) override
    {
        mEvents.push_back({true, driver, driver->GetVendorID(), driver->GetProductID()});
        mLast = driver;
        return true;
    }
    bool OnDeviceRemoved(UsbDriver* driver) override
    {
        mEvents.push_back({false, driver, driver->GetVendorID(), driver->GetProductID()});
        return true;
    }

    const std::vector<Event>& Events() const { return mEvents; }
    int Count(bool added) const
    {
        int n = 0;
        for (const Event& event : mEvents)
            n += event.added == added ? 1 : 0;
        return n;
    }
    UsbDriver* LastAdded() const { return mLast; }
    void Clear() { mEvents.clear(); }

private:
    std::vector<Event> mEvents;
    UsbDriver* mLast = nullptr;
};
} // namespace KavriTest
