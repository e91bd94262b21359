#pragma once
#include "KavriUsbInterface.h"

// The handheld logger.
class HelvixInterface : public KavriUsbInterface
{
public:
    HelvixInterface();
};
