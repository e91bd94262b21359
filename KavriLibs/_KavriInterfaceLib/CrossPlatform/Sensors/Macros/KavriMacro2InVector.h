#pragma once
#include "KavriMeasurementMacro.h"

// Length of the vector of two inputs.
class KavriMacro2InVector : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::TwoInVector; }
};
