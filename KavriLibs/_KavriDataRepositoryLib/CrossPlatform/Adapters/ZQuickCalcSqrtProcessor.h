#pragma once
#include "ZQuickCalcProcessor.h"

// Reads the square root, writes the square. A negative value written is marked, since its square
// alone would not tell it from the positive one.
class ZQuickCalcSqrtProcessor : public ZQuickCalcProcessor
{
public:
    unsigned int GetQuickCalcType() const override { return 3; }
    unsigned int ProcessData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
            value = ZDataValue::Sqrt(value);
        return 0;
    }
    unsigned int ProcessInverseData(ZDataValue& value) const override
    {
        if (IsProcessable(value))
        {
            const bool negative = value.GetValue() < 0.0;
            value = ZDataValue::Sq(value);
            if (negative)
                value.SetFlag(ZDataValue::NegativeRootFlag);
        }
        return 0;
    }
};
