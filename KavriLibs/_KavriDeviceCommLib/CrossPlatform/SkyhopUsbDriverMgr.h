#pragma once
#include "UsbDriverMgr.h"

#include <QStringList>

#include <memory>
#include <vector>

class SkyhopUsbDriver;

// The manager of wireless links: connects them by Bluetooth device name, keeps them across a keeping
// reset and drops those whose port has closed.
class SkyhopUsbDriverMgr : public UsbDriverMgr
{
public:
    SkyhopUsbDriverMgr();
    // The links it makes wait `replyTimeoutMs` for each reply.
    explicit SkyhopUsbDriverMgr(int replyTimeoutMs);
    ~SkyhopUsbDriverMgr() override;

    bool CheckDevices(UsbDriverEventHandler* handler) override;
    bool Reset(UsbDriverEventHandler* handler, UsbDriver* driver) override;
    bool ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver) override;
    bool GetAllDevices(std::vector<UsbDriver*>& devices, int productID) override;
    UsbDriver* ConnectDevice(UsbDriverEventHandler* handler, const QString& portName) override;

    bool IsPortAssigned(const QString& name) const;

    static SkyhopUsbDriverMgr* sInstance;

private:
    using DriverList = std::vector<std::unique_ptr<SkyhopUsbDriver>>;

    bool ResetDrivers(UsbDriverEventHandler* handler, UsbDriver* driver, bool keep);
    static DriverList::iterator FindByName(DriverList& list, const QString& name);

    const int mReplyTimeoutMs;
    QStringList mWaitingPorts;
    DriverList mActive;
    DriverList mKept;
};
