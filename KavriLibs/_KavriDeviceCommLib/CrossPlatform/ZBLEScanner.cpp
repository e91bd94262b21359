/*
 * Keeps the list of known BLE devices behind one mutex and lends its entries out as shared
 * pointers. Devices enter at the end of the list and leave by expiry, by removal or when the whole
 * list is taken. Departing devices are moved out under the lock, then detached from the scanner
 * after it is released. Expiry has no timer here: it runs when the devices are listed. Sleep and
 * Resume use a flag to restart just a scan that Sleep itself stopped.
 */
#include "ZBLEScanner.h"

#include "BLEClock.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

ZBLEScanner::~ZBLEScanner()
{
    DeviceList devices = TakeAllDevices();
    DropDevices(devices);
}

bool ZBLEScanner::StartScan()
{
    const uint64_t now = BLEClock::Instance()->NowMs();
    {
        QMutexLocker lock(&mListMutex);
        for (const std::shared_ptr<IBLEDevice>& device : mDevices)
        {
            // Listed devices begin the new scan as if seen now, so time spent without scanning
            // does not age them.
            device->mLastSeenMs = now;
            device->ClearRssi();
        }
    }
    mScanning = true;
    return true;
}

bool ZBLEScanner::StopScan()
{
    mScanning = false;
    // Taking the lock makes the call wait until whoever is using the list has finished.
    QMutexLocker lock(&mListMutex);
    return true;
}

bool ZBLEScanner::IsScanning() const
{
    return mScanning;
}

void ZBLEScanner::VisitListedDevices(const std::function<void(IBLEDevice&)>& visit)
{
    DeviceList dropped;
    {
        QMutexLocker lock(&mListMutex);
        RemoveExpiredDevices(dropped);
        // The visitor runs under the list mutex, which is not recursive, so it must not call a
        // scanner method that locks the list.
        for (auto it = mDevices.rbegin(); it != mDevices.rend(); ++it)
            visit(**it);
    }
    DropDevices(dropped);
}

QVector<QPair<QString, BLEDeviceInfo>> ZBLEScanner::GetAddressedDevices()
{
    QVector<QPair<QString, BLEDeviceInfo>> out;
    VisitListedDevices([&out](IBLEDevice& device)
                       { out.append(qMakePair(device.GetPeerAddress(), device.Describe())); });
    return out;
}

void ZBLEScanner::GetAvailableDevices(QVector<BLEDeviceInfo>& out)
{
    VisitListedDevices([&out](IBLEDevice& device) { out.append(device.Describe()); });
    // Sorts the whole vector, including entries the caller had already put in it; entries with
    // equal names come out in no fixed order.
    std::sort(out.begin(), out.end(),
              [](const BLEDeviceInfo& a, const BLEDeviceInfo& b) { return a.mName < b.mName; });
}

std::shared_ptr<IBLEDevice> ZBLEScanner::GetBLEDevice(const QString& name, const QString& peerAddress)
{
    QMutexLocker lock(&mListMutex);
    for (const std::shared_ptr<IBLEDevice>& device : mDevices)
    {
        if (device->GetName() != name)
            continue;
        // An empty address accepts any device of that name, and the first one added wins.
        if (!peerAddress.isEmpty() && device->GetPeerAddress() != peerAddress)
            continue;
        // A claimed device is exempt from expiry in RemoveExpiredDevices, even after the caller
        // lets its pointer go.
        device->mClaimed = true;
        return device;
    }
    return nullptr;
}

void ZBLEScanner::Reset()
{
    DeviceList devices;
    {
        QMutexLocker lock(&mListMutex);
        // The copied pointers keep the devices alive while their handlers are cleared without the
        // lock; the list itself stays as it was.
        devices = mDevices;
    }
    for (const std::shared_ptr<IBLEDevice>& device : devices)
    {
        if (device->IsConnected())
            device->SetEventHandler(nullptr);
    }
}

void ZBLEScanner::Sleep()
{
    qDebug("KavriBLE ZBLEScanner::Sleep");
    if (IsScanning())
    {
        mResumeScan = true;
        StopScan();
    }
}

void ZBLEScanner::Resume()
{
    qDebug("KavriBLE ZBLEScanner::Resume");
    if (mResumeScan)
    {
        mResumeScan = false;
        StartScan();
    }
}

void ZBLEScanner::ClearDeviceList(IBLEDevice* device)
{
    if (device != nullptr)
    {
        RemoveDevice(device);
        return;
    }
    DeviceList devices = TakeAllDevices();
    DropDevices(devices);
}

void ZBLEScanner::RemoveExpiredDevices(DeviceList& dropped)
{
    const uint64_t now = BLEClock::Instance()->NowMs();
    // Walking backwards keeps the indexes still to come valid after an erase. Three devices give
    // 2, 1, 0, and an empty list gives no pass.
    for (size_t i = mDevices.size(); i-- > 0;)
    {
        IBLEDevice& device = *mDevices[i];
        if (device.IsExpired(now) && !device.mClaimed)
        {
            dropped.push_back(std::move(mDevices[i]));
            mDevices.erase(mDevices.begin() + std::ptrdiff_t(i));
        }
        else if (device.mConnected)
        {
            device.mLastSeenMs = now;
        }
    }
}

void ZBLEScanner::AddDevice(std::shared_ptr<IBLEDevice> device)
{
    if (!device)
        return;
    QMutexLocker lock(&mListMutex);
    mDevices.push_back(std::move(device));
}

std::shared_ptr<IBLEDevice> ZBLEScanner::FindDevice(const std::function<bool(IBLEDevice&)>& match) const
{
    QMutexLocker lock(&mListMutex);
    for (auto it = mDevices.rbegin(); it != mDevices.rend(); ++it)
    {
        if (match(**it))
            return *it;
    }
    return nullptr;
}

std::shared_ptr<IBLEDevice> ZBLEScanner::RemoveDevice(IBLEDevice* device)
{
    std::shared_ptr<IBLEDevice> removed;
    {
        QMutexLocker lock(&mListMutex);
        for (auto it = mDevices.rbegin(); it != mDevices.rend(); ++it)
        {
            if (it->get() == device)
            {
                removed = std::move(*it);
                // A reverse iterator's base lies one element further on, hence the step: for the
                // last of three devices, it.base() is end() and next(it).base() is index 2.
                mDevices.erase(std::next(it).base());
                break;
            }
        }
    }
    if (removed)
        removed->DetachFromScanner();
    return removed;
}

ZBLEScanner::DeviceList ZBLEScanner::TakeAllDevices()
{
    DeviceList devices;
    QMutexLocker lock(&mListMutex);
    devices.swap(mDevices);
    return devices;
}

void ZBLEScanner::DropDevices(DeviceList& devices)
{
    while (!devices.empty())
    {
        // Detaching comes first because another holder of the shared pointer may keep the device
        // alive after the list lets it go.
        devices.back()->DetachFromScanner();
        devices.pop_back();
    }
}
