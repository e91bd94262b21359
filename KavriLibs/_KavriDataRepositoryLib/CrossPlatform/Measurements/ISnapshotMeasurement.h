#pragma once
#include "IDataMeasurement.h"

namespace ZData
{
// Frozen copies of what a bundle showed (histograms, spectra), one data set per snapshot.
class ISnapshotMeasurement : public IDataMeasurement
{
public:
    ~ISnapshotMeasurement() override = default;

    virtual MeasurementSnapshotType::Enum GetMeasurementSnapshotType() const = 0;
};
} // namespace ZData
