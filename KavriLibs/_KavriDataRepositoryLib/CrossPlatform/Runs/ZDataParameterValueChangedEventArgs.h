#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"
#include "ZEventArgs.h"
#include <QVariant>

namespace ZData
{
// A run parameter of one set changed. The run number is 0 when the raiser does not know it.
class ZDataParameterValueChangedEventArgs : public ZEventArgs
{
public:
    ZDataParameterValueChangedEventArgs(DataParameter::DataGroup::Enum group,
                                        const ExperimentUID& parameterID, const ExperimentUID& uniqueGroupID,
                                        unsigned int runNumber, const QVariant& oldValue,
                                        const QVariant& newValue)
        : mDataGroup(group), mParameterID(parameterID), mUniqueGroupID(uniqueGroupID), mRunNumber(runNumber),
          mOldValue(oldValue), mNewValue(newValue)
    {
    }

    DataParameter::DataGroup::Enum GetDataGroup() const { return mDataGroup; }
    const ExperimentUID& GetParameterID() const { return mParameterID; }
    // The identifier of the run-parameter set (the run's unique group).
    const ExperimentUID& GetUniqueGroupID() const { return mUniqueGroupID; }
    unsigned int GetRunNumber() const { return mRunNumber; }
    void SetRunNumber(unsigned int runNumber) { mRunNumber = runNumber; }
    const QVariant& GetOldValue() const { return mOldValue; }
    const QVariant& GetNewValue() const { return mNewValue; }

private:
    DataParameter::DataGroup::Enum mDataGroup;
    ExperimentUID mParameterID;
    ExperimentUID mUniqueGroupID;
    unsigned int mRunNumber;
    QVariant mOldValue;
    QVariant mNewValue;
};
} // namespace ZData
