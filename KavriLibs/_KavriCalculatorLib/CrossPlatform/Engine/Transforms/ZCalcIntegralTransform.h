#pragma once
#include "ZCalcFunctionTransformWHP.h"
#include "ZDataValue.h"

// integral(data, x): the running trapezoid area over x, placed half way between a row and the one before.
class ZCalcIntegralTransform : public ZCalcFunctionTransformWHP
{
public:
    ZCalcIntegralTransform();

    bool TransformAlsoRequiresIndependentData() const override { return true; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    // Needs the row's independent value: 4.
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    int EvaluateTransform(const ZDataValue& x, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWHP::EvaluateTransform;

private:
    ZDataValue mArea;
};
