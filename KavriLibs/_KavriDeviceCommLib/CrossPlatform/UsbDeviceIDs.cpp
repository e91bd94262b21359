/*
 * Decides which USB devices concern the program, from fixed product tables and one configurable
 * vendor number. That number is read on first use and cached under a mutex, and both the watch
 * list and the opening test go through it.
 */
#include "UsbDeviceIDs.h"

#include "ZSettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex sVendorMutex;
// Negative means not read yet, so setting a negative number makes the next query read the settings
// again.
int sMakerVendorID = -1;

const int kSpectrometerProducts[] = {0x1002, 0x1012, 0x1014, 0x1022, 0x101E, 0x1030};
const int kMakerProducts[] = {1, 2, 8, 9, 3, 6, 5, 257, 256};
} // namespace

int UsbDeviceIDs::MakerVendorID()
{
    QMutexLocker lock(&sVendorMutex);
    if (sMakerVendorID < 0)
    {
        ZSettings settings;
        bool ok = false;
        // Base 0 accepts decimal and 0x-prefixed hexadecimal text; only 1 to 0xFFFF counts as
        // configured.
        const int configured = settings.value(QStringLiteral("USB/MakerVendorID")).toString().toInt(&ok, 0);
        sMakerVendorID =
            (ok && configured > 0 && configured <= 0xFFFF) ? configured : kUnconfiguredMakerVendorID;
    }
    return sMakerVendorID;
}

void UsbDeviceIDs::SetMakerVendorID(int vendorID)
{
    QMutexLocker lock(&sVendorMutex);
    sMakerVendorID = vendorID;
}

std::vector<UsbDeviceIDs::Pair> UsbDeviceIDs::WatchedPairs()
{
    std::vector<Pair> pairs{{kEzUsbVendorID, kEzUsbProductID}};
    const int maker = MakerVendorID();
    for (int product : kMakerProducts)
        pairs.push_back({maker, product});
    for (int product : kSpectrometerProducts)
        pairs.push_back({kSpectrometerVendorID, product});
    return pairs;
}

bool UsbDeviceIDs::IsOpenedByManager(int vendorID, int productID)
{
    if (vendorID == MakerVendorID())
        return true;
    if (vendorID != kEzUsbVendorID && vendorID != kSpectrometerVendorID)
        return false;
    // Product 0x1002 of vendor 0x2457 is accepted, while 0x1003 is not in the table and is
    // refused.
    for (const Pair& pair : WatchedPairs())
    {
        if (pair.vendorID == vendorID && pair.productID == productID)
            return true;
    }
    return false;
}
