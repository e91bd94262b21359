#pragma once
#include "KavriUsbInterface.h"

// The function generator.
class DFGInterface : public KavriUsbInterface
{
public:
    DFGInterface();
};
