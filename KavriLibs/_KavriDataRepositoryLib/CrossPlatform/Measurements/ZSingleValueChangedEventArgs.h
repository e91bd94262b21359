/*
 * Carries its own copies of a value before and after a change, so overwriting the source does not
 * alter what handlers see.
 */
#pragma once
#include "ZDataValue.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZSingleValueChangedEventArgs : public ZEventArgs
{
public:
    ZSingleValueChangedEventArgs(const ZDataValue& oldValue, const ZDataValue& newValue)
        : mOldValue(oldValue), mNewValue(newValue)
    {
    }
    const ZDataValue& GetOldValue() const { return mOldValue; }
    const ZDataValue& GetNewValue() const { return mNewValue; }

private:
    ZDataValue mOldValue;
    ZDataValue mNewValue;
};
} // namespace ZData
