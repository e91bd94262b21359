/*
 * Forwards each USB management call to an ordered list of transport managers. Init has to run
 * before the other calls can reach a device, since they loop over a list that starts empty. The
 * broadcast calls return true whatever the managers answer, while ConnectDevice stops at the first
 * one that delivers a driver.
 */
#include "UsbDriverMgrList.h"

#include "LibUsbDriverMgr.h"
#include "SkyhopUsbDriverMgr.h"
#include "UsbDriverMgr.h"

#include <memory>

namespace
{
std::vector<std::unique_ptr<UsbDriverMgr>>& Managers()
{
    static std::vector<std::unique_ptr<UsbDriverMgr>> managers;
    return managers;
}
} // namespace

bool UsbDriverMgrList::Init(bool, bool noLibUsb)
{
    // Destroys the managers of an earlier Init first, so a repeated call does not list a transport
    // twice.
    Clear();
    if (!noLibUsb)
        Managers().push_back(std::make_unique<LibUsbDriverMgr>());
    Managers().push_back(std::make_unique<SkyhopUsbDriverMgr>());
    return true;
}

void UsbDriverMgrList::Clear()
{
    // Newest first, so the wireless links go before the cable devices, as at exit.
    auto& managers = Managers();
    // Removed one by one because the standard leaves open in which order a vector destroys its
    // elements.
    while (!managers.empty())
        managers.pop_back();
}

bool UsbDriverMgrList::CheckDevices(UsbDriverEventHandler* handler)
{
    for (auto& manager : Managers())
        manager->CheckDevices(handler);
    return true;
}

bool UsbDriverMgrList::Reset(UsbDriverEventHandler* handler, UsbDriver* driver)
{
    for (auto& manager : Managers())
        manager->Reset(handler, driver);
    return true;
}

bool UsbDriverMgrList::ResetAndDisconnect(UsbDriverEventHandler* handler, UsbDriver* driver)
{
    for (auto& manager : Managers())
        manager->ResetAndDisconnect(handler, driver);
    return true;
}

bool UsbDriverMgrList::GetAllDevices(std::vector<UsbDriver*>& devices, int productID)
{
    // Emptied once here, since the managers add to the same vector in turn.
    devices.clear();
    for (auto& manager : Managers())
        manager->GetAllDevices(devices, productID);
    return true;
}

UsbDriver* UsbDriverMgrList::ConnectDevice(UsbDriverEventHandler* handler, const QString& portName)
{
    // List order is priority: the wireless manager is asked only if the cable manager is absent or
    // returns null.
    for (auto& manager : Managers())
    {
        if (UsbDriver* driver = manager->ConnectDevice(handler, portName))
            return driver;
    }
    return nullptr;
}
