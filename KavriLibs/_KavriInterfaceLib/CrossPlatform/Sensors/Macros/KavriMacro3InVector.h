#pragma once
#include "KavriMeasurementMacro.h"

// Length of the vector of three inputs.
class KavriMacro3InVector : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::ThreeInVector; }
};
