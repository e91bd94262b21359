#pragma once
#include "IDataMeasurement.h"

namespace ZData
{
// A data measurement whose kind (group, storage, data type, run following) its creator chooses.
class IConfigurableMeasurement : public IDataMeasurement
{
public:
    ~IConfigurableMeasurement() override = default;

    // A null id draws a new one, written back.
    virtual void CreateDataSet(ExperimentUID& id) = 0;
    // A set for the run, under the run's group identifier; id stays null when none is made.
    virtual void CreateDataSet(ExperimentUID& id, unsigned int run) = 0;
    // "%1" in the name becomes the number.
    virtual void CreateDataSet(ExperimentUID& id, const QString& name, unsigned int number) = 0;
    virtual void DeleteDataSet(const ExperimentUID& id, bool keep) = 0;
    virtual void RecoverDataSet(const ExperimentUID& id) = 0;
};
} // namespace ZData
