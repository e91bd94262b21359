/*
 * Answers a group of reads from a data set's completed buffer by handing each call to the matching
 * CompletedBuffer method of mDataSet. The pointer is tested on each call, so an access without a
 * data set reports size 0 or a connection code instead of dereferencing null. Indices, outputs and
 * result codes pass through unchanged, except that the independent range read works out the
 * returned count itself.
 */
#include "ZCompletedBufferAccess.h"
#include "ZDataError.h"
#include "ZDataSet.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

// A size of 0 can mean an empty buffer or no data set; the other reads answer a missing data set
// with a connection code.
unsigned int ZCompletedBufferAccess::GetDataSize() const
{
    return mDataSet != nullptr ? mDataSet->GetDataSizeCompletedBuffer() : 0;
}

unsigned int ZCompletedBufferAccess::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataAtIndexCompletedBuffer(index, value) : kNoConnection;
}

unsigned int ZCompletedBufferAccess::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                         QVector<ZDataValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetDataRangeAtIndexCompletedBuffer(first, count, values)
                               : kNoConnection;
}

unsigned int ZCompletedBufferAccess::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                             ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataByIndependentVarCompletedBuffer(x, index, value)
                               : kNoConnection;
}

unsigned int ZCompletedBufferAccess::GetCurrentDataValue(ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetCurrentDataValueCompletedBuffer(value) : kNoConnection;
}

unsigned int ZCompletedBufferAccess::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetIndependentValueAtIndexCompletedBuffer(index, value)
                               : kNoConnection;
}

unsigned int ZCompletedBufferAccess::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                    QVector<ZDataValue>& values) const
{
    if (mDataSet == nullptr)
        return DataError::NoDataConnection;
    // This read of the data set takes the count by value; the caller still learns how many it got.
    const unsigned int result = mDataSet->GetIndependentDataRangeAtIndexCompletedBuffer(first, count, values);
    // A request for 100 that left 40 entries in values comes back with count 40. On an error count
    // keeps the requested number, so the code has to be checked first.
    if (result == DataError::NoError)
        count = static_cast<unsigned int>(values.size());
    return result;
}
