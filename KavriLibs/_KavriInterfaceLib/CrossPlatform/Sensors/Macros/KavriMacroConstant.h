#pragma once
#include "KavriMeasurementMacro.h"

// Always valid with the value set from the catalogue, restored or set by the user.
class KavriMacroConstant : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override { mValid = true; }
    KavriMacroKind GetKind() const override { return KavriMacroKind::Constant; }
};
