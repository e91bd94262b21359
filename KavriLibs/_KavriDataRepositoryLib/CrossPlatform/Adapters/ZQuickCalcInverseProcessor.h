/*
 * Uses the same division both ways, since a reciprocal undoes itself: 4 reads as 0.25, and 0.25 is
 * written as 4. Invalid numbers stay unchanged.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads and writes the reciprocal.
class ZQuickCalcInverseProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 4; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = 1.0 / value;
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = 1.0 / value;
        return 0;
    }
};
