// What the classic Bluetooth module answers behind an interface's serial FIFO: its banner, its listing
// of settings and whatever else it says, as the module settings read them, write the configuration and
// check it in the listing read back.
#include "BTModuleSettings.h"
#include "FuzzTarget.h"
#include "UsbDriver.h"
#include "VantixDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Answers each read of the FIFO with the next piece of the input: a 16-bit little-endian length (0xFFFF:
// the read fails), then up to that many bytes. The count it reports is the announced one, whatever was
// asked, as a transport gone wrong might. Writes always succeed.
class FifoScript : public UsbDriver
{
public:
    FifoScript(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool VendorRequestIn(int, int, int, void* buffer, int length, int* actual) override
    {
        if (mPos + 2 > mSize)
            return false;
        const size_t announced = size_t(mData[mPos]) | size_t(mData[mPos + 1]) << 8;
        mPos += 2;
        if (announced == 0xFFFF)
            return false;
        const size_t piece = std::min(announced, mSize - mPos);
        const size_t moved = std::min(piece, size_t(length > 0 ? length : 0));
        if (moved > 0 && buffer != nullptr)
            std::memcpy(buffer, mData + mPos, moved);
        mPos += piece;
        if (actual != nullptr)
            *actual = int(announced);
        return true;
    }
    bool VendorRequestOut(int, int, int, const void*, int) override { return true; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

void Check(const BTModuleSettings& settings)
{
    if (settings.GetText().size() >= BTModuleSettings::kBufferSize)
        KavriFuzz::Fail("the answers overran the buffer");
    if (settings.GetName().size() >= BTModuleSettings::kNameSize || settings.GetName().contains('\r') ||
        settings.GetName().contains('\n'))
        KavriFuzz::Fail("a name the module cannot keep");
    const int address = settings.GetAddressText().size();
    if (address != 0 && address != BTModuleSettings::kAddressTextLength)
        KavriFuzz::Fail("an address text of the wrong length");
}
} // namespace

int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    FifoScript usb(data, size);
    VantixDriver driver(false);
    driver.SetDevice(&usb);
    driver.SetSleeper([](int) {});
    BTModuleSettings settings(&driver);
    settings.SetSleeper([](int) {});
    const bool loaded = settings.LoadSettings();
    Check(settings);
    char line[8];
    settings.FindLine("SET", line, int(sizeof(line)));
    if (std::strlen(line) >= sizeof(line))
        KavriFuzz::Fail("a line longer than asked");
    if (loaded)
    {
        const std::array<uint8_t, BTModuleSettings::kAddressSize>& address = settings.GetAddress();
        settings.SetName(QByteArray::number(address[4] << 8 | address[5]));
    }
    settings.SaveSettings();
    Check(settings);
    driver.SetDevice(nullptr);
    return 0;
}
