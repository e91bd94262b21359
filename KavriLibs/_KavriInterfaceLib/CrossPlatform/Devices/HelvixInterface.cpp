#include "HelvixInterface.h"

HelvixInterface::HelvixInterface() : KavriUsbInterface(ZData::InterfaceType::Helvix) {}
