#include "StandardBLEInterface.h"

StandardBLEInterface::StandardBLEInterface(ZData::InterfaceType::Enum type) : KavriUsbInterface(type) {}
