/*
 * Describes one sensor's entry in a settings set: its rate, zeroing and connection state, with
 * three events that announce changes. SensorSettingsCollection stores such entries by sensor
 * identifier and deletes them through this interface, which needs the virtual destructor.
 */
#pragma once
#include "ISavable.h"
#include "SamplingRate.h"
#include "ZEvent.h"
#include "ZExperimentSensorSettingsEventArgs.h"
#include "ZSensorSamplingRateEventArgs.h"
#include <QList>
#include <QString>

namespace Vorlan
{
class ISensorInfo;
}

namespace ExperimentControls
{
class IExperimentControl;

// The experiment's settings of one sensor that can change its rate.
class ISensorSettings : public ISavable
{
public:
    ZEvent<ISensorSettings&, const ZExperimentSensorSettingsEventArgs&> SensorExperimentSettingsChanged;
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SamplingRateChanging;
    ZEvent<IExperimentControl&, Conditions::ZSensorSamplingRateEventArgs&> SamplingRateChanged;

    ~ISensorSettings() override = default;

    virtual bool GetIsConnected() const = 0;
    virtual SamplingRate GetSamplingRate() const = 0;
    // The flag has no default, so each caller states whether the hardware is to be set as well.
    virtual int SetSamplingRate(SamplingRate rate, bool setHardware) = 0;
    virtual bool GetCanZeroSensor() const = 0;
    virtual int ZeroSensor() = 0;
    virtual QList<SamplingRate> GetValidSamplingRates() = 0;
    virtual bool CanChangeSamplingRate() const = 0;
    virtual int IncreaseSamplingRate() = 0;
    virtual int DecreaseSamplingRate() = 0;
    virtual bool CanIncreaseSamplingRate() = 0;
    virtual bool CanDecreaseSamplingRate() = 0;
    // The rate goes in and comes out through the reference, so the caller finds the result in its
    // own variable.
    virtual int TruncateSamplingRate(SamplingRate& rate) = 0;
    virtual Vorlan::ISensorInfo* GetSensorinfo() = 0;
    virtual QString toString() const = 0;
    virtual void SetIsConnected(bool connected) = 0;
};
} // namespace ExperimentControls
