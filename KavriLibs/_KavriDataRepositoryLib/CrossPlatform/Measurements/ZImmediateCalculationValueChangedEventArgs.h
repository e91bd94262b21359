#pragma once
#include "ZDataValue.h"
#include "ZEventArgs.h"

// The value of an immediate calculation before and after it was evaluated again.
class ZImmediateCalculationValueChangedEventArgs : public ZEventArgs
{
public:
    ZImmediateCalculationValueChangedEventArgs(const ZDataValue& oldValue, const ZDataValue& newValue)
        : OldValue(oldValue), NewValue(newValue)
    {
    }

    ZDataValue OldValue;
    ZDataValue NewValue;
};
