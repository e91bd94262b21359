#pragma once
#include "QuartoDriver.h"

#include <atomic>

class ISerialPort;

// The larger older interface over a serial line: command blocks are written to the port as they
// are, and the owner reads the sample bytes straight from the port.
class QuartoSerialDriver : public QuartoDriver
{
public:
    static constexpr int kBaudRate = 19200;
    static constexpr int kInquiryByte = 1;
    static constexpr unsigned long kSettleMs = 5;

    explicit QuartoSerialDriver(ISerialPort* port = nullptr) : mPort(port) {}
    QuartoSerialDriver(const QuartoSerialDriver&) = delete;
    QuartoSerialDriver& operator=(const QuartoSerialDriver&) = delete;

    void SetPort(ISerialPort* port) { mPort = port; }
    ISerialPort* GetPort() const { return mPort; }
    bool IsSampling() const { return mSampling; }

    // Sets the line and answers whether the interface answers its inquiry.
    bool Connect() override;
    bool SendQuartonRequest(const unsigned char* cdb, bool out, void* data, int length, int* actual,
                            int timeoutMs) override;
    bool GetSampleData(void* buffer, long length, long* count) override;

private:
    // Reads until `length` bytes came or `timeoutMs` passed; false only when the port fails.
    bool ReadWithin(void* buffer, int length, int* actual, int timeoutMs);

    std::atomic<bool> mSampling{false};
    ISerialPort* mPort;
};
