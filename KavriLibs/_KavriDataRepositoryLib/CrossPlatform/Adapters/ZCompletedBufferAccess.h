/*
 * Replaces selected reads of ZDataSetReadAccess with ones that look at the completed buffer, and
 * reports that choice through GetAccessMode. Overriding one overload of a name hides the base's
 * others, so the using lines bring those back, and the last one inherits the base constructors.
 */
#pragma once
#include "ZDataSetReadAccess.h"

// Number values, size, current value and independent values from the completed buffer (the last complete
// frame); every other read is the normal one.
class ZCompletedBufferAccess : public ZDataSetReadAccess
{
public:
    using ZDataSetReadAccess::GetCurrentDataValue;
    using ZDataSetReadAccess::GetDataAtIndex;
    using ZDataSetReadAccess::GetDataByIndependentVar;
    using ZDataSetReadAccess::GetDataRangeAtIndex;
    using ZDataSetReadAccess::ZDataSetReadAccess;

    // This size belongs with the index reads below. An index checked against the size of another
    // access mode may not fit the completed buffer.
    unsigned int GetDataSize() const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    ZDataSetAdapterAccessMode::Enum GetAccessMode() const override
    {
        return ZDataSetAdapterAccessMode::CompletedBuffer;
    }
};
