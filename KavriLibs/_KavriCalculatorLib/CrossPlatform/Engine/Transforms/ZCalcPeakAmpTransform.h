#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// peakamp(width, data): half the spread of each window of the given width, at the row that closes it.
class ZCalcPeakAmpTransform : public ZCalcFunctionTransformWD
{
public:
    explicit ZCalcPeakAmpTransform(double width);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    double mWidth;
    double mWindowStart = 0.0;
    ZDataValue mSmallest;
    ZDataValue mLargest;
};
