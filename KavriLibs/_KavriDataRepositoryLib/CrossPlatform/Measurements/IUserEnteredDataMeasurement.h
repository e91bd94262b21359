#pragma once
#include "IDataMeasurement.h"
#include "ZEvent.h"
#include "ZUserEnteredDataTypeChangedEventArgs.h"

namespace ZData
{
// A column whose values the user types in.
class IUserEnteredDataMeasurement : public IDataMeasurement
{
public:
    // Raised when the values typed in change what the column holds (numbers or text).
    ZEvent<IUserEnteredDataMeasurement&, ZUserEnteredDataTypeChangedEventArgs&> UsageDataTypeChanged;

    ~IUserEnteredDataMeasurement() override = default;

    // Whether the column's data sets follow the runs of the experiment.
    virtual bool GetDataSetsTrackRuns() const = 0;
};
} // namespace ZData
