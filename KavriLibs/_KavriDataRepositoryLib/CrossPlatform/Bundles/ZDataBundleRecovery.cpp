/*
 * Lets an input return to its earlier state when deleted data is restored or a type or unit change
 * is undone. For each such case the bundle keeps a listener in mRecoverableListeners, usually with
 * an XML snapshot of the input. When the awaited change arrives, a Notify method reopens the input
 * from the snapshot, raises the matching event and ends the listener through FinishListener. The
 * list is ordered from oldest to newest, and for the two reversal kinds a new listener suspends
 * the previous one until it is finished itself. Tokens can also draw on these listeners to name
 * data that is currently deleted.
 */
#include "IDataInfo.h"
#include "IDataSource.h"
#include "IDataStore.h"
#include "ZDataBundle.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceTypeChangingArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZDataToken.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZInputDataSourceTypeChangingEventArgs.h"
#include "ZInputUnitChangedEventArgs.h"
#include "ZRecoverableDataListener.h"
#include "ZUnitChangedEventArgs.h"
#include "ZUnitConverterAdapter.h"
#include <QDomDocument>

using namespace ZData;

namespace
{
// Reads the ID from the token and not from the data info, so it can be asked when the input has no
// data set object.
ExperimentUID TokenSetIDOf(const ZDataInput& input)
{
    return input.GetDataToken().GetDataSetID();
}

// Gives a null element when the listener holds no document, as with base unit reversals. The
// element name must be the one CreateRecoverableDataListener writes under.
QDomElement SavedElement(const ZRecoverableDataListener& listener)
{
    QDomDocument* document = listener.GetSavedState();
    return document != nullptr ? document->firstChildElement(ZRecoverableDataListener::kSaveStateElement)
                               : QDomElement();
}
} // namespace

// Creates a listener, starts it for the given kind and appends it to the list, which owns it from
// then on. The input must still be in the state to be restored, since the snapshot is taken during
// this call.
ZRecoverableDataListener* ZDataBundle::CreateRecoverableDataListener(unsigned int kind, ZDataInput& input,
                                                                     IDataSource* source,
                                                                     const ExperimentUID& dataSetID,
                                                                     UnitType::Enum savedUnit)
{
    using Kind = ZRecoverableDataListener;
    auto* listener = new ZRecoverableDataListener(this, input.GetInputIndex());
    QDomDocument* document = nullptr;
    // A base unit reversal needs only the saved unit, so no snapshot is written for it.
    if (kind != Kind::BaseUnitChangeReversal)
    {
        document = new QDomDocument();
        QDomElement element = document->createElement(ZRecoverableDataListener::kSaveStateElement);
        SaveInput(&input, element);
        document->appendChild(element);
    }
    switch (kind)
    {
    case Kind::DataSetRecovery:
        listener->ListenForDataSetRecovery(source, dataSetID, document);
        break;
    case Kind::DataSourceRecovery:
        listener->ListenForDataSourceRecovery(source, dataSetID, document);
        break;
    case Kind::TypeChangeReversal:
        // Must run before the new listener is appended. The search takes the newest entry of this
        // kind, and after the append that would be the new listener itself.
        SuspendCurrentListener(kind, input.GetInputIndex());
        listener->ListenForDataTypeChangeReversal(source, document);
        break;
    case Kind::BaseUnitChangeReversal:
        SuspendCurrentListener(kind, input.GetInputIndex());
        listener->ListenForBaseUnitChangeReversal(source, savedUnit);
        break;
    default:
        // An unknown kind leaves the list as it was. Neither object has been handed on at this
        // point, so both are deleted here.
        delete document;
        delete listener;
        return nullptr;
    }
    mRecoverableListeners.append(listener);
    return listener;
}

// Walks backwards so that the newest match wins. If entries 0 and 2 have the wanted kind and
// input, the result is 2; once entry 2 is removed, the same call finds 0. Without a match it is
// -1.
int ZDataBundle::GetCurrentListenerIndex(unsigned int kind, unsigned int inputIndex) const
{
    for (int i = mRecoverableListeners.size() - 1; i >= 0; --i)
    {
        const ZRecoverableDataListener* listener = mRecoverableListeners[i];
        if (listener->GetKind() == kind && listener->GetInputIndex() == inputIndex)
            return i;
    }
    return -1;
}

void ZDataBundle::SuspendCurrentListener(unsigned int kind, unsigned int inputIndex)
{
    const int index = GetCurrentListenerIndex(kind, inputIndex);
    if (index >= 0)
        mRecoverableListeners[index]->SuspendListening();
}

// Meant to be called after the newest listener has left the list, because the search then lands on
// the one that was suspended for it.
void ZDataBundle::RestoreCurrentListener(unsigned int kind, unsigned int inputIndex)
{
    const int index = GetCurrentListenerIndex(kind, inputIndex);
    if (index >= 0)
        mRecoverableListeners[index]->RestoreListening();
}

// Removes the listener by address and deletes it, so the caller's reference is dead afterwards.
// One that is not in the list is left alone.
void ZDataBundle::RemoveRecoverableListenerFromList(const ZRecoverableDataListener& listener)
{
    const int index = mRecoverableListeners.indexOf(const_cast<ZRecoverableDataListener*>(&listener));
    if (index >= 0)
        delete mRecoverableListeners.takeAt(index);
}

void ZDataBundle::FinishListener(ZRecoverableDataListener& listener, bool restorePrevious)
{
    // Both values are copied out first because the listener no longer exists after the removal.
    const unsigned int kind = listener.GetKind();
    const unsigned int inputIndex = listener.GetInputIndex();
    RemoveRecoverableListenerFromList(listener);
    // Only the reversal kinds suspend a predecessor, so only their Notify methods pass true when
    // they finish.
    if (restorePrevious)
        RestoreCurrentListener(kind, inputIndex);
}

// ---------------------------------------------------------------------------------------------------------
// IRecoverableDataListenerOwner

void ZDataBundle::NotifyDataSetRecovered(ZRecoverableDataListener& listener, ZDataSetUndeletedEventArgs&)
{
    ZDataInput* input = ValidInput(listener.GetInputIndex());
    if (input != nullptr)
    {
        // Remembered before the input is reopened, to find out below whether that really brought
        // another set.
        IDataInfo* previous = input->GetDataInfo();
        QDomElement element = SavedElement(listener);
        OpenInput(input, element);
        IDataInfo* set = input->GetDataInfo();
        // Reopening can leave the input with the same set, for instance none at all, and then no
        // recovery is reported. The listener ends in either case.
        if (set != previous)
        {
            ZInputDataSetChangedEventArgs args(input->GetInputIndex(), TokenSetIDOf(*input), set, previous);
            RaiseInputDataSetRecoveredEvent(args);
        }
    }
    FinishListener(listener, false);
}

void ZDataBundle::NotifyRecoverableDataSetPermanentlyDeleted(ZRecoverableDataListener& listener,
                                                             ZDataSetDeletedEventArgs& args)
{
    // Nothing is restored here. The event only tells that the set will not come back, and it is
    // skipped if the input itself has gone in the meantime.
    if (ValidInput(listener.GetInputIndex()) != nullptr)
    {
        ZInputDataSetDeletedEventArgs deleted(listener.GetInputIndex(), args.GetDataSetID(),
                                              args.GetDataInfo(), false);
        RaiseInputDataSetDeletedEvent(deleted);
    }
    FinishListener(listener, false);
}

void ZDataBundle::NotifyDataSourceRecovered(ZRecoverableDataListener& listener,
                                            ZDataSourceUndeletedEventArgs&)
{
    ZDataInput* input = ValidInput(listener.GetInputIndex());
    if (input != nullptr)
    {
        // As with data sets, the pointer from before the reopening decides whether a recovery took
        // place.
        IDataSource* previous = input->GetDataSource();
        QDomElement element = SavedElement(listener);
        OpenInput(input, element);
        IDataSource* source = input->GetDataSource();
        if (source != previous)
        {
            const ExperimentUID setID = TokenSetIDOf(*input);
            // Without a data set there is no run to which the time inputs could be joined.
            if (setID != NullSetID)
            {
                // The run's time column comes back with the run.
                for (ZDataInput* other : mInputs)
                {
                    IDataSource* otherSource = other->GetDataSource();
                    // Only time inputs that have a source but no data are connected; one that
                    // already shows data keeps it.
                    if (otherSource != nullptr &&
                        otherSource->GetDataSourceType() == DataSourceType::TimeMeasurement &&
                        !other->IsConnectedToData())
                        ConnectInputToData(other, otherSource, setID, true, false, false, false);
                }
            }
            // Raised after the time inputs are connected, so handlers find them already in place.
            // The new source comes before the previous one in the arguments.
            ZInputDataSourceChangedEventArgs args(input->GetInputIndex(), source, previous);
            RaiseInputDataSourceRecoveredEvent(args);
        }
    }
    FinishListener(listener, false);
}

void ZDataBundle::NotifyRecoverableDataSourcePermanentlyDeleted(ZRecoverableDataListener& listener,
                                                                ZDataSourceDeletedEventArgs& args)
{
    if (ValidInput(listener.GetInputIndex()) != nullptr)
    {
        ZInputDataSourceDeletedEventArgs deleted(listener.GetInputIndex(), args.GetDataSource(), false);
        RaiseInputDataSourceDeletedEvent(deleted);
    }
    FinishListener(listener, false);
}

void ZDataBundle::NotifyDataTypeChangeReversal(ZRecoverableDataListener& listener,
                                               ZDataSourceTypeChangingArgs& args)
{
    ZDataInput* input = ValidInput(listener.GetInputIndex());
    // The flag in the arguments decides whether the input is reopened. When it is not set, the
    // listener still ends and its predecessor wakes up.
    if (input != nullptr && args.GetFlag())
    {
        ZData::IDataStore* store = mStore;
        IDataSource* named =
            store != nullptr ? store->GetDataSource(args.GetDataToken().GetDataSourceID()) : nullptr;
        // Built before OpenInput because it has to capture the current source and data set ID.
        // NullSetID only fills the place of the new ID, which is known after the reopening.
        ZInputDataSourceTypeChangingEventArgs changing(input->GetInputIndex(), input->GetDataSource(), named,
                                                       TokenSetIDOf(*input), NullSetID);
        QDomElement element = SavedElement(listener);
        // The snapshot goes in between the two readings of the set ID, so the event can carry both
        // the ID from before and the one from after.
        OpenInput(input, element);
        changing.SetNewDataSetID(TokenSetIDOf(*input));
        RaiseInputDataSourceChangingEvent(changing);
    }
    FinishListener(listener, true);
}

void ZDataBundle::NotifyBaseUnitChangeReversal(ZRecoverableDataListener& listener,
                                               ZUnitChangedEventArgs& args)
{
    ZDataInput* input = ValidInput(listener.GetInputIndex());
    // An invalid index, an unset flag or an input without a converter all end in null, so one test
    // below covers the three cases.
    auto* converter = input != nullptr && args.GetFlag()
                          ? dynamic_cast<ZUnitConverterAdapter*>(
                                input->FindDataAdapter(DataAdapterType::UnitConverter, true))
                          : nullptr;
    if (converter != nullptr)
    {
        // Both units are noted first and compared after the change, so each event is raised only
        // when the converter's unit really moved.
        const UnitType::Enum inBefore = converter->GetConverter().GetInUnit();
        const UnitType::Enum outBefore = converter->GetConverter().GetOutUnit();
        // The input side follows the new base unit from the event, while the output side returns
        // to the unit saved when the listener was created.
        converter->SetInUnit(args.GetNewUnit());
        converter->SetOutUnit(listener.GetSavedUnit());
        const UnitType::Enum inAfter = converter->GetConverter().GetInUnit();
        const UnitType::Enum outAfter = converter->GetConverter().GetOutUnit();
        if (outAfter != outBefore)
        {
            // The previous unit is given as kNoUnit here, unlike the base unit event below, which
            // passes the real one.
            ZInputUnitChangedEventArgs changed(input->GetInputIndex(), kNoUnit, outAfter);
            RaiseDefaultUnitChangedEvent(changed);
        }
        if (inAfter != inBefore)
        {
            ZInputUnitChangedEventArgs changed(input->GetInputIndex(), inBefore, inAfter);
            RaiseBaseUnitChangedEvent(changed);
        }
        // Comes after both units are set, so the data is aligned once for the pair of changes.
        if (input->IsConnectedToData())
            ResetAlignment(BundleDataChangeAction::UnitChanged, DataValueChangeAction::Undefined, false);
    }
    FinishListener(listener, true);
}

void ZDataBundle::NotifyRecoverableDataListenerDataSourceDeleted(ZRecoverableDataListener& listener,
                                                                 ZDataSourceDeletedEventArgs&)
{
    // The source this listener depends on is gone, so the listener is dropped without an event and
    // without waking an older one.
    FinishListener(listener, false);
}

// ---------------------------------------------------------------------------------------------------------
// Tokens that still name deleted data

ZDataToken ZDataBundle::GetDataTokenForInput(unsigned int index, bool withDeleted) const
{
    // Begins with the live token. The listeners fill only the gaps in it, so a source or data set
    // that is still connected keeps its ID.
    ZDataToken token = GetDataTokenForInput(index);
    if (!withDeleted || ValidInput(index) == nullptr)
        return token;
    // Like GetCurrentListenerIndex, but with an extra condition: a newer listener that fails it is
    // passed over and an older one can still be chosen.
    auto newest = [&](unsigned int kind, auto accept) -> const ZRecoverableDataListener*
    {
        for (int i = mRecoverableListeners.size() - 1; i >= 0; --i)
        {
            const ZRecoverableDataListener* listener = mRecoverableListeners[i];
            if (listener->GetKind() == kind && listener->GetInputIndex() == index && accept(*listener))
                return listener;
        }
        return nullptr;
    };
    // Supplies the listener's unit only where the token has none, and never one recorded as None.
    auto takeUnit = [&](const ZRecoverableDataListener& listener)
    {
        if (token.GetUnitType() == UnitType::Enum(kNoUnit) && listener.GetSavedUnit() != UnitType::None)
            token.SetUnitType(listener.GetSavedUnit());
    };
    // First gap: no source. The newest source listener that still has a source object provides the
    // source and the data set.
    if (token.GetDataSourceID() == NullDataSourceID)
    {
        const auto* listener =
            newest(ZRecoverableDataListener::DataSourceRecovery,
                   [](const ZRecoverableDataListener& l) { return l.GetDataSource() != nullptr; });
        if (listener != nullptr)
        {
            // The next line replaces the whole token, so a unit the input already had must be kept
            // aside and put back. Otherwise the unit from the source's token would win.
            const UnitType::Enum unit = token.GetUnitType();
            token = listener->GetDataSource()->GetDataToken();
            token.SetDataSetID(listener->GetDataSetID());
            if (unit != UnitType::Enum(kNoUnit))
                token.SetUnitType(unit);
            takeUnit(*listener);
        }
    }
    // Second gap, tested on the token as it now stands. A source filled in just above may have
    // come with a null set ID, and that is looked up here too.
    if (token.GetDataSetID() == NullSetID)
    {
        const ExperimentUID sourceID = token.GetDataSourceID();
        const auto* listener =
            newest(ZRecoverableDataListener::DataSetRecovery,
                   [&](const ZRecoverableDataListener& l) {
                       // A data set belongs to one source, so a listener for another source must
                       // not lend its ID to this token.
                       return l.GetDataSource() != nullptr &&
                              l.GetDataSource()->GetDataToken().GetDataSourceID() == sourceID;
                   });
        if (listener != nullptr)
        {
            token.SetDataSetID(listener->GetDataSetID());
            takeUnit(*listener);
        }
    }
    return token;
}
