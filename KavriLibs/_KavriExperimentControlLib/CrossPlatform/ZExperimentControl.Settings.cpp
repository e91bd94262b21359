/*
 * Keeps the numbered settings sets, tracks which one is current, and passes trigger requests on to
 * ZTriggerManager. Sets live in settings, and deleted ones that are to be kept move to
 * deletedSettings until restored. As a current or active ID, 0 means that no numbered set is
 * chosen, and the shared default set is answered instead. previousSettingsID remembers an earlier
 * numbered set so that a new set can be copied from it. Changes inside a subscribed set come back
 * through OnExperimentSettingsChanged as CurrentSettingsChanged.
 */
#include "ZExperimentControl.h"
#include "ZTriggerManager.h"
#include "ZExperimentSettings.h"
#include <vector>

namespace ExperimentControls
{
namespace
{
// Carries no run, states or recording mode, since a change of settings is not a change of state.
ZExperimentControlEventArgs SettingsArgs()
{
    return ZExperimentControlEventArgs(
        Namespaces::ZNumberedObjectID::Null, ZExperimentControlEventArgs::NoState,
        ZExperimentControlEventArgs::NoState, ZData::RecordingMode::None, false);
}

// The handler that re-raises a set's changes as CurrentSettingsChanged.
void SubscribeSettingsEvents(ZExperimentControl& control, IExperimentSettings& set, bool withSensorSettings)
{
    const auto handler = MakeDelegate(&control, &ZExperimentControl::OnExperimentSettingsChanged);
    set.CommonSamplingRateChanged.AddDelegate(handler);
    set.SettingsChanged.AddDelegate(handler);
    set.RecordingModeChanged.AddDelegate(handler);
    if (withSensorSettings)
        set.SensorSettingsChanged.AddDelegate(handler);
}

void UnsubscribeSettingsEvents(ZExperimentControl& control, IExperimentSettings& set)
{
    // Removal passes a newly built delegate, so it depends on two delegates for the same object
    // and method comparing equal.
    const auto handler = MakeDelegate(&control, &ZExperimentControl::OnExperimentSettingsChanged);
    set.CommonSamplingRateChanged.RemoveDelegate(handler);
    set.SettingsChanged.RemoveDelegate(handler);
    set.RecordingModeChanged.RemoveDelegate(handler);
}
} // namespace

IExperimentSettings* ZExperimentControl::CreateSettings(unsigned int id, bool copyCurrent)
{
    // Handing out the shared default set here would let the caller overwrite it.
    if (settings.count(id) != 0)
    {
        FireErrorEvent(Error::SettingsIdAlreadyExists, __FILE__, __LINE__);
        return nullptr;
    }
    auto* created = new ZExperimentSettings(id);
    // The map owns the set from here on, so the caller must not delete the returned pointer.
    settings[id].reset(created);
    if (id != 0)
        SubscribeSettingsEvents(*this, *created, false);

    const IExperimentSettings* source = nullptr;
    // Picks what the new set copies. With no current set it is the previous numbered set, or the
    // defaults when there is none, whatever copyCurrent says. With a current set it is that set if
    // copyCurrent is true, and otherwise nothing is copied. With current 0 and previous 3, for
    // example, the new set starts as a copy of set 3.
    if (currentSettingsID == 0)
        source = previousSettingsID != 0 ? GetSettings(previousSettingsID) : nullptr;
    else if (copyCurrent)
        source = GetCurrentSettings();
    if (currentSettingsID == 0 && source == nullptr)
        source = ZExperimentSettings::DefaultSettings();
    if (const auto* from = dynamic_cast<const ZExperimentSettings*>(source))
        created->Clone(*from);
    return created;
}

Error::Enum ZExperimentControl::DeleteSettings(unsigned int id, bool keep)
{
    auto it = settings.find(id);
    if (it == settings.end())
        return Error::SettingsIdDoenNotExist;
    // Ownership leaves the map before the entry is erased, so the set outlives the erase and can
    // still be unsubscribed and then either kept or destroyed.
    std::unique_ptr<IExperimentSettings> removed = std::move(it->second);
    settings.erase(it);
    UnsubscribeSettingsEvents(*this, *removed);
    if (keep)
        deletedSettings[id] = std::move(removed);
    removed.reset();

    // Both IDs must be let go, or they would name a set that is no longer in the map. The previous
    // ID moves to the highest one left, as the map is sorted: with sets 1, 2 and 5, deleting
    // previous set 5 gives 2.
    if (id == currentSettingsID)
        currentSettingsID = 0;
    if (id == previousSettingsID)
        previousSettingsID = settings.empty() ? 0 : settings.rbegin()->first;
    return Error::Ok;
}

Error::Enum ZExperimentControl::DeleteAllSettings(bool keep)
{
    // The IDs are copied first because DeleteSettings erases from the map, which would invalidate
    // a loop running over it.
    std::vector<unsigned int> ids;
    for (const auto& entry : settings)
        ids.push_back(entry.first);
    for (unsigned int id : ids)
        DeleteSettings(id, keep);
    return Error::Ok;
}

Error::Enum ZExperimentControl::RestoreSettings(unsigned int id)
{
    auto it = deletedSettings.find(id);
    if (it == deletedSettings.end())
        return Error::SettingsIdDoenNotExist;
    // The raw pointer is taken before the move, because it->second is null afterwards.
    IExperimentSettings* restored = it->second.get();
    settings[id] = std::move(it->second);
    deletedSettings.erase(it);
    if (currentSettingsID != 0)
        SubscribeSettingsEvents(*this, *restored, true);
    return Error::Ok;
}

Error::Enum ZExperimentControl::CopySettings(unsigned int, unsigned int)
{
    return Error::Ok;
}

IExperimentSettings* ZExperimentControl::GetSettingIDs(unsigned int id)
{
    IExperimentSettings* found = id != 0 ? GetSettings(id) : nullptr;
    return found != nullptr ? found : ZExperimentSettings::DefaultSettings();
}

IExperimentSettings* ZExperimentControl::GetCurrentSettings()
{
    IExperimentSettings* current = currentSettingsID != 0 ? GetSettings(currentSettingsID) : nullptr;
    return current != nullptr ? current : ZExperimentSettings::DefaultSettings();
}

// Unlike the non-const overload, this one answers null when a non-zero current ID has no set, so
// callers must check the result.
const IExperimentSettings* ZExperimentControl::GetCurrentSettings() const
{
    if (currentSettingsID == 0)
        return ZExperimentSettings::DefaultSettings();
    auto it = settings.find(currentSettingsID);
    return it == settings.end() ? nullptr : it->second.get();
}

IExperimentSettings* ZExperimentControl::GetActiveSettings()
{
    // SetState fills activeSettingsID when an activity starts and zeroes it on return to Idle, so
    // the defaults are the answer while idle.
    IExperimentSettings* active = activeSettingsID != 0 ? GetSettings(activeSettingsID) : nullptr;
    return active != nullptr ? active : ZExperimentSettings::DefaultSettings();
}

Error::Enum ZExperimentControl::SetCurrentSettings(unsigned int id)
{
    if (id != 0 && settings.count(id) == 0)
    {
        FireErrorEvent(Error::SettingsIdDoenNotExist, __FILE__, __LINE__);
        return Error::SettingsIdDoenNotExist;
    }
    if (id == currentSettingsID)
        return Error::Ok;
    if (IExperimentSettings* current = GetSettings(currentSettingsID))
        current->OnSettigsDeactivating();
    if (currentSettingsID != 0)
        previousSettingsID = currentSettingsID;

    // During CurrentSettingsChanging the current ID is 0, so handlers that ask for the current set
    // get the defaults. Going from set 2 to set 3 makes the previous ID 2 and takes the current ID
    // from 2 through 0 to 3; going from 0 to 3 leaves the previous ID as it was.
    currentSettingsID = 0;
    CurrentSettingsChanging.Raise(*this, SettingsArgs());
    currentSettingsID = id;
    if (IExperimentSettings* next = GetSettings(id))
        next->OnSettigsActivated();
    CurrentSettingsChanged.Raise(*this, SettingsArgs());
    return Error::Ok;
}

void ZExperimentControl::OnExperimentSettingsChanged(IExperimentSettings&,
                                                     const ZExperimentSettingsEventArgs&)
{
    CurrentSettingsChanged.Raise(*this, SettingsArgs());
}

Error::Enum ZExperimentControl::CreateTrigger(Conditions::ICondition*& trigger,
                                              TriggerBehavior::Enum behavior)
{
    // The trigger registry owns the manager until it is released.
    auto* manager = new ZTriggerManager(behavior);
    trigger = manager;
    if (auto* set = dynamic_cast<ZExperimentSettings*>(GetSettings(manager->GetSettingsID())))
        set->TriggerCreated(trigger);
    return Error::Ok;
}

Error::Enum ZExperimentControl::ReleaseTrigger(Conditions::ICondition* trigger, bool keep)
{
    // The set is told first, while the trigger pointer still refers to a live manager, because the
    // release below can end the manager's life.
    if (auto* manager = dynamic_cast<ZTriggerManager*>(trigger))
    {
        if (auto* set = dynamic_cast<ZExperimentSettings*>(GetSettings(manager->GetSettingsID())))
            set->TriggerDeleted(trigger);
    }
    return ZTriggerManager::ReleaseTrigger(trigger, keep) ? Error::Ok : Error::InvalidParameterValue;
}

Error::Enum ZExperimentControl::RestoreTrigger(Conditions::ICondition* trigger)
{
    return ZTriggerManager::RestoreTrigger(trigger) == Error::Ok ? Error::Ok : Error::TriggerDoesNotExist;
}

QSet<Conditions::ICondition*> ZExperimentControl::GetTriggers(unsigned int settingsID)
{
    QSet<Conditions::ICondition*> triggers;
    for (ZTriggerManager* manager : ZTriggerManager::GetTriggers(settingsID))
        triggers.insert(manager);
    return triggers;
}
} // namespace ExperimentControls
