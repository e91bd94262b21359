#pragma once
#include "IDataMeasurement.h"
#include <QString>

namespace ZData
{
// A user clock timer: a column of regularly spaced times that grows while a clock runs.
class IClockTimerMeasurement : public IDataMeasurement
{
public:
    ~IClockTimerMeasurement() override = default;

    virtual bool SetSamplePeriod(double period) = 0;
    virtual double GetSamplePeriod() const = 0;
    virtual void CreateDataSet(ExperimentUID& setID, const QString& name) = 0;
    virtual void CreateDataSet(ExperimentUID& setID, const QString& name, double endValue) = 0;
};
} // namespace ZData
