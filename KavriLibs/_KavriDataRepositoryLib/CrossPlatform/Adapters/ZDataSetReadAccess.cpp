/*
 * Forwards each read of the normal view to the data set's method of the same name and returns the
 * answer unchanged. The only state is the data-set pointer, which is tested on each call because
 * SetDataSet can clear it between two reads. Without a data set the info is null, sizes are 0, the
 * nearest-index search gives NoDataIndex and the remaining reads give kNoConnection. Nothing is
 * cached here, so a call sees the data set as it stands at that moment.
 */
#include "ZDataSetReadAccess.h"
#include "ZDataError.h"
#include "ZDataSet.h"
#include "ZDataIndex.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

ZData::IDataInfo* ZDataSetReadAccess::GetDataInfo() const
{
    return mDataSet != nullptr ? mDataSet->GetDataInfo() : nullptr;
}

unsigned int ZDataSetReadAccess::GetDataSize() const
{
    return mDataSet != nullptr ? mDataSet->GetDataSize() : 0;
}

unsigned int ZDataSetReadAccess::GetNonPreviewDataSize() const
{
    return mDataSet != nullptr ? mDataSet->GetNonPreviewDataSize() : 0;
}

// This read has no return code, so a missing data set can only show through the two outputs.
void ZDataSetReadAccess::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    // Zeroed before the test, since without a data set the caller would otherwise go on with
    // whatever its variables held.
    size = 0;
    nonPreviewSize = 0;
    if (mDataSet != nullptr)
        mDataSet->GetPreviewDataInfo(size, nonPreviewSize);
}

// With kNoConnection the value stays as the caller passed it, so test the code before using the
// value.
unsigned int ZDataSetReadAccess::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataAtIndex(index, value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataAtIndex(index, value) : kNoConnection;
}

// Without a data set neither count nor values is touched: a caller that asked for 50 rows still
// has count 50 although no row was read.
unsigned int ZDataSetReadAccess::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                     QVector<ZDataValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetDataRangeAtIndex(first, count, values) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                     QVector<ZStringValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetDataRangeAtIndex(first, count, values) : kNoConnection;
}

// The index is an output too, and it keeps the caller's old content when the answer is
// kNoConnection.
unsigned int ZDataSetReadAccess::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                         ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                         ZStringValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataByIndependentVar(x, index, value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetCurrentDataValue(ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetCurrentDataValue(ZStringValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetCurrentDataValue(value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetCurrentPreviewDataValue(ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetCurrentPreviewDataValue(value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetCurrentPreviewDataValue(ZStringValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetCurrentPreviewDataValue(value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::EvaluateAt(const ZDataValue& x, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->EvaluateAt(x, value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetIndependentValueAtIndex(index, value) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                QVector<ZDataValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetIndependentDataRangeAtIndex(first, count, values)
                               : kNoConnection;
}

// The result is itself an index, so the missing answer must be an index value, NoDataIndex, rather
// than an error code.
unsigned int ZDataSetReadAccess::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                   bool limitToSize) const
{
    return mDataSet != nullptr ? mDataSet->GetIndexOfNearestIndependentValue(x, roundUp, limitToSize)
                               : ZData::NoDataIndex;
}

// Without a data set this search answers kNoConnection, unlike the nearest-index search, so one
// test does not cover both.
unsigned int ZDataSetReadAccess::GetIndexOfIndependentData(const ZDataValue& x) const
{
    return mDataSet != nullptr ? mDataSet->GetIndexOfIndependentData(x) : kNoConnection;
}

unsigned int ZDataSetReadAccess::GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetAbsoluteDataTime(index, value) : kNoConnection;
}
