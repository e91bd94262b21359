#include "VelkaInterface.h"

VelkaInterface::VelkaInterface(ZData::InterfaceType::Enum type) : KavriUsbInterface(type) {}
