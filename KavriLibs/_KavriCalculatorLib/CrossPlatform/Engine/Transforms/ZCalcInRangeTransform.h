#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// inrange(low, high, data): 1 while the data lies within the bounds, else 0.
class ZCalcInRangeTransform : public ZCalcFunctionTransform
{
public:
    ZCalcInRangeTransform(double low, double high);

    bool TransformIsImmediate() const override { return true; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;

private:
    ZDataValue mLow;
    ZDataValue mHigh;
};
