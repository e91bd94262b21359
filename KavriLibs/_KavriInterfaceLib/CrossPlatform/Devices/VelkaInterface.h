#pragma once
#include "KavriUsbInterface.h"

// The universal interfaces.
class VelkaInterface : public KavriUsbInterface
{
public:
    explicit VelkaInterface(ZData::InterfaceType::Enum type);
};
