#pragma once
#include "KavriMeasurementMacro.h"

// p0·a·b + p1·a + p2·b of inputs a and b; its absolute value when p3 > 0.
class KavriMacro2InCombo : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::TwoInCombo; }
};
