/*
 * Contract for a column filled by typing, whose data sets are created, deleted and recovered by
 * identifier. Creating and deleting sets along with runs are separate switches, so one can be on
 * without the other.
 */
#pragma once
#include "IDataMeasurement.h"
#include "ZUserEnteredDataTypeChangedEventArgs.h"

namespace ZData
{
// A column whose values the user types in.
class IUserEnteredDataMeasurement : public IDataMeasurement
{
public:
    ~IUserEnteredDataMeasurement() override = default;

    // Both overloads take id by non-const reference, so pass a variable and read it again
    // afterwards.
    virtual void CreateUEDDataSet(ExperimentUID& id, const QString& name) = 0;
    virtual void CreateUEDDataSet(ExperimentUID& id, const QString& name, unsigned int run) = 0;
    virtual void DeleteUEDDataSet(const ExperimentUID& id, bool keep) = 0;
    virtual void RecoverUEDDataSet(const ExperimentUID& id) = 0;
    virtual void SetDataType(DataType::Enum type) = 0;
    // Has no getter here, unlike the three switches below.
    virtual void SetDataSetsTrackRuns(bool track) = 0;
    virtual void SetDataSetCreationFollowsRuns(bool follows) = 0;
    virtual void SetDataSetDeletionFollowsRuns(bool follows) = 0;
    virtual void SetNewDataSetCopiesPriorDataSet(bool copies) = 0;
    virtual bool DataSetCreationFollowsRuns() const = 0;
    virtual bool DataSetDeletionFollowsRuns() const = 0;
    virtual bool NewDataSetCopiesPriorDataSet() const = 0;

    ZEvent<IUserEnteredDataMeasurement&, ZUserEnteredDataTypeChangedEventArgs&> UsageDataTypeChanged;
};
} // namespace ZData
