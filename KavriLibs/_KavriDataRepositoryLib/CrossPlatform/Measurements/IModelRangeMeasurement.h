#pragma once
#include "ICommonCalculationSource.h"
#include "IDataMeasurement.h"

namespace ZData
{
// The x column over which a model is evaluated: a range by step, by number of intervals, or by bounds.
class IModelRangeMeasurement : public IDataMeasurement, public ICommonCalculationSource
{
public:
    ~IModelRangeMeasurement() override = default;

    virtual void SetModelRange(double start, double end, double step) = 0;
    virtual void SetModelRange(double start, double end, int count) = 0;
    virtual void SetModelRangeBounds(double start, double end) = 0;
    virtual void UseAllRealValues() = 0;
    virtual void UpdateModelRange() = 0;

    ZEvent<IModelRangeMeasurement&> ModelRangeExpressionSet;
};
} // namespace ZData
