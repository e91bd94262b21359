/*
 * Turns a stored 2 into 8 on reading and an entered 8 back into 2; anything but a valid number
 * stays unchanged and still answers 0.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads the cube, writes the cube root.
class ZQuickCalcCubedProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 2; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Cube(value);
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Cubert(value);
        return 0;
    }
};
