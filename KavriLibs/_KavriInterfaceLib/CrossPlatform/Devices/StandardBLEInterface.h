#pragma once
#include "KavriUsbInterface.h"

// Standard heart-rate sensors.
class StandardBLEInterface : public KavriUsbInterface
{
public:
    explicit StandardBLEInterface(ZData::InterfaceType::Enum type);
};
