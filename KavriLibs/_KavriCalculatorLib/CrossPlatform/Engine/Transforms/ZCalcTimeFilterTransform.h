#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// timefilter(start, data): the rows from the start time on, shifted to begin at 0.
class ZCalcTimeFilterTransform : public ZCalcFunctionTransform
{
public:
    explicit ZCalcTimeFilterTransform(double start);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;

private:
    ZDataValue mStart;
};
