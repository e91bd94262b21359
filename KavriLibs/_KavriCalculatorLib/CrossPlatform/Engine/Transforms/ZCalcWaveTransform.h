#pragma once
#include "ZCalcFunctionTransformWHP.h"

// period(a, b, c, data) and amplitude(a, b, c, data): once per cycle, the x distance between two crests
// or the second crest's height above the cycle's mean. A crest is a run above a percent below the
// maximum, and crests must be parted by a fall below b percent above the minimum.
class ZCalcWaveTransform : public ZCalcFunctionTransformWHP
{
public:
    ZCalcWaveTransform(ZCalcParserLib::FuncType type, double a, double b, double c);

    std::unique_ptr<ZCalcFunctionBaseTransform> Clone() const override;
    void InitializeTransform() override;
    int EvaluateTransform(const ZDataPoint2D& in, ZDataPoint2D& out) override;
    using ZCalcFunctionTransformWHP::EvaluateTransform;

    // The mean of the usable y numbers from first to last, both included; 0 when none is usable.
    double GetPeakToPeakMean(ZCalcDataHistory::Iterator first, ZCalcDataHistory::Iterator last) const;

private:
    double mA;
    double mB;
    double mLowFraction;
    double mHighFraction;
    double mMinimumSpan;
    double mFirstX = 0.0;
};
