/*
 * Declares a linear conversion that takes its constructors from the base macro and supplies only
 * its calculation and kind.
 */
#pragma once
#include "KavriMeasurementMacro.h"

// parameter 0 × input + parameter 1.
class KavriMacroLinearConv : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::LinearConv; }
};
