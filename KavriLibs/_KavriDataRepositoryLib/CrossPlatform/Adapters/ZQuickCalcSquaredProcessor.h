/*
 * Turns a stored 3 into 9 on reading and an entered 9 back into 3. Reading also accepts imaginary
 * values, whereas writing leaves them unchanged.
 */
#pragma once
#include "ZQuickCalcProcessor.h"

// Reads the square, writes the square root.
class ZQuickCalcSquaredProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 1; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessableOrImaginary(value))
            value = ZDataValue::Sq(value);
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Sqrt(value);
        return 0;
    }
};
