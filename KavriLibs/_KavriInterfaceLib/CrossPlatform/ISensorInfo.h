/*
 * Gives the view of a sensor that is enough to show it and to change its sampling, gain, scale,
 * timing and zeroing settings. The class stores nothing and leaves each operation to the
 * implementation. ISensor derives from it and adds the live measurements, channel handling and
 * persistence, so one sensor object answers through both types.
 */
#pragma once
#include "ExperimentUID.h"
#include "VorlanTypes.h"
#include <QList>
#include <QString>

namespace Vorlan
{
// What a sensor tells about itself and the settings every sensor answers, in slot order. The timing
// configuration type and measurement mask are plain integers (a bit index 0 to 31, 32 for none; a mask of
// measurement kinds 1, 2 and 4).
class ISensorInfo
{
public:
    virtual void SetName(const QString& name) = 0;
    virtual QString GetName() = 0;
    virtual int GetSensorID() = 0;
    virtual ExperimentUID GetEUID() = 0;
    virtual QString GetIconFileName() = 0;
    // ISensor declares an overload of this name that takes a measurement, which would hide this
    // one; a using-declaration there brings it back and depends on this name.
    virtual QString GetUniqueChannelIDString() = 0;
    virtual QString GetModel() = 0;
    // Hands out the info view of the measurements; the full measurement objects come from
    // ISensor::Measurements.
    virtual MeasurementInfoCollection MeasurementsInfo() const = 0;
    virtual MeasurementInfoCollection GetConstants() const = 0;
    virtual SensorCollection GetSensorsWithAssociatedSampleRates() const = 0;
    virtual int GetSampleCount() = 0;
    virtual QList<double> GetOfferedSamplePeriods() = 0;
    virtual bool IsVantixFamilySensor() = 0;
    virtual double GetSlowestSamplePeriod() = 0;
    // Periods run opposite to rates: the fastest period is the smallest number and the slowest the
    // largest. A period of 0.01 samples ten times as often as one of 0.1.
    virtual double GetFastestSamplePeriod(bool validate, bool burst) = 0;
    virtual double GetSamplePeriod(bool current) = 0;
    virtual double GetDefaultSamplePeriod() const = 0;
    // True only when the change was refused because sampling runs.
    virtual bool SetSamplePeriod(double period) = 0;
    virtual bool IsSensorConnected() const = 0;
    virtual bool IsSensorMarkedAsDisconnected() const = 0;
    virtual bool IsSensorEnabled() = 0;
    virtual bool IsSensorTurnedOn() = 0;
    // Enabled and turned on are two separate states, each with its own setter in ISensor; this
    // asks for both at once.
    virtual bool IsSensorEnabledAndOn() = 0;
    virtual bool SupportsCalibration() = 0;
    virtual bool SupportsPolynomialCalibration() = 0;
    virtual InterfaceChannelCollection GetInputChannels() = 0;
    virtual bool HasGainSettings() = 0;
    virtual void SetGainCode(int code) = 0;
    virtual int GetGainCode() = 0;
    virtual void SetSecondGainCode(int code) = 0;
    virtual int GetSecondGainCode() = 0;
    virtual int GetMaxGain() = 0;
    virtual int GetGainInputCount() = 0;
    virtual bool HasResolutionSetting() = 0;
    virtual int GetResolution() = 0;
    virtual void SetResolution(int resolution) = 0;
    virtual double GetRotationDistance() = 0;
    virtual void SetRotationDistance(double distance) = 0;
    virtual int GetCurrentLinearScaleType() const = 0;
    virtual bool HasLinearScales() = 0;
    virtual int GetUKTimingConfigurationType() = 0;
    virtual int GetUKTimingConfigurationMeasMask() = 0;
    // Type and mask are set in one call. Mask kinds combine by addition: kinds 1 and 4 give 5, and
    // all three give 7. Test the type for 32 before turning it into a bit, because shifting a
    // 32-bit integer by 32 is undefined in C++.
    virtual void SetUKTimingConfiguration(int type, int measurementMask) = 0;
    virtual bool SupportsZeroOnStart() = 0;
    virtual void SetZeroOnStart(bool zero) = 0;
    virtual bool GetZeroOnStart() = 0;
    virtual bool HasChangeSign() const = 0;
    virtual void SetChangeSign(bool changeSign) = 0;
    virtual bool GetChangeSign() const = 0;
    virtual void ZeroSensor() = 0;
    virtual void UnzeroSensor() = 0;
    virtual bool IsDigitalAdapter() const = 0;
    virtual bool IsAnalogAdapter() const = 0;
    virtual bool IsPhotogateTimer() = 0;
    virtual bool IsVexoAnalogSensor() const = 0;
    virtual bool IsVantixSensor() const = 0;
    virtual bool IsOnboardSensor() const = 0;
    virtual bool CanChangeSampleRate() const = 0;
    virtual int GetNumInputs() = 0;
    virtual int GetSensorDisplayOrder() const = 0;

    virtual ~ISensorInfo() = default;
};
} // namespace Vorlan
