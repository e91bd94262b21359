/*
 * Sends the overridden reads to the data set's full-access methods, so that during replay they
 * also reach rows past the replay time. Some of those methods have FullAccess in their name; the
 * others are the underscore methods, where a final argument of true asks for the same. A null data
 * set gives the same answers as in the base class.
 */
#include "ZFullReplayDataAccess.h"
#include "ZDataError.h"
#include "ZDataSet.h"
#include "ZDataIndex.h"
#include "_AdapterErrorCodes.h"

using ZData::DataError;

unsigned int ZFullReplayDataAccess::GetDataSize() const
{
    return mDataSet != nullptr ? mDataSet->GetDataSizeFullAccess() : 0;
}

unsigned int ZFullReplayDataAccess::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataAtIndexFullAccess(index, value) : kNoConnection;
}

unsigned int ZFullReplayDataAccess::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                        QVector<ZDataValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetDataRangeAtIndexFullAccess(first, count, values)
                               : kNoConnection;
}

unsigned int ZFullReplayDataAccess::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                            ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetDataByIndependentVarFullAccess(x, index, value) : kNoConnection;
}

// Gives the last value of the whole set, which during replay can differ from the one at the replay
// time.
unsigned int ZFullReplayDataAccess::GetCurrentDataValue(ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->_GetCurrentDataValue(value, true) : kNoConnection;
}

unsigned int ZFullReplayDataAccess::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    return mDataSet != nullptr ? mDataSet->GetIndependentValueAtIndexFullAccess(index, value) : kNoConnection;
}

unsigned int ZFullReplayDataAccess::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                                   QVector<ZDataValue>& values) const
{
    return mDataSet != nullptr ? mDataSet->GetIndependentDataRangeAtIndexFullAccess(first, count, values)
                               : kNoConnection;
}

// Searches the same rows that GetDataSize counts here, so an index found past the replay time can
// be read through this access.
unsigned int ZFullReplayDataAccess::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                                      bool limitToSize) const
{
    return mDataSet != nullptr ? mDataSet->_GetIndexOfNearestIndependentValue(x, roundUp, limitToSize, true)
                               : ZData::NoDataIndex;
}

// Must use full access like the nearest-index search, or the two would disagree about rows past
// the replay time.
unsigned int ZFullReplayDataAccess::GetIndexOfIndependentData(const ZDataValue& x) const
{
    return mDataSet != nullptr ? mDataSet->_GetIndexOfIndependentData(x, true) : kNoConnection;
}
