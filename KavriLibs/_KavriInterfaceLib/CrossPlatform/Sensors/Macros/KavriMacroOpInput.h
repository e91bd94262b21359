#pragma once
#include "KavriMacroOperation.h"

class KavriMeasurementMacro;

// A '[n]' leaf: the current output of measurement n's macro of the same sensor.
class KavriMacroOpInput : public KavriMacroOperation
{
public:
    explicit KavriMacroOpInput(int measurementID) : mMeasurementID(measurementID) {}

    bool DoCalc() override;

    int GetMeasurementID() const { return mMeasurementID; }
    KavriMeasurementMacro* GetMacro() const { return mMacro; }
    // Binds the leaf; a constant macro hands on no time.
    void Bind(KavriMeasurementMacro* macro);

private:
    int mMeasurementID;
    KavriMeasurementMacro* mMacro = nullptr;
};
