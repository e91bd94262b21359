#include "ZSoftTrigger.h"
#include "ZDataIdentifiers.h"

using ExperimentControls::Error;

ZSoftTrigger::ZSoftTrigger(ExperimentControls::ZTriggerManager* manager, ZFrameControl* frameControl)
    : ZTrigger(ZData::NullDataSourceID), mFrameControl(frameControl), mManager(manager)
{
}

ZSoftTrigger::~ZSoftTrigger() = default;

Error::Enum ZSoftTrigger::SetFrameMode(ZData::FrameMode::Enum)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::SetValueThreshold(const ZPhysicalQuantity&)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::SetBehavior(ZData::TriggerMode::Enum)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::AddGatedDataSource(ZData::IDataBundle*)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::RemoveGatedDataSource(ZData::IDataBundle*)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::SetSwitchingDataSource(ZData::IDataBundle*, unsigned int)
{
    return Error::NotImplemented;
}
Error::Enum ZSoftTrigger::SetSamplingRate(const SamplingRate&)
{
    return Error::NotImplemented;
}
bool ZSoftTrigger::Test(const ZDataValue&)
{
    return false;
}
Error::Enum ZSoftTrigger::SetDataLength(const Conditions::ConditionBuffers&)
{
    return Error::NotImplemented;
}
void ZSoftTrigger::Trigger(double) {}
void ZSoftTrigger::Clone(const ZCondition&) {}
void ZSoftTrigger::StartTesting() {}
void ZSoftTrigger::StopTesting() {}
QString ZSoftTrigger::GetBundleOwnerDescription()
{
    return QString();
}
