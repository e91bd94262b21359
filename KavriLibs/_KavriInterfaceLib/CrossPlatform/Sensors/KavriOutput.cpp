#include "KavriOutput.h"
#include "KavriHardware.h"
#include "KavriInterface.h"
#include "ZExperimentUIDManager.h"
#include <QDomElement>

KavriOutput::KavriOutput(Vorlan::OutputDeviceType::Enum deviceType)
    : mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID()), mDeviceType(deviceType)
{
}

bool KavriOutput::IsStandardOutputType()
{
    switch (static_cast<int>(mDeviceType))
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        return true;
    default:
        return false;
    }
}

bool KavriOutput::GetOutputStatusValue(Vorlan::OutputStatus::Enum status, double& value) const
{
    return mInterface != nullptr &&
           mInterface->GetOutputStatusValue(const_cast<KavriOutput*>(this), status, value);
}

bool KavriOutput::SetOutputName(const QString& name)
{
    mName = name;
    return true;
}

bool KavriOutput::SetOutputEnabled(bool enabled)
{
    mEnabled = enabled;
    if (mInterface == nullptr)
        return false;
    const bool answer = mInterface->SetOutputEnabled(this);
    mEnabled = enabled && answer;
    if (KavriHardware* hardware = KavriHardware::Instance())
    {
        Vorlan::OutputChangedEventArgs args(mInterface, mEnabled);
        hardware->OutputEnabledChanged.Raise(*this, args);
    }
    return answer;
}

bool KavriOutput::SetOutputEnabledType(Vorlan::OutputEnabledType::Enum type)
{
    mEnabledType = type;
    if (type == Vorlan::OutputEnabledType::On)
        return SetOutputEnabled(true);
    if (type == Vorlan::OutputEnabledType::Off)
        return SetOutputEnabled(false);
    return false;
}

bool KavriOutput::SetOutputVoltage(double voltage)
{
    mVoltage = voltage;
    if (mInterface == nullptr)
        return false;
    return !mEnabled || mInterface->SetOutputVoltage(this);
}

bool KavriOutput::Open(QDomElement& element)
{
    mName = element.attribute("Name", mName);
    return true;
}

bool KavriOutput::Save(QDomElement& element)
{
    element.setAttribute("ID", static_cast<int>(mDeviceType));
    element.setAttribute("Name", mName);
    return true;
}
