/*
 * Reads and changes how fast sensors sample, for one sensor, for the sensor behind a measurement
 * ID, or for the connected sensors together. The ID and common forms of SetSamplingRate both end
 * in the sensor form, which raises SamplingRateChanging, may write the period to the hardware, and
 * raises SamplingRateChanged with the result. Rates become periods in seconds on the way to a
 * sensor and rates again on the way back. lastRateSensor and lastSamplingRate remember the latest
 * change for GetLastSamplingRate. A file-wide counter refuses a change started from within another
 * one.
 */
#include "IRepository.h"
#include "IMeasurement.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "SamplingRateOrder.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include <limits>

namespace ExperimentControls
{
namespace
{
using Order = SamplingRateOrder;

// Set while one sensor's rate change runs; a change asked for from its notices is refused.
int sSingleSensorChangeGuard = 0;

// Holds the counter above zero for as long as it lives, so a cancelled call releases it too.
// Copying is deleted because a copy would lower the counter once more than it was raised.
class SingleSensorChangeGuard
{
public:
    SingleSensorChangeGuard() { ++sSingleSensorChangeGuard; }
    ~SingleSensorChangeGuard() { --sSingleSensorChangeGuard; }
    SingleSensorChangeGuard(const SingleSensorChangeGuard&) = delete;
    SingleSensorChangeGuard& operator=(const SingleSensorChangeGuard&) = delete;
};

// Writes the error's debug line and answers its code.
Error::Enum Refuse(Error::Enum code, int line)
{
    // The line comes in as an argument because __LINE__ written here would give this helper's own
    // line for each refusal.
    FireErrorEvent(code, __FILE__, line);
    return code;
}

// Monitoring is left out, so rates can still be changed while it runs.
bool CollectingOrReplaying(State::Enum state)
{
    return state == State::Waiting || state == State::Recording || state == State::Playback;
}

SamplingRate CurrentRate(Vorlan::ISensorInfo* sensor)
{
    return Order::FromPeriod(sensor->GetSamplePeriod(true));
}

// The period in seconds to ask a sensor for; NaN when the rate holds no number.
double RequestedPeriod(const SamplingRate& rate)
{
    // Works on a copy because ConvertTo changes the object it is called on, and the caller's rate
    // must keep its unit.
    SamplingRate seconds = rate;
    if (!seconds.ConvertTo(ZData::UnitType::Seconds))
        return std::numeric_limits<double>::quiet_NaN();
    return seconds.GetRealOrNaN();
}

Vorlan::ISensor* SensorOfMeasurement(const ExperimentUID& id)
{
    // The lookup goes from ID to measurement to hardware measurement to sensor. A null at one step
    // makes the answer null, so callers must check it.
    ZData::IRepository* repository = ZData::Repository();
    ZData::ISensorMeasurement* measurement =
        repository != nullptr ? repository->GetSensorMeasurement(id) : nullptr;
    Vorlan::IMeasurement* hardware = measurement != nullptr ? measurement->GetVorlanMeasurement() : nullptr;
    return hardware != nullptr ? hardware->GetSensor() : nullptr;
}

Vorlan::SensorCollection ConnectedSensors()
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    return hardware != nullptr ? hardware->GetConnectedSensors() : Vorlan::SensorCollection();
}
} // namespace

QVector<SamplingRate> ZExperimentControl::GetAllSamplingRates(Vorlan::ISensor* sensor) const
{
    QVector<SamplingRate> rates;
    if (sensor == nullptr)
        return rates;
    const IExperimentSettings* current = GetCurrentSettings();
    const bool fast = current != nullptr && current->GetRecordingMode() == ZData::RecordingMode::FastMonitor;
    const SamplingRate fastest = Order::FromPeriod(sensor->GetFastestSamplePeriod(true, fast));
    const SamplingRate hourly = Order::FromPeriod(3600.0);
    for (const SamplingRate& rung : ZExperimentSettings::GetSamplingRates())
    {
        // Keeps the rungs between one sample an hour and the sensor's fastest, both ends included.
        // With a fastest period of 0.01 s, a rung of 100 samples a second stays, one of 1000 is
        // dropped as too fast, and one with a period of 7200 s is dropped as slower than hourly.
        if (Order::NotFaster(hourly, rung) && Order::NotFaster(rung, fastest))
            rates.append(rung);
    }
    return rates;
}

SamplingRate ZExperimentControl::GetSamplingRate(const ExperimentUID& id) const
{
    Vorlan::ISensor* sensor = SensorOfMeasurement(id);
    return sensor != nullptr ? CurrentRate(sensor) : SamplingRate::Fastest;
}

SamplingRate ZExperimentControl::GetFastestSamplingRate() const
{
    // Starts from the slowest value so that a faster sensor replaces it: with periods of 1 s, 0.1
    // s and 0.5 s the result moves to 1 s, then to 0.1 s, and stays there. Without connected
    // sensors the answer is Slowest.
    SamplingRate fastest = SamplingRate::Slowest;
    for (Vorlan::ISensor* sensor : ConnectedSensors())
    {
        const SamplingRate rate = CurrentRate(sensor);
        if (Order::Slower(fastest, rate))
            fastest = rate;
    }
    return fastest;
}

int ZExperimentControl::SetSamplingRate(Vorlan::ISensor* sensor, SamplingRate& rate, bool setHardware,
                                        void* sender)
{
    // The test must come before the guard is created, or the call would refuse itself. It catches
    // handlers of the two events below that ask for another change while the counter is 1.
    if (sSingleSensorChangeGuard != 0)
        return Refuse(Error::NotSupported, __LINE__);
    SingleSensorChangeGuard guard;
    if (CollectingOrReplaying(state))
        return Refuse(Error::Ignored, __LINE__);
    const ExperimentUID id = sensor->GetEUID();
    // Announced before the sensor is touched, so a handler that sets Cancel leaves the hardware
    // and the last-change fields as they were.
    ZSamplingRateEventArgs changing(id, SamplingRate::Null, rate, sender);
    SamplingRateChanging.Raise(*this, changing);
    if (changing.Cancel)
        return Refuse(Error::Ignored, __LINE__);
    SamplingRate newRate = rate;
    if (setHardware)
    {
        // The sensor may settle on another period than the one asked for, so the later notice
        // carries the rate read back. Without setHardware it carries the requested rate and the
        // sensor keeps its period.
        sensor->SetSamplePeriod(RequestedPeriod(rate));
        newRate = CurrentRate(sensor);
    }
    // Taken after the write, so the fastest rate passed along already counts this sensor's new
    // period.
    const SamplingRate reference = GetFastestSamplingRate();
    lastRateSensor = id;
    lastSamplingRate = CurrentRate(sensor);
    ZSamplingRateEventArgs changed(id, reference, newRate, sender);
    SamplingRateChanged.Raise(*this, changed);
    return Error::Ok;
}

int ZExperimentControl::SetSamplingRate(const ExperimentUID& id, SamplingRate& rate, void* sender)
{
    if (state != State::Idle && state != State::Monitoring)
        return Refuse(Error::NotSupported, __LINE__);
    Vorlan::ISensor* sensor = SensorOfMeasurement(id);
    if (sensor == nullptr)
        return Refuse(Error::NotSupported, __LINE__);
    // A non-null sender is what turns on the hardware write; it is not passed on to the events.
    // Codes other than Ok come back as HardwareError, so a change cancelled by a handler reads
    // that way too.
    return SetSamplingRate(sensor, rate, sender != nullptr, nullptr) == Error::Ok ? Error::Ok
                                                                                  : Error::HardwareError;
}

// Answers the first failure of the sensors, after trying them all, so a refused change is not reported
// as done.
int ZExperimentControl::SetSamplingRate(SamplingRate& rate, void* sender)
{
    if (CollectingOrReplaying(state))
        return Refuse(Error::Ignored, __LINE__);
    SamplingRate seconds = rate;
    seconds.ConvertTo(ZData::UnitType::Seconds);
    int result = Error::Ok;
    for (Vorlan::ISensor* sensor : ConnectedSensors())
    {
        // The guard is released between sensors, so each one gets its own notices and can be
        // cancelled alone. If the second of three is cancelled, the other two can still change and
        // the result is Ignored.
        const int single = SetSamplingRate(sensor, seconds, sender != nullptr, nullptr);
        if (single == Error::Ok)
        {
            lastRateSensor = sensor->GetEUID();
            lastSamplingRate = CurrentRate(sensor);
        }
        else if (result == Error::Ok)
        {
            result = single;
        }
    }
    // With the ID cleared, the last change no longer points at one sensor. GetLastSamplingRate
    // then falls back to lastSamplingRate if no sensor is found for the empty ID.
    lastRateSensor = ExperimentUID();
    return result;
}

// Writes the period without the events, guard or state check of SetSamplingRate. On success rate
// becomes what the sensor took, in the caller's unit; on refusal it is left unchanged.
int ZExperimentControl::InternalSetSamplingRate(Vorlan::ISensor* sensor, SamplingRate& rate)
{
    // The sensor answers true when it refused the period.
    if (sensor->SetSamplePeriod(RequestedPeriod(rate)))
        return Refuse(Error::HardwareError, __LINE__);
    SamplingRate taken = CurrentRate(sensor);
    taken.ConvertTo(rate.GetUnit());
    rate = taken;
    return Error::Ok;
}

int ZExperimentControl::GetLastSamplingRate(const ExperimentUID&, SamplingRate& rate) const
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    Vorlan::ISensor* sensor = hardware != nullptr ? hardware->GetSensor(lastRateSensor) : nullptr;
    rate = sensor != nullptr ? CurrentRate(sensor) : lastSamplingRate;
    return Error::Ok;
}

void ZExperimentControl::SetDisableCommonSamplingRateForSingleSensor(bool disable)
{
    disableCommonSamplingRateForSingleSensor = disable;
}

bool ZExperimentControl::GetDisableCommonSamplingRateForSingleSensor() const
{
    return disableCommonSamplingRateForSingleSensor;
}

Error::Enum ZExperimentControl::IncreaseSamplingRate(SamplingRate& rate)
{
    auto it = settings.find(currentSettingsID);
    if (it == settings.end() || !it->second)
        return Refuse(Error::ItemDoesNotExist, __LINE__);
    // The step is taken within the current set's valid common rates, and no sensor is written
    // here. A false answer becomes Ignored without a debug line.
    return ZExperimentSettings::GetNextSamplingRate(it->second->GetValidCommonSamplingRates(), rate)
               ? Error::Ok
               : Error::Ignored;
}

Error::Enum ZExperimentControl::DecreaseSamplingRate(SamplingRate& rate)
{
    auto it = settings.find(currentSettingsID);
    if (it == settings.end() || !it->second)
        return Refuse(Error::ItemDoesNotExist, __LINE__);
    return ZExperimentSettings::GetPreviousSamplingRate(it->second->GetValidCommonSamplingRates(), rate)
               ? Error::Ok
               : Error::Ignored;
}
} // namespace ExperimentControls
