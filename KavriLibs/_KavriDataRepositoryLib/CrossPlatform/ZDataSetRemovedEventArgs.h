#pragma once
#include "ZDataSetDeletedEventArgs.h"

namespace ZData
{
class IDataInfo;

// The removal a measurement announces: the set and whether it is kept for undo. Raised through
// `DataSetRemoved` as its ZDataSetDeletedEventArgs base; receivers that need the kept flag cast to this.
class ZDataSetRemovedEventArgs : public ZDataSetDeletedEventArgs
{
public:
    ZDataSetRemovedEventArgs(const ExperimentUID& id, ZDataSet* dataSet, IDataInfo* info, bool kept)
        : ZDataSetDeletedEventArgs(id, dataSet), mDataInfo(info), mKept(kept)
    {
    }
    IDataInfo* GetDataInfo() const { return mDataInfo; }
    bool IsKept() const { return mKept; }

    // The kept flag of any removal argument; false for one that does not carry it.
    static bool IsKept(const ZDataSetDeletedEventArgs& args)
    {
        auto removed = dynamic_cast<const ZDataSetRemovedEventArgs*>(&args);
        return removed != nullptr && removed->IsKept();
    }

private:
    IDataInfo* mDataInfo;
    bool mKept;
};
} // namespace ZData
