#include "DFGInterface.h"

DFGInterface::DFGInterface() : KavriUsbInterface(ZData::InterfaceType::DigitalFunctionGenerator) {}
