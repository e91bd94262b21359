#pragma once
#include "KavriMeasurementMacro.h"

// Counts input 0 over a gate of p0 seconds and yields p0 × p1 / (count × T²) once per gate; 0 when a
// reading in the gate was below the low-count mark.
class KavriMacroRate : public KavriMeasurementMacro
{
public:
    static constexpr double kLowCount = 3.0;

    using KavriMeasurementMacro::KavriMeasurementMacro;

    void ResetMacro() override;
    void CalcProc() override;
    bool HasRegularTimeInterval() override { return false; }
    KavriMacroKind GetKind() const override { return KavriMacroKind::Rate; }

private:
    double mElapsed = 0.0;
    double mCount = 0.0;
    bool mLow = false;
};
