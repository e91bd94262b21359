#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// limit(low, high, data) clamps to the bounds; filter(low, high, data) withholds rows outside them.
class ZCalcFilterTransform : public ZCalcFunctionTransform
{
public:
    ZCalcFilterTransform(ZCalcParserLib::FuncType type, double low, double high, bool filter);

    bool TransformIsImmediate() const override { return !mFilter; }
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;

private:
    bool mFilter;
    ZDataValue mLow;
    ZDataValue mHigh;
};
