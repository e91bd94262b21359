/*
 * Turns a stored 2 into 0.25 on reading and 0.25 back into 2 on writing. Reading also accepts
 * imaginary values, whereas writing leaves them unchanged.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads the reciprocal square, writes the reciprocal square root.
class ZQuickCalcInverseSqProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 5; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessableOrImaginary(value))
            value = 1.0 / ZDataValue::Sq(value);
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = 1.0 / ZDataValue::Sqrt(value);
        return 0;
    }
};
