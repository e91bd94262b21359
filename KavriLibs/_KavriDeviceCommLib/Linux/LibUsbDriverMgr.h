#pragma once
#include "IUsbBackend.h"
#include "UsbDriverMgr.h"

#include <atomic>
#include <memory>
#include <vector>

struct LibUsbDeviceRecord;

// The cable manager: enumerates the bus only while its re-scan budget lasts, opens the watched
// devices, brings the link controller to life and reports arrivals and removals.
class LibUsbDriverMgr : public UsbDriverMgr
{
public:
    static constexpr int kRescanBudgetPerChange = 3;
    static constexpr int kClaimedInterface = 0;

    // Without a back end the factory's is used.
    explicit LibUsbDriverMgr(std::unique_ptr<IUsbBackend> backend = nullptr);
    ~LibUsbDriverMgr() override;

    bool CheckDevices(UsbDriverEventHandler* handler) override;
    bool Reset(UsbDriverEventHandler* handler, UsbDriver* driver) override;
    bool ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver) override;
    bool GetAllDevices(std::vector<UsbDriver*>& devices, int productID) override;
    UsbDriver* ConnectDevice(UsbDriverEventHandler* handler, const QString& portName) override;

    void SetRescanBudget(int budget) { mRescanBudget = budget; }
    int GetRescanBudget() const { return mRescanBudget; }

    static LibUsbDriverMgr* sInstance;

private:
    void ProcessNewDevice(UsbDriverEventHandler* handler, const UsbBusDevice& device);
    void Close(UsbDriverEventHandler* handler, LibUsbDeviceRecord& record);

    std::unique_ptr<IUsbBackend> mBackend;
    std::vector<std::unique_ptr<LibUsbDeviceRecord>> mRecords;
    bool mWasReset = false;
    std::atomic<int> mRescanBudget{0};
};
