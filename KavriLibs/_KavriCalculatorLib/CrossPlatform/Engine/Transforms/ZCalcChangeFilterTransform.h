#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// chgfilter(change, data): only the rows that moved more than the change from the last one kept.
class ZCalcChangeFilterTransform : public ZCalcFunctionTransformWD
{
public:
    explicit ZCalcChangeFilterTransform(double change);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    bool mHaveLast = false;
    ZDataValue mLast;
    double mThreshold;
};
