#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

class ZDataSet;

namespace ZData
{
// A data set is being destroyed; the pointer is valid only while the event runs.
class ZDataSetDeletedEventArgs : public ZEventArgs
{
public:
    ZDataSetDeletedEventArgs(const ExperimentUID& id, ZDataSet* dataSet) : mID(id), mDataSet(dataSet) {}
    const ExperimentUID& GetDataSetID() const { return mID; }
    ZDataSet* GetDataSet() const { return mDataSet; }

private:
    ExperimentUID mID;
    ZDataSet* mDataSet;
};
} // namespace ZData
