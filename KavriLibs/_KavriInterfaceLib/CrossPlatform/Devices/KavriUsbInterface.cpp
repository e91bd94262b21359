/*
 * Builds the interface from its type's datasheet and stores a borrowed driver without connecting
 * it.
 */
#include "KavriUsbInterface.h"

KavriUsbInterface::KavriUsbInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriInterface(hardware)
{
    SetType(type);
    BuildFromDatasheet(type);
}

bool KavriUsbInterface::SetUsbDriver(UsbDriver* driver)
{
    mUsbDriver = driver;
    return true;
}
