#pragma once
#include <QByteArray>
#include <QString>

// An open USB device as the device-family drivers see it, whatever carries its requests (a cable or
// the wireless link). A default-constructed object is an inert device whose every request fails.
class UsbDriver
{
public:
    static constexpr int kFauxProductRequest = 0xED;
    static constexpr int kFirmwareLoadRequest = 0xA0; // the EZ-USB controller's memory write
    static constexpr int kCpuControlAddress = 0x7F92; // holding 1 keeps the controller's CPU in reset
    static constexpr int kTethraFirmwareSize = 5168;
    static constexpr int kFirmwarePieceSize = 1000;

    enum ConnectionType : int
    {
        NoConnection = 0,
        CableConnection = 1,
        WirelessLinkConnection = 2
    };

    UsbDriver() = default;
    virtual ~UsbDriver();
    UsbDriver(const UsbDriver&) = delete;
    UsbDriver& operator=(const UsbDriver&) = delete;

    virtual int GetVendorID() const;
    virtual int GetProductID() const;
    virtual bool IsHighSpeed() const;
    virtual QString GetPortName() const;
    virtual int GetConnectionType() const;
    virtual int GetCurrentFrame();
    virtual bool VendorRequestIn(int request, int value, int index, void* buffer, int length, int* actual);
    virtual bool VendorRequestOut(int request, int value, int index, const void* data, int length);
    virtual bool BulkReadRequest(int endpoint, void* buffer, int length, int* actual);
    virtual bool BulkWriteRequest(int endpoint, const void* data, int length, int* actual);
    virtual bool ClearEpStall(int endpoint);
    virtual bool AbortEp(int endpoint);
    virtual bool IsReservedQuery();
    virtual UsbDriver* GetDataDriver();

    // The product behind the link (request 0xED, a little-endian 16-bit answer), or -1.
    int GetFauxUsbProductID();
    // Writes the link firmware into the controller; false without an image or on a failed write.
    bool LoadTethraFirmware();

    // The link firmware is the maker's and is not part of this program: whoever has it hands it in.
    // Answers false, keeping the previous image, when the size is not the link controller's.
    static bool SetTethraFirmwareImage(const QByteArray& image);
    static QByteArray GetTethraFirmwareImage();

    // The one inert device of the run.
    static UsbDriver* GetInertDriver();
};
