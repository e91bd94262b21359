#pragma once
#include "KavriMeasurementMacro.h"

// Absorbance from percent transmittance: 2 − log10 of the input clamped to [0.1, 100].
class KavriMacroAbsorbance : public KavriMeasurementMacro
{
public:
    static constexpr double kMinTransmittance = 0.1;
    static constexpr double kMaxTransmittance = 100.0;

    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::Absorbance; }
};
