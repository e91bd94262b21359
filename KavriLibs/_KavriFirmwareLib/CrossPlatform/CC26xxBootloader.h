#pragma once
#include <array>
#include <cstdint>

class UsbDriver;

// The serial ROM boot loader of the CC26xx wireless microcontrollers, spoken to the Bluetooth module
// inside an interface: each packet is the data stage of a vendor request that the interface's own
// controller passes to the module's UART, acknowledging for us, and the module's answer comes back the
// same way.
class CC26xxBootloader
{
public:
    enum Command : int
    {
        COMMAND_PING = 0x20,
        COMMAND_DOWNLOAD = 0x21,
        COMMAND_GET_STATUS = 0x23,
        COMMAND_SEND_DATA = 0x24,
        COMMAND_BANK_ERASE = 0x2C
    };
    static constexpr uint32_t COMMAND_RET_SUCCESS = 0x40;
    static constexpr uint32_t kNoStatus = 0xFFFFFFFF;
    static constexpr int kPassThroughRequest = 0xFB;
    static constexpr int kPassThroughIndex = 0x3200;
    static constexpr int kBufferSize = 256;
    static constexpr int kMaxSendData = 252;
    static constexpr unsigned char kAutoBaudByte = 0x55;

    CC26xxBootloader() = default;

    // The interface's USB device (not owned).
    void SetUsbDriver(UsbDriver* usb) { mUsb = usb; }
    UsbDriver* GetUsbDriver() const { return mUsb; }

    bool AutoBaudDetect();
    bool Ping();
    bool Download(int address, int size);
    // The status byte of the last command, or kNoStatus when the exchange failed or the answer was short.
    uint32_t GetStatus();
    bool SendData(const void* data, int count);
    bool BankErase();

    // Sends the first `length` bytes of the packet buffer and, when asked, reads the answer into it.
    bool DoCmd(int length, bool wantAnswer);

    int GetReceivedLength() const { return mReceived; }
    const unsigned char* GetBuffer() const { return mBuffer.data(); }

private:
    bool Simple(int command);

    int mReceived = 0;
    std::array<unsigned char, kBufferSize> mBuffer{};
    UsbDriver* mUsb = nullptr;
};
