/*
 * Applies a two-point calibration line to the first input, either at once or one sample late.
 * CalcProc gets the line through GetLine, which calls DeriveLine only when the parameters differ
 * from the points last used. The setters therefore just write the parameters and need not clear
 * the cached line.
 */
#include "KavriMacroSimpleCal.h"
#include <algorithm>
#include <cmath>

void KavriMacroSimpleCal::DeriveLine() const
{
    const double x1 = mParameters[0], y1 = mParameters[1], x2 = mParameters[2], y2 = mParameters[3];
    mLineValid = false;
    // Equal x values would divide by zero, so the line stays invalid and CalcProc yields no value.
    if (x2 != x1)
    {
        mSlope = (y2 - y1) / (x2 - x1);
        // Points (1, 3) and (3, 7) give slope 4 / 2 = 2 and intercept (7 + 3 - 4 × 2) / 2 = 1.
        mIntercept = (y2 + y1 - (x2 + x1) * mSlope) / 2;
        // Refuses lines from NaN or infinite points and from overflow.
        mLineValid = std::isfinite(mSlope) && std::isfinite(mIntercept);
    }
    // The points are stored for a refused line too, so an unchanged bad pair without NaN is not
    // derived again on each sample.
    std::copy(mParameters, mParameters + 4, mLinePoints);
    mLineKnown = true;
}

void KavriMacroSimpleCal::CalcProc()
{
    KavriMeasurementMacro* in = mInputs.empty() ? nullptr : mInputs[0];
    double m = 0.0, b = 0.0;
    mValid = in && in->IsValid() && GetLine(m, b);
    if (!mValid)
        return;
    if (mDelayMode && !mOneShot)
    {
        const ZPointEx<double> current = in->GetPoint();
        // The first sample only fills the store. With slope 2 and intercept 1, inputs 5, 6, 7 give
        // no value, then 11, then 13.
        if (!mPrimed)
        {
            mPrimed = true;
            mPrevious = current;
            mValid = false;
            return;
        }
        mPoint.x = sSampleTime;
        mPoint.y = m * mPrevious.y + b;
        mPrevious = current;
        return;
    }
    mPoint.x = in->GetPoint().x;
    mPoint.y = m * in->GetValue() + b;
}

void KavriMacroSimpleCal::ResetMacro()
{
    // Without this the first output after a reset would come from a reading taken before it.
    mPrimed = false;
    KavriMeasurementMacro::ResetMacro();
}

void KavriMacroSimpleCal::GetCalibrationPoint1(double& input, double& calibrated) const
{
    input = mParameters[0];
    calibrated = mParameters[1];
}

void KavriMacroSimpleCal::GetCalibrationPoint2(double& input, double& calibrated) const
{
    input = mParameters[2];
    calibrated = mParameters[3];
}

void KavriMacroSimpleCal::SetCalibrationPoint1(double input, double calibrated)
{
    mParameters[0] = input;
    mParameters[1] = calibrated;
}

void KavriMacroSimpleCal::SetCalibrationPoint2(double input, double calibrated)
{
    mParameters[2] = input;
    mParameters[3] = calibrated;
}

void KavriMacroSimpleCal::GetStandardCalibrationPoints(double& x1, double& y1, double& x2, double& y2) const
{
    x1 = mStandard[0];
    y1 = mStandard[1];
    x2 = mStandard[2];
    y2 = mStandard[3];
}

void KavriMacroSimpleCal::SetStandardCalibrationPoints(double x1, double y1, double x2, double y2)
{
    mStandard[0] = x1;
    mStandard[1] = y1;
    mStandard[2] = x2;
    mStandard[3] = y2;
}

void KavriMacroSimpleCal::SetCalFlag(int k, bool on)
{
    if (k >= 0 && k < kCalFlagCount)
        mCalFlags[k] = on;
}
