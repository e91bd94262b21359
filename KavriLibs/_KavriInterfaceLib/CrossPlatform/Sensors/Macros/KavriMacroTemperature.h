#pragma once
#include "KavriMeasurementMacro.h"

// Thermistor temperature in °C from the divider reading v of input 0 against a reference resistance,
// with one of four coefficient sets chosen by the resistance ratio.
class KavriMacroTemperature : public KavriMeasurementMacro
{
public:
    // p0 is the reference resistance in kilohms.
    KavriMacroTemperature(KavriMeasurement* owner, double p0);

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::Temperature; }
    int GetReference() const { return mReference; }

private:
    int mReference = 0;
    int mThreshold1 = 0;
    int mThreshold2 = 0;
    int mThreshold3 = 0;
};
