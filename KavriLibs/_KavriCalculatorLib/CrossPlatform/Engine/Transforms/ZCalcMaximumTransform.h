/*
 * Carries one running extreme from row to row, so rows must come in order from 0, where the base
 * class restarts it through InitializeTransform.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// max(data): the largest usable value so far.
class ZCalcMaximumTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcMaximumTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    ZDataValue mLargest;
};
