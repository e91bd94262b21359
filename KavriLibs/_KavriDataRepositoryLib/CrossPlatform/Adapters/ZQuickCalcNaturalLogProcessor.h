/*
 * Turns a stored 1 into 0 on reading and an entered 0 back into 1. Values that are not valid
 * numbers stay unchanged, and the answer is 0.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads the natural logarithm, writes the exponential.
class ZQuickCalcNaturalLogProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 7; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Log(value);
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Exp(value);
        return 0;
    }
};
