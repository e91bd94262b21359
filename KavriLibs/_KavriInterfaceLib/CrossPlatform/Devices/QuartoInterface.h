#pragma once
#include "KavriSerialInterface.h"

// The older serial interface, larger model.
class QuartoInterface : public KavriSerialInterface
{
public:
    QuartoInterface();
};
