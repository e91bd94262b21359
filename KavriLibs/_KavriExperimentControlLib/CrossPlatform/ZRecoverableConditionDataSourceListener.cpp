/*
 * Keeps a copy of a condition's settings and the ID of its data source, so that the owner can get
 * them back when the deleted source is restored. The constructor copies the settings and
 * subscribes to the source's delete and undelete events. An undelete hands the copy to the owner,
 * while an unrecoverable delete ends the listening. Since no source pointer is stored, later
 * unsubscribing looks the source up by ID in the repository.
 */
#include "ZRecoverableConditionDataSourceListener.h"
#include "ICondition.h"
#include "IDataSource.h"
#include "IRecoverableConditionDataSourceListenerOwner.h"
#include "IRepository.h"

ZRecoverableConditionDataSourceListener::ZRecoverableConditionDataSourceListener(
    ZData::IDataSource* source, Conditions::ICondition* condition,
    IRecoverableConditionDataSourceListenerOwner* owner)
    : mOwner(owner)
{
    if (source != nullptr)
        mDataSource = source->GetDataSourceID();
    GetConditionInfo(condition);
    if (source != nullptr)
        AddEventHandlers(source);
}

ZRecoverableConditionDataSourceListener::~ZRecoverableConditionDataSourceListener()
{
    // After an unrecoverable delete the flag is already false, so no lookup is made for a source
    // that is gone.
    if (mListening)
        RemoveEventHandlers();
}

void ZRecoverableConditionDataSourceListener::GetConditionInfo(Conditions::ICondition* condition)
{
    // Without a condition the fields still need definite values, because an undelete passes them
    // on unchecked.
    if (condition == nullptr)
    {
        mBehavior = ZData::TriggerMode::IsAbove;
        mThreshold = 0.0;
        mKeepPreData = false;
        mDataLength = 0.0;
        return;
    }
    mBehavior = condition->GetBehavior();
    mThreshold = condition->GetValueThreshold().GetRealOrNaN();
    mKeepPreData = condition->GetKeepPreTriggeredData();
    mDataLength = condition->GetDataLength().PreData.GetRealOrNaN();
}

// Tries live sources first, then deleted ones, since the subscription outlasts a recoverable
// delete. Returns null without a repository or once the ID is cleared.
ZData::IDataSource* ZRecoverableConditionDataSourceListener::FindSource() const
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr || mDataSource.isNull())
        return nullptr;
    ZData::IDataSource* source = repository->GetDataSource(mDataSource);
    return source != nullptr ? source : repository->GetDeletedDataSource(mDataSource);
}

void ZRecoverableConditionDataSourceListener::AddEventHandlers()
{
    if (ZData::IDataSource* source = FindSource())
        AddEventHandlers(source);
}

void ZRecoverableConditionDataSourceListener::AddEventHandlers(ZData::IDataSource* source)
{
    source->SourceDeleted.AddDelegate(
        MakeDelegate(this, &ZRecoverableConditionDataSourceListener::OnDataSourceDeleted));
    source->SourceUndeleted.AddDelegate(
        MakeDelegate(this, &ZRecoverableConditionDataSourceListener::OnDataSourceUndeleted));
    mListening = true;
}

// Mirrors the subscriptions made in AddEventHandlers; an event added there needs its removal here.
void ZRecoverableConditionDataSourceListener::Detach(ZData::IDataSource& source)
{
    source.SourceDeleted.RemoveDelegate(
        MakeDelegate(this, &ZRecoverableConditionDataSourceListener::OnDataSourceDeleted));
    source.SourceUndeleted.RemoveDelegate(
        MakeDelegate(this, &ZRecoverableConditionDataSourceListener::OnDataSourceUndeleted));
}

void ZRecoverableConditionDataSourceListener::RemoveEventHandlers()
{
    ZData::IDataSource* source = FindSource();
    if (source == nullptr)
        return;
    Detach(*source);
    mListening = false;
}

void ZRecoverableConditionDataSourceListener::OnDataSourceDeleted(ZData::IDataSource& source,
                                                                  ZData::ZDataSourceDeletedEventArgs& args)
{
    // A recoverable delete keeps the subscription, because the undelete event may still follow.
    if (source.GetDataSourceID() != mDataSource || args.IsRecoverable())
        return;
    Detach(source);
    mListening = false;
    // With a null ID, FindSource finds nothing from here on.
    mDataSource = ExperimentUID();
}

void ZRecoverableConditionDataSourceListener::OnDataSourceUndeleted(ZData::IDataSource& source,
                                                                    ZData::ZDataSourceUndeletedEventArgs&)
{
    // The call to the owner must stay last, as no member may be touched after it.
    if (source.GetDataSourceID() != mDataSource || mOwner == nullptr)
        return;
    // The owner deletes this listener from inside this call.
    mOwner->OnConditionDataSourceRestored(mDataSource, mBehavior, mThreshold, mKeepPreData, mDataLength);
}
