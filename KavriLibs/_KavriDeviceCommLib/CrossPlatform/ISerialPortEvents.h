#pragma once

// The receive listener of a serial port; called on the port's receive thread.
class ISerialPortEvents
{
public:
    // Code of OnRecvError: the port failed and was closed.
    static constexpr int kPortFailed = 1;

    virtual void OnRecvData(const void* data, int length) = 0;
    virtual void OnRecvError(int code) = 0;

protected:
    ~ISerialPortEvents() = default;
};
