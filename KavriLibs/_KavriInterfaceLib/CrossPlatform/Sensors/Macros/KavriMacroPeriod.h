#pragma once
#include "KavriMeasurementMacro.h"
#include <vector>

// Period from successive peaks of input 0 over a sliding window of p2 seconds: p0 and p1 are the
// hysteresis bands in percent of the window's range, p3 / (time between peaks) is the value.
class KavriMacroPeriod : public KavriMeasurementMacro
{
public:
    static constexpr int kMaximumWindow = 9999;

    using KavriMeasurementMacro::KavriMeasurementMacro;

    void ResetMacro() override;
    void CalcProc() override;
    bool HasRegularTimeInterval() override { return false; }
    KavriMacroKind GetKind() const override { return KavriMacroKind::Period; }
    int GetWindowSize() const { return static_cast<int>(mWindow.size()); }

private:
    bool FindPeak(int& best) const;

    int mCount = 0;
    std::vector<ZPointEx<double>> mWindow;
    int mLast = 0;
    double mMaximum = 0.0;
    double mMinimum = 0.0;
};
