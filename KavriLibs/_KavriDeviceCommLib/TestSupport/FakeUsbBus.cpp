/*
 * Simulates a USB bus shared by the test and any number of back ends. Plugging or pulling a device
 * queues a callback for each matching watch, and the back end that registered the watch runs it
 * from its own HandleEvents. Opening goes by the identifiers of that back end's last listing, so a
 * listing must come first. The bus mutex guards devices, watches and pending callbacks, while each
 * device guards its own state.
 */
#include "FakeUsbBus.h"

#include <QMutexLocker>

#include <algorithm>

namespace KavriTest
{
namespace
{
// Passes an open handle's calls on to its device; interface numbers and timeouts are ignored.
class FakeHandle : public IUsbDeviceHandle
{
public:
    explicit FakeHandle(std::shared_ptr<FakeUsbDevice> device) : mDevice(std::move(device)) {}
    // Balances the Open that came before the handle was made, so the device's count of open
    // handles falls back.
    ~FakeHandle() override { mDevice->Close(); }

    bool ClaimInterface(int) override { return mDevice->Claim(); }
    void ReleaseInterface(int) override { mDevice->Release(); }
    int ControlTransfer(int requestType, int request, int value, int index, unsigned char* data, int length,
                        unsigned int) override
    {
        FakeUsbDevice::Control control{requestType, request, value, index, length, QByteArray()};
        // Only data going out is copied for the record; for a transfer in, the buffer is still to
        // be filled by the device.
        if ((requestType & 0x80) == 0 && data != nullptr && length > 0)
            control.data = QByteArray(reinterpret_cast<const char*>(data), length);
        return mDevice->ControlTransfer(control, data);
    }
    int BulkTransfer(int endpoint, unsigned char* data, int length, int* transferred, unsigned int) override
    {
        return mDevice->BulkTransfer(endpoint, data, length, transferred);
    }
    bool ClearHalt(int endpoint) override
    {
        mDevice->ClearHalt(endpoint);
        return true;
    }

private:
    std::shared_ptr<FakeUsbDevice> mDevice;
};
} // namespace

class FakeUsbBus::Backend : public IUsbBackend
{
public:
    explicit Backend(FakeUsbBus& bus) : mBus(bus) {}
    ~Backend() override { mBus.Forget(this); }

    bool GetDeviceList(std::vector<UsbBusDevice>& devices) override
    {
        QMutexLocker lock(&mBus.mMutex);
        devices.clear();
        // Counted before the failure check, so failed listings count too.
        ++mBus.mListings;
        if (mBus.mListingFails)
            return false;
        // The identifiers handed out are device addresses; this copy keeps the devices alive, so
        // an address stays valid even if the device is pulled before it is opened.
        mListed = mBus.mDevices;
        for (const auto& device : mListed)
            devices.push_back({device.get(), device->VendorID(), device->ProductID()});
        return true;
    }
    void ReleaseDeviceList() override { mListed.clear(); }
    std::unique_ptr<IUsbDeviceHandle> Open(const void* id) override
    {
        // The identifier is only compared, never followed, so an unknown one gives null.
        auto it = std::find_if(mListed.begin(), mListed.end(), [&](const auto& d) { return d.get() == id; });
        if (it == mListed.end() || !(*it)->Open())
            return nullptr;
        return std::make_unique<FakeHandle>(*it);
    }
    bool RegisterHotplug(int vendorID, int productID, std::function<void()> changed) override
    {
        QMutexLocker lock(&mBus.mMutex);
        mBus.mWatches.push_back({this, vendorID, productID, std::move(changed)});
        return true;
    }
    void HandleEvents(int timeoutMs) override
    {
        std::vector<std::function<void()>> due;
        {
            QMutexLocker lock(&mBus.mMutex);
            // An interrupt that came before this call is remembered in the flag, so it is not lost
            // and the wait is skipped.
            if (!HasPending() && !mInterrupted)
                mBus.mEventsWaiting.wait(&mBus.mMutex, static_cast<unsigned long>(timeoutMs));
            mInterrupted = false;
            auto& pending = mBus.mPending;
            for (auto it = pending.begin(); it != pending.end();)
            {
                if (it->first == this)
                {
                    // Only this back end's callbacks are taken; a wake meant for another one may
                    // leave nothing due here.
                    due.push_back(std::move(it->second));
                    it = pending.erase(it);
                }
                else
                    ++it;
            }
        }
        // Run without the bus mutex, which is not recursive, so a callback may list devices or
        // register again.
        for (auto& callback : due)
            callback();
    }
    void InterruptEvents() override
    {
        QMutexLocker lock(&mBus.mMutex);
        mInterrupted = true;
        mBus.mEventsWaiting.wakeAll();
    }

private:
    bool HasPending() const
    {
        return std::any_of(mBus.mPending.begin(), mBus.mPending.end(),
                           [&](const auto& p) { return p.first == this; });
    }

    FakeUsbBus& mBus;
    std::vector<std::shared_ptr<FakeUsbDevice>> mListed;
    bool mInterrupted = false;
};

FakeUsbBus::FakeUsbBus() = default;
FakeUsbBus::~FakeUsbBus() = default;

std::shared_ptr<FakeUsbDevice> FakeUsbBus::Plug(int vendorID, int productID)
{
    auto device = std::make_shared<FakeUsbDevice>(vendorID, productID);
    QMutexLocker lock(&mMutex);
    mDevices.push_back(device);
    Notify(*device);
    return device;
}

void FakeUsbBus::Pull(const std::shared_ptr<FakeUsbDevice>& device)
{
    QMutexLocker lock(&mMutex);
    // Handles and listings share ownership, so a pulled device lives on until they let go.
    mDevices.erase(std::remove(mDevices.begin(), mDevices.end(), device), mDevices.end());
    Notify(*device);
}

// The caller holds the mutex. Nothing is merged: a plug and a pull before the next HandleEvents
// make two callbacks for one matching watch.
void FakeUsbBus::Notify(const FakeUsbDevice& device)
{
    for (const Watch& watch : mWatches)
    {
        if (watch.vendorID == device.VendorID() && watch.productID == device.ProductID())
            mPending.emplace_back(watch.backend, watch.changed);
    }
    // All back ends wait on one condition, so each must wake to look for its own entries.
    mEventsWaiting.wakeAll();
}

// Entries name the back end by plain pointer, so both lists must be cleared of it before it is
// gone.
void FakeUsbBus::Forget(Backend* backend)
{
    QMutexLocker lock(&mMutex);
    auto isOurs = [&](const auto& item) { return item.backend == backend; };
    mWatches.erase(std::remove_if(mWatches.begin(), mWatches.end(), isOurs), mWatches.end());
    mPending.erase(
        std::remove_if(mPending.begin(), mPending.end(), [&](const auto& p) { return p.first == backend; }),
        mPending.end());
}

int FakeUsbBus::ListingCount() const
{
    QMutexLocker lock(&mMutex);
    return mListings;
}

void FakeUsbBus::SetListingFails(bool fails)
{
    QMutexLocker lock(&mMutex);
    mListingFails = fails;
}

std::unique_ptr<IUsbBackend> FakeUsbBus::CreateBackend()
{
    return std::make_unique<Backend>(*this);
}
} // namespace KavriTest
