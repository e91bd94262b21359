#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// valueAt(n, data) and timeAt(n, data): the value or time of row n - 1 alone.
class ZCalcIndexedTransform : public ZCalcFunctionTransform
{
public:
    ZCalcIndexedTransform(bool value, double rowNumber);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;

private:
    bool mValue;
    bool mFound = false;
    double mWantedRow;
    ZDataValue mCaptured;
};
