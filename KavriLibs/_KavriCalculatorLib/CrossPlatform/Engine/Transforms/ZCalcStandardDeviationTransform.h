/*
 * Holds just the row count, the sum and the sum of squares, from which each result is worked out
 * without keeping or rereading the earlier rows.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// stddev(data): the running sample standard deviation.
class ZCalcStandardDeviationTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcStandardDeviationTransform();

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    int mCount = 0;
    ZDataValue mSum;
    ZDataValue mSumOfSquares;
};
