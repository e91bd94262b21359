/*
 * Decides whether a manager may change a setting and passes accepted changes on. A setter returns
 * Ignored when the manager is released or loses the negotiation with the other managers; otherwise
 * it stores the value in ZCondition first and then hands it to the soft or hardware trigger from
 * GetImplementation. Some setters stop after storing while data is collected under other settings,
 * and raise their change event only past that point. Sampling rates take a separate path, guarded
 * by a counter against calls that come back while a rate is being applied.
 */
#include "IDataBundle.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "ISensor.h"
#include "SamplingRateOrder.h"
#include "TriggerActiveSensor.h"
#include "ZTriggerBehaviorEventArgs.h"
#include "ZTriggerBuffersEventArgs.h"
#include "ZTriggerFrameModeEventArgs.h"
#include "ZTriggerManager.h"

namespace ExperimentControls
{
namespace
{
// Missing settings count as ID 0, so callers can compare IDs without testing for null.
unsigned int IDOf(IExperimentSettings* settings)
{
    return settings != nullptr ? settings->GetID() : 0;
}

// The stored numbers added without unit conversion.
double TotalLength(const Conditions::ConditionBuffers& buffers)
{
    return buffers.PreData.GetRealOrNaN() + buffers.PostData.GetRealOrNaN();
}
} // namespace

// Fails only while data is collected under settings other than this manager's. With settings 3
// active and collecting, a manager of settings 5 fails and one of settings 3 passes; when nothing
// is collected, both pass.
bool ZTriggerManager::PassesCollectingCheck() const
{
    IExperimentControl* control = ExperimentControl();
    return !(control->IsCollecting() && IDOf(control->GetActiveSettings()) != mSettingsID);
}

// --- Setters ---

Error::Enum ZTriggerManager::SetActive(bool active)
{
    if (mReleased || !NegotiateActivity())
        return Error::Ignored;
    // The value is stored before GetImplementation runs, because that call may build the hardware
    // trigger, which clones this manager's stored settings.
    ZCondition::SetActive(active);
    if (!PassesCollectingCheck())
        return Error::Ok;
    if (ZCondition* implementation = GetImplementation())
        implementation->SetActive(active);
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetOneShot(bool oneShot)
{
    if (mReleased)
        return Error::Ignored;
    ZCondition::SetOneShot(oneShot);
    if (ZCondition* implementation = GetImplementation())
        implementation->SetOneShot(oneShot);
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetFrameMode(ZData::FrameMode::Enum mode)
{
    if (mReleased || !NegotiateFrameMode())
        return Error::Ignored;
    ZCondition::SetFrameMode(mode);
    // This step comes before the collecting check, so the bundles of a manager that is not Scope
    // take the mode even while other settings are collecting.
    if (mTriggerBehavior != TriggerBehavior::Scope)
        SetBundlesFrameMode(mode);
    if (!PassesCollectingCheck())
        return Error::Ok;
    if (ZCondition* implementation = GetImplementation())
        implementation->SetFrameMode(mode);
    Conditions::ZTriggerFrameModeEventArgs args(mode);
    TriggerFrameModeChanged.Raise(*ExperimentControl(), args);
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetValueThreshold(const ZPhysicalQuantity& threshold)
{
    if (mReleased)
        return Error::Ignored;
    // There is no collecting check in this setter, so a trigger that already exists gets the
    // threshold at once. GetImplementation builds none while other settings are active.
    ZCondition::SetValueThreshold(threshold);
    if (ZCondition* implementation = GetImplementation())
        implementation->SetValueThreshold(threshold);
    return Error::Ok;
}

// The offset is fixed at zero to match SetValueOffset, which stores nothing.
ZPhysicalQuantity ZTriggerManager::GetValueOffset() const
{
    return ZPhysicalQuantity(0.0, ZData::UnitType::Unitless);
}

Error::Enum ZTriggerManager::SetValueOffset(const ZPhysicalQuantity&)
{
    return mReleased ? Error::Ignored : Error::NotSupported;
}

Error::Enum ZTriggerManager::SetBehavior(ZData::TriggerMode::Enum behavior)
{
    if (mReleased || !NegotiateBehavior())
        return Error::Ignored;
    ZCondition::SetBehavior(behavior);
    if (!PassesCollectingCheck())
        return Error::Ok;
    if (ZCondition* implementation = GetImplementation())
        implementation->SetBehavior(behavior);
    Conditions::ZTriggerBehaviorEventArgs args(behavior);
    TriggerBehaviorChanged.Raise(*ExperimentControl(), args);
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetDataSource(const ExperimentUID&)
{
    return mReleased ? Error::Ignored : Error::NotSupported;
}

Error::Enum ZTriggerManager::SetKeepPreTriggeredData(bool keep)
{
    if (mReleased)
        return Error::Ignored;
    ZCondition::SetKeepPreTriggeredData(keep);
    if (ZCondition* implementation = GetImplementation())
        implementation->SetKeepPreTriggeredData(keep);
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetDataLength(const Conditions::ConditionBuffers& buffers)
{
    // The requested lengths take part in the negotiation, so it has to run before they are stored.
    if (mReleased || !NegotiateDataLength(buffers))
        return Error::Ignored;
    ZCondition::SetDataLength(buffers);
    if (!PassesCollectingCheck())
        return Error::Ok;
    if (ZCondition* implementation = GetImplementation())
        implementation->SetDataLength(buffers);
    Conditions::ZTriggerBuffersEventArgs args(buffers.PreData, buffers.PostData);
    TriggerBuffersChanged.Raise(*ExperimentControl(), args);
    return Error::Ok;
}

Error::Enum ZTriggerManager::AddGatedDataSource(ZData::IDataBundle* bundle)
{
    if (mReleased)
        return Error::Ignored;
    ZCondition::AddGatedDataSource(bundle);
    // Off is set before the implementation sees the bundle. When that is the hardware trigger, its
    // AddGatedDataSource then puts its own frame mode on the bundle, so swapping the two steps
    // would change the final mode.
    if (mTriggerBehavior != TriggerBehavior::Scope && bundle != nullptr)
        bundle->SetFrameMode(ZData::FrameMode::Off);
    if (ZCondition* implementation = GetImplementation())
        implementation->AddGatedDataSource(bundle);
    // Runs last, so that any change the calls above make to the participating sensors is taken
    // into account.
    AdjustSampleRates();
    return Error::Ok;
}

Error::Enum ZTriggerManager::RemoveGatedDataSource(ZData::IDataBundle* bundle)
{
    if (mReleased)
        return Error::Ignored;
    ZCondition::RemoveGatedDataSource(bundle);
    if (ZCondition* implementation = GetImplementation())
        implementation->RemoveGatedDataSource(bundle);
    AdjustSampleRates();
    return Error::Ok;
}

Error::Enum ZTriggerManager::SetSwitchingDataSource(ZData::IDataBundle* bundle, unsigned int input)
{
    if (mReleased)
        return Error::Ignored;
    ZData::IDataBundle* storedBundle = nullptr;
    unsigned int storedInput = 0;
    GetSwitchingDataSource(storedBundle, storedInput);
    // Setting the same bundle and input again has no effect, which spares the implementation a
    // needless change of source. The same bundle with another input counts as a change.
    if (bundle == storedBundle && input == storedInput)
        return Error::Ignored;
    if (bundle == nullptr)
    {
        ClearSwitchingDataSource(input);
        AdjustSampleRates();
        return Error::Ok;
    }
    ZCondition::SetSwitchingDataSource(bundle, input);
    // This matches ImplementTrigger, which turns the bundles off and builds no soft trigger for
    // such managers in continuous recording.
    if (mTriggerBehavior != TriggerBehavior::Scope &&
        ExperimentControl()->GetCurrentSettings()->GetRecordingMode() == ZData::RecordingMode::Continuous)
        bundle->SetFrameMode(ZData::FrameMode::Off);
    if (ZCondition* implementation = GetImplementation())
        implementation->SetSwitchingDataSource(bundle, input);
    IExperimentControl* control = ExperimentControl();
    if (IExperimentSettings* current = control->GetCurrentSettings())
        MakeSwitchingSensorActive(*this, mSettingsID, *control, *current);
    return Error::Ok;
}

void ZTriggerManager::Trigger(double time)
{
    ZCondition::Trigger(time);
}

// --- Batched updates ---

Error::Enum ZTriggerManager::BeginTriggerUpdate()
{
    // Updates do not nest: a second Begin is ignored, and the first accepted End closes the group.
    // With the hardware trigger, Begin stops sampling and End starts it, so the pair applies only
    // while monitoring.
    if (mUpdateInProgress || ExperimentControl()->GetState() != State::Monitoring)
        return Error::Ignored;
    mUpdateInProgress = true;
    if (ZCondition* implementation = GetImplementation())
        implementation->BeginTriggerUpdate();
    return Error::Ok;
}

Error::Enum ZTriggerManager::EndTriggerUpdate()
{
    if (!mUpdateInProgress || ExperimentControl()->GetState() != State::Monitoring)
        return Error::Ignored;
    if (ZCondition* implementation = GetImplementation())
        implementation->EndTriggerUpdate();
    mUpdateInProgress = false;
    return Error::Ok;
}

// --- Negotiations ---

bool ZTriggerManager::NegotiateActivity()
{
    // A recycled manager is not in the registry and fails here, as does a manager that is not
    // Scope. Only a live Scope trigger can therefore be switched on or off through SetActive.
    return GetTriggers(mSettingsID).contains(this) && mTriggerBehavior == TriggerBehavior::Scope;
}

bool ZTriggerManager::NegotiateFrameMode()
{
    const QSet<ZTriggerManager*> triggers = GetTriggers(mSettingsID);
    // A manager alone under its settings may always change its frame mode. With two or more, one
    // active Scope trigger blocks the change for the whole group, itself included.
    if (triggers.size() <= 1)
        return true;
    for (ZTriggerManager* trigger : triggers)
    {
        if (trigger->mTriggerBehavior == TriggerBehavior::Scope && trigger->GetActive())
            return false;
    }
    return true;
}

bool ZTriggerManager::NegotiateBehavior()
{
    // The count covers live managers of all settings, unlike the frame mode negotiation, which
    // looks at one settings ID. A second manager anywhere thus bars the ones that are not Scope
    // from changing behavior.
    return mObjects.size() < 2 || mTriggerBehavior == TriggerBehavior::Scope;
}

bool ZTriggerManager::NegotiateDataLength(const Conditions::ConditionBuffers& buffers)
{
    double longest = 0.0;
    const ZTriggerManager* longestManager = nullptr;
    // Without a hardware trigger the longest total stays 0 and no manager holds it, so a request
    // passes if its total is above zero. A NaN total fails the comparison and is refused.
    if (mHardTrigger != nullptr)
    {
        for (ZTriggerManager* manager : mObjects)
        {
            if (manager->mSettingsID != mSettingsID)
                continue;
            const double total = TotalLength(manager->GetDataLength());
            if (total > longest)
            {
                longest = total;
                longestManager = manager;
            }
        }
    }
    // The manager with the longest total may pick any length, even a shorter one; the others must
    // exceed it. With totals of 2 and 5, the first manager is refused 4 but granted 6, while the
    // second may go down to 1.
    return longestManager == this || TotalLength(buffers) > longest;
}

bool ZTriggerManager::NegotiateSamplingRate(const SamplingRate& rate)
{
    SamplingRate fastest = SamplingRate::Slowest;
    const ZTriggerManager* best = nullptr;
    IExperimentControl* control = ExperimentControl();
    const State::Enum state = control->GetState();
    const unsigned int currentID = IDOf(control->GetCurrentSettings());
    const unsigned int activeID = IDOf(control->GetActiveSettings());
    if (mHardTrigger != nullptr)
    {
        for (ZTriggerManager* manager : mObjects)
        {
            // When idle, the managers of the current settings compete; when monitoring, those of
            // the active settings. In other states no manager is skipped.
            if ((state == State::Idle && manager->mSettingsID != currentID) ||
                (state == State::Monitoring && manager->mSettingsID != activeID))
                continue;
            if (SamplingRateOrder::Slower(fastest, manager->GetSamplingRate()))
            {
                fastest = manager->GetSamplingRate();
                best = manager;
            }
        }
    }
    // The holder of the fastest rate may choose freely, and the others must ask for a strictly
    // faster one. If another manager holds 100 samples per second, a request for 80 or 100 is
    // refused and 200 is accepted. Without a hardware trigger the rate has to beat
    // SamplingRate::Slowest.
    return best == this || SamplingRateOrder::Slower(fastest, rate);
}

// --- Sampling rates ---

Error::Enum ZTriggerManager::SetSamplingRate(const SamplingRate& rate)
{
    if (mReleased)
        return Error::Ignored;
    // A call that arrives while a rate is being applied does nothing and still returns Ok. A rate
    // lost in negotiation also gives Ok, because the inner result is not passed on.
    if (mSamplingRateCount == 0)
        InternalSetSamplingRate(rate);
    return Error::Ok;
}

Error::Enum ZTriggerManager::InternalSetSamplingRate(const SamplingRate& rate)
{
    if (mSamplingRateCount != 0)
        return Error::Ignored;
    // The count marks the change as running, and the guard releases it on every way out, including
    // the early return below.
    mSamplingRateCount = 1;
    const CountGuard leave{mSamplingRateCount};

    if (!NegotiateSamplingRate(rate))
        return Error::Ignored;
    // The implementation applies the rate itself, as the hardware trigger does through the current
    // settings. The manager then stores the rate that was asked for.
    if (ZCondition* implementation = GetImplementation())
    {
        implementation->SetSamplingRate(rate);
        ZCondition::SetSamplingRate(rate);
        return Error::Ok;
    }
    SamplingRate adjusted = rate;
    IExperimentControl* control = ExperimentControl();
    IExperimentSettings* current = control->GetCurrentSettings();
    if (current != nullptr)
    {
        Vorlan::SensorCollection sensors = mParticipatingSensors;
        // The settings get the rate before it is stored, so a value they adjust through this
        // argument is the one the manager keeps.
        current->SetSamplingRate(sensors, adjusted);
    }
    ZCondition::SetSamplingRate(adjusted);
    if (current != nullptr)
        MakeTriggerSourceActive(*this, mSettingsID, *control, *current);
    return Error::Ok;
}

void ZTriggerManager::AdjustSampleRates()
{
    // The first sensor gives the starting period, so at least two sensors and a valid first one
    // are needed.
    if (mParticipatingSensors.size() < 2 || mParticipatingSensors.first() == nullptr)
        return;
    double period = mParticipatingSensors.first()->GetSamplePeriod(true);
    bool changed = false;
    for (int i = 1; i < mParticipatingSensors.size(); ++i)
    {
        Vorlan::ISensor* sensor = mParticipatingSensors[i];
        if (sensor == nullptr)
            continue;
        // A difference beyond the tolerance is enough to request a common rate, even when the
        // period lies within this sensor's limits.
        if (ZDoubleHelper::Compare(sensor->GetSamplePeriod(true), period, SamplingRateOrder::Tolerance) != 0)
            changed = true;
        const double slowest = sensor->GetSlowestSamplePeriod();
        const double fastest = sensor->GetFastestSamplePeriod(true, true);
        // The period is clamped to what this sensor supports, and a slowest period of zero or less
        // is not used as a limit. Starting from 0.001, a sensor whose fastest period is 0.002
        // raises it to 0.002; starting from 2, a slowest period of 1 lowers it to 1.
        if (slowest > 0.0 && period > slowest)
        {
            period = slowest;
            changed = true;
        }
        if (fastest > period)
        {
            period = fastest;
            changed = true;
        }
    }
    // The result goes through the ordinary setter, so the negotiation can still turn it down.
    if (changed)
        SetSamplingRate(SamplingRateOrder::FromPeriod(period));
}

void ZTriggerManager::OnSamplingRateChanging(IExperimentControl&,
                                             Conditions::ZSensorSamplingRateEventArgs& args)
{
    // The same args object is handed on, with experiment control as the sender instead of the
    // settings.
    SensorSamplingRateChanging.Raise(*ExperimentControl(), args);
}

void ZTriggerManager::OnSamplingRateChanged(IExperimentControl&,
                                            Conditions::ZSensorSamplingRateEventArgs& args)
{
    // The base setter only records the rate here. The manager's own SetSamplingRate would start a
    // new negotiation for a change that has already happened.
    ZCondition::SetSamplingRate(args.NewSamplingRate);
    SensorSamplingRateChanged.Raise(*ExperimentControl(), args);
}
} // namespace ExperimentControls
