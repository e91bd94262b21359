#include "TrioInterface.h"

TrioInterface::TrioInterface() : KavriSerialInterface(ZData::InterfaceType::Trio) {}
