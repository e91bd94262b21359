/*
 * Keeps stored sensor rates in step with what the hardware reports. The constructor that takes an
 * id attaches both handlers, and each turns a period in seconds into a rate for the sensor's
 * entry. SensorSettingsChanged is raised even if the sensor has no entry.
 */
#include "IExperimentControl.h"
#include "ISensor.h"
#include "SensorEventArgs.h"
#include "ZExperimentSettings.h"
#include "ZSensorSettings.h"

// The settings set follows the rates the hardware reports for its sensors.

namespace ExperimentControls
{
namespace
{
SamplingRate PeriodRate(double period)
{
    return SamplingRate(period, ZData::UnitType::Seconds);
}
} // namespace

void ZExperimentSettings::OnSensorSampleRateChanged(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    IExperimentSettings* current = mControl != nullptr ? mControl->GetCurrentSettings() : nullptr;
    if (sensor == nullptr || current == nullptr || current->GetID() != mID)
        return;
    SamplingRate rate = PeriodRate(sensor->GetSamplePeriod(true));
    if (ISensorSettings* entry = mSensorSettings.Find(sensor->GetEUID()))
    {
        // The entry keeps its own unit: a period of 0.05 s becomes 20 Hz in an entry that uses
        // hertz.
        rate.ConvertTo(entry->GetSamplingRate().GetUnit());
        entry->SetSamplingRate(rate, false);
    }
    RaiseSettingsEvent(SensorSettingsChanged);
}

void ZExperimentSettings::OnSensorMaxSampleRateChanged(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr || !sensor->CanChangeSampleRate())
        return;
    const SamplingRate fastest = PeriodRate(sensor->GetFastestSamplePeriod(true, true));
    if (ISensorSettings* entry = mSensorSettings.Find(sensor->GetEUID()))
    {
        auto* settings = dynamic_cast<ZSensorSettings*>(entry);
        // A rate within the new limit stays and only its list of valid rates is refreshed;
        // otherwise the entry drops to the limit.
        if (settings != nullptr && !ZSensorSettings::IsFaster(entry->GetSamplingRate(), fastest))
            settings->UpdateValidSamplingRates();
        else
            entry->SetSamplingRate(fastest, false);
    }
    RaiseSettingsEvent(SensorSettingsChanged);
}
} // namespace ExperimentControls
