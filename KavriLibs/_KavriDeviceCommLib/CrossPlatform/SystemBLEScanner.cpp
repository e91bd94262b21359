/*
 * Feeds the device list from the system's Bluetooth stack and hands the stack's reports to the
 * devices they name. The back end calls the On... methods: OnAdvertisement adds or refreshes a
 * device under mListMutex, while the connection, discovery and value reports look the peripheral
 * up by its identifier and forward to the device, which hears nothing once it is off the list.
 * Devices hold a plain pointer to the back end that the scanner owns, so they must be dropped
 * before it is destroyed. Without a back end the scanner still exists, but StartScan and
 * DoSyncAdvert answer false.
 */
#include "SystemBLEScanner.h"

#include "BLEClock.h"
#include "BLEStackBackendFactory.h"
#include "SystemBLEDevice.h"

#include <QDebug>
#include <QMutexLocker>

namespace
{
QMutex sSystemScannerMutex;
std::unique_ptr<SystemBLEScanner> sSystemScanner;
} // namespace

// The scanner is created on first use, under the mutex so that two threads cannot build two. The
// caller gets a borrowed pointer that dangles after FreeInstance; a later call builds a new
// scanner.
IBLEScanner* IBLEScanner::GetInstance()
{
    QMutexLocker lock(&sSystemScannerMutex);
    if (!sSystemScanner)
        sSystemScanner = std::make_unique<SystemBLEScanner>(BLEStackBackendFactory::Create());
    return sSystemScanner.get();
}

void IBLEScanner::FreeInstance()
{
    // Declared outside the locked block so that the scanner is destroyed after the mutex is
    // released. Its destructor drops the devices, and a call to GetInstance from there would
    // deadlock if the mutex were still held.
    std::unique_ptr<SystemBLEScanner> scanner;
    {
        QMutexLocker lock(&sSystemScannerMutex);
        scanner = std::move(sSystemScanner);
    }
}

SystemBLEScanner::SystemBLEScanner(std::unique_ptr<IBLEStackBackend> backend) : mBackend(std::move(backend))
{
    if (mBackend)
        mBackend->SetListener(this);
}

SystemBLEScanner::~SystemBLEScanner()
{
    // No report may arrive once the devices have gone, and none of them may outlive its link to the
    // stack.
    if (mBackend)
        mBackend->SetListener(nullptr);
    DeviceList devices = TakeAllDevices();
    DropDevices(devices);
}

// True means there is a stack to ask, not that the scan is running: a failure is reported through
// OnScanFailed and kept in mScanFailure.
bool SystemBLEScanner::StartScan()
{
    if (!mBackend)
        return false;
    // The exchange lets one caller start the stack. Further calls answer true without a new
    // request until StopScan or OnScanFailed clears the flag.
    if (!mStackScanning.exchange(true))
    {
        qDebug("Start scanning");
        // Cleared before the request, so that a failure reported during the call is not
        // overwritten.
        mScanFailure = NoScanFailure;
        mBackend->StartScan();
    }
    return true;
}

void SystemBLEScanner::OnScanFailed(int failure)
{
    qDebug("Scanning failed (%d)", failure);
    mScanFailure = failure;
    // The next start asks the stack again: its service or adapter may be back by then.
    mStackScanning = false;
}

// The stop is passed on even if no scan was started here, and mScanFailure keeps its value until
// the next real start.
bool SystemBLEScanner::StopScan()
{
    mStackScanning = false;
    if (mBackend)
    {
        qDebug("Stop scanning");
        mBackend->StopScan();
    }
    return true;
}

// Blocks the caller for about 3.2 s: 8 rounds of 400 ms, each with the round's number appended, so
// "Abc" goes out as "Abc0" to "Abc7".
bool SystemBLEScanner::DoSyncAdvert(const QString& name)
{
    if (!mBackend)
        return false;
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    for (int i = 0; i < kSyncAdvertCount; ++i)
    {
        qDebug("Start advertising");
        mBackend->StartAdvertising(name + QString::number(i));
        clock->SleepMs(kSyncAdvertMs);
        qDebug("Stop advertising");
        mBackend->StopAdvertising();
    }
    return true;
}

// The static casts hold because OnAdvertisement lists only SystemBLEDevice objects. The shared
// pointer keeps the device alive while a report is delivered, even if another thread takes it off
// the list meanwhile.
std::shared_ptr<SystemBLEDevice> SystemBLEScanner::FindPeripheral(const QString& peripheral) const
{
    return std::static_pointer_cast<SystemBLEDevice>(
        FindDevice([&](IBLEDevice& device)
                   { return static_cast<SystemBLEDevice&>(device).Peripheral() == peripheral; }));
}

void SystemBLEScanner::OnAdvertisement(const QString& peripheral, const QString& localName, int txPower,
                                       int rssi)
{
    if (localName.isEmpty())
        return;
    QString name;
    int type = 0;
    int subType = 0;
    bool flagA = false;
    bool flagB = false;
    if (!IBLEDevice::ProcessName(localName, name, type, subType, flagA, flagB))
        return;
    const uint64_t now = BLEClock::Instance()->NowMs();
    // Held from the search to the insertion, so that two advertisements of one peripheral cannot
    // both add it.
    QMutexLocker lock(&mListMutex);
    for (const std::shared_ptr<IBLEDevice>& listed : mDevices)
    {
        if (static_cast<SystemBLEDevice&>(*listed).Peripheral() != peripheral)
            continue;
        // A listed device gets only its changing values refreshed; name, type and subtype stay as
        // they were first advertised.
        listed->mLastSeenMs = now;
        listed->SetRSSI(rssi, txPower);
        listed->mStatusFlagA = flagA;
        listed->mStatusFlagB = flagB;
        return;
    }
    auto device = std::make_shared<SystemBLEDevice>(mBackend.get(), peripheral);
    device->SetName(name);
    device->mInterfaceType = type;
    device->mSubType = subType;
    device->mStatusFlagA = flagA;
    device->mStatusFlagB = flagB;
    device->mLastSeenMs = now;
    device->mExpiryMs = IBLEDevice::kScannedExpiryMs;
    device->SetRSSI(rssi, txPower);
    mDevices.push_back(device);
    qDebug().noquote() << QStringLiteral("Found peripheral: ") + name;
}

void SystemBLEScanner::OnConnect(const QString& peripheral, int error)
{
    const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral);
    const QString name = device ? device->GetName() : peripheral;
    if (error == 0)
        qDebug("Peripheral connected: %s", qPrintable(name));
    else
        qDebug("Peripheral failed to connect: err=%s (%d)", qPrintable(name), error);
    if (device)
        device->OnStackConnect(error);
}

void SystemBLEScanner::OnDisconnect(const QString& peripheral, int error)
{
    const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral);
    qDebug("Peripheral disconnected: err=%s (%d)", qPrintable(device ? device->GetName() : peripheral),
           error);
    if (!device)
        return;
    // The device hears of the disconnection while it is still listed; the local shared pointer
    // keeps it valid through the removal below.
    device->OnStackDisconnect(error);
    // A link lost rather than closed by this host takes the device off the list.
    if (error != 0)
        RemoveDevice(device.get());
}

void SystemBLEScanner::OnServicesDiscovered(const QString& peripheral, int error)
{
    if (const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral))
        device->OnStackServicesDiscovered(error);
}

void SystemBLEScanner::OnCharacteristicsDiscovered(const QString& peripheral, const QByteArray&, int error)
{
    if (const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral))
        device->OnStackCharacteristicsDiscovered(error);
}

void SystemBLEScanner::OnValueUpdated(const QString& peripheral, const QByteArray& characteristic,
                                      const QByteArray& value, int error)
{
    if (const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral))
        device->OnStackValueUpdated(characteristic, value, error);
}

void SystemBLEScanner::OnValueWritten(const QString& peripheral, const QByteArray& characteristic, int error)
{
    if (const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral))
        device->OnStackValueWritten(characteristic, error);
}

void SystemBLEScanner::OnNotifyStateUpdated(const QString& peripheral, const QByteArray&, int)
{
    if (const std::shared_ptr<SystemBLEDevice> device = FindPeripheral(peripheral))
        device->OnStackNotifyStateUpdated();
}
