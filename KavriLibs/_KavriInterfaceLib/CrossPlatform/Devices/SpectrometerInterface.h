#pragma once
#include "KavriUsbInterface.h"

// The spectrometers.
class SpectrometerInterface : public KavriUsbInterface
{
public:
    explicit SpectrometerInterface(ZData::InterfaceType::Enum type);
};
