#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// sum(data): the running sum; an empty row empties it until row 0 comes again.
class ZCalcSumTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcSumTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    ZDataValue mSum;
};
