#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"
#include "ZEventArgs.h"

namespace ZData
{
// A parameter was added to the run parameters of a data group.
class ZDataGroupParameterEventArgs : public ZEventArgs
{
public:
    ZDataGroupParameterEventArgs(DataParameter::DataGroup::Enum group, const ExperimentUID& parameterID)
        : mDataGroup(group), mParameterID(parameterID)
    {
    }

    DataParameter::DataGroup::Enum GetDataGroup() const { return mDataGroup; }
    const ExperimentUID& GetParameterID() const { return mParameterID; }

private:
    DataParameter::DataGroup::Enum mDataGroup;
    ExperimentUID mParameterID;
};
} // namespace ZData
