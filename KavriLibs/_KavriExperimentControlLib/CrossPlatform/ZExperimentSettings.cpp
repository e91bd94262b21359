#include "ZExperimentSettings.h"
#include "ExperimentControlError.h"

namespace ExperimentControls
{
ZExperimentSettings* ZExperimentSettings::sDefaultSettings = nullptr;

ZExperimentSettings::ZExperimentSettings() = default;

ZExperimentSettings::ZExperimentSettings(unsigned int id) : mID(id) {}

ZExperimentSettings::~ZExperimentSettings()
{
    mSensorSettings.Clear();
    mRemovedSensorSettings.Clear();
}

ZExperimentSettings* ZExperimentSettings::DefaultSettings()
{
    return nullptr;
}

void ZExperimentSettings::DeleteDefaultSettings() {}

void ZExperimentSettings::Initialize() {}

void ZExperimentSettings::Reset() {}

void ZExperimentSettings::Clone(const ZExperimentSettings&) {}

void ZExperimentSettings::Clear() {}

void ZExperimentSettings::Save(QDomElement&) {}

void ZExperimentSettings::Open(QDomElement&) {}

unsigned int ZExperimentSettings::GetID() const
{
    return mID;
}

unsigned int ZExperimentSettings::GetAssociatedID() const
{
    return 0;
}

void ZExperimentSettings::SetAssociatedID(unsigned int) {}

bool ZExperimentSettings::GetSettingsAreActive() const
{
    return false;
}

bool ZExperimentSettings::GetSettingsAreCurrent() const
{
    return false;
}

ToolMode::Enum ZExperimentSettings::GetToolMode() const
{
    return ToolMode::Record;
}

void ZExperimentSettings::SetToolMode(ToolMode::Enum) {}

SamplingRate ZExperimentSettings::GetMaxCommonSamplingRate() const
{
    return {};
}

SamplingRate ZExperimentSettings::GetMinCommonSamplingRate() const
{
    return {};
}

SamplingRate ZExperimentSettings::GetCommonSamplingRate()
{
    return {};
}

int ZExperimentSettings::SetCommonSamplingRate(SamplingRate)
{
    return Error::NotImplemented;
}

bool ZExperimentSettings::GetCanUseCommonSamplingRate()
{
    return false;
}

ExperimentUID ZExperimentSettings::GetTargetSensor() const
{
    return {};
}

void ZExperimentSettings::SetTargetSensor(const ExperimentUID&) {}

QList<SamplingRate> ZExperimentSettings::GetValidCommonSamplingRates()
{
    return {};
}

bool ZExperimentSettings::GetUseCommonSamplingRate() const
{
    return false;
}

void ZExperimentSettings::_SetUseCommonSamplingRate(bool) {}

int ZExperimentSettings::IncreaseCommonSamplingRate()
{
    return Error::NotImplemented;
}

int ZExperimentSettings::DecreaseCommonSamplingRate()
{
    return Error::NotImplemented;
}

bool ZExperimentSettings::CanChangeSamplingRate() const
{
    return false;
}

bool ZExperimentSettings::CanIncreaseCommonSamplingRate()
{
    return false;
}

bool ZExperimentSettings::CanDecreaseCommonSamplingRate()
{
    return false;
}

const SensorSettingsCollection& ZExperimentSettings::GetSensorSettings() const
{
    return mSensorSettings;
}

ISensorSettings* ZExperimentSettings::GetActiveSensorSettings()
{
    return nullptr;
}

void ZExperimentSettings::SetActiveSensor(ISensorSettings*, bool) {}

void ZExperimentSettings::SetActiveSensor(ExperimentUID, bool) {}

bool ZExperimentSettings::CanChangeActiveSensor() const
{
    return false;
}

ZData::RecordingMode::Enum ZExperimentSettings::GetRecordingMode() const
{
    return ZData::RecordingMode::Continuous;
}

void ZExperimentSettings::SetRecordingMode(ZData::RecordingMode::Enum) {}

bool ZExperimentSettings::GetRemoteRecording() const
{
    return false;
}

void ZExperimentSettings::SetRemoteRecording(bool) {}

Conditions::ICondition* ZExperimentSettings::GetStartCondition()
{
    return nullptr;
}

Conditions::ICondition* ZExperimentSettings::GetStopCondition()
{
    return nullptr;
}

Namespaces::ZNumberedObjectID ZExperimentSettings::GetPlaybackRun() const
{
    return {};
}

void ZExperimentSettings::SetPlaybackRun(Namespaces::ZNumberedObjectID) {}

QMap<unsigned int, double> ZExperimentSettings::GetPlaybackRunPositions()
{
    return {};
}

void ZExperimentSettings::SetPlaybackPosition(unsigned int, double) {}

double ZExperimentSettings::GetPlaybackPosition(unsigned int)
{
    return 0.0;
}

void ZExperimentSettings::ClearPlaybackPosition(unsigned int) {}

void ZExperimentSettings::SetPlaybackSpeed(int) {}

int ZExperimentSettings::GetPlaybackSpeed() const
{
    return Error::NotImplemented;
}

void ZExperimentSettings::ResumePlayback() {}

bool ZExperimentSettings::GetPlaybackRepeat()
{
    return false;
}

void ZExperimentSettings::SetPlaybackRepeat(bool) {}

QList<SamplingRate> ZExperimentSettings::GetCommonSamplingRates() const
{
    return {};
}

int ZExperimentSettings::SetSamplingRate(Vorlan::ISensorInfo*, SamplingRate&)
{
    return Error::NotImplemented;
}

int ZExperimentSettings::SetSamplingRate(Vorlan::SensorCollection&, SamplingRate&)
{
    return Error::NotImplemented;
}

bool ZExperimentSettings::CanChangeHardwareSamplingRate() const
{
    return false;
}

ExperimentUID ZExperimentSettings::GetActiveSensor()
{
    return {};
}

void ZExperimentSettings::OnSensorConnected(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnSensorReconnected(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnSensorDisconnected(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnSensorTurnedOnOrOff(Vorlan::ISensorInfo*, bool) {}

void ZExperimentSettings::OnSensorAdded(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnSensorRemoved(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnSensorRestored(Vorlan::ISensorInfo*) {}

void ZExperimentSettings::OnInterfaceAdded(Vorlan::IInterface&) {}

void ZExperimentSettings::OnInterfaceRemoved(Vorlan::IInterface&) {}

void ZExperimentSettings::OnChannelPluged(Vorlan::IInterfaceChannel&) {}

void ZExperimentSettings::OnChannelUnpluged(Vorlan::IInterfaceChannel&) {}

void ZExperimentSettings::OnDigitalEvent(Vorlan::DigitalEventArgs&) {}

void ZExperimentSettings::OnSensorExperimentSettingsChanged(ISensorSettings&,
                                                            const ZExperimentSensorSettingsEventArgs&)
{
}

void ZExperimentSettings::OnSensorMaxSampleRateChanged(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) {}

void ZExperimentSettings::OnSensorSampleRateChanged(Vorlan::IVorlan&, Vorlan::SensorEventArgs&) {}

void ZExperimentSettings::OnSensorSamplingRateChanging(IExperimentControl&,
                                                       Conditions::ZSensorSamplingRateEventArgs&)
{
}

void ZExperimentSettings::OnSensorSamplingRateChanged(IExperimentControl&,
                                                      Conditions::ZSensorSamplingRateEventArgs&)
{
}

QString ZExperimentSettings::toString() const
{
    return {};
}

void ZExperimentSettings::OnSettigsActivated() {}

void ZExperimentSettings::OnSettigsDeactivating() {}
} // namespace ExperimentControls
