#pragma once
#include "ZCalcFunctionTransformWHP.h"
#include "ZDerivativeCalculator.h"

// derivative(span, data, x): the averaging slope over the last span rows, placed at the window's middle.
class ZCalcDerivativeTransform : public ZCalcFunctionTransformWHP
{
public:
    explicit ZCalcDerivativeTransform(int span);

    bool TransformAlsoRequiresIndependentData() const override { return true; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    // Needs the row's independent value: 4.
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    int EvaluateTransform(const ZDataValue& x, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWHP::EvaluateTransform;

private:
    int mSpan;
    ZDerivativeCalculator mCalculator;
};
