#include "QuartoInterface.h"

QuartoInterface::QuartoInterface() : KavriSerialInterface(ZData::InterfaceType::Quarto) {}
