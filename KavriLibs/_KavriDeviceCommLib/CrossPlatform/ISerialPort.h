#pragma once
#include <QString>

class ISerialPortEvents;

// A byte-stream port: a serial device, a Bluetooth serial port or a USB-to-serial bridge.
class ISerialPort
{
public:
    enum Parity : int
    {
        NoParity = 0,
        EvenParity = 1,
        OddParity = 2
    };

    virtual ~ISerialPort() = default;

    virtual bool OpenPort(const QString& name);
    // Reopens the last port name.
    virtual bool OpenPort();
    virtual bool IsPortOpen() const;
    virtual bool SetParams(int baud, Parity parity, int dataBits, int stopBits);
    virtual void ClosePort();
    virtual QString GetPortName() const;
    virtual QString GetHardwareID() const;
    virtual void FlushOutput();
    virtual void PurgeInput();
    virtual void PurgeOutput();
    virtual bool ReadData(void* buffer, int length, int* count, int timeoutMs) = 0;
    virtual bool WriteData(const void* data, int length) = 0;
    virtual bool StartRecvThread(ISerialPortEvents* listener);
    virtual bool StopRecvThread();
};
