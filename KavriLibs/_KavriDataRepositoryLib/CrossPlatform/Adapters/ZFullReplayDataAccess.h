/*
 * Declares the view that reads past the replay limit by overriding part of the normal access. What
 * is not overridden keeps the base version: text reads, preview reads, EvaluateAt, the data info
 * and the absolute time. The using-declarations are needed because overriding one overload hides
 * the others of that name, here the text ones.
 */
#pragma once
#include "ZDataSetReadAccess.h"

// Number values, size, current value, independent values and index searches over all the data, ignoring
// the replay limit; text reads still stop at the replay time.
class ZFullReplayDataAccess : public ZDataSetReadAccess
{
public:
    using ZDataSetReadAccess::GetCurrentDataValue;
    using ZDataSetReadAccess::GetDataAtIndex;
    using ZDataSetReadAccess::GetDataByIndependentVar;
    using ZDataSetReadAccess::GetDataRangeAtIndex;
    using ZDataSetReadAccess::ZDataSetReadAccess;

    // Can be larger than the size in the normal view, so do not use it as a bound for the text
    // reads.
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
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override;
    // Lets the adapter report this mode while the object is its current access.
    ZDataSetAdapterAccessMode::Enum GetAccessMode() const override
    {
        return ZDataSetAdapterAccessMode::FullReplay;
    }
};
