#pragma once
#include "ZCalcFunctionTransformWHP.h"

// avgfilter(n, data): one mean per block of n rows, placed between the block's first and last x.
class ZCalcAverageFilterTransform : public ZCalcFunctionTransformWHP
{
public:
    explicit ZCalcAverageFilterTransform(unsigned int count);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWHP::EvaluateTransform;

private:
    unsigned int mCount;
};
