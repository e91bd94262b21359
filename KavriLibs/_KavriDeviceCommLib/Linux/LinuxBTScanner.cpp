/*
 * Offers the Bluetooth serial ports of the system's port table as a device list, through one
 * shared scanner made on first use. Nothing is searched over the air: starting and stopping a scan
 * just report success, and the table is read anew on each listing.
 */
#include "LinuxBTScanner.h"

#include "LinuxBTSerialPort.h"
#include "SerialDeviceDirectory.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace
{
QMutex sScannerMutex;
LinuxBTScanner* sScanner = nullptr;
} // namespace

IBTScanner* IBTScanner::GetInstance()
{
    QMutexLocker lock(&sScannerMutex);
    if (sScanner == nullptr)
        sScanner = new LinuxBTScanner;
    return sScanner;
}

void IBTScanner::FreeInstance()
{
    // Pointers from GetInstance are invalid after this; the next GetInstance call makes a new
    // scanner.
    QMutexLocker lock(&sScannerMutex);
    delete sScanner;
    sScanner = nullptr;
}

bool LinuxBTScanner::StartScan()
{
    return true;
}

bool LinuxBTScanner::StopScan()
{
    return true;
}

void LinuxBTScanner::GetAvailableDevices(QVector<BTDeviceInfo>& devices)
{
    for (const SerialDeviceDirectory::BluetoothPort& row : SerialDeviceDirectory::ListBluetoothPorts())
    {
        // Names already in the caller's list are kept as they are, and two rows with the same name
        // give one entry.
        const bool known = std::any_of(devices.begin(), devices.end(),
                                       [&](const BTDeviceInfo& device) { return device.name == row.name; });
        if (!known)
            devices.append(BTDeviceInfo{row.name, 0, true});
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const BTDeviceInfo& a, const BTDeviceInfo& b)
                     {
                         // Available devices come first, then names in order: an available "B"
                         // stands before an unavailable "A".
                         if (a.available != b.available)
                             return a.available;
                         return a.name < b.name;
                     });
}

ISerialPort* LinuxBTScanner::CreateSerialPort()
{
    // The scanner keeps no pointer to the port, so the caller has to delete it.
    return new LinuxBTSerialPort;
}
