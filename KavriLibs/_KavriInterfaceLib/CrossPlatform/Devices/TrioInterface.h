#pragma once
#include "KavriSerialInterface.h"

// The older serial interface, smaller model.
class TrioInterface : public KavriSerialInterface
{
public:
    TrioInterface();
};
