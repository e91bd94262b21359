/*
 * Keeps a single value between rows; unusable input leaves it as it is, and a clone starts empty
 * instead of taking it over.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// min(data): the smallest usable value so far.
class ZCalcMinimumTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcMinimumTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    ZDataValue mSmallest;
};
