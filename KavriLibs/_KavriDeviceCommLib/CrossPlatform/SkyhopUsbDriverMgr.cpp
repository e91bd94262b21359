/*
 * Owns the wireless drivers in two lists, the active ones and those set aside by a keeping reset,
 * and tells the event handler of every move in or out of the active list. A reset takes drivers
 * out as removed; a later CheckDevices or ConnectDevice puts a kept one back as added. The
 * pointers handed out are not owned by the caller and last only until the manager drops the
 * driver.
 */
#include "SkyhopUsbDriverMgr.h"

#include "LinuxUsbDeviceDetector.h"
#include "SkyhopUsbDriver.h"
#include "UsbDriverEventHandler.h"

#include <QDebug>

#include <algorithm>

SkyhopUsbDriverMgr* SkyhopUsbDriverMgr::sInstance = nullptr;

SkyhopUsbDriverMgr::SkyhopUsbDriverMgr() : SkyhopUsbDriverMgr(SkyhopUsbDriver::kReplyTimeoutMs) {}

SkyhopUsbDriverMgr::SkyhopUsbDriverMgr(int replyTimeoutMs) : mReplyTimeoutMs(replyTimeoutMs)
{
    sInstance = this;
}

SkyhopUsbDriverMgr::~SkyhopUsbDriverMgr()
{
    // The manager made last is the registered one, so an older one going away must not clear a
    // newer one's registration.
    if (sInstance == this)
        sInstance = nullptr;
}

SkyhopUsbDriverMgr::DriverList::iterator SkyhopUsbDriverMgr::FindByName(DriverList& list, const QString& name)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& driver) { return driver->GetPortName() == name; });
}

bool SkyhopUsbDriverMgr::CheckDevices(UsbDriverEventHandler* handler)
{
    for (auto it = mActive.begin(); it != mActive.end();)
    {
        if ((*it)->IsPortOpen())
        {
            ++it;
            continue;
        }
        // Taken out first, the driver is no longer listed when the handler runs, yet it lives
        // until the end of this pass.
        std::unique_ptr<SkyhopUsbDriver> lost = std::move(*it);
        it = mActive.erase(it);
        if (handler != nullptr)
            handler->OnDeviceRemoved(lost.get());
    }
    for (auto& kept : mKept)
    {
        if (handler != nullptr)
            handler->OnDeviceAdded(kept.get());
        mActive.push_back(std::move(kept));
    }
    // The moves left null pointers behind, and FindByName dereferences each entry it looks at.
    mKept.clear();
    const QStringList waiting = mWaitingPorts;
    mWaitingPorts.clear();
    for (const QString& name : waiting)
    {
        auto driver = std::make_unique<SkyhopUsbDriver>(mReplyTimeoutMs);
        if (!driver->Connect(name))
            continue;
        if (handler != nullptr)
            handler->OnDeviceAdded(driver.get());
        mActive.push_back(std::move(driver));
    }
    return true;
}

UsbDriver* SkyhopUsbDriverMgr::ConnectDevice(UsbDriverEventHandler* handler, const QString& name)
{
    auto active = FindByName(mActive, name);
    if (active == mActive.end())
    {
        auto kept = FindByName(mKept, name);
        if (kept != mKept.end())
        {
            qDebug("Found stashed driver: %s", qPrintable(name));
            // Ownership leaves the slot before the erase, which would otherwise destroy the driver
            // with it.
            std::unique_ptr<SkyhopUsbDriver> driver = std::move(*kept);
            mKept.erase(kept);
            if (handler != nullptr)
                handler->OnDeviceAdded(driver.get());
            mActive.push_back(std::move(driver));
            return mActive.back().get();
        }
    }
    if (active != mActive.end())
    {
        SkyhopUsbDriver* driver = active->get();
        if (driver->IsPortOpen())
            return driver;
        if (!driver->Connect(name))
            ResetDrivers(handler, driver, true);
        return nullptr;
    }
    auto driver = std::make_unique<SkyhopUsbDriver>(mReplyTimeoutMs);
    if (!driver->Connect(name))
        return nullptr;
    if (handler != nullptr)
        handler->OnDeviceAdded(driver.get());
    mActive.push_back(std::move(driver));
    // When the vector grows it moves the owning pointers, not the drivers, so addresses given out
    // earlier stay good.
    return mActive.back().get();
}

bool SkyhopUsbDriverMgr::Reset(UsbDriverEventHandler* handler, UsbDriver* driver)
{
    return ResetDrivers(handler, driver, true);
}

bool SkyhopUsbDriverMgr::ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver)
{
    return ResetDrivers(handler, driver, false);
}

bool SkyhopUsbDriverMgr::ResetDrivers(UsbDriverEventHandler* handler, UsbDriver* driver, bool keep)
{
    mWaitingPorts.clear();
    for (auto it = mActive.begin(); it != mActive.end();)
    {
        // A null driver matches every entry, so all active links are taken.
        if (driver != nullptr && it->get() != driver)
        {
            ++it;
            continue;
        }
        std::unique_ptr<SkyhopUsbDriver> taken = std::move(*it);
        it = mActive.erase(it);
        if (handler != nullptr)
            handler->OnDeviceRemoved(taken.get());
        // Without keeping, the driver is destroyed at the end of this pass, after the handler has
        // seen it, and the caller's pointer is dead from then on.
        if (keep)
            mKept.push_back(std::move(taken));
    }
    if (LinuxUsbDeviceDetector::sInstance != nullptr)
        LinuxUsbDeviceDetector::sInstance->RaiseDevicesChanged();
    return true;
}

bool SkyhopUsbDriverMgr::GetAllDevices(std::vector<UsbDriver*>& devices, int productID)
{
    for (const auto& driver : mActive)
    {
        // A negative number, such as -1, takes every active driver. Matches are appended to
        // whatever the vector already holds.
        if (productID < 0 || driver->GetProductID() == productID)
            devices.push_back(driver.get());
    }
    return true;
}

bool SkyhopUsbDriverMgr::IsPortAssigned(const QString& name) const
{
    return std::any_of(mActive.begin(), mActive.end(),
                       [&](const auto& driver) { return driver->GetPortName() == name; });
}
