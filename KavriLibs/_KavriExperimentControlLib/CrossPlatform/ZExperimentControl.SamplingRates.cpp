#include "ZExperimentControl.h"

namespace ExperimentControls
{
QVector<SamplingRate> ZExperimentControl::GetAllSamplingRates(Vorlan::ISensor*) const
{
    return {};
}

SamplingRate ZExperimentControl::GetSamplingRate(const ExperimentUID&) const
{
    return {};
}

SamplingRate ZExperimentControl::GetFastestSamplingRate() const
{
    return {};
}

int ZExperimentControl::SetSamplingRate(const ExperimentUID&, SamplingRate&, void*)
{
    return Error::NotImplemented;
}

int ZExperimentControl::SetSamplingRate(SamplingRate&, void*)
{
    return Error::NotImplemented;
}

int ZExperimentControl::GetLastSamplingRate(const ExperimentUID&, SamplingRate&) const
{
    return Error::NotImplemented;
}

void ZExperimentControl::SetDisableCommonSamplingRateForSingleSensor(bool) {}

bool ZExperimentControl::GetDisableCommonSamplingRateForSingleSensor() const
{
    return false;
}

Error::Enum ZExperimentControl::IncreaseSamplingRate(SamplingRate&)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::DecreaseSamplingRate(SamplingRate&)
{
    return Error::NotImplemented;
}
} // namespace ExperimentControls
