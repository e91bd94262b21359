/*
 * Keeps a list of attached devices and moves at most one of them a step further through its
 * firmware upgrade per poll. Arrivals and removals may be reported from other threads but are
 * carried out on the thread that built the manager, and the list is changed under a mutex. A
 * device's state steers it: a step that ends in Waiting keeps the entry while the hardware is
 * away, AddDevice matches the returning hardware to it and sets UpgradeRequested, and a later poll
 * carries on. Status and approval questions go to the application as events, whose arguments bring
 * back the answers.
 */
#include "KavriFirmwareMgr.h"

#include "KavriBLEDriver.h"
#include "KavriFirmwareImageTable.h"
#include "TrioDriver.h"
#include "UsbDeviceIDs.h"
#include "UsbDriver.h"
#include "UsbDriverMgrList.h"
#include "ZHWResourceInfo.h"
#include "ZSystemUtility.h"

#include <QDebug>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

KavriFirmwareMgr* KavriFirmwareMgr::sInstance = nullptr;

namespace
{
struct NamedInterface
{
    uint32_t id;
    const char* name;
};

// USB product numbers and BLE interface types share this table, so one id must not stand for two
// devices: the first match is used. An id without a row still gets a name, for example 7 becomes
// "Interface 0x0007".
const NamedInterface kDisplayNames[] = {
    {2, "Tethra"},
    {3, "Roamex"},
    {5, "Voltaro"},
    {6, "Roamex Helvix"},
    {8, "Glint BNX"},
    {9, "Glintwire"},
    {10, "Function Generator"},
    {11, "Skyhop2"},
    {12, "Velka"},
    {13, "Glintwire Air"},
    {14, "Minka"},
    {32, "Spectrometer"},
    {33, "Polarimeter"},
    {256, "Usb To Serial"},
    {257, "Quarto"},
    {1024, "Skyhop3"},
    {1025, "Wireless Temperature"},
    {1026, "Wireless pH"},
    {1027, "Wireless Pressure"},
    {1028, "Wireless Force"},
    {1029, "Glide Cart"},
};

bool InState(const KavriFirmwareDevice& device, int state)
{
    return device.GetUpgradeState() == state;
}
} // namespace

KavriFirmwareMgr* KavriFirmwareMgr::Instance()
{
    if (sInstance == nullptr)
    {
        sInstance = new KavriFirmwareMgr();
        KavriFirmware::RegisterManager(sInstance);
    }
    return sInstance;
}

void KavriFirmwareMgr::ExitInstance()
{
    if (sInstance == nullptr)
        return;
    // Another manager may be registered by now, so only this instance's own registration is
    // withdrawn, and that before the delete, so that Manager does not hand out a destroyed object.
    if (KavriFirmware::Manager() == sInstance)
        KavriFirmware::RegisterManager(nullptr);
    delete sInstance;
    sInstance = nullptr;
}

// The anchor object belongs to the thread that runs this constructor, and OnPollThread compares
// against it later, so the manager has to be built on the polling thread.
KavriFirmwareMgr::KavriFirmwareMgr() : mPollThreadAnchor(std::make_unique<QObject>())
{
    InitFirmwareFileInfo();
    Reset();
    HandOverDriverImages();
}

KavriFirmwareMgr::~KavriFirmwareMgr()
{
    // The drivers were given a pointer to mImageReader, which is a member of this object, so it is
    // taken back before the members are destroyed.
    TrioDriver::SetImageReader(nullptr);
    Reset();
}

void KavriFirmwareMgr::HandOverDriverImages()
{
    // Comes before the early return below, so the drivers get the reader even when the link image
    // cannot be read.
    TrioDriver::SetImageReader(&mImageReader);
    const QString path =
        ZHWResourceInfo::Instance()->GetFirmwarePath() + QLatin1String(kLinkFirmwareFileName);
    KavriFirmwareFile link;
    if (!link.ReadDataFromRawBinaryFile(path))
        return;
    if (!UsbDriver::SetTethraFirmwareImage(link.GetData()))
        qDebug("Link firmware %s has %d bytes, not the link controller's %d: not used", qUtf8Printable(path),
               int(link.GetData().size()), UsbDriver::kTethraFirmwareSize);
}

bool KavriFirmwareMgr::InitFirmwareFileInfo()
{
    return KavriFirmwareImageTable::Load();
}

void KavriFirmwareMgr::Reset()
{
    mUpgradeBluetoothModuleFirmware = false;
    mUpdateBluetoothModuleSettings = false;
    mUpgradeAll = false;
    mPolling = false;
    mSuppressUpgrades = false;
    mPendingReset = nullptr;
    // The devices move into this vector under the lock and are destroyed at the end of the method,
    // so their destructors run with the mutex free.
    std::vector<std::unique_ptr<KavriFirmwareDevice>> devices;
    {
        QMutexLocker lock(&mDeviceListMutex);
        devices.swap(mDevices);
    }
}

bool KavriFirmwareMgr::OnPollThread() const
{
    return QThread::currentThread() == mPollThreadAnchor->thread();
}

KavriFirmwareDevice* KavriFirmwareMgr::GetDevice(int index) const
{
    return index >= 0 && index < int(mDevices.size()) ? mDevices[size_t(index)].get() : nullptr;
}

QString KavriFirmwareMgr::DisplayNameFor(uint32_t interfaceId)
{
    for (const NamedInterface& named : kDisplayNames)
        if (named.id == interfaceId)
            return QString::fromLatin1(named.name);
    return QString::asprintf("Interface 0x%04x", interfaceId);
}

bool KavriFirmwareMgr::OnDeviceAdded(UsbDriver* usb, KavriBLEDriver* ble)
{
    if (usb == nullptr && ble == nullptr)
        return false;
    if (OnPollThread())
        return AddDevice(usb, ble);
    bool added = false;
    // Waits until the polling thread has run the call, which is why the lambda may use the
    // caller's locals by reference. That thread must be processing events. A blocking call queued
    // to the calling thread itself would deadlock, hence the direct call above.
    QMetaObject::invokeMethod(
        mPollThreadAnchor.get(), [&] { added = AddDevice(usb, ble); }, Qt::BlockingQueuedConnection);
    return added;
}

// Looks for a known device that has come back before it makes a new one. At least one driver must
// be given: OnDeviceAdded checks that, and usb is used here untested when ble is null.
bool KavriFirmwareMgr::AddDevice(UsbDriver* usb, KavriBLEDriver* ble)
{
    // A device reached through the wireless link alone is not managed.
    if (ble == nullptr && usb->GetConnectionType() == UsbDriver::WirelessLinkConnection)
        return false;
    QMutexLocker lock(&mDeviceListMutex);
    // 0 stands for no id, as for an arrival over BLE alone. It matches nothing below, so two
    // devices without an id are not taken for each other.
    const uint32_t uniqueID = usb != nullptr ? KavriFirmwareDevice::ReadUniqueID(usb) : 0;
    const bool bareController = usb != nullptr && usb->GetProductID() == UsbDeviceIDs::kEzUsbProductID;
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
    {
        // A bare controller matches an entry whose first item is the Roamex main image, in
        // whatever state and without comparing ids. Other arrivals match only a Waiting entry with
        // the same unique id.
        const bool roamexBack = bareController && !device->GetItems().isEmpty() &&
                                device->GetItems().front().type == KavriFirmwareDevice::kRoamexMainImage;
        const bool cameBack = InState(*device, IKavriFirmwareDevice::Waiting) && uniqueID != 0 &&
                              device->GetUniqueID() == uniqueID;
        if (!roamexBack && !cameBack)
            continue;
        // The entry keeps its items and gets the new drivers before its state is read again.
        // UpgradeRequested then lets a later poll resume the upgrade. When both drivers are given,
        // the BLE port name is set last and stays.
        device->SetUsbDriver(usb);
        device->SetBleDriver(ble);
        device->LoadDeviceState();
        device->SetState(IKavriFirmwareDevice::UpgradeRequested);
        if (usb != nullptr)
            device->SetPortName(usb->GetPortName());
        if (ble != nullptr)
            device->SetPortName(ble->GetPortName());
        return true;
    }

    auto device = std::make_unique<KavriFirmwareDevice>(this);
    device->SetUsbDriver(usb);
    device->SetBleDriver(ble);
    device->SetUpgradeAll(mUpgradeAll);
    if (!device->LoadFirmwareInfo())
        return false;
    // New leads to an approval request, which only a listener can grant; without one the device
    // keeps the state it already has.
    if (UpgradeRequest.HasDelegates())
        device->SetState(IKavriFirmwareDevice::New);
    const uint32_t interfaceId =
        usb != nullptr ? uint32_t(usb->GetProductID()) : uint32_t(ble->GetInterfaceID());
    if (ble != nullptr)
        device->SetPortName(ble->GetPortName());
    device->SetDisplayName(DisplayNameFor(interfaceId));
    mDevices.push_back(std::move(device));
    return true;
}

void KavriFirmwareMgr::OnDeviceRemoved(UsbDriver* usb, KavriBLEDriver* ble)
{
    if (usb == nullptr && ble == nullptr)
        return;
    if (OnPollThread())
        RemoveDevice(usb, ble);
    else
        QMetaObject::invokeMethod(
            mPollThreadAnchor.get(), [&] { RemoveDevice(usb, ble); }, Qt::BlockingQueuedConnection);
}

void KavriFirmwareMgr::RemoveDevice(UsbDriver* usb, KavriBLEDriver* ble)
{
    // Outlives the inner block, so the device is destroyed after the mutex is released.
    std::unique_ptr<KavriFirmwareDevice> removed;
    {
        QMutexLocker lock(&mDeviceListMutex);
        for (auto it = mDevices.begin(); it != mDevices.end(); ++it)
        {
            KavriFirmwareDevice& device = **it;
            if (!((usb != nullptr && device.GetUsbDriver() == usb) ||
                  (ble != nullptr && device.GetBleDriver() == ble)))
                continue;
            device.ClearDrivers();
            // A restarting device is expected back after it re-enumerates.
            if (InState(device, IKavriFirmwareDevice::Waiting) ||
                InState(device, IKavriFirmwareDevice::UpgradeRequested))
                continue;
            // The poll is still inside this device's DoNextUpgradeAction, and deleting it here
            // would destroy the object under the running code. PollForUpgrade erases it after the
            // step, unless the step ends in Waiting.
            if (&device == mStepping)
            {
                mRemoveAfterStep = true;
                break;
            }
            removed = std::move(*it);
            mDevices.erase(it);
            break;
        }
    }
}

void KavriFirmwareMgr::Erase(KavriFirmwareDevice* device)
{
    // Declared before the lock and so destroyed after it: the mutex is released first, then the
    // device goes.
    std::unique_ptr<KavriFirmwareDevice> removed;
    QMutexLocker lock(&mDeviceListMutex);
    for (auto it = mDevices.begin(); it != mDevices.end(); ++it)
        if (it->get() == device)
        {
            removed = std::move(*it);
            mDevices.erase(it);
            return;
        }
}

// Off the polling thread the answer is null even for a known device, because the list is walked
// here without the mutex.
KavriFirmwareDevice* KavriFirmwareMgr::FindDevice(UsbDriver* usb)
{
    if (usb == nullptr || !OnPollThread())
        return nullptr;
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
        if (device->GetUsbDriver() == usb)
            return device.get();
    return nullptr;
}

KavriFirmwareDevice* KavriFirmwareMgr::FindDevice(KavriBLEDriver* ble)
{
    if (ble == nullptr || !OnPollThread())
        return nullptr;
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
        if (device->GetBleDriver() == ble)
            return device.get();
    return nullptr;
}

std::unique_ptr<IKavriFirmwareDevice> KavriFirmwareMgr::CreateDevice()
{
    return std::make_unique<KavriFirmwareDevice>(nullptr);
}

bool KavriFirmwareMgr::IsDeviceUpgrading(UsbDriver* usb)
{
    if (usb == nullptr || !OnPollThread())
        return false;
    const uint32_t uniqueID = KavriFirmwareDevice::ReadUniqueID(usb);
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
        if (InState(*device, IKavriFirmwareDevice::Waiting) && uniqueID != 0 &&
            device->GetUniqueID() == uniqueID)
            return true;
    // No waiting entry matched, so a temporary device without a manager reads the hardware's
    // state: a device in its boot loader counts as upgrading even if it is not in the list.
    KavriFirmwareDevice probe(nullptr);
    probe.SetUsbDriver(usb);
    return probe.LoadDeviceState() && probe.IsBootMode();
}

KavriFirmwareDevice* KavriFirmwareMgr::GetCurrentDevice()
{
    if (!OnPollThread())
        return nullptr;
    // List order decides, not the order of the states: with a Waiting device first and a New one
    // second, the Waiting one is returned.
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
        for (int state : {IKavriFirmwareDevice::New, IKavriFirmwareDevice::UpgradeRequested,
                          IKavriFirmwareDevice::Waiting})
            if (InState(*device, state))
                return device.get();
    for (const std::unique_ptr<KavriFirmwareDevice>& device : mDevices)
        if (InState(*device, IKavriFirmwareDevice::Idle))
            return device.get();
    return nullptr;
}

bool KavriFirmwareMgr::RaiseStatus(const QString& key, uint32_t interfaceId, int percent, bool completed,
                                   bool failed, const QString& itemName, uint32_t itemId)
{
    if (!UpgradeStatus.HasDelegates())
        return false;
    KavriFirmwareUpgradeStatusEventArgs args;
    args.deviceKey = key;
    args.interfaceId = interfaceId;
    args.percent = percent;
    args.completed = completed;
    args.failed = failed;
    args.itemName = itemName;
    args.itemId = itemId;
    UpgradeStatus.Raise(args);
    return args.cancel;
}

bool KavriFirmwareMgr::RaiseRequest(KavriFirmwareUpgradeRequestEventArgs& args)
{
    // Cleared first, so that a leftover true or a missing listener counts as a refusal.
    args.approved = false;
    if (UpgradeRequest.HasDelegates())
        UpgradeRequest.Raise(args);
    return args.approved;
}

void KavriFirmwareMgr::PollForUpgrade(UsbDriverEventHandler* handler)
{
    // mPolling turns away a nested poll, for example from an event handler that runs an event loop
    // during a step.
    if (mPolling || !OnPollThread())
        return;
    mPolling = true;
    if (KavriFirmwareDevice* device = GetCurrentDevice())
    {
        bool cancelled = false;
        // A New device gets no status here. For the others a cancel raises a closing status,
        // completed and failed, and erases the entry; the pointer is dead after that, so the next
        // condition tests cancelled first.
        if (!InState(*device, IKavriFirmwareDevice::New) &&
            RaiseStatus(device->GetDeviceKey(), device->GetInterfaceId(), -1, false, false))
        {
            RaiseStatus(device->GetDeviceKey(), device->GetInterfaceId(), 0, true, true);
            Erase(device);
            cancelled = true;
        }
        if (!cancelled && (InState(*device, IKavriFirmwareDevice::New) ||
                           InState(*device, IKavriFirmwareDevice::UpgradeRequested)))
        {
            mStepping = device;
            mRemoveAfterStep = false;
            // False puts the device in Waiting. On true, a device still in New or UpgradeRequested
            // becomes Finished, while any other state that the step has set is kept.
            if (!device->DoNextUpgradeAction())
                device->SetState(IKavriFirmwareDevice::Waiting);
            else if (InState(*device, IKavriFirmwareDevice::New) ||
                     InState(*device, IKavriFirmwareDevice::UpgradeRequested))
                device->SetState(IKavriFirmwareDevice::Finished);
            mStepping = nullptr;
            if (mRemoveAfterStep && !InState(*device, IKavriFirmwareDevice::Waiting))
                Erase(device);
        }
    }
    if (mPendingReset != nullptr)
    {
        // Cleared before the reset, so that a request made while it runs is kept for the next
        // poll. mPolling is still set, so a poll from within the reset returns at once.
        UsbDriver* pending = mPendingReset;
        mPendingReset = nullptr;
        UsbDriverMgrList::Reset(handler, pending);
    }
    mPolling = false;
}
