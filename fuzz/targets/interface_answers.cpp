// What the universal interface and the larger older interface answer to requests: calibration
// records, channel and version words, sensor IDs and the inquiry, read through the drivers.
#include "QuartoUSBDriver.h"
#include "UsbDriver.h"
#include "VelkaDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Answers each IN request with the next piece of the input: a length byte (0xFF: the request fails),
// then up to that many bytes, cut to what was asked as a transport does.
class ScriptedUsb : public UsbDriver
{
public:
    ScriptedUsb(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool VendorRequestIn(int, int, int, void* buffer, int length, int* actual) override
    {
        if (mPos >= mSize)
            return false;
        const size_t announced = mData[mPos++];
        if (announced == 0xFF)
            return false;
        const size_t piece = std::min(announced, mSize - mPos);
        const size_t moved = std::min(piece, size_t(length > 0 ? length : 0));
        if (moved > 0)
            std::memcpy(buffer, mData + mPos, moved);
        mPos += piece;
        if (actual != nullptr)
            *actual = int(moved);
        return true;
    }
    bool VendorRequestOut(int, int, int, const void*, int) override { return true; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    static VelkaDriver velka;
    static QuartoUSBDriver quarto;
    velka.SetSleepFunction([](int) {});

    ScriptedUsb device(data, size);
    velka.SetUsbDriver(&device);
    quarto.SetUsbDriver(&device);
    unsigned int sum = unsigned(velka.GetDetectedChannels()) + unsigned(velka.GetOutputOvercurrent());
    int major = 0;
    int minor = 0;
    int build = 0;
    sum += velka.GetFirmwareVersion(major, minor, build) ? unsigned(major + minor + build) : 0;
    MinkaFlashCalData flash{};
    sum += velka.ReadFlashCalData(flash) ? unsigned(flash.Vout > 0) : 0;
    _AnalogCalData analog{};
    sum += velka.CalibrateVexoChannels(analog) ? analog.bytes[0] : 0;
    sum += unsigned(velka.GetSensorID(1)) + unsigned(velka.AllocMemory(4096));
    QString vendor;
    QString product;
    QString revision;
    sum += quarto.Inquiry(vendor, product, revision)
               ? unsigned(vendor.size() + product.size() + revision.size())
               : 0;
    velka.SetUsbDriver(nullptr);
    quarto.SetUsbDriver(nullptr);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
