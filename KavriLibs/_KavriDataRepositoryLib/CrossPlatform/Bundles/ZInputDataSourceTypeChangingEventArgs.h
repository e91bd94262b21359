/*
 * Describes a switch of an input from one data source to another, with the data set IDs before and
 * after. Unlike the rest of the contents, the new set ID can be altered by a handler.
 */
#pragma once
#include "ExperimentUID.h"
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;

class ZInputDataSourceTypeChangingEventArgs : public ZEventArgs
{
public:
    ZInputDataSourceTypeChangingEventArgs(unsigned int input, IDataSource* source, IDataSource* newSource,
                                          const ExperimentUID& previousSetID, const ExperimentUID& newSetID)
        : mInput(input), mSource(source), mNewSource(newSource), mPreviousSetID(previousSetID),
          mNewSetID(newSetID)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    IDataSource* GetDataSource() const { return mSource; }
    IDataSource* GetNewDataSource() const { return mNewSource; }
    const ExperimentUID& GetPreviousDataSetID() const { return mPreviousSetID; }
    const ExperimentUID& GetNewDataSetID() const { return mNewSetID; }
    // Replaces the stored copy, so later handlers and the raiser read the new ID from the same
    // object; the caller's own ID is unaffected.
    void SetNewDataSetID(const ExperimentUID& id) { mNewSetID = id; }

private:
    unsigned int mInput;
    IDataSource* mSource;
    IDataSource* mNewSource;
    ExperimentUID mPreviousSetID;
    ExperimentUID mNewSetID;
};
} // namespace ZData
