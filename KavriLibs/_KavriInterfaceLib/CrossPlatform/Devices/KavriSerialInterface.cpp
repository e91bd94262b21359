/*
 * Builds the interface from its type's datasheet and stores a borrowed port pointer without
 * opening it.
 */
#include "KavriSerialInterface.h"

KavriSerialInterface::KavriSerialInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriInterface(hardware)
{
    SetType(type);
    BuildFromDatasheet(type);
}

bool KavriSerialInterface::SetSerialDriver(ISerialPort* driver)
{
    mSerialDriver = driver;
    return true;
}
