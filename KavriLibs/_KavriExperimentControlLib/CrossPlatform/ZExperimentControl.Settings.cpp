#include "ZExperimentControl.h"
#include "ZExperimentSettings.h"

namespace ExperimentControls
{
IExperimentSettings* ZExperimentControl::CreateSettings(unsigned int, bool)
{
    return nullptr;
}

Error::Enum ZExperimentControl::DeleteSettings(unsigned int, bool)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::DeleteAllSettings(bool)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::RestoreSettings(unsigned int)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::CopySettings(unsigned int, unsigned int)
{
    return Error::NotImplemented;
}

IExperimentSettings* ZExperimentControl::GetSettingIDs(unsigned int)
{
    return nullptr;
}

IExperimentSettings* ZExperimentControl::GetCurrentSettings()
{
    auto it = settings.find(currentSettingsID);
    if (currentSettingsID == 0 || it == settings.end())
        return ZExperimentSettings::DefaultSettings();
    return it->second.get();
}

IExperimentSettings* ZExperimentControl::GetActiveSettings()
{
    return nullptr;
}

Error::Enum ZExperimentControl::SetCurrentSettings(unsigned int)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::CreateTrigger(Conditions::ICondition*&, TriggerBehavior::Enum)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::ReleaseTrigger(Conditions::ICondition*, bool)
{
    return Error::NotImplemented;
}

Error::Enum ZExperimentControl::RestoreTrigger(Conditions::ICondition*)
{
    return Error::NotImplemented;
}

QSet<Conditions::ICondition*> ZExperimentControl::GetTriggers(unsigned int)
{
    return {};
}

const IExperimentSettings* ZExperimentControl::GetCurrentSettings() const
{
    if (currentSettingsID == 0)
        return ZExperimentSettings::DefaultSettings();
    auto it = settings.find(currentSettingsID);
    return it == settings.end() ? nullptr : it->second.get();
}

void ZExperimentControl::OnExperimentSettingsChanged(IExperimentSettings&,
                                                     const ZExperimentSettingsEventArgs&)
{
}
} // namespace ExperimentControls
