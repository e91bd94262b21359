#pragma once
#include "KavriMeasurementMacro.h"

// Distance from an ultrasonic echo time in microseconds (input 0), p0 the speed of sound. At fast rates
// each distance is corrected for the target's motion with the next echo, so it comes one sample late,
// placed on its own ping time.
class KavriMacroUSoundPos : public KavriMeasurementMacro
{
public:
    static constexpr double kMicroseconds = 1000000.0;
    // At this sample period and slower the echo is taken as it is.
    static constexpr double kUncorrectedPeriod = 0.5;

    using KavriMeasurementMacro::KavriMeasurementMacro;

    void ResetMacro() override;
    void CalcProc() override;
    bool HasRegularTimeInterval() override { return AllInputsHaveRegularTimeInterval(); }
    bool IsFirstValueOnInterval() override { return AllInputsHaveFirstValueOnTimeInterval(); }
    KavriMacroKind GetKind() const override { return KavriMacroKind::USoundPos; }

private:
    bool mPrimed = false;
    ZPointEx<double> mPrevious;
};
