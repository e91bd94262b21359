#pragma once
#include "ZCalcFunctionTransform.h"
#include "ZDataValue.h"

// timeAtValue(data, target): the time at which the data passes the target.
class ZCalcTimeAtValueTransform : public ZCalcFunctionTransform
{
public:
    explicit ZCalcTimeAtValueTransform(double target);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransform::EvaluateTransform;

private:
    double mTarget;
};
