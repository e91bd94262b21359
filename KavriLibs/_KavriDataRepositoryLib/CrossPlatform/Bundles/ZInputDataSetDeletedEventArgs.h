/*
 * Tells event handlers that an input's data set was deleted, naming the set by ID and pointer and
 * saying whether it can be recovered.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

namespace ZData
{
class IDataInfo;

class ZInputDataSetDeletedEventArgs : public ZEventArgs
{
public:
    ZInputDataSetDeletedEventArgs(unsigned int input, const ExperimentUID& setID, IDataInfo* set,
                                  bool recoverable)
        : mInput(input), mSetID(setID), mSet(set), mRecoverable(recoverable)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    const ExperimentUID& GetDataSetID() const { return mSetID; }
    IDataInfo* GetDataSet() const { return mSet; }
    bool IsRecoverable() const { return mRecoverable; }

private:
    unsigned int mInput;
    ExperimentUID mSetID;
    // Passed through as given; this class neither checks nor deletes it.
    IDataInfo* mSet;
    bool mRecoverable;
};
} // namespace ZData
