/*
 * Copies x into y and keeps no state, so rows can come in any order and a row with an unusable y
 * still gives a result.
 */
#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// timeof(data): the row's independent value.
class ZCalcTimeofTransform : public ZCalcFunctionTransform
{
public:
    ZCalcTimeofTransform();

    bool TransformIsImmediate() const override { return true; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;
};
