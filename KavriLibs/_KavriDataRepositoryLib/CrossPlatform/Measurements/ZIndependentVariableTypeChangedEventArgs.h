/*
 * Carries an old and a new independent variable type together as event arguments, both set at
 * construction and returned by value.
 */
#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZIndependentVariableTypeChangedEventArgs : public ZEventArgs
{
public:
    ZIndependentVariableTypeChangedEventArgs(ZData::IndependentVariableType::Enum oldType,
                                             ZData::IndependentVariableType::Enum newType)
        : mOldType(oldType), mNewType(newType)
    {
    }
    ZData::IndependentVariableType::Enum GetOldType() const { return mOldType; }
    ZData::IndependentVariableType::Enum GetNewType() const { return mNewType; }
    // Overwrites the stored type without comparing it to the other one, so equal old and new types
    // are accepted.
    void SetOldType(ZData::IndependentVariableType::Enum value) { mOldType = value; }
    void SetNewType(ZData::IndependentVariableType::Enum value) { mNewType = value; }

private:
    ZData::IndependentVariableType::Enum mOldType;
    ZData::IndependentVariableType::Enum mNewType;
};
} // namespace ZData
