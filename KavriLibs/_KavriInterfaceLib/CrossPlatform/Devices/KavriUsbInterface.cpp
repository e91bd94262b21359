#include "KavriUsbInterface.h"

KavriUsbInterface::KavriUsbInterface(ZData::InterfaceType::Enum type)
{
    SetType(type);
    BuildFromDatasheet(type);
}

bool KavriUsbInterface::SetUsbDriver(UsbDriver* driver)
{
    mUsbDriver = driver;
    return true;
}
