#pragma once
#include "KavriMeasurementMacro.h"

// Two-point calibration of its input over parameters 0 to 3 (x1, y1, x2, y2): the line through both
// points, its intercept the mean of theirs. In delay mode each value is output one record late.
class KavriMacroSimpleCal : public KavriMeasurementMacro
{
public:
    static constexpr int kCalFlagCount = 4;

    explicit KavriMacroSimpleCal(KavriMeasurement* owner = nullptr, bool factory = false)
        : KavriMeasurementMacro(owner), mFactory(factory)
    {
    }

    void CalcProc() override;
    void ResetMacro() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::SimpleCal; }

    // Slope and intercept of the calibration line; false when the points do not define one. Inline: it
    // runs once per sample, and the line is derived again only when a point differs.
    bool GetLine(double& slope, double& intercept) const
    {
        // Compared as values: a NaN point never matches, so such a line is derived (and refused) each time.
        if (!mLineKnown || mParameters[0] != mLinePoints[0] || mParameters[1] != mLinePoints[1] ||
            mParameters[2] != mLinePoints[2] || mParameters[3] != mLinePoints[3])
            DeriveLine();
        if (!mLineValid)
            return false;
        slope = mSlope;
        intercept = mIntercept;
        return true;
    }
    void GetCalibrationPoint1(double& input, double& calibrated) const;
    void GetCalibrationPoint2(double& input, double& calibrated) const;
    void SetCalibrationPoint1(double input, double calibrated);
    void SetCalibrationPoint2(double input, double calibrated);
    void GetStandardCalibrationPoints(double& x1, double& y1, double& x2, double& y2) const;
    void SetStandardCalibrationPoints(double x1, double y1, double x2, double y2);
    bool GetCalFlag(int k) const { return k >= 0 && k < kCalFlagCount && mCalFlags[k]; }
    void SetCalFlag(int k, bool on);
    bool IsDelayMode() const { return mDelayMode; }
    void SetDelayMode(bool delay) { mDelayMode = delay; }
    bool IsFactory() const { return mFactory; }

private:
    void DeriveLine() const;

    bool mCalFlags[kCalFlagCount] = {};
    bool mDelayMode = false;
    ZPointEx<double> mPrevious;
    bool mPrimed = false;
    bool mFactory;
    double mStandard[4] = {};
    // The line last derived and the points it was derived from: parameters change rarely, samples
    // arrive by the thousand, so the division is redone only when a point differs.
    mutable double mLinePoints[4] = {};
    mutable double mSlope = 0.0;
    mutable double mIntercept = 0.0;
    mutable bool mLineValid = false;
    mutable bool mLineKnown = false;
};
