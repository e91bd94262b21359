/*
 * Carries the identifier and info pointer of a recovered data set to the listeners of the
 * measurement's DataSetRecovered event.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

namespace ZData
{
class IDataInfo;
class ZDataSetUndeletedEventArgs : public ZEventArgs
{
public:
    ZDataSetUndeletedEventArgs(const ExperimentUID& dataSetID, ZData::IDataInfo* dataInfo)
        : mDataSetID(dataSetID), mDataInfo(dataInfo)
    {
    }
    const ExperimentUID& GetDataSetID() const { return mDataSetID; }
    ZData::IDataInfo* GetDataInfo() const { return mDataInfo; }
    void SetDataSetID(const ExperimentUID& value) { mDataSetID = value; }
    void SetDataInfo(ZData::IDataInfo* value) { mDataInfo = value; }

private:
    ExperimentUID mDataSetID;
    // Borrowed, not owned; the class has no destructor that would release it.
    ZData::IDataInfo* mDataInfo;
};
} // namespace ZData
