/*
 * Follows the events of one data source and passes them on to the owner, together with the
 * listener itself. The four ListenFor calls meet in Listen(), which stores what to wait for and
 * then subscribes; the kind decides which events are followed besides the source's deletion. The
 * handlers keep no state of their own: where it applies they check the arguments, then call the
 * owner. Source and owner are plain pointers that are not owned here, while the saved document is.
 */
#include "ZRecoverableDataListener.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRecoverableDataListenerOwner.h"
#include "ZDataIdentifiers.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataToken.h"
#include "ZUnitChangedEventArgs.h"
#include <QDomDocument>

using namespace ZData;

const char* const ZRecoverableDataListener::kSaveStateElement = "BundleInputSaveState";

// The kind is None and there is no source yet, so nothing is followed until one of the ListenFor
// calls is made.
ZRecoverableDataListener::ZRecoverableDataListener(IRecoverableDataListenerOwner* owner,
                                                   unsigned int inputIndex)
    : mOwner(owner), mInputIndex(inputIndex), mDataSetID(NullSetID)
{
}

ZRecoverableDataListener::~ZRecoverableDataListener()
{
    // The source's events hold delegates to this object, so they have to go before it does.
    // Unsubscribing reaches through mSource, which means that the source must still exist here.
    DisconnectFromDataSource();
    mOwner = nullptr;
}

void ZRecoverableDataListener::ListenForDataSetRecovery(IDataSource* source, const ExperimentUID& dataSetID,
                                                        QDomDocument* state)
{
    Listen(DataSetRecovery, source, dataSetID, state, UnitType::None);
}

void ZRecoverableDataListener::ListenForDataSourceRecovery(IDataSource* source,
                                                           const ExperimentUID& dataSetID,
                                                           QDomDocument* state)
{
    Listen(DataSourceRecovery, source, dataSetID, state, UnitType::None);
}

void ZRecoverableDataListener::ListenForDataTypeChangeReversal(IDataSource* source, QDomDocument* state)
{
    // No set ID is needed: OnDataSourceTypeChanging() does not compare one.
    Listen(TypeChangeReversal, source, NullSetID, state, UnitType::None);
}

void ZRecoverableDataListener::ListenForBaseUnitChangeReversal(IDataSource* source, UnitType::Enum savedUnit)
{
    // The state to return to is a single unit here, so there is no document and GetSavedState()
    // answers null after this call.
    Listen(BaseUnitChangeReversal, source, NullSetID, nullptr, savedUnit);
}

void ZRecoverableDataListener::Listen(Kind kind, IDataSource* source, const ExperimentUID& dataSetID,
                                      QDomDocument* state, UnitType::Enum savedUnit)
{
    // Owned from the first line on, so the early return for a null source frees the document as
    // well. In that case the older set ID and saved state stay as they were.
    std::unique_ptr<QDomDocument> owned(state);
    mKind = kind;
    DisconnectFromDataSource();
    if (source == nullptr)
        return;
    mSource = source;
    mDataSetID = dataSetID;
    mSavedState = std::move(owned);
    mSavedUnit = savedUnit;
    // Cleared before Subscribe(), which leaves out the reversal event of a suspended listener. A
    // fresh wait thus starts out active.
    mSuspended = false;
    Subscribe(true);
}

void ZRecoverableDataListener::DisconnectFromDataSource()
{
    if (mSource == nullptr)
        return;
    Subscribe(false);
    mSource = nullptr;
}

void ZRecoverableDataListener::Subscribe(bool on)
{
    // One list of events serves both directions, so a new event has to be added in one place only.
    // The lambda is generic because each event has its own delegate type, and it takes the event
    // by reference to change the source's own list.
    auto follow = [on](auto& event, auto delegate)
    {
        if (on)
            event.AddDelegate(delegate);
        else
            event.RemoveDelegate(delegate);
    };
    // Followed for every kind and also while suspended: suspending lifts the reversal event alone.
    follow(mSource->SourceDeleted, MakeDelegate(this, &ZRecoverableDataListener::OnDataSourceDeleted));
    switch (mKind)
    {
    case DataSetRecovery:
        // The set events belong to measurements. For any other source the cast gives null and only
        // the deletion is followed.
        if (auto* measurement = dynamic_cast<IDataMeasurement*>(mSource))
        {
            follow(measurement->DataSetRecovered,
                   MakeDelegate(this, &ZRecoverableDataListener::OnDataSetUndeleted));
            follow(measurement->DataSetRemoved,
                   MakeDelegate(this, &ZRecoverableDataListener::OnDataSetDeleted));
        }
        break;
    case DataSourceRecovery:
        follow(mSource->SourceUndeleted,
               MakeDelegate(this, &ZRecoverableDataListener::OnDataSourceUndeleted));
        break;
    case TypeChangeReversal:
    case BaseUnitChangeReversal:
        if (!on || !mSuspended)
            SubscribeReversal(on);
        break;
    default:
        break;
    }
}

void ZRecoverableDataListener::SubscribeReversal(bool on)
{
    // Suspending and restoring are possible without a source, for instance after
    // DisconnectFromDataSource(); then only the flag changes.
    if (mSource == nullptr)
        return;
    if (mKind == TypeChangeReversal)
    {
        auto delegate = MakeDelegate(this, &ZRecoverableDataListener::OnDataSourceTypeChanging);
        on ? mSource->DataSourceTypeChanging.AddDelegate(delegate)
           : mSource->DataSourceTypeChanging.RemoveDelegate(delegate);
    }
    else if (mKind == BaseUnitChangeReversal)
    {
        auto delegate = MakeDelegate(this, &ZRecoverableDataListener::OnBaseUnitChanged);
        on ? mSource->BaseUnitChanged.AddDelegate(delegate)
           : mSource->BaseUnitChanged.RemoveDelegate(delegate);
    }
}

void ZRecoverableDataListener::SuspendListening()
{
    // The flag keeps a second call from removing the delegate again. The recovery kinds are never
    // suspended, so RestoreListening() does nothing for them.
    if (mSuspended || (mKind != TypeChangeReversal && mKind != BaseUnitChangeReversal))
        return;
    SubscribeReversal(false);
    mSuspended = true;
}

void ZRecoverableDataListener::RestoreListening()
{
    if (!mSuspended)
        return;
    mSuspended = false;
    SubscribeReversal(true);
}

void ZRecoverableDataListener::OnDataSetUndeleted(IDataMeasurement&, ZDataSetUndeletedEventArgs& args)
{
    if (mOwner != nullptr && args.GetDataSetID() == mDataSetID)
        mOwner->NotifyDataSetRecovered(*this, args);
}

void ZRecoverableDataListener::OnDataSetDeleted(IDataMeasurement&, ZDataSetDeletedEventArgs& args)
{
    // The event comes for every set of the measurement. A set that is kept is not reported, and
    // the listener goes on waiting for it.
    if (mOwner != nullptr && args.GetDataSetID() == mDataSetID && !args.IsKept())
        mOwner->NotifyRecoverableDataSetPermanentlyDeleted(*this, args);
}

void ZRecoverableDataListener::OnDataSourceDeleted(IDataSource&, ZDataSourceDeletedEventArgs& args)
{
    // A recoverable deletion is passed over in silence, because the source may still come back. A
    // final one is told in two ways: as the loss of the awaited source itself for
    // DataSourceRecovery, and as the loss of the source behind the wait for the other kinds.
    if (mOwner == nullptr || args.IsRecoverable())
        return;
    if (mKind == DataSourceRecovery)
        mOwner->NotifyRecoverableDataSourcePermanentlyDeleted(*this, args);
    else
        mOwner->NotifyRecoverableDataListenerDataSourceDeleted(*this, args);
}

void ZRecoverableDataListener::OnDataSourceUndeleted(IDataSource&, ZDataSourceUndeletedEventArgs& args)
{
    if (mOwner != nullptr)
        mOwner->NotifyDataSourceRecovered(*this, args);
}

void ZRecoverableDataListener::OnDataSourceTypeChanging(IDataSource&, ZDataSourceTypeChangingArgs& args)
{
    // Without the flag the change is not passed on, and the listener stays subscribed for the next
    // one.
    if (mOwner != nullptr && args.GetFlag())
        mOwner->NotifyDataTypeChangeReversal(*this, args);
}

void ZRecoverableDataListener::OnBaseUnitChanged(IDataSource&, ZUnitChangedEventArgs& args)
{
    if (mOwner != nullptr && args.GetFlag())
        mOwner->NotifyBaseUnitChangeReversal(*this, args);
}
