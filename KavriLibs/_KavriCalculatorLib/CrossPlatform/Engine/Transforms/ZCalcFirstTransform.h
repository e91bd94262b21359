/*
 * Declares a running transform that keeps one value and a flag for whether it has been taken.
 * Unlike the running mean and count, it replaces the base's recalculation question and indexed row
 * entry with its own versions.
 */
#pragma once
#include "ZCalcFunctionTransformWD.h"
#include "ZDataValue.h"

// first(data): the column's first value on every row.
class ZCalcFirstTransform : public ZCalcFunctionTransformWD
{
public:
    ZCalcFirstTransform();

    bool TransformRequiresRecalculationFromIndex(unsigned int index, unsigned int& fromIndex) override;
    int EvaluateTransform(unsigned int index, const ZDataPoint2D& in, ZDataPoint2D& out) override;
    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWD::EvaluateTransform;

private:
    bool mHaveFirst = false;
    ZDataValue mFirst;
};
