#pragma once
#include "IDataMeasurement.h"

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZData
{
// The x column over which a model is evaluated: a range by step, by number of intervals, or by bounds.
class IModelRangeMeasurement : public IDataMeasurement
{
public:
    ~IModelRangeMeasurement() override = default;

    virtual void SetModelRange(double start, double end, double step) = 0;
    virtual void SetModelRange(double start, double end, int count) = 0;
    virtual void SetModelRangeBounds(double start, double end) = 0;
    virtual ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const = 0;
};
} // namespace ZData
