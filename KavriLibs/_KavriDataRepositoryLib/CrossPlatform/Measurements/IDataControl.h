#pragma once
#include "ExperimentUID.h"
#include "ZDataParameter.h"

namespace ZData
{
// Creation and removal of a measurement's data sets by the repository. Each answers 0.
class IDataControl
{
public:
    virtual ~IDataControl() = default;

    // The last two arguments are not used by the measurements of this system.
    virtual int CreateDataSet(const ExperimentUID& setID, unsigned int number,
                              DataParameter::DataGroup::Enum group, unsigned int capacity, double unused,
                              bool unusedFlag) = 0;
    virtual int RemoveDataSet(const ExperimentUID& setID) = 0;
    virtual int RemoveAllDataSets() = 0;
};
} // namespace ZData
