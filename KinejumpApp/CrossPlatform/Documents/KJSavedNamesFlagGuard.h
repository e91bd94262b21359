#pragma once
#include "ZLocaleSettings.h"

// While a document or the template is read, data sources do not take over the sensor-measurement names
// stored in it; the locale flag that says so goes back to its old value however the read ends.
class KJSavedNamesFlagGuard
{
public:
    KJSavedNamesFlagGuard() : mWas(Locale().ReadSavedSensorMeasurementNamesFromFile()) {}
    ~KJSavedNamesFlagGuard() { Locale().SetReadSavedSensorMeasurementNamesFromFile(mWas); }
    KJSavedNamesFlagGuard(const KJSavedNamesFlagGuard&) = delete;
    KJSavedNamesFlagGuard& operator=(const KJSavedNamesFlagGuard&) = delete;

    void Clear() { Locale().SetReadSavedSensorMeasurementNamesFromFile(false); }

private:
    static ZLocaleSettings& Locale() { return ZLocaleSettings::sLocaleSettingsInstance; }

    bool mWas;
};
