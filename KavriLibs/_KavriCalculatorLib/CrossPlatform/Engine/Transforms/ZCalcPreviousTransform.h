#pragma once
#include "ZCalcFunctionTransformWHP.h"

// previous(n, data): the value n rows back; diff(n, data): the change since then.
class ZCalcPreviousTransform : public ZCalcFunctionTransformWHP
{
public:
    ZCalcPreviousTransform(unsigned int distance, bool difference);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWHP::EvaluateTransform;

private:
    unsigned int mDistance;
    bool mDifference;
};
