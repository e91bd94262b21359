#pragma once
#include "IDataBundle.h"

namespace ZData
{
// The bundle with exactly one input, read as a whole or by its latest value.
class IDataBundle1D : public virtual IDataBundle
{
public:
    // 0 without the input.
    virtual unsigned int GetDataSize() const = 0;
    // InvalidIndex when index is not below the value count; count is cut to the values that exist.
    virtual DataError::Enum GetDataPointRangeAtIndex(unsigned int index, unsigned int& count,
                                                     QVector<ZDataValue>& values) const = 0;
    virtual DataError::Enum GetCurrentDataValue(ZDataValue& value) const = 0;
    virtual DataError::Enum GetCurrentDataValue(ZStringValue& value) const = 0;
    // An offset adapter of type 1007 with this offset for an input that has a source.
    virtual void ConfigureAdapterOffset(unsigned int input, double offset) = 0;
    virtual void StartFindNearestDataPoint(double value) = 0;
    virtual void StopFindNearestDataPoint() = 0;
};
} // namespace ZData
