/*
 * Runs a repeating capture cycle over a set of linked bundles. Frame adapters are placed on their
 * run-data inputs and one soft trigger on a chosen input. When the trigger's condition fires,
 * every tracked frame adapter is activated; when none is collecting any more, a timer is started
 * whose handler arms the trigger again and announces the completed frame. Trigger choice, frame
 * size and mode are remembered while the control is inactive, so a bundle is linked and a trigger
 * chosen before SetActive(true) installs the adapters.
 */
#include "ZFrameControl.h"
#include "IBundleDetail.h"
#include "ICondition.h"
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "SoftTriggerAdapter.h"
#include "ZDataInput.h"
#include "ZFrameAdapter.h"

#include <vector>

ZFrameControl::ZFrameControl(ZData::IDataStore* store) : mStore(store)
{
    // The interval of 0 adds no delay of its own. The handler stops the timer, so one start leads
    // to one completion.
    mCompletionTimer.SetInterval(0);
    mCompletionTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZFrameControl::OnFrameCompletionTimerElapsed));
}

// The timer is stopped and detached first, so no completion runs while the bundles are being
// unlinked. Unlinking then takes out the adapters and delegates that point back to this object.
ZFrameControl::~ZFrameControl()
{
    mCompletionTimer.Stop();
    mCompletionTimer.Elapsed.RemoveDelegate(
        MakeDelegate(this, &ZFrameControl::OnFrameCompletionTimerElapsed));
    RemoveAllLinkedBundles();
    mLinkedBundles.clear();
}

IBundleDetail* ZFrameControl::DetailOf(ZData::IDataBundle* bundle) const
{
    if (bundle == nullptr || mStore == nullptr)
        return nullptr;
    return mStore->GetIBundleDetailInterface(bundle);
}

// Only forgets the choice; an adapter already installed stays in its input's chain until
// ClearTrigger takes it out.
void ZFrameControl::ResetTriggerFields()
{
    mTriggerBundleID = ExperimentUID();
    mTriggerInput = kNoInput;
    mTriggerCondition = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Linked bundles

void ZFrameControl::AddLinkedBundle(ZData::IDataBundle* bundle)
{
    if (bundle != nullptr)
        AddLinkedBundle(DetailOf(bundle));
}

void ZFrameControl::AddLinkedBundle(IBundleDetail* bundle)
{
    // Linking is judged by bundle ID, so a second call for the same bundle changes nothing and the
    // deletion handler is attached once.
    if (bundle == nullptr || IsLinked(bundle->GetBundleID()))
        return;
    bundle->SetFrameMode(mFrameMode);
    bundle->BundleDeleted.AddDelegate(MakeDelegate(this, &ZFrameControl::OnBundleDeleted));
    mLinkedBundles[bundle->GetBundleID()] = bundle;
    if (mActive)
        AddBundleFrameAdapters(bundle);
}

void ZFrameControl::RemoveLinkedBundle(ZData::IDataBundle* bundle)
{
    if (bundle != nullptr)
        RemoveLinkedBundle(DetailOf(bundle));
}

void ZFrameControl::RemoveLinkedBundle(IBundleDetail* bundle)
{
    if (bundle == nullptr || !IsLinked(bundle->GetBundleID()))
        return;
    RemoveBundleFrameAdapters(bundle);
    const ExperimentUID id = bundle->GetBundleID();
    if (id == mTriggerBundleID)
    {
        // The adapter goes before the fields are reset, since mTriggerInput is what leads to the
        // input that carries it.
        if (ZDataInput* input = bundle->GetInput(mTriggerInput))
            ClearTrigger(input);
        ResetTriggerFields();
    }
    bundle->SetFrameMode(ZData::FrameMode::Off);
    bundle->BundleDeleted.RemoveDelegate(MakeDelegate(this, &ZFrameControl::OnBundleDeleted));
    mLinkedBundles.erase(id);
}

void ZFrameControl::RemoveAllLinkedBundles()
{
    // RemoveLinkedBundle erases from mLinkedBundles, which would invalidate the iterator of a loop
    // over the map, so the pointers are copied out first.
    std::vector<IBundleDetail*> bundles;
    for (const auto& linked : mLinkedBundles)
        bundles.push_back(linked.second);
    for (IBundleDetail* bundle : bundles)
        RemoveLinkedBundle(bundle);
}

// ---------------------------------------------------------------------------------------------------------
// Frame adapters

void ZFrameControl::AddBundleFrameAdapters(IBundleDetail* bundle)
{
    if (bundle == nullptr)
        return;
    for (unsigned int i = 0; i < bundle->GetNumberOfInputs(); ++i)
    {
        ZDataInput* input = bundle->GetInput(i);
        if (input == nullptr || !input->IsConnectedToData())
            continue;
        ZData::IDataInfo* info = input->GetDataInfo();
        if (info == nullptr || info->GetDataGroup() != ZData::DataParameter::DataGroup::Run)
            continue;
        // An adapter already present is only resized, so running this again for a bundle neither
        // stacks adapters nor attaches the handlers twice.
        if (auto* existing =
                dynamic_cast<ZFrameAdapter*>(input->FindDataAdapter(ZData::DataAdapterType::Frame, true)))
        {
            existing->SetFrameSize(mPreTrigger, mPostTrigger);
            continue;
        }
        const ZData::IDataSource* source = input->GetDataSource();
        const int type = source != nullptr ? source->GetDataSourceType() : ZData::DataSourceType::Undefined;
        const bool isTimeSource = type == ZData::DataSourceType::TimeMeasurement;
        // A TimeMeasurement source gives the adapter (true, false) whatever its independent
        // variable. With a time independent variable, an Index source gives (true, true) and
        // another source (false, true).
        const bool relative = isTimeSource || type == ZData::DataSourceType::Index;
        auto* frame = new ZFrameAdapter(relative, input->HasTimeIndependentVariable() && !isTimeSource);
        // Both handlers are attached before the adapter enters the chain, so no event it raises
        // there is missed.
        frame->FrameEnd.AddDelegate(MakeDelegate(this, &ZFrameControl::OnFrameEnd));
        frame->FrameAdapterDeleted.AddDelegate(MakeDelegate(this, &ZFrameControl::OnFrameAdapterDeleted));
        input->AddUpstreamAdapter(frame);
        mFrameAdapters.append(frame);
        frame->SetFrameSize(mPreTrigger, mPostTrigger);
    }
}

void ZFrameControl::Unsubscribe(ZFrameAdapter& adapter)
{
    adapter.FrameEnd.RemoveDelegate(MakeDelegate(this, &ZFrameControl::OnFrameEnd));
    adapter.FrameAdapterDeleted.RemoveDelegate(MakeDelegate(this, &ZFrameControl::OnFrameAdapterDeleted));
}

void ZFrameControl::RemoveBundleFrameAdapters(IBundleDetail* bundle)
{
    if (bundle == nullptr)
        return;
    for (unsigned int i = 0; i < bundle->GetNumberOfInputs(); ++i)
    {
        ZDataInput* input = bundle->GetInput(i);
        if (input == nullptr)
            continue;
        auto* frame =
            dynamic_cast<ZFrameAdapter*>(input->FindDataAdapter(ZData::DataAdapterType::Frame, true));
        if (frame == nullptr)
            continue;
        // Detached first, so the delete below does not call back into OnFrameAdapterDeleted. That
        // is why the list entry is removed by hand here.
        Unsubscribe(*frame);
        frame->RemoveAdapter();
        mFrameAdapters.removeAll(frame);
        if (frame->IsOwnedByChain())
            delete frame;
    }
}

void ZFrameControl::AddAllBundleFrameAdapters()
{
    for (const auto& linked : mLinkedBundles)
        AddBundleFrameAdapters(linked.second);
}

void ZFrameControl::RemoveAllBundleFrameAdapters()
{
    for (const auto& linked : mLinkedBundles)
        RemoveBundleFrameAdapters(linked.second);
}

void ZFrameControl::UpdateFrameAdapters()
{
    for (ZFrameAdapter* frame : mFrameAdapters)
        frame->SetFrameSize(mPreTrigger, mPostTrigger);
}

// ---------------------------------------------------------------------------------------------------------
// Trigger

void ZFrameControl::SetTrigger(ZData::IDataBundle* bundle, unsigned int input,
                               Conditions::ICondition& condition)
{
    IBundleDetail* detail = DetailOf(bundle);
    if (detail == nullptr)
        return;
    mTriggerBundleID = detail->GetBundleID();
    mTriggerInput = input;
    // Kept as a plain pointer, so the condition must stay alive until the trigger is cleared or
    // replaced. While the control is inactive, storing the choice is all that happens.
    mTriggerCondition = &condition;
    if (!mActive)
        return;
    if (ZDataInput* in = detail->GetInput(input))
        SetTrigger(in, condition);
}

SoftTriggerAdapter* ZFrameControl::SetTrigger(ZDataInput* input, Conditions::ICondition& condition)
{
    if (input == nullptr)
        return nullptr;
    // Takes out a soft trigger this input already has, so a repeated call replaces it and does not
    // add a second.
    ClearTrigger(input);
    mSoftTrigger = new SoftTriggerAdapter(condition);
    condition.Triggered.AddDelegate(MakeDelegate(this, &ZFrameControl::OnTriggered));
    mSoftTrigger->SoftTriggerAdapterDeleted.AddDelegate(
        MakeDelegate(this, &ZFrameControl::OnSoftTriggerAdapterDeleted));
    input->AddUpstreamAdapter(mSoftTrigger);
    // Armed last, when OnTriggered is attached and the adapter is in the chain; a trigger firing
    // earlier could go unheard.
    mSoftTrigger->Arm(true);
    return mSoftTrigger;
}

void ZFrameControl::ClearTrigger(ZDataInput* input)
{
    if (input == nullptr)
        return;
    ZDataAdapter* trigger = input->FindDataAdapter(ZData::DataAdapterType::SoftTrigger, true);
    if (trigger == nullptr)
        return;
    trigger->RemoveAdapter();
    // Freed here only when the chain owned it; otherwise it is just detached.
    if (trigger->IsOwnedByChain())
        delete trigger;
}

void ZFrameControl::ClearTrigger()
{
    auto linked = mLinkedBundles.find(mTriggerBundleID);
    // An unlinked or deleted bundle is no longer in the map, and then only the fields are reset.
    if (!mTriggerBundleID.IsNull() && linked != mLinkedBundles.end())
        ClearTrigger(linked->second->GetInput(mTriggerInput));
    ResetTriggerFields();
}

// ---------------------------------------------------------------------------------------------------------
// Settings

void ZFrameControl::SetActive(bool active)
{
    if (active == mActive)
        return;
    // Set before the calls below, because SetTrigger installs nothing while mActive is false.
    mActive = active;
    if (!active)
    {
        RemoveAllBundleFrameAdapters();
        // This also forgets the trigger choice, so SetTrigger has to be called again before a
        // later activation can install adapters.
        ClearTrigger();
        return;
    }
    auto linked = mLinkedBundles.find(mTriggerBundleID);
    // Adapters are installed from here only if the trigger's bundle is linked and both an input
    // and a condition have been chosen.
    if (mTriggerBundleID.IsNull() || linked == mLinkedBundles.end() || mTriggerInput == kNoInput ||
        mTriggerCondition == nullptr)
        return;
    AddAllBundleFrameAdapters();
    SetTrigger(linked->second->GetDataBundle(), mTriggerInput, *mTriggerCondition);
}

void ZFrameControl::SetFrameMode(ZData::FrameMode::Enum mode)
{
    if (mode == mFrameMode)
        return;
    mFrameMode = mode;
    for (const auto& linked : mLinkedBundles)
        linked.second->SetFrameMode(mode);
}

void ZFrameControl::SetFrameSize(double preTrigger, double postTrigger)
{
    // Stored as well as applied, since AddBundleFrameAdapters gives these sizes to adapters it
    // creates later.
    mPreTrigger = preTrigger;
    mPostTrigger = postTrigger;
    UpdateFrameAdapters();
}

// ---------------------------------------------------------------------------------------------------------
// Frame cycle

void ZFrameControl::OnTriggered(Conditions::ICondition&, Conditions::ZConditionTriggeredEventArgs& args)
{
    // Read once, so the frames of all inputs are activated with the same instant.
    const double at = args.Time.GetRealOrNaN();
    for (ZFrameAdapter* frame : mFrameAdapters)
        frame->Activate(at);
}

void ZFrameControl::OnFrameEnd(ZData::IDataRead&)
{
    for (const ZFrameAdapter* frame : mFrameAdapters)
    {
        // With three adapters, a call that finds one still collecting returns, and the call that
        // finds all three idle starts the timer.
        if (frame->IsCollecting())
            return;
    }
    mCompletionTimer.Start();
}

void ZFrameControl::OnFrameCompletionTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    mCompletionTimer.Stop();
    // The trigger may have been cleared since the timer was started, hence the null test. Arming
    // comes first, so FrameComplete handlers run with the trigger ready for the next frame.
    if (mSoftTrigger != nullptr)
        mSoftTrigger->Arm(true);
    if (FrameComplete.HasDelegates())
        FrameComplete.Raise(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Deletions

void ZFrameControl::OnFrameAdapterDeleted(ZFrameAdapter& adapter)
{
    // Keeps later loops over mFrameAdapters from reaching a deleted adapter.
    mFrameAdapters.removeAll(&adapter);
}

void ZFrameControl::OnSoftTriggerAdapterDeleted(SoftTriggerAdapter& adapter)
{
    if (&adapter != mSoftTrigger)
        return;
    // The condition is reached through the adapter, so it must still exist when the adapter is
    // deleted.
    adapter.GetCondition().Triggered.RemoveDelegate(MakeDelegate(this, &ZFrameControl::OnTriggered));
    mSoftTrigger = nullptr;
}

void ZFrameControl::OnBundleDeleted(IBundleDetail& bundle)
{
    // The bundle is going away, so its inputs and delegates are left alone and only the records
    // kept here are dropped.
    if (bundle.GetBundleID() == mTriggerBundleID)
        ResetTriggerFields();
    mLinkedBundles.erase(bundle.GetBundleID());
}
