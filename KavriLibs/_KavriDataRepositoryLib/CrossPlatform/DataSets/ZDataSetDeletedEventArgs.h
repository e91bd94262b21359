#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

class ZDataSet;

namespace ZData
{
class IDataInfo;

// A data set left its measurement, or is being destroyed; the pointers are valid only while the event runs.
// `IsKept` tells a removal that stays in the deleted list for undo from one for good.
class ZDataSetDeletedEventArgs : public ZEventArgs
{
public:
    ZDataSetDeletedEventArgs(const ExperimentUID& id, ZDataSet* dataSet) : mID(id), mDataSet(dataSet) {}
    ZDataSetDeletedEventArgs(const ExperimentUID& id, ZDataSet* dataSet, IDataInfo* info, bool kept)
        : mID(id), mDataSet(dataSet), mDataInfo(info), mKept(kept)
    {
    }
    const ExperimentUID& GetDataSetID() const { return mID; }
    ZDataSet* GetDataSet() const { return mDataSet; }
    IDataInfo* GetDataInfo() const { return mDataInfo; }
    bool IsKept() const { return mKept; }

private:
    ExperimentUID mID;
    ZDataSet* mDataSet;
    IDataInfo* mDataInfo = nullptr;
    bool mKept = false;
};
} // namespace ZData
