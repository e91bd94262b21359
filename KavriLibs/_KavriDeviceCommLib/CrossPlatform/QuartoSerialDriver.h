#pragma once

class ISerialPort;

// Transport of the older serial interface, larger model. Connect answers whether the interface
// answers its inquiry; no inquiry is spoken yet, so nothing is detected.
class QuartoSerialDriver
{
public:
    explicit QuartoSerialDriver(ISerialPort* port) : mPort(port) {}
    ~QuartoSerialDriver() = default;
    QuartoSerialDriver(const QuartoSerialDriver&) = delete;
    QuartoSerialDriver& operator=(const QuartoSerialDriver&) = delete;

    bool Connect() { return false; }
    ISerialPort* GetPort() const { return mPort; }

private:
    ISerialPort* mPort;
};
