#pragma once
#include "KavriMeasurementMacro.h"

// Accumulated position: each input 0 step adds step × p0 / p1. With skip-zero, a step of exactly 0
// after the first yields no point.
class KavriMacroRotaryPos : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    // The sensors whose zero steps carry no point.
    static bool SkipsZeroSteps(int sensorID);

    void ResetMacro() override;
    void CalcProc() override;
    bool HasRegularTimeInterval() override { return !mSkipZero; }
    KavriMacroKind GetKind() const override { return KavriMacroKind::RotaryPos; }
    void SetZeroOnStart(bool zero) override { mZeroOnStart = zero; }
    bool GetZeroOnStart() const override { return mZeroOnStart; }
    void SetSkipZero(bool skip) { mSkipZero = skip; }
    bool GetSkipZero() const { return mSkipZero; }

private:
    bool mStarted = false;
    double mPosition = 0.0;
    bool mZeroOnStart = true;
    bool mSkipZero = false;
};
