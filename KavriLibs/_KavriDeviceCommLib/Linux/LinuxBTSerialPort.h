#pragma once
#include "SerialPort.h"

// A Bluetooth serial port opened by the remote device's name, through the Bluetooth port table.
class LinuxBTSerialPort : public SerialPort
{
public:
    using SerialPort::OpenPort;
    // Opens the port the table gives the exact name.
    bool OpenPort(const QString& name) override;
    // The Bluetooth device name, not the device file's.
    QString GetPortName() const override;

private:
    QString mRemoteName;
};
