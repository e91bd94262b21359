#pragma once
#include "KavriMeasurementMacro.h"

// Passes on the point of one of its inputs, chosen by the sensor.
class KavriMacroSelect : public KavriMeasurementMacro
{
public:
    using KavriMeasurementMacro::KavriMeasurementMacro;

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return KavriMacroKind::Select; }
    // Selects input i; an index outside the inputs changes nothing.
    void SetIndex(int i);
    int GetIndex() const { return mSelectedIndex; }
    KavriMeasurementMacro* GetSelected() const { return mSelected; }

private:
    int mSelectedIndex = 0;
    KavriMeasurementMacro* mSelected = nullptr;
};
