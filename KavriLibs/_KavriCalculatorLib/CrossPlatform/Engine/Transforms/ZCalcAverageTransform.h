/*
 * Declares a running transform whose whole state of its own is one row count and one data-value
 * sum, so memory stays constant however long the column is.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// avg(data): the running mean over every row so far.
class ZCalcAverageTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcAverageTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    int mCount = 0;
    ZDataValue mSum;
};
