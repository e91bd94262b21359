#pragma once
#include "ZEventArgs.h"

namespace ZData
{
// The data type a typed-in column reported before and after its values changed.
class ZUserEnteredDataTypeChangedEventArgs : public ZEventArgs
{
public:
    ZUserEnteredDataTypeChangedEventArgs(int oldType, int newType) : mOldType(oldType), mNewType(newType) {}
    int GetOldDataType() const { return mOldType; }
    int GetNewDataType() const { return mNewType; }

private:
    int mOldType;
    int mNewType;
};
} // namespace ZData
