/*
 * Supplies the base behaviour of a USB device, in which identity queries give neutral values and
 * transfers fail, so that a transport overrides what it supports. Built on those virtual requests
 * are the query for the product behind a link and the firmware download. The firmware image is
 * shared by all drivers and guarded by a mutex.
 */
#include "UsbDriver.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace
{
QMutex sImageMutex;
// A function-local static, so the image exists whenever it is first asked for, even during static
// initialization.
QByteArray& FirmwareImage()
{
    static QByteArray image;
    return image;
}
} // namespace

UsbDriver::~UsbDriver() = default;

int UsbDriver::GetVendorID() const
{
    return 0;
}

int UsbDriver::GetProductID() const
{
    return 0;
}

bool UsbDriver::IsHighSpeed() const
{
    return false;
}

QString UsbDriver::GetPortName() const
{
    return QString();
}

int UsbDriver::GetConnectionType() const
{
    return NoConnection;
}

int UsbDriver::GetCurrentFrame()
{
    return -1;
}

bool UsbDriver::VendorRequestIn(int, int, int, void*, int, int*)
{
    return false;
}

bool UsbDriver::VendorRequestOut(int, int, int, const void*, int)
{
    return false;
}

bool UsbDriver::BulkReadRequest(int, void*, int, int*)
{
    return false;
}

bool UsbDriver::BulkWriteRequest(int, const void*, int, int*)
{
    return false;
}

bool UsbDriver::ClearEpStall(int)
{
    return false;
}

bool UsbDriver::AbortEp(int)
{
    return false;
}

bool UsbDriver::IsReservedQuery()
{
    return false;
}

UsbDriver* UsbDriver::GetDataDriver()
{
    // By default one driver serves both requests and bulk input; a transport that separates them
    // overrides this.
    return this;
}

int UsbDriver::GetFauxUsbProductID()
{
    unsigned char answer[2] = {0, 0};
    int actual = 0;
    if (!VendorRequestIn(kFauxProductRequest, 0, 0, answer, 2, &actual) || actual != 2)
        return -1;
    return answer[0] | (answer[1] << 8);
}

bool UsbDriver::LoadTethraFirmware()
{
    // A private copy, so an image handed in during the download does not affect the pieces still
    // to be sent.
    const QByteArray image = GetTethraFirmwareImage();
    if (image.size() != kTethraFirmwareSize)
    {
        qDebug("LoadTethraFirmware: no link firmware image");
        return false;
    }
    // The CPU is held in reset while its memory is rewritten, so that it does not run half-loaded
    // code.
    const unsigned char holdCpu = 1;
    if (!VendorRequestOut(kFirmwareLoadRequest, kCpuControlAddress, 0, &holdCpu, 1))
        return false;
    for (int address = 0; address < image.size(); address += kFirmwarePieceSize)
    {
        // The image of 5168 bytes goes out as five pieces of 1000 and a last one of 168, each to
        // the address equal to its offset.
        const int piece = std::min(kFirmwarePieceSize, image.size() - address);
        if (!VendorRequestOut(kFirmwareLoadRequest, address, 0, image.constData() + address, piece))
            return false;
    }
    const unsigned char releaseCpu = 0;
    VendorRequestOut(kFirmwareLoadRequest, kCpuControlAddress, 0, &releaseCpu, 1);
    return true;
}

bool UsbDriver::SetTethraFirmwareImage(const QByteArray& image)
{
    // An empty image is accepted and removes the stored one, after which LoadTethraFirmware fails
    // on the size check.
    if (!image.isEmpty() && image.size() != kTethraFirmwareSize)
        return false;
    QMutexLocker lock(&sImageMutex);
    FirmwareImage() = image;
    return true;
}

QByteArray UsbDriver::GetTethraFirmwareImage()
{
    QMutexLocker lock(&sImageMutex);
    return FirmwareImage();
}

UsbDriver* UsbDriver::GetInertDriver()
{
    static UsbDriver inert;
    return &inert;
}
