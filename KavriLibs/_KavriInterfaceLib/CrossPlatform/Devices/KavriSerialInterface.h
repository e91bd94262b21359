#pragma once
#include "KavriInterface.h"

// The families reached over a serial port: the interface holds the port, which the manager owns.
class KavriSerialInterface : public KavriInterface
{
public:
    KavriSerialInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type);

    ISerialPort* GetSerialDriver() override { return mSerialDriver; }
    bool SetSerialDriver(ISerialPort* driver) override;

private:
    ISerialPort* mSerialDriver = nullptr;
};
