#include "SpectrometerInterface.h"

SpectrometerInterface::SpectrometerInterface(ZData::InterfaceType::Enum type) : KavriUsbInterface(type) {}
