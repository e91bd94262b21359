#pragma once
#include "ZEventArgs.h"

namespace ZData
{
// A user-entered column's data type changed (ZData::DataType values).
class ZUserEnteredDataTypeChangedEventArgs : public ZEventArgs
{
public:
    ZUserEnteredDataTypeChangedEventArgs(int oldType, int newType)
        : OldDataType(oldType), NewDataType(newType)
    {
    }
    int OldDataType = 0;
    int NewDataType = 0;
};
} // namespace ZData
