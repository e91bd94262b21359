#pragma once
#include "IDataMeasurement.h"

namespace ZData
{
// A column whose values the user types in.
class IUserEnteredDataMeasurement : public IDataMeasurement
{
public:
    ~IUserEnteredDataMeasurement() override = default;

    // Whether the column's data sets follow the runs of the experiment.
    virtual bool GetDataSetsTrackRuns() const = 0;
};
} // namespace ZData
