#include "VantixInterface.h"

VantixInterface::VantixInterface(ZData::InterfaceType::Enum type) : KavriUsbInterface(type) {}
