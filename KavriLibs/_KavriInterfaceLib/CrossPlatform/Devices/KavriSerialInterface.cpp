#include "KavriSerialInterface.h"

KavriSerialInterface::KavriSerialInterface(ZData::InterfaceType::Enum type)
{
    SetType(type);
    BuildFromDatasheet(type);
}

bool KavriSerialInterface::SetSerialDriver(ISerialPort* driver)
{
    mSerialDriver = driver;
    return true;
}
