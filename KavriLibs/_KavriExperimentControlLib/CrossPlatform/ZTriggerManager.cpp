/*
 * Keeps the registry of trigger managers and gives each one something that does the triggering: a
 * soft trigger of its own or the single hardware trigger they share. ImplementTrigger chooses
 * between them from the experiment state, the switching source and the number of Scope triggers,
 * and GetImplementation calls it on demand. Soft triggers work through a frame control held per
 * run, so it has to exist before them and outlive them. Reset takes the triggers down, and a
 * recycled manager can be restored later. For one-shot triggers, the handlers at the end stop the
 * activity.
 */
#include "ZTriggerManager.h"
#include "IDataBundle.h"
#include "IDataMeasurement.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "IDataStore.h"
#include "ISensorMeasurement.h"
#include "IVorlan.h"
#include "ZDataIdentifiers.h"
#include "ZFrameControl.h"
#include "ZRunEventArgs.h"
#include "ZSoftTrigger.h"
#include "ZTriggerInTheBox.h"

namespace ExperimentControls
{
// Live managers are in mObjects and recycled ones in mRecycledObjects; releasing and restoring
// move a manager from one set to the other.
QSet<ZTriggerManager*> ZTriggerManager::mObjects;
QSet<ZTriggerManager*> ZTriggerManager::mRecycledObjects;
ZTriggerInTheBox* ZTriggerManager::mHardTrigger = nullptr;
// The hardware trigger keeps a pointer to the manager it was built with, so it must not outlive
// this one. LeaveHardTrigger relies on this field to notice that case.
ZTriggerManager* ZTriggerManager::mHardTriggerBuilder = nullptr;
// Equals the number of managers whose mUsesHardTrigger is set, so the two are changed together.
int ZTriggerManager::mHardTriggerRefCount = 0;

namespace
{
unsigned int SettingsID(IExperimentSettings* settings)
{
    return settings != nullptr ? settings->GetID() : 0;
}
} // namespace

ZTriggerManager::ZTriggerManager(TriggerBehavior::Enum behavior)
    : ZTrigger(ZData::NullDataSourceID), mTriggerBehavior(behavior)
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
        hardware->BurstStopped.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnBurstStoppped));
    IExperimentControl* control = ExperimentControl();
    control->RunCreated.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnRunCreated));
    control->RunDeleted.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnRunDeleted));
    control->CurrentRunChanged.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnCurrentRunChanged));
    mDelayedStopTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnDelayedStopTimerElapsed));

    // The manager stays tied to the settings that are current at its creation, or to ID 0 when
    // there are none.
    mSettingsID = SettingsID(control->GetCurrentSettings());
    if (IExperimentSettings* settings = control->GetSettings(mSettingsID))
    {
        settings->SensorSamplingRateChanging.AddDelegate(
            MakeDelegate(this, &ZTriggerManager::OnSamplingRateChanging));
        settings->SensorSamplingRateChanged.AddDelegate(
            MakeDelegate(this, &ZTriggerManager::OnSamplingRateChanged));
    }
    mObjects.insert(this);
}

ZTriggerManager::~ZTriggerManager()
{
    // The subscriptions to the hardware, experiment control, the settings and the frame controls.
    DisconnectAllEvents();
    // The soft trigger goes before mFrameControls is cleared, because it works through a frame
    // control from that map. LeaveHardTrigger clears this manager's flag first, so a rebuild for
    // the remaining users passes over it.
    DeleteSoftTrigger();
    LeaveHardTrigger();
    mObjects.remove(this);
    mRecycledObjects.remove(this);
    mFrameControls.clear();
}

// --- Registry ---

void ZTriggerManager::ApplyTriggers(unsigned int run)
{
    // The loop runs over a copy, since implementing a trigger may change the registry. The
    // contains test then keeps a manager deleted along the way from being touched.
    const QSet<ZTriggerManager*> live = mObjects;
    for (ZTriggerManager* manager : live)
    {
        if (!mObjects.contains(manager) || manager->mApplyCount != 0)
            continue;
        manager->mApplyCount = 1;
        // The run number has to be set first, because ImplementTrigger uses it to find the frame
        // control.
        manager->mRunNumber = run;
        manager->ImplementTrigger();
        --manager->mApplyCount;
    }
}

void ZTriggerManager::ResetTriggers()
{
    const QSet<ZTriggerManager*> live = mObjects;
    for (ZTriggerManager* manager : live)
    {
        if (mObjects.contains(manager))
            manager->Reset();
    }
}

void ZTriggerManager::ReleaseTriggers()
{
    // Each destructor removes its manager from mObjects, so the loop needs its own copy. Recycled
    // managers are not in that set and stay alive.
    const QSet<ZTriggerManager*> live = mObjects;
    for (ZTriggerManager* manager : live)
        delete manager;
    mObjects.clear();
}

bool ZTriggerManager::ReleaseTrigger(Conditions::ICondition* condition, bool recycle)
{
    auto* manager = dynamic_cast<ZTriggerManager*>(condition);
    if (manager == nullptr || !mObjects.contains(manager))
        return false;
    if (!recycle)
    {
        delete manager;
        return true;
    }
    if (mRecycledObjects.contains(manager))
        return false;
    // The manager is in one of the two sets again before Reset runs, so DeleteHardTrigger still
    // reaches its flag.
    mObjects.remove(manager);
    mRecycledObjects.insert(manager);
    manager->Reset();
    // From here on the setters answer Ignored and ImplementTrigger returns at once, until
    // RestoreTrigger lifts the mark.
    manager->mReleased = true;
    return true;
}

Error::Enum ZTriggerManager::RestoreTrigger(Conditions::ICondition* condition)
{
    auto* manager = dynamic_cast<ZTriggerManager*>(condition);
    if (manager == nullptr)
        return Error::InvalidParameterValue;
    if (!mRecycledObjects.contains(manager))
        return Error::ItemDoesNotExist;
    mRecycledObjects.remove(manager);
    mObjects.insert(manager);
    // The mark must be lifted before ImplementTrigger, which does nothing for a released manager.
    // Gated sources cleared by Reset do not come back here and have to be added again.
    manager->mReleased = false;
    manager->ImplementTrigger();
    return Error::Ok;
}

QSet<ZTriggerManager*> ZTriggerManager::GetTriggers(unsigned int settingsID)
{
    QSet<ZTriggerManager*> found;
    for (ZTriggerManager* manager : mObjects)
    {
        if (manager->mSettingsID == settingsID)
            found.insert(manager);
    }
    return found;
}

QSet<ZTriggerManager*> ZTriggerManager::GetScopeTriggers() const
{
    QSet<ZTriggerManager*> found = GetTriggers(mSettingsID);
    // The set is this method's own copy, so erasing from it leaves the registry alone; erase
    // returns the next element, which keeps the loop valid.
    for (auto it = found.begin(); it != found.end();)
        it = (*it)->mTriggerBehavior == TriggerBehavior::Scope ? std::next(it) : found.erase(it);
    return found;
}

// --- Implementation ---

int ZTriggerManager::GetDataSourceType(ZData::IDataBundle* bundle)
{
    if (bundle == nullptr)
        return kNoImplementation;
    ZData::IDataMeasurement* data = bundle->GetDataMeasurementAccess(1);
    if (data == nullptr)
        return kNoImplementation;
    const ExperimentUID source = data->GetDataSourceID();
    // A measurement without a source ID, or whose source is no sensor measurement, can only be
    // watched in software. A sensor measurement qualifies for hardware unless its independent
    // variable is Undefined, in which case there is no implementation at all.
    if (source.isNull())
        return kSoftwareSource;
    ZData::IRepository* repository = ZData::Repository();
    ZData::ISensorMeasurement* sensorMeasurement =
        repository != nullptr ? repository->GetSensorMeasurement(source) : nullptr;
    if (sensorMeasurement == nullptr)
        return kSoftwareSource;
    return sensorMeasurement->GetIndependentVariableType() != ZData::IndependentVariableType::Undefined
               ? kHardwareSource
               : kNoImplementation;
}

ZCondition* ZTriggerManager::GetImplementation()
{
    // The first pass looks for an existing trigger and builds one if needed, and the second looks
    // again. Callers must expect null, because ImplementTrigger may decide to build nothing.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (mSoftTrigger)
            return mSoftTrigger.get();
        // Only its users reach the shared hardware trigger: another manager's settings would re-arm it.
        if (mHardTrigger != nullptr && mUsesHardTrigger)
            return mHardTrigger;
        if (attempt == 0)
            ImplementTrigger();
    }
    return nullptr;
}

void ZTriggerManager::ImplementTrigger()
{
    if (mReleased || mImplementCount > 0)
        return;
    IExperimentControl* control = ExperimentControl();
    // Only managers of the active settings get a trigger, so the others cannot take over the
    // hardware.
    if (SettingsID(control->GetActiveSettings()) != mSettingsID)
        return;
    // The count makes a nested call return at once while a trigger is being built.
    ++mImplementCount;
    const CountGuard leave{mImplementCount};

    ZData::IDataBundle* bundle = nullptr;
    unsigned int input = 0;
    GetSwitchingDataSource(bundle, input);
    // An existing soft trigger ends the work here. A hardware trigger does not, so a Scope manager
    // using it can clone its settings into it again below.
    if (bundle == nullptr || mSoftTrigger)
        return;

    const State::Enum state = control->GetState();
    int kind = kSoftwareSource;
    // While waiting or recording, or with two or more Scope triggers, the kind stays software.
    // While monitoring with fewer, the source decides; playback also uses software, and any other
    // state builds nothing.
    if (state != State::Waiting && state != State::Recording && GetScopeTriggers().size() < 2)
    {
        if (state == State::Monitoring)
            kind = MonitoringKind(bundle, input);
        else if (state != State::Playback)
            return;
    }
    if (kind == kHardwareSource)
    {
        TakeHardTrigger();
        return;
    }
    if (kind == kNoImplementation)
        return;

    if (mTriggerBehavior != TriggerBehavior::Scope &&
        control->GetCurrentSettings()->GetRecordingMode() == ZData::RecordingMode::Continuous)
    {
        SetBundlesFrameMode(ZData::FrameMode::Off);
        DropFrameControl(mRunNumber, true);
        return;
    }
    // The field is set directly, because SetFrameMode would negotiate and ask for the very
    // implementation being built here.
    if (mTriggerBehavior != TriggerBehavior::Scope)
        mFrameMode = ZData::FrameMode::Off;
    ZFrameControl* frameControl = EnsureFrameControl(mRunNumber);
    auto soft = std::make_unique<ZSoftTrigger>(this, frameControl);
    mSoftTrigger = std::move(soft);
}

int ZTriggerManager::MonitoringKind(ZData::IDataBundle* bundle, unsigned int input)
{
    if (mHardTrigger == nullptr)
        return GetDataSourceType(bundle);
    Vorlan::IMeasurement* mine = nullptr;
    GetVorlanMeasurement(bundle, int(input), mine);
    // Without this test, two sources that both lack a measurement would compare as equal below and
    // be given the hardware.
    if (mine == nullptr)
        return kSoftwareSource;
    ZData::IDataBundle* hardBundle = nullptr;
    unsigned int hardInput = 0;
    mHardTrigger->GetSwitchingDataSource(hardBundle, hardInput);
    Vorlan::IMeasurement* theirs = nullptr;
    mHardTrigger->GetVorlanMeasurement(hardBundle, int(hardInput), theirs);
    // The shared trigger watches one measurement, so only a manager switching on that same
    // measurement can join it; the others get a soft trigger.
    return mine == theirs ? kHardwareSource : kSoftwareSource;
}

void ZTriggerManager::TakeHardTrigger()
{
    if (mHardTrigger == nullptr)
    {
        // The mode is stored before building, because the constructor below clones this manager's
        // settings.
        if (mTriggerBehavior != TriggerBehavior::Scope)
            ZCondition::SetFrameMode(ZData::FrameMode::CompleteFrame);
        ZTriggerInTheBox* built = new ZTriggerInTheBox(this);
        // Sets the count to 0 and clears the flags, so counting starts fresh with this manager. It
        // has to come before the assignment, or it would delete the trigger just built.
        DeleteHardTrigger();
        mHardTrigger = built;
        mHardTriggerBuilder = this;
    }
    else if (mTriggerBehavior == TriggerBehavior::Scope)
    {
        // A Scope manager that joins imposes its own settings on the shared trigger, while the
        // others use it as it stands. The builder stays the same.
        mHardTrigger->Clone(*this);
    }
    // The flag keeps a manager from being counted twice: the builder makes 1, a second user 2, and
    // a repeated call from either leaves it at 2.
    if (!mUsesHardTrigger)
    {
        mUsesHardTrigger = true;
        ++mHardTriggerRefCount;
    }
}

void ZTriggerManager::LeaveHardTrigger()
{
    if (!mUsesHardTrigger)
        return;
    mUsesHardTrigger = false;
    if (mHardTrigger == nullptr)
        return;
    --mHardTriggerRefCount;
    // The last user takes the trigger down. If another manager than the builder leaves earlier,
    // the trigger simply stays for the rest.
    if (mHardTriggerRefCount <= 0)
    {
        DeleteHardTrigger();
        return;
    }
    if (mHardTriggerBuilder != this)
        return;
    // The hardware trigger keeps its builder: the users left build a new one over their own source.
    QSet<ZTriggerManager*> users;
    // The users are collected first, because DeleteHardTrigger clears the flags that identify
    // them. If the builder of a trigger with three users leaves, the other two are gathered here
    // and each goes through ImplementTrigger again.
    for (ZTriggerManager* manager : mObjects)
    {
        if (manager->mUsesHardTrigger)
            users.insert(manager);
    }
    DeleteHardTrigger();
    for (ZTriggerManager* manager : users)
    {
        if (mObjects.contains(manager))
            manager->ImplementTrigger();
    }
}

void ZTriggerManager::DeleteHardTrigger()
{
    ZTriggerInTheBox* hardTrigger = mHardTrigger;
    // The shared state is cleared before the delete, so nothing that runs during destruction can
    // find the dying trigger through it.
    mHardTrigger = nullptr;
    mHardTriggerBuilder = nullptr;
    mHardTriggerRefCount = 0;
    for (ZTriggerManager* manager : mObjects)
        manager->mUsesHardTrigger = false;
    for (ZTriggerManager* manager : mRecycledObjects)
        manager->mUsesHardTrigger = false;
    delete hardTrigger;
}

void ZTriggerManager::DeleteSoftTrigger()
{
    // Moving the pointer out leaves mSoftTrigger null while the destructor runs, so a call that
    // comes back sees no trigger.
    std::unique_ptr<ZSoftTrigger> soft = std::move(mSoftTrigger);
    soft.reset();
}

void ZTriggerManager::SetBundlesFrameMode(ZData::FrameMode::Enum mode)
{
    if (mSwitchingDataSource != nullptr)
        mSwitchingDataSource->SetFrameMode(mode);
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        bundle->SetFrameMode(mode);
}

// --- Frame controls ---

ZFrameControl* ZTriggerManager::GetFrameControl(unsigned int run) const
{
    // A lookup with find does not add an empty entry for an unknown run, as the index operator
    // would.
    auto it = mFrameControls.find(run);
    return it != mFrameControls.end() ? it->second.get() : nullptr;
}

ZFrameControl* ZTriggerManager::EnsureFrameControl(unsigned int run)
{
    if (ZFrameControl* existing = GetFrameControl(run))
    {
        // A reset unsubscribed it; once subscribed, the removal keeps it from being called twice.
        existing->FrameComplete.RemoveDelegate(MakeDelegate(this, &ZTriggerManager::OnFrameComplete));
        existing->FrameComplete.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnFrameComplete));
        return existing;
    }
    auto built = std::make_unique<ZFrameControl>(dynamic_cast<ZData::IDataStore*>(ZData::Repository()));
    built->FrameComplete.AddDelegate(MakeDelegate(this, &ZTriggerManager::OnFrameComplete));
    // The map owns the frame control; the returned pointer is good until DropFrameControl or the
    // destructor removes it.
    ZFrameControl* frameControl = built.get();
    mFrameControls[run] = std::move(built);
    return frameControl;
}

void ZTriggerManager::DropFrameControl(unsigned int run, bool switchOff)
{
    auto it = mFrameControls.find(run);
    if (it == mFrameControls.end())
        return;
    // A soft trigger working through this frame control goes first: it clears its trigger there.
    if (mSoftTrigger != nullptr && mSoftTrigger->GetFrameControl() == it->second.get())
        DeleteSoftTrigger();
    // Taken out of the map before it is switched off, so a lookup for this run no longer finds it.
    std::unique_ptr<ZFrameControl> frameControl = std::move(it->second);
    mFrameControls.erase(it);
    frameControl->FrameComplete.RemoveDelegate(MakeDelegate(this, &ZTriggerManager::OnFrameComplete));
    if (switchOff)
    {
        frameControl->SetFrameMode(ZData::FrameMode::Off);
        frameControl->SetActive(false);
    }
}

// --- Reset ---

void ZTriggerManager::Reset()
{
    // The frame control is emptied and unsubscribed but stays in the map, where EnsureFrameControl
    // finds it and subscribes again.
    if (ZFrameControl* frameControl = GetFrameControl(mRunNumber))
    {
        frameControl->ClearTrigger();
        if (mSwitchingDataSource != nullptr)
            frameControl->RemoveLinkedBundle(mSwitchingDataSource);
        for (ZData::IDataBundle* bundle : mGatedDataSources)
            frameControl->RemoveLinkedBundle(bundle);
        frameControl->FrameComplete.RemoveDelegate(MakeDelegate(this, &ZTriggerManager::OnFrameComplete));
    }
    // Without a frame control the soft trigger would stay alive, still subscribed, and could fire.
    DeleteSoftTrigger();
    // This removes the shared trigger for every manager, not just this one. The others lose their
    // flag and can get a trigger again on their next GetImplementation.
    DeleteHardTrigger();
    // The bundles may outlive this manager, so their deletion notice is unsubscribed before the
    // list is cleared. The switching source is kept, which gives RestoreTrigger something to build
    // on.
    for (ZData::IDataBundle* bundle : mGatedDataSources)
        bundle->BundleDeleted.RemoveDelegate(
            MakeDelegate(static_cast<ZCondition*>(this), &ZCondition::OnDataSourceToBeDeleted));
    mGatedDataSources.clear();
}

// --- Handlers ---

void ZTriggerManager::OnRunCreated(IExperimentControl&, const ZRunEventArgs& args)
{
    mRunNumber = args.Run;
    // Prepares the frame control of the new run, so a soft trigger built for it finds one already
    // subscribed.
    EnsureFrameControl(args.Run);
}

void ZTriggerManager::OnRunDeleted(IExperimentControl&, const ZRunEventArgs& args)
{
    // A soft trigger that works through the deleted run's frame control is removed along with it.
    DropFrameControl(args.Run, false);
}

void ZTriggerManager::OnCurrentRunChanged(IExperimentControl&, const ZRunEventArgs& args)
{
    mRunNumber = args.Run;
}

void ZTriggerManager::OnBurstStoppped(Vorlan::IVorlan&, int)
{
    if (!mOneShot)
        return;
    IExperimentControl* control = ExperimentControl();
    const State::Enum state = control->GetState();
    // This stop is immediate, without the timer used by the other handlers, and applies only while
    // recording or monitoring.
    if (state == State::Recording || state == State::Monitoring)
        control->StopActivity();
}

void ZTriggerManager::OnTriggered(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs&)
{
    StartDelayedStop();
}

void ZTriggerManager::OnFrameComplete(ZFrameControl&)
{
    StartDelayedStop();
}

void ZTriggerManager::StartDelayedStop()
{
    // The activity stops on the next pass of the event loop, after the notification that fired.
    if (mOneShot)
        mDelayedStopTimer.Start(0);
}

void ZTriggerManager::OnDelayedStopTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    // The timer is stopped first, so one trigger leads to one stop even if the timer would repeat.
    mDelayedStopTimer.Stop();
    ExperimentControl()->StopActivity();
}
} // namespace ExperimentControls
