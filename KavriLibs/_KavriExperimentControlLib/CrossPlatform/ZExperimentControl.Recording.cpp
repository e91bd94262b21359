#include "ISensor.h"
#include "ISensorSettings.h"
#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"
#include <limits>

namespace ExperimentControls
{
bool ZExperimentControl::StartRecording(Namespaces::ZNumberedObjectID&)
{
    return false;
}

bool ZExperimentControl::ResumeRecording(Namespaces::ZNumberedObjectID&)
{
    return false;
}

bool ZExperimentControl::StartHarvestingData(const Vorlan::SensorCollection&, Namespaces::ZNumberedObjectID&,
                                             bool)
{
    return false;
}

bool ZExperimentControl::GetCanStartRecording() const
{
    return false;
}

Error::Enum ZExperimentControl::KeepSample()
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::SetManualSamplingTarget(const ZData::ZDataAddress&)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::SetManualSamplingTargets(const QVector<ZData::ZDataAddress>&)
{
    return Error::NotImplemented;
}

QVector<ZData::ZDataAddress> ZExperimentControl::GetManualSamplingTargets() const
{
    return manualSamplingTargets;
}

int ZExperimentControl::StartHarvesting()
{
    return Error::NotImplemented;
}

void ZExperimentControl::OnStartConditionTriggered(Conditions::ICondition&,
                                                   Conditions::ZConditionTriggeredEventArgs&)
{
}

void ZExperimentControl::OnStopConditionTriggered(Conditions::ICondition&,
                                                  Conditions::ZConditionTriggeredEventArgs&)
{
}

void ZExperimentControl::OnDownloadLoggedDataQuery(Vorlan::IVorlan&, Vorlan::DownloadLoggedDataQueryArgs&) {}

Error::Enum ZExperimentControl::Idle2Recording(State::Enum&)
{
    return Error::NotImplemented;
}
namespace
{
// The hardware manager's code for a parameter the hardware refused.
constexpr int kBadParameterValue = 4;
} // namespace

int ZExperimentControl::PrepareHardware(ZData::RecordingMode::Enum mode)
{
    lastHardwareError = NoHardwareError;
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    if (hw == nullptr || !workingSettings)
        return lastHardwareError;
    for (Vorlan::ISensor* sensor : hw->GetConnectedSensors())
    {
        if (sensor == nullptr || !sensor->CanChangeSampleRate())
            continue;
        const ISensorSettings* own = workingSettings->GetSensorSettings().Find(sensor->GetEUID());
        SamplingRate rate = SamplingRate::Null;
        switch (mode)
        {
        case ZData::RecordingMode::FastMonitor:
            rate = own != nullptr ? own->GetSamplingRate() : SamplingRate::Null;
            if (own == nullptr || rate == SamplingRate::Null)
                rate = workingSettings->GetCommonSamplingRate();
            break;
        case ZData::RecordingMode::Continuous:
        case ZData::RecordingMode::Manual:
            if (workingSettings->GetUseCommonSamplingRate())
                rate = workingSettings->GetCommonSamplingRate();
            else if (own != nullptr)
                rate = own->GetSamplingRate();
            break;
        default:
            break;
        }
        const SamplingRate seconds = rate.toSeconds();
        const double period =
            seconds.IsValidNumber() ? seconds.GetValue() : std::numeric_limits<double>::quiet_NaN();
        lastHardwareError = sensor->SetSamplePeriod(period) ? NoHardwareError : kBadParameterValue;
        if (lastHardwareError != NoHardwareError)
            return lastHardwareError;
    }
    return lastHardwareError;
}

int ZExperimentControl::StartSampling()
{
    lastHardwareError = NoHardwareError;
    Vorlan::IVorlan* hw = Vorlan::Hardware();
    if (hw == nullptr)
        return lastHardwareError;
    hw->SetDataDeliverySuspended(false);
    lastHardwareError = hw->StartSampling(false);
    return lastHardwareError;
}
} // namespace ExperimentControls
