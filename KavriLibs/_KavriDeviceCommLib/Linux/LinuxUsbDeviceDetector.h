#pragma once
#include "IUsbBackend.h"

#include <QThread>

#include <atomic>
#include <memory>

// Watches the bus for arrivals and removals of the watched devices on a thread of its own, and does
// nothing with them but raise one change flag, which the hardware manager's poll takes.
class LinuxUsbDeviceDetector : public QThread
{
public:
    static constexpr int kEventWaitMs = 100;
    // Without hot-plug support the flag is raised on this period instead.
    static constexpr int kFallbackPeriodMs = 5000;

    static LinuxUsbDeviceDetector* sInstance;

    // Creates the instance when there is none; without a back end the factory's is used.
    static void StartUsbDeviceDetector(std::unique_ptr<IUsbBackend> backend = nullptr);
    static void StopUsbDeviceDetector();
    // Forwards a bus notification to the instance, when there is one.
    static void DevicesChangedCallback();

    ~LinuxUsbDeviceDetector() override;

    bool RegisterForDeviceNotifications();
    void StopThread();

    void RaiseDevicesChanged() { mDevicesChanged.store(true); }
    // Reads and clears the flag in one step.
    bool TakeDevicesChanged() { return mDevicesChanged.exchange(false); }

protected:
    void run() override;

private:
    explicit LinuxUsbDeviceDetector(std::unique_ptr<IUsbBackend> backend);
    bool RegisterWatchedPairs();

    std::unique_ptr<IUsbBackend> mBackend;
    bool mRegistrationDone = false;
    bool mHotplug = false;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mDevicesChanged{false};
};
