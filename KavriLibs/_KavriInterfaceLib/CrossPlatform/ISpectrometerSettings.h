/*
 * Lets callers adjust a spectrometer's acquisition, lamp and converter settings and manage its
 * stored reference and dark data, without depending on the interface class that implements them.
 */
#pragma once

namespace Vorlan
{
// The settings of a USB spectrometer interface, in slot order. The interface object owns itself;
// callers never delete through this part of it.
class ISpectrometerSettings
{
public:
    // Whole microseconds, so 1.5 ms is passed as 1500.
    virtual bool SetIntegrationTime(int microseconds) = 0;
    virtual bool SetAveraging(int count) = 0;
    virtual bool SetBoxcarWidth(int halfWidth) = 0;
    virtual bool SetTimeAcquisitionWavelength(double nanometres) = 0;
    virtual bool SetTimeAcquisitionBandwidth(double nanometres) = 0;
    virtual bool SetLampState(int lamp, bool on) = 0;
    // Lamp intensity has no getter here, unlike lamp state, so a caller that needs the value later
    // must keep it.
    virtual bool SetLampIntensity(int lamp, int value) = 0;
    virtual bool SetColorTemperature(double kelvin) = 0;
    virtual bool SetStoredFlag(bool flag) = 0;
    virtual bool SetAdcGain(int gain) = 0;
    virtual bool SetAdcOffset(int offset) = 0;
    virtual int GetIntegrationTime() = 0;
    virtual int GetAveraging() = 0;
    virtual int GetBoxcarWidth() = 0;
    virtual double GetTimeAcquisitionWavelength() = 0;
    virtual double GetTimeAcquisitionBandwidth() = 0;
    virtual bool GetLampState(int lamp) = 0;
    virtual double GetColorTemperature() = 0;
    virtual bool GetStoredFlag() = 0;
    virtual int GetAdcGain() = 0;
    virtual int GetAdcOffset() = 0;
    virtual bool SaveReference() = 0;
    virtual bool SaveDark() = 0;
    virtual bool HasReference() = 0;
    virtual bool HasDark() = 0;
    virtual bool ClearCalibration() = 0;
    virtual bool AutoSetIntegrationTime() = 0;

protected:
    // Protected, so deleting through an ISpectrometerSettings pointer does not compile. That is
    // why the destructor need not be virtual.
    ~ISpectrometerSettings() = default;
};
} // namespace Vorlan
