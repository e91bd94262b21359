#include "ZTriggerInTheBox.h"
#include "ZDataIdentifiers.h"

using ExperimentControls::Error;

ZTriggerInTheBox::ZTriggerInTheBox(ExperimentControls::ZTriggerManager* manager)
    : ZTrigger(ZData::NullDataSourceID), mManager(manager)
{
}

ZTriggerInTheBox::~ZTriggerInTheBox() = default;

Error::Enum ZTriggerInTheBox::BeginTriggerUpdate()
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::EndTriggerUpdate()
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetActive(bool)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetOneShot(bool)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetFrameMode(ZData::FrameMode::Enum)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetValueThreshold(const ZPhysicalQuantity&)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetBehavior(ZData::TriggerMode::Enum)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::AddGatedDataSource(ZData::IDataBundle*)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetSwitchingDataSource(ZData::IDataBundle*, unsigned int)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetSamplingRate(const SamplingRate&)
{
    return Error::NotImplemented;
}
Error::Enum ZTriggerInTheBox::SetDataLength(const Conditions::ConditionBuffers&)
{
    return Error::NotImplemented;
}
void ZTriggerInTheBox::Clone(const ZCondition&) {}
Vorlan::IFrameMode* ZTriggerInTheBox::FrameMode()
{
    return nullptr;
}
