#pragma once
#include "KavriMeasurementMacro.h"

// Thermistor temperature in °C of the older sensor family from the voltage of input 0.
class KavriMacroVexoTemperature : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::VexoTemperature; }
};
