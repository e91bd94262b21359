#pragma once
#include "DataSourceTestSupport.h"

namespace KavriTest
{
// The fake repository that also hands out the measurements it was given.
class MeasurementRepository : public FakeRepository
{
public:
    ZData::IDataMeasurement* GetDataMeasurement(const ExperimentUID& id) const override
    {
        return measurements.value(id);
    }
    void Add(TestMeasurement& m)
    {
        measurements.insert(m.GetDataSourceID(), &m);
        sources.insert(m.GetDataSourceID(), &m);
    }
    QMap<ExperimentUID, ZData::IDataMeasurement*> measurements;
};
} // namespace KavriTest
