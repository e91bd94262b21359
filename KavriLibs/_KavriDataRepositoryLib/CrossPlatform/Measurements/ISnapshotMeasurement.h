#pragma once
#include "IDataMeasurement.h"

namespace ZData
{
// Frozen copies of what a bundle showed (histograms, spectra), one data set per snapshot.
class ISnapshotMeasurement : public IDataMeasurement
{
public:
    ~ISnapshotMeasurement() override = default;

    // A null id draws a new one, written back.
    virtual void CreateDataSet(const QString& name, ExperimentUID& id, unsigned int number) = 0;
    virtual void DeleteDataSet(const ExperimentUID& id, bool keep) = 0;
    virtual void RecoverDataSet(const ExperimentUID& id) = 0;
    virtual MeasurementSnapshotType::Enum GetMeasurementSnapshotType() const = 0;
};
} // namespace ZData
