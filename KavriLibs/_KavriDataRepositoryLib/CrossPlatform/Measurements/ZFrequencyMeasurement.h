#pragma once
#include <QString>

// The frequency column of spectra (data-source type 1008). Only its class-wide default name exists so
// far; the column itself comes with the spectral bundles.
class ZFrequencyMeasurement
{
public:
    static void SetDefaultName(const QString& name);
    static QString GetDefaultName();
};
