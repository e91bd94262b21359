/*
 * Declares a running transform whose only state of its own is one integer, which relies on the
 * base class to feed rows in order from row 0.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// count(data): how many rows so far.
class ZCalcCountTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcCountTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    int mCount = 0;
};
