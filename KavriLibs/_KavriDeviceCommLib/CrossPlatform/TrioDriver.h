#pragma once

class ISerialPort;

// Driver of the older serial interface, smaller model. Connect answers whether the interface is
// identified; no identification is spoken yet, so nothing is detected.
class TrioDriver
{
public:
    explicit TrioDriver(ISerialPort* port) : mPort(port) {}
    ~TrioDriver() = default;
    TrioDriver(const TrioDriver&) = delete;
    TrioDriver& operator=(const TrioDriver&) = delete;

    bool Connect() { return false; }
    ISerialPort* GetPort() const { return mPort; }

private:
    ISerialPort* mPort;
};
