#pragma once
#include <QString>

// The frequency column of spectra (data-source type 1008): its class-wide default name.
class ZFrequencyMeasurement
{
public:
    static void SetDefaultName(const QString& name);
    static QString GetDefaultName();
};
