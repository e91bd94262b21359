/*
 * Tells event handlers which data set an input has now and which it had before; the object is
 * read-only once built.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

namespace ZData
{
class IDataInfo;

class ZInputDataSetChangedEventArgs : public ZEventArgs
{
public:
    ZInputDataSetChangedEventArgs(unsigned int input, const ExperimentUID& setID, IDataInfo* set,
                                  IDataInfo* previous)
        : mInput(input), mSetID(setID), mSet(set), mPrevious(previous)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    // The null set ID when the input has no data set now.
    const ExperimentUID& GetDataSetID() const { return mSetID; }
    IDataInfo* GetDataSet() const { return mSet; }
    IDataInfo* GetPreviousDataSet() const { return mPrevious; }

private:
    unsigned int mInput;
    // The ID is a copy, while the two set pointers are passed through as given and not deleted
    // here.
    ExperimentUID mSetID;
    IDataInfo* mSet;
    IDataInfo* mPrevious;
};
} // namespace ZData
