#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"

// Told when the undo of a deletion brings back the data source a condition watched.
class IRecoverableConditionDataSourceListenerOwner
{
public:
    virtual ~IRecoverableConditionDataSourceListenerOwner() = default;
    // The length is in seconds.
    virtual void OnConditionDataSourceRestored(const ExperimentUID& source, ZData::TriggerMode::Enum behavior,
                                               double threshold, bool keepPreData, double dataLength) = 0;
};
