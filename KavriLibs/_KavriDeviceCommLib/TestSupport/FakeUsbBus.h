#pragma once
#include "FakeUsbDevice.h"
#include "IUsbBackend.h"

#include <QMutex>
#include <QWaitCondition>

#include <memory>
#include <vector>

namespace KavriTest
{
// A scripted USB bus in place of libusb: devices are plugged in and pulled out by the test, every
// listing is counted, and hot-plug notifications reach the back ends that registered for them.
class FakeUsbBus
{
public:
    FakeUsbBus();
    ~FakeUsbBus();

    std::shared_ptr<FakeUsbDevice> Plug(int vendorID, int productID);
    void Pull(const std::shared_ptr<FakeUsbDevice>& device);

    int ListingCount() const;
    // Makes every listing fail from now on (or succeed again).
    void SetListingFails(bool fails);

    // A back end over this bus; the bus must outlive it.
    std::unique_ptr<IUsbBackend> CreateBackend();

private:
    class Backend;
    friend class Backend;

    struct Watch
    {
        Backend* backend;
        int vendorID;
        int productID;
        std::function<void()> changed;
    };

    void Notify(const FakeUsbDevice& device);
    void Forget(Backend* backend);

    mutable QMutex mMutex;
    QWaitCondition mEventsWaiting;
    std::vector<std::shared_ptr<FakeUsbDevice>> mDevices;
    std::vector<Watch> mWatches;
    std::vector<std::pair<Backend*, std::function<void()>>> mPending;
    int mListings = 0;
    bool mListingFails = false;
};
} // namespace KavriTest
