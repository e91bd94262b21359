#pragma once
#include "KavriUsbInterface.h"

// The digital-sensor interfaces on a cable or the wireless link.
class VantixInterface : public KavriUsbInterface
{
public:
    explicit VantixInterface(ZData::InterfaceType::Enum type);
};
