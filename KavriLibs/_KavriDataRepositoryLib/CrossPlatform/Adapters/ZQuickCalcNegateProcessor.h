/*
 * Flips the sign both ways, so a stored 5 reads as -5 and an entered -5 is written as 5. Invalid
 * numbers stay unchanged.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads and writes the negation.
class ZQuickCalcNegateProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 6; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = -value;
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = -value;
        return 0;
    }
};
