/*
 * Keeps a measurement's data sets in a map of live sets by identifier and a list of deleted sets
 * held for recovery. Adding, deleting or recovering a set changes these containers first and then
 * raises an event, or queues its arguments while event firing is suspended, until
 * ResumeEventFiring delivers them in order. A set removed for good outlives its own announcement,
 * so handlers can still read it. mCollectingDataSet only borrows a live set and is cleared when
 * that set leaves the map. Queries walk the live map through one filter, and Save and Open carry
 * sets and snapshot counters to and from a DOM element.
 */
#include "ZDataMeasurement.h"
#include "DomUtils.h"
#include "IDataReplayControl.h"
#include "IDataStorage.h"
#include "IDataStore.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataSet.h"
#include "ZDataSetAdapter.h"
#include "ZDataStorageFactory.h"
#include "ZExperimentUIDManager.h"
#include <QDomElement>
#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdint>

namespace
{
// The run number that PassesFilter leaves out when both its run rule and the SkipUngroupedRunSet
// bit are on.
const unsigned int UngroupedRunNumber = 0xFFFFFFFCu;

// Reads the set identifier out of queued arguments. The casts are unchecked, so an item's action
// must match the type of the arguments it was queued with; an item with another action yields a
// default identifier.
ExperimentUID IDOfArgs(const ZPendingActionItem& item)
{
    switch (item.action)
    {
    case ZPendingActionItem::DataSetAdded:
        return static_cast<ZData::ZDataSetAddedEventArgs*>(item.args.get())->GetDataSetID();
    case ZPendingActionItem::DataSetRemoved:
        return static_cast<ZData::ZDataSetDeletedEventArgs*>(item.args.get())->GetDataSetID();
    case ZPendingActionItem::DataSetRecovered:
        return static_cast<ZData::ZDataSetUndeletedEventArgs*>(item.args.get())->GetDataSetID();
    default:
        return ExperimentUID();
    }
}
} // namespace

ZDataMeasurement::ZDataMeasurement(ZData::IDataStore* store, const ExperimentUID& id) : ZDataSource(store)
{
    SetDataSourceID(id);
    NumberFormatter().SetFixedPrecision(2);
}

ZDataMeasurement::~ZDataMeasurement()
{
    ReleaseAllDataSets();
}

// Rounds a start time to the nearest whole multiple of the period, halves going upwards. With a
// period of 0.5, a start of 1.3 gives floor(2.6 + 0.5) = 3 and so 1.5, while -1.25 gives
// floor(-2.5 + 0.5) = -2 and so -1.0.
double ZDataMeasurement::SnapToSampleGrid(double start, double period)
{
    // A zero period has no grid, and dividing by it would give infinity or NaN.
    if (period == 0.0)
        return start;
    const double steps = std::floor(start / period + 0.5);
    // Beyond 2^62 periods the grid is finer than a double can tell apart.
    if (!std::isfinite(steps) || std::fabs(steps) > 4.6e18)
        return start;
    // The check above keeps the step count well inside the range of int64_t; converting a larger
    // or non-finite double would be undefined behaviour.
    return static_cast<double>(static_cast<int64_t>(steps)) * period;
}

// Drops everything without raising removal events from here, unlike ClearDataSetList, which
// announces each set it removes.
void ZDataMeasurement::ReleaseAllDataSets()
{
    // Queued arguments point at sets, so they go before the sets do. Clearing the queue does not
    // touch the sets that wait for destruction, which is why these are cleared separately below.
    ClearPendingActionItemList();
    mCollectingDataSet = nullptr;
    mSetsAwaitingDestruction.clear();
    while (!mDeletedDataSets.empty())
        mDeletedDataSets.pop_back();
    while (!mDataSets.empty())
        mDataSets.erase(mDataSets.begin());
}

// --- Queries ---

ZData::IDataEdit* ZDataMeasurement::GetDataEdit(const ExperimentUID&) const
{
    return nullptr;
}

// Finds live sets only; a set that was deleted but kept is reached through GetDeletedDataInfo.
ZData::IDataRead* ZDataMeasurement::GetData(const ExperimentUID& setID) const
{
    ZDataSet* set = GetDataSet(setID);
    return set != nullptr ? static_cast<ZData::IDataRead*>(set) : nullptr;
}

ZData::IDataRead* ZDataMeasurement::GetLatestData(ZData::DataParameter::DataGroup::Enum group) const
{
    const ExperimentUID id = GetLatestDataSetID(group);
    return id.IsNull() ? nullptr : GetData(id);
}

ExperimentUID ZDataMeasurement::GetLatestDataSetID() const
{
    return GetLatestDataSetID(GetDataGroup());
}

// Only sets of the group that are not the auto set are considered, and the null identifier is
// returned when there are none.
ExperimentUID ZDataMeasurement::GetLatestDataSetID(ZData::DataParameter::DataGroup::Enum group) const
{
    // The highest number of the ordered list, of sets that share it the one listed last, found in one
    // walk rather than by building the list.
    const ZDataSet* latest = nullptr;
    for (const auto& entry : mDataSets)
    {
        const ZDataSet* set = entry.second.get();
        // The >= lets a later set replace an earlier one with the same number: for numbers 3, 5, 5
        // in map order the second 5 wins, the same set that GetDataSetIDsLatestFirst lists first.
        if (set->GetDataGroup() == group && PassesFilter(set, ZData::DataSetFilter::NotAutoSet, true) &&
            (latest == nullptr || set->GetDataGroupNumber() >= latest->GetDataGroupNumber()))
            latest = set;
    }
    return latest == nullptr ? ZData::NullSetID : latest->GetDataSetID();
}

ZData::IDataInfo* ZDataMeasurement::GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                                unsigned int number) const
{
    return GetDataSet(group, number);
}

ZData::IDataInfo* ZDataMeasurement::GetDataInfo(const ExperimentUID& setID) const
{
    return GetDataSet(setID);
}

// Counts sets, not distinct group and number pairs. Two sets that are both run 4 count as two
// here, while GetDataSetIDList lists one of them, so the count can exceed the length of that list.
unsigned int ZDataMeasurement::GetNumberOfDataSets(ZData::DataSetFilter::Enum filter) const
{
    if (filter == ZData::DataSetFilter::AllSets)
        return static_cast<unsigned int>(mDataSets.size());
    unsigned int count = 0;
    for (const auto& entry : mDataSets)
        if (PassesFilter(entry.second.get(), filter, false))
            ++count;
    return count;
}

// The adapter is newly allocated on each call and no pointer to it is kept here, so its lifetime
// is up to the caller.
ZDataAdapter* ZDataMeasurement::GetDataSetAdapter(const ExperimentUID& setID) const
{
    ZDataSet* set = GetDataSet(setID);
    return set != nullptr ? new ZDataSetAdapter(set) : nullptr;
}

// CreateDataStorage hands this value to the storage factory for the dependent column, so it
// decides whether a measurement can create storage for new sets.
ZData::BufferStorageType::Enum ZDataMeasurement::GetBufferStorageType() const
{
    return ZData::BufferStorageType::Undefined;
}

ZData::DataError::Enum ZDataMeasurement::GetDefaultDataRange(ZDataValue& minimum, ZDataValue& maximum) const
{
    // Both outputs are emptied before the error is returned, so a caller that ignores the result
    // does not go on with an old range.
    minimum.SetEmpty();
    maximum.SetEmpty();
    return ZData::DataError::UndefinedResult;
}

ZData::IndependentVariableType::Enum ZDataMeasurement::GetIndependentVariableType() const
{
    return ZData::IndependentVariableType::Undefined;
}

ZData::IndependentVariableType::Enum ZDataMeasurement::GetNaturalIndependentVariableType(ExperimentUID&) const
{
    return ZData::IndependentVariableType::Undefined;
}

ZData::IndependentVariableType::Enum ZDataMeasurement::GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                                         ExperimentUID&) const
{
    return ZData::IndependentVariableType::Undefined;
}

bool ZDataMeasurement::IsStartValueOnInterval(const ExperimentUID&) const
{
    return false;
}

double ZDataMeasurement::GetSampleRate(const ExperimentUID&) const
{
    return 0.0;
}

// Builds an empty prediction set and adds it to the list. A null setID is replaced by a new
// identifier, which the caller gets back through the reference; when no storage can be made, setID
// stays as it was and no set is added.
void ZDataMeasurement::CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat,
                                               unsigned int number, ZData::IndependentVariableType::Enum type)
{
    IDataStorage* independent = nullptr;
    IDataStorage* dependent = nullptr;
    // A period of 0.0 with regular set to false gives the independent column a number buffer, even
    // when the type is Time.
    CreateDataStorage(type, &independent, &dependent, 0.0, false);
    if (independent == nullptr || dependent == nullptr)
    {
        // A measurement without a storage type of its own cannot hold sets.
        delete independent;
        // Only one of the two may be null here, so both are deleted; deleting a null pointer does
        // nothing.
        delete dependent;
        return;
    }
    if (setID.IsNull())
        setID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    auto set = new ZDataSet(setID, number, ZData::DataParameter::DataGroup::Prediction, false, type,
                            independent, dependent, this);
    // The number is filled in only where the format has a place for it: "Fit %1" with number 3
    // becomes "Fit 3", while "Fit" stays as it is. Calling arg on a string without a marker would
    // make Qt print a warning.
    set->SetName(nameFormat.contains("%1") ? nameFormat.arg(number) : nameFormat);
    AddDataSetToList(set);
}

// --- Collection and replay ---

void ZDataMeasurement::StartCollectingData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum,
                                           unsigned int, ZData::RecordingMode::Enum mode, double, bool,
                                           double, bool)
{
    mRecordingMode = mode;
}

// An identifier that is not among the live sets leaves mCollectingDataSet null, but the recording
// mode is still taken over.
void ZDataMeasurement::ResumeCollectingData(const ExperimentUID& setID, ZData::RecordingMode::Enum mode)
{
    mCollectingDataSet = GetDataSet(setID);
    mRecordingMode = mode;
    // The last stop cut the set at its stop time; a resumed run has none.
    if (mCollectingDataSet != nullptr)
        mCollectingDataSet->SetStopTime(ZData::MaxTimeValue);
}

void ZDataMeasurement::StartKeepingData(double, double, ZData::RecordingMode::Enum mode, double)
{
    mRecordingMode = mode;
}

unsigned int ZDataMeasurement::KeepCurrentDataValue(unsigned int, ZDataValue&)
{
    return ZData::DataError::InvalidOperation;
}

void ZDataMeasurement::StopCollectingData(double)
{
    // With the mode back at None, IsInManualOrPreStartCollection answers false, even though
    // mCollectingDataSet is left as it is.
    mRecordingMode = ZData::RecordingMode::None;
    SetStopTimeSet(false);
    SetReceivedStopTime(false);
}

void ZDataMeasurement::StartCollectingRemoteData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum,
                                                 unsigned int, ZData::RecordingMode::Enum mode)
{
    mRecordingMode = mode;
}

// Passes the largest time value, the one ResumeCollectingData also uses for a run without a stop
// time, because a remote stop brings no time of its own.
void ZDataMeasurement::StopCollectinRemoteData()
{
    StopCollectingData(ZData::MaxTimeValue);
}

// Where an identifier was deleted more than once, the set nearest the end of the deleted list is
// returned.
ZData::IDataInfo* ZDataMeasurement::GetDeletedDataInfo(const ExperimentUID& setID) const
{
    const int index = FindIndexOfDeletedDataSet(setID);
    return index < 0 ? nullptr : mDeletedDataSets[static_cast<size_t>(index)].get();
}

ZData::IDataInfo*
ZDataMeasurement::GetLatestDeletedDataInfo(ZData::DataParameter::DataGroup::Enum group) const
{
    // Sets are appended to the deleted list, so walking it from the back meets the latest one of
    // the group first.
    for (auto it = mDeletedDataSets.rbegin(); it != mDeletedDataSets.rend(); ++it)
        if ((*it)->GetDataGroup() == group)
            return it->get();
    return nullptr;
}

ZData::IDataInfo* ZDataMeasurement::GetDeletedDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                                       unsigned int number) const
{
    for (auto it = mDeletedDataSets.rbegin(); it != mDeletedDataSets.rend(); ++it)
        if ((*it)->GetDataGroup() == group && (*it)->GetDataGroupNumber() == number)
            return it->get();
    return nullptr;
}

// The reason for the deletion is not used here; only keep decides whether the set can be recovered
// later.
void ZDataMeasurement::DeleteDataSet(const ExperimentUID& setID, bool keep, ZData::DeleteRunReason::Enum)
{
    DeleteDataSetFromList(setID, keep);
}

void ZDataMeasurement::RecoverDataSet(const ExperimentUID& setID)
{
    RecoverDeletedDataSet(setID);
}

ZDataSet* ZDataMeasurement::GetDataSet(const ExperimentUID& setID) const
{
    if (setID.IsNull())
        return nullptr;
    // Uses find rather than operator[], which would insert an empty slot for an unknown
    // identifier. The loops over mDataSets dereference each entry unchecked and rely on there
    // being no empty slots.
    auto it = mDataSets.find(setID);
    return it == mDataSets.end() ? nullptr : it->second.get();
}

ZDataSet* ZDataMeasurement::GetDataSet(ZData::DataParameter::DataGroup::Enum group, unsigned int number) const
{
    // When several sets share the group and number, the first in identifier order is returned.
    // GetLatestDataSetID and the ordered lists prefer the last one instead.
    for (const auto& entry : mDataSets)
        if (entry.second->GetDataGroup() == group && entry.second->GetDataGroupNumber() == number)
            return entry.second.get();
    return nullptr;
}

ZDataSet* ZDataMeasurement::GetDataSetByName(const QString* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& entry : mDataSets)
        if (entry.second->GetName() == *name)
            return entry.second.get();
    return nullptr;
}

// Replays a live set that is recorded over time and is not a prediction. For other sets only the
// identifier and the control are stored, and mReplaying is left unchanged.
void ZDataMeasurement::StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control)
{
    mReplayDataSetID = setID;
    mReplayControl = control;
    ZDataSet* set = GetDataSet(setID);
    if (set == nullptr || set->GetIndependentVariableType() != ZData::IndependentVariableType::Time ||
        set->GetDataGroup() == ZData::DataParameter::DataGroup::Prediction)
        return;
    // The replayed set takes the place of the collecting set. StopDataReplay finds it through this
    // pointer, and the pointer is cleared when the set is deleted or replaced, so a stop after
    // that does not reach a destroyed set.
    mCollectingDataSet = set;
    mReplaying = true;
    set->StartDataReplay(control);
}

void ZDataMeasurement::StopDataReplay()
{
    if (!mReplaying)
        return;
    mReplayControl = nullptr;
    // Cleared before the set is told to stop, so a nested call to this method returns at its first
    // check.
    mReplaying = false;
    if (mCollectingDataSet != nullptr)
        mCollectingDataSet->StopDataReplay();
    mReplayDataSetID = ZData::NullSetID;
}

void ZDataMeasurement::RestorePreferredColorUse(ZColor color)
{
    // The flag must be on before the colour is set, because SetPreferredColor recolours the sets
    // only while it is on. Assigning it directly avoids the extra recolouring pass of
    // SetUsePreferredColor.
    AssignUsePreferredColor(true);
    SetPreferredColor(color);
}

void ZDataMeasurement::RestorePreferredColorUse(const QMap<ExperimentUID, ZDataSymbol>& symbols)
{
    // Assigned directly because SetUsePreferredColor(false) would first give each set a new
    // colour. Sets without an entry in the map keep the symbol they have.
    AssignUsePreferredColor(false);
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it)
    {
        ZDataSet* set = GetDataSet(it.key());
        if (set != nullptr)
            set->SetDataSetSymbol(it.value());
    }
}

// Adds a set around storages supplied by the caller and returns the identifier it is filed under,
// which is a new one when setID is null.
ExperimentUID ZDataMeasurement::AddSpecialDataSet(ZData::DataParameter::DataGroup::Enum group,
                                                  unsigned int number, const ExperimentUID& setID,
                                                  const QString& name,
                                                  ZData::IndependentVariableType::Enum type, bool readOnly,
                                                  IDataStorage* independent, IDataStorage* dependent,
                                                  double zeroOffset)
{
    const ExperimentUID id =
        setID.IsNull() ? ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID() : setID;
    auto set = new ZDataSet(id, number, group, readOnly, type, independent, dependent, this);
    // Name and zero offset are set before the set is added, since adding it may raise the event at
    // once and handlers should see the finished set.
    set->SetName(name);
    set->SetZeroOffsetValue(zeroOffset);
    AddDataSetToList(set);
    return id;
}

// Makes a buffer with a size estimate of 0, whereas CreateDataStorage passes the number of samples
// it expects.
IDataStorage* ZDataMeasurement::NewBufferStorage(ZData::BufferStorageType::Enum type)
{
    return ZDataStorageFactory::CreateBufferDataStorage(type, 0, ZData::MaxMeasurementResolution / 10.0,
                                                        false, false);
}

// Unlike AddSpecialDataSet, this uses setID as given. It must not be null, because no new
// identifier is made and GetDataSet does not find a set under a null one. The returned pointer is
// borrowed; the list owns the set.
ZDataSet* ZDataMeasurement::AddBufferedDataSet(const ExperimentUID& setID, unsigned int number,
                                               ZData::DataParameter::DataGroup::Enum group,
                                               ZData::IndependentVariableType::Enum type,
                                               IDataStorage* independent,
                                               ZData::BufferStorageType::Enum dependentType,
                                               const QString& name)
{
    auto* set =
        new ZDataSet(setID, number, group, false, type, independent, NewBufferStorage(dependentType), this);
    if (!name.isEmpty())
        set->SetName(name);
    AddDataSetToList(set);
    return set;
}

// Delivers the queued events in the order in which they were queued and returns to raising events
// directly.
void ZDataMeasurement::ResumeEventFiring()
{
    // Turned off before the queue is drained, so a change made by a handler is announced at once
    // instead of being queued behind the remaining items.
    mEventFiringSuspended = false;
    while (!mPendingActionItems.empty())
    {
        // The item is taken out of the queue before its event is raised. A handler may then change
        // the queue without invalidating anything in use here, and the arguments live until the
        // end of this pass.
        std::unique_ptr<ZPendingActionItem> item = std::move(mPendingActionItems.front());
        mPendingActionItems.erase(mPendingActionItems.begin());
        switch (item->action)
        {
        case ZPendingActionItem::DataSetAdded:
            RaiseDataSetAddedEvent(*static_cast<ZData::ZDataSetAddedEventArgs*>(item->args.get()));
            break;
        case ZPendingActionItem::DataSetRemoved:
        {
            auto args = static_cast<ZData::ZDataSetDeletedEventArgs*>(item->args.get());
            RaiseDataSetRemovedEvent(*args);
            // Sets removed for good wait for their announcement before they go.
            mSetsAwaitingDestruction.erase(args);
            break;
        }
        case ZPendingActionItem::DataSetRecovered:
            RaiseDataSetRecoveredEvent(*static_cast<ZData::ZDataSetUndeletedEventArgs*>(item->args.get()));
            break;
        default:
            NotifyPendingAction(*item);
            break;
        }
    }
}

// --- Container callbacks ---

bool ZDataMeasurement::IsStartValueOnInterval(const ExperimentUID& setID)
{
    // The cast selects the const overload, which does the work. Without it this overload would
    // call itself without end.
    return static_cast<const ZDataMeasurement*>(this)->IsStartValueOnInterval(setID);
}

// Forwards to the const overload through the same cast as IsStartValueOnInterval, for the same
// reason.
double ZDataMeasurement::GetSampleRate(const ExperimentUID& setID)
{
    return static_cast<const ZDataMeasurement*>(this)->GetSampleRate(setID);
}

void ZDataMeasurement::_NotifyStorageOverflow()
{
    if (ZData::IDataStore* store = GetDataStore())
        store->NotifyDataStorageOverflow();
}

void ZDataMeasurement::_NotifyReceivedStopTime()
{
    // Recorded before the store is told, so the store already finds the flag set if it queries
    // this measurement in response.
    SetReceivedStopTime(true);
    if (ZData::IDataStore* store = GetDataStore())
        store->NotifyReceivedStopTime(this);
}

unsigned int ZDataMeasurement::GetPreferredColor()
{
    // The qualified call is needed because this method hides the base method of the same name,
    // which returns a colour object rather than an ARGB value. With the preferred colour off, the
    // value of a default colour is returned.
    return GetUsePreferredColor() ? ZDataSource::GetPreferredColor().GetARGB() : ZColor().GetARGB();
}

// The mode alone is not enough: a set must be assigned and must itself report that it is
// collecting.
bool ZDataMeasurement::IsInManualOrPreStartCollection() const
{
    return mCollectingDataSet != nullptr && mCollectingDataSet->IsCollectingData() &&
           (mRecordingMode == ZData::RecordingMode::Manual ||
            mRecordingMode == ZData::RecordingMode::PreStart);
}

void ZDataMeasurement::CreateDataStorage(ZData::IndependentVariableType::Enum type,
                                         IDataStorage** independent, IDataStorage** dependent, double period,
                                         bool regular)
{
    // A measurement may exist without a store; the standalone services then supply the sample
    // estimate.
    const ZDataSourceRepositoryServices* store = GetDataStore();
    const ZDataSourceRepositoryServices& services =
        store != nullptr ? *store : ZDataSourceRepositoryServices::Standalone();
    // The expected number of samples sizes the buffers made below and depends on the period and on
    // whether a hardware trigger is in use.
    const unsigned int count = services.EstimateCountOfSamples(period, services.IsUsingHardwareTrigger());
    const double resolution = ZData::MaxMeasurementResolution / 10.0;
    *dependent =
        ZDataStorageFactory::CreateBufferDataStorage(GetBufferStorageType(), count, resolution, false, false);
    // Evenly spaced times follow from the period alone, so interval storage is built from nothing
    // else. Irregular times, and independent values other than time, need a buffer of numbers.
    if (type == ZData::IndependentVariableType::Time && regular)
        *independent = ZDataStorageFactory::CreateIntervalDataStorage(period);
    else
        *independent = ZDataStorageFactory::CreateBufferDataStorage(ZData::BufferStorageType::Numbers, count,
                                                                    resolution, false, false);
}

// Tells whether two queued items announce the same thing: the same action on the same set
// identifier. AddPendingItemToList uses it to fold repeated announcements into one.
bool ZDataMeasurement::PendingActionItemsAreEqual(const ZPendingActionItem* a,
                                                  const ZPendingActionItem* b) const
{
    if (a == nullptr || b == nullptr || a->action != b->action)
        return false;
    // Actions numbered above DataSetRecovered carry no set identifier that IDOfArgs can read. They
    // would all compare equal by the default identifier, so they are kept apart here and each one
    // is queued.
    if (a->action > ZPendingActionItem::DataSetRecovered)
        return false;
    return IDOfArgs(*a) == IDOfArgs(*b);
}

// --- Overrides of the data-source base ---

void ZDataMeasurement::SetNumberFormatter(ZNumberFormatter& formatter)
{
    AssignNumberFormatter(formatter);
}

void ZDataMeasurement::SetUsePreferredColor(bool use)
{
    // Setting the same value again must change nothing, because RecolorSets(false) would otherwise
    // hand out new colours each time.
    if (use == GetUsePreferredColor())
        return;
    AssignUsePreferredColor(use);
    RecolorSets(use);
}

void ZDataMeasurement::SetPreferredColor(ZColor color)
{
    // The colour is stored even while its use is off, so that RecolorSets finds it when the use is
    // turned on later.
    AssignPreferredColor(color);
    if (!GetUsePreferredColor())
        return;
    for (const auto& entry : mDataSets)
    {
        // Works on a copy of the whole symbol, so that only its colour changes, and sets that
        // already have the colour are left untouched.
        ZDataSymbol symbol = *entry.second->GetDataSetSymbol();
        if (symbol.GetColor() == color)
            continue;
        symbol.SetColor(color);
        entry.second->SetDataSetSymbol(symbol);
    }
}

// With usePreferred, each set gets the one preferred colour. Without it, each set gets the next
// colour of the symbol sequence, so colours the sets had before the preferred one do not come
// back.
void ZDataMeasurement::RecolorSets(bool usePreferred)
{
    for (const auto& entry : mDataSets)
    {
        ZDataSymbol symbol = *entry.second->GetDataSetSymbol();
        symbol.SetColor(usePreferred ? ZDataSource::GetPreferredColor() : ZDataSymbol::NextColorOnly());
        entry.second->SetDataSetSymbol(symbol);
    }
}

// --- Set list ---

void ZDataMeasurement::AddDataSetToList(ZDataSet* set)
{
    // Takes ownership of the set, files it under its own identifier and announces it. A null set
    // is ignored.
    if (set == nullptr)
        return;
    const ExperimentUID id = set->GetDataSetID();
    // operator[] creates the slot when the identifier is new, so an empty slot below means that
    // nothing is being replaced.
    std::unique_ptr<ZDataSet>& slot = mDataSets[id];
    // Adding the very set the slot already holds must skip the reset, which would delete that set
    // while it is still in use. It is only announced again.
    if (slot.get() != set)
    {
        if (slot)
        {
            // A different set under the same identifier goes; held-back additions name the new one.
            if (mCollectingDataSet == slot.get())
                mCollectingDataSet = nullptr;
            // Arguments still in the queue would otherwise hand out the old set, which the reset
            // below destroys.
            for (auto& item : mPendingActionItems)
                if (item->action == ZPendingActionItem::DataSetAdded && IDOfArgs(*item) == id)
                    static_cast<ZData::ZDataSetAddedEventArgs*>(item->args.get())->SetDataInfo(set);
        }
        slot.reset(set);
    }
    // The arguments have exactly one owner from here on: the local pointer when the event is
    // raised at once, or the queue item when it is held back.
    auto args = new ZData::ZDataSetAddedEventArgs(id, set->GetDataGroup(), set->GetDataGroupNumber(), set);
    if (!mEventFiringSuspended)
    {
        std::unique_ptr<ZData::ZDataSetAddedEventArgs> owned(args);
        RaiseDataSetAddedEvent(*owned);
        return;
    }
    AddPendingItemToList(ZPendingActionItem::DataSetAdded, args);
}

// Raises or queues the removal event for a set that has already left the live map or the deleted
// list. With keep, the deleted list owns the set; without it, ownership passes to this method.
void ZDataMeasurement::AnnounceRemoval(const ExperimentUID& setID, ZDataSet* set, bool keep)
{
    // Declared first so that it is destroyed last: when the event is raised at once, the set still
    // exists while the handlers run and goes when this method returns.
    std::unique_ptr<ZDataSet> doomed(keep ? nullptr : set);
    auto args = new ZData::ZDataSetDeletedEventArgs(setID, set, set, keep);
    if (!mEventFiringSuspended)
    {
        std::unique_ptr<ZData::ZDataSetDeletedEventArgs> owned(args);
        RaiseDataSetRemovedEvent(*owned);
        return;
    }
    // The set is parked under the address of its arguments before these are queued, because
    // AddPendingItemToList looks for it there when it merges the removal with one already waiting.
    if (doomed)
        mSetsAwaitingDestruction[args] = std::move(doomed);
    AddPendingItemToList(ZPendingActionItem::DataSetRemoved, args);
}

// Removes a live set or, if none has the identifier and keep is false, destroys a deleted one.
// Deleting a set with keep and then again without it therefore announces two removals, or a single
// merged one while event firing is suspended.
void ZDataMeasurement::DeleteDataSetFromList(const ExperimentUID& id, bool keep)
{
    // Callers may pass the key of the very entry erased below.
    const ExperimentUID setID = id;
    auto it = mDataSets.find(setID);
    if (it != mDataSets.end())
    {
        // Ownership is released first, so erasing the entry does not destroy the set that is about
        // to be kept or announced.
        ZDataSet* set = it->second.release();
        mDataSets.erase(it);
        if (mCollectingDataSet == set)
            mCollectingDataSet = nullptr;
        // Moved to the deleted list before the event, so a handler can already look the set up
        // there or recover it.
        if (keep)
            mDeletedDataSets.emplace_back(set);
        AnnounceRemoval(setID, set, keep);
        return;
    }
    // There is no live set to move, and one that is already in the deleted list simply stays
    // there.
    if (keep)
        return;
    ZDataSet* set = RemoveDataSetFromDeletedList(setID);
    if (set != nullptr)
        AnnounceRemoval(setID, set, false);
}

// Brings a kept set back into the live map. If its removal is still queued, both cancel out:
// deleting with keep and recovering while events are suspended leaves listeners with neither
// event.
void ZDataMeasurement::RecoverDeletedDataSet(const ExperimentUID& setID)
{
    // Only a removal with keep can be undone this way; after any other removal the set is no
    // longer in the deleted list.
    for (auto it = mPendingActionItems.begin(); it != mPendingActionItems.end(); ++it)
    {
        ZPendingActionItem& item = **it;
        if (item.action != ZPendingActionItem::DataSetRemoved || IDOfArgs(item) != setID ||
            !static_cast<ZData::ZDataSetDeletedEventArgs*>(item.args.get())->IsKept())
            continue;
        // The removal was never announced: undo it quietly.
        mPendingActionItems.erase(it);
        ZDataSet* set = RemoveDataSetFromDeletedList(setID);
        // The identifier may have been given to a new live set in the meantime. That one is not
        // overwritten, and the deleted set goes back to the end of its list.
        if (set != nullptr && mDataSets.find(setID) == mDataSets.end())
            mDataSets[setID].reset(set);
        else if (set != nullptr)
            mDeletedDataSets.emplace_back(set);
        // The erase above invalidated the iterator, so the loop must not go on.
        return;
    }

    if (mDataSets.find(setID) != mDataSets.end())
        return; // a live set holds the identifier; the deleted one stays deleted
    ZDataSet* set = RemoveDataSetFromDeletedList(setID);
    if (set == nullptr)
        return;
    // The set is live again before the event is raised, so handlers find it through GetDataSet.
    mDataSets[setID].reset(set);
    auto args = new ZData::ZDataSetUndeletedEventArgs(setID, set);
    if (!mEventFiringSuspended)
    {
        std::unique_ptr<ZData::ZDataSetUndeletedEventArgs> owned(args);
        RaiseDataSetRecoveredEvent(*owned);
        return;
    }
    AddPendingItemToList(ZPendingActionItem::DataSetRecovered, args);
}

// Deletes every set for good, deleted ones first, and announces each removal.
void ZDataMeasurement::ClearDataSetList()
{
    // If a live set shares the identifier, DeleteDataSetFromList removes the live one first. The
    // deleted set is then still last in the list, and the next pass removes it.
    while (!mDeletedDataSets.empty())
        DeleteDataSetFromList(mDeletedDataSets.back()->GetDataSetID(), false);
    // The identifiers are copied before deleting starts, since each deletion changes the map.
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
        DeleteDataSetFromList(id, false);
    // Sets that share a group and number with another are not listed; they go too.
    while (!mDataSets.empty())
        DeleteDataSetFromList(mDataSets.begin()->first, false);
}

// Hands ownership to the caller, or returns null when the identifier is not in the deleted list.
// The pointer is released before the erase, which would otherwise destroy the set.
ZDataSet* ZDataMeasurement::RemoveDataSetFromDeletedList(const ExperimentUID& setID)
{
    const int index = FindIndexOfDeletedDataSet(setID);
    if (index < 0)
        return nullptr;
    ZDataSet* set = mDeletedDataSets[static_cast<size_t>(index)].release();
    mDeletedDataSets.erase(mDeletedDataSets.begin() + index);
    return set;
}

// Searches from the back, because an identifier can be deleted, used again and deleted again; the
// latest such set is the one meant. Returns -1 when there is none.
int ZDataMeasurement::FindIndexOfDeletedDataSet(const ExperimentUID& setID) const
{
    for (int i = static_cast<int>(mDeletedDataSets.size()) - 1; i >= 0; --i)
        if (mDeletedDataSets[static_cast<size_t>(i)]->GetDataSetID() == setID)
            return i;
    return -1;
}

bool ZDataMeasurement::HasData() const
{
    for (const auto& entry : mDataSets)
        if (entry.second->GetDataSize() != 0)
            return true;
    return false;
}

// Tests a set against the filter bits: the auto set needs the AutoSet bit and any other set the
// NotAutoSet bit. With runRule, the SkipUngroupedRunSet bit also counts: a run numbered 0xFFFFFFFC
// then fails a filter of NotAutoSet and SkipUngroupedRunSet, which it passes when runRule is
// false.
bool ZDataMeasurement::PassesFilter(const ZDataSet* set, ZData::DataSetFilter::Enum filter, bool runRule)
{
    const bool isAuto = set->GetDataSetID() == ZData::AutoSetID;
    bool notAuto = (filter & ZData::DataSetFilter::NotAutoSet) != 0 && !isAuto;
    if (notAuto && runRule && (filter & ZData::DataSetFilter::SkipUngroupedRunSet) != 0 &&
        set->GetDataGroup() == ZData::DataParameter::DataGroup::Run &&
        set->GetDataGroupNumber() == UngroupedRunNumber)
        notAuto = false;
    return notAuto || ((filter & ZData::DataSetFilter::AutoSet) != 0 && isAuto);
}

void ZDataMeasurement::GetGroupedOrderedDataSetIDList(GroupedIDMap& out,
                                                      ZData::DataSetFilter::Enum filter) const
{
    out.clear();
    // Of sets that share a group and number, each one overwrites the one before, so the last in
    // identifier order remains.
    for (const auto& entry : mDataSets)
        if (PassesFilter(entry.second.get(), filter, false))
            out[entry.second->GetDataGroup()][entry.second->GetDataGroupNumber()] = entry.first;
}

// Like the grouped list but for one group and with the run rule applied, so the same filter can
// leave out a run here that the grouped list contains.
void ZDataMeasurement::GetOrderedDataSetIDListOfGroup(NumberToIDMap& out,
                                                      ZData::DataParameter::DataGroup::Enum group,
                                                      ZData::DataSetFilter::Enum filter) const
{
    out.clear();
    for (const auto& entry : mDataSets)
        if (entry.second->GetDataGroup() == group && PassesFilter(entry.second.get(), filter, true))
            out[entry.second->GetDataGroupNumber()] = entry.first;
}

// Lists every matching set of the group, including those that share a number. For identifiers A <
// B < C with numbers 5, 7 and 5 the sort gives B, A, C, and the result is B, C, A.
QVector<ExperimentUID> ZDataMeasurement::GetDataSetIDsLatestFirst(ZData::DataParameter::DataGroup::Enum group,
                                                                  ZData::DataSetFilter::Enum filter) const
{
    QVector<std::pair<unsigned int, ExperimentUID>> sets;
    for (const auto& entry : mDataSets)
        if (entry.second->GetDataGroup() == group && PassesFilter(entry.second.get(), filter, true))
            sets.append({entry.second->GetDataGroupNumber(), entry.first});
    // The map walks the identifiers in ascending order: a stable sort by descending number, walked
    // backwards within a number, keeps the later identifier first.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QVector<ExperimentUID> ids;
    ids.reserve(sets.size());
    for (int i = 0; i < sets.size();)
    {
        // Finds the end of the stretch of equal numbers, which is then appended from its last
        // entry to its first.
        int end = i;
        while (end < sets.size() && sets[end].first == sets[i].first)
            ++end;
        for (int k = end - 1; k >= i; --k)
            ids.append(sets[k].second);
        i = end;
    }
    return ids;
}

void ZDataMeasurement::GetDataSetIDList(QList<ExperimentUID>& ids, ZData::DataSetFilter::Enum filter) const
{
    ids.clear();
    // The grouped list's order without its maps, which a column of thousands of runs would allocate on
    // every call: by group and number, and of sets that share both, the one walked last.
    struct Listed
    {
        unsigned int group;
        unsigned int number;
        // Points at the key inside the map, which stays valid because nothing changes the map
        // while the list is built.
        const ExperimentUID* id;
    };
    std::vector<Listed> listed;
    listed.reserve(mDataSets.size());
    for (const auto& entry : mDataSets)
        if (PassesFilter(entry.second.get(), filter, false))
            listed.push_back(
                {unsigned(entry.second->GetDataGroup()), entry.second->GetDataGroupNumber(), &entry.first});
    // The sort must be stable: equal pairs keep the map's order, so the last of each stretch is
    // the one the grouped list would have kept.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b)
                     { return a.group != b.group ? a.group < b.group : a.number < b.number; });
    ids.reserve(int(listed.size()));
    for (size_t i = 0; i < listed.size(); ++i)
    {
        // A set is left out when the next entry has the same group and number. With A and B both
        // run 2 and C run 3, A is skipped and the result is B, C.
        const bool shadowed = i + 1 < listed.size() && listed[i + 1].group == listed[i].group &&
                              listed[i + 1].number == listed[i].number;
        if (!shadowed)
            ids.append(*listed[i].id);
    }
}

// Follows the order and the omissions of GetDataSetIDList. The pointers are borrowed and hold only
// as long as the sets exist.
void ZDataMeasurement::GetDataSetList(QList<ZData::IDataInfo*>& sets, ZData::DataSetFilter::Enum filter) const
{
    sets.clear();
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, filter);
    for (const ExperimentUID& id : ids)
        sets.append(GetDataSet(id));
}

// Appends to the caller's list instead of clearing it, so numbers can be gathered from several
// measurements: [1, 2] with runs 2 and 3 here becomes [1, 2, 3].
void ZDataMeasurement::GetDataSetRunNumberList(QVector<unsigned int>& numbers,
                                               ZData::DataSetFilter::Enum filter) const
{
    // Decided once, before anything is appended. A list that starts empty skips the search, so a
    // number shared by two sets is then entered once for each of them.
    const bool checkDuplicates = !numbers.isEmpty();
    for (const auto& entry : mDataSets)
    {
        const ZDataSet* set = entry.second.get();
        if (set->GetDataGroup() != ZData::DataParameter::DataGroup::Run || !PassesFilter(set, filter, true))
            continue;
        const unsigned int number = set->GetDataGroupNumber();
        if (checkDuplicates && numbers.contains(number))
            continue;
        numbers.append(number);
    }
}

// Counts snapshots separately for each source group and number and for each of the two snapshot
// kinds: the first call for a key returns 1, then 2, then 3. Other snapshot groups have no counter
// and get 1 each time.
unsigned int ZDataMeasurement::GetNextSnapshotNumber(ZData::DataParameter::DataGroup::Enum keyGroup,
                                                     unsigned int keyNumber,
                                                     ZData::DataParameter::DataGroup::Enum snapshotGroup)
{
    SnapshotMap* map = nullptr;
    if (snapshotGroup == ZData::DataParameter::DataGroup::FFTSnapshot)
        map = &mNextFFTSnapshotNumbers;
    else if (snapshotGroup == ZData::DataParameter::DataGroup::ScopeSnapshot)
        map = &mNextScopeSnapshotNumbers;
    else
        return 1;
    const ZGroupDataTypeAndNumber key(keyGroup, keyNumber);
    auto it = map->find(key);
    if (it == map->end())
    {
        (*map)[key] = 1;
        return 1;
    }
    // The map holds the number handed out last, not the next one, so it is raised before it is
    // returned.
    return ++it->second;
}

// Takes ownership of the arguments. If an equal announcement is already queued, the new one is
// dropped and the queued one keeps its place in the order.
void ZDataMeasurement::AddPendingItemToList(int action, ZEventArgs* args)
{
    auto item = std::make_unique<ZPendingActionItem>(action, args);
    for (auto& queued : mPendingActionItems)
    {
        if (!PendingActionItemsAreEqual(queued.get(), item.get()))
            continue;
        // An entry under these arguments means that a removal for good is being merged into a
        // removal queued earlier, for example one with keep.
        auto awaiting = mSetsAwaitingDestruction.find(args);
        if (awaiting != mSetsAwaitingDestruction.end())
        {
            // A set removed for good must still go when the queued removal is delivered.
            auto queuedArgs = static_cast<ZData::ZDataSetDeletedEventArgs*>(queued->args.get());
            auto removed = static_cast<ZData::ZDataSetDeletedEventArgs*>(args);
            // New arguments are made because the given ones belong to the item discarded below.
            // They name the set that is going now and report it as not kept, so
            // RecoverDeletedDataSet no longer takes this removal for one it can undo.
            queued->args.reset(new ZData::ZDataSetDeletedEventArgs(
                removed->GetDataSetID(), removed->GetDataSet(), removed->GetDataSet(), false));
            // The old address serves only as a key here. A set that was parked under it is
            // destroyed now, as no queued arguments name it any more.
            mSetsAwaitingDestruction.erase(queuedArgs);
            // The set moves to the address of the new arguments, the key ResumeEventFiring uses to
            // destroy it after the announcement.
            mSetsAwaitingDestruction[queued->args.get()] = std::move(awaiting->second);
            mSetsAwaitingDestruction.erase(awaiting);
        }
        return; // item (and the new arguments) discarded
    }
    mPendingActionItems.push_back(std::move(item));
}

// Drops the held-back events without raising them. The sets parked for destruction are kept
// separately and are not affected.
void ZDataMeasurement::ClearPendingActionItemList()
{
    mPendingActionItems.clear();
}

// --- Document ---

void ZDataMeasurement::Save(QDomElement& e)
{
    ZDataSource::Save(e);
    DomUtils::SetAttribute(e, "DataGroup", static_cast<unsigned int>(mDataGroup));
    DomUtils::WriteBool(e, "DataMeasNeverPreviews", mNeverPreviews);
    DomUtils::WriteBool(e, "DataMeasExpectsFramedData", mExpectsFramedData);
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        // The auto set and calibration runs are not written, so they are absent after the document
        // is opened again.
        if (set == nullptr || id == ZData::AutoSetID ||
            set->GetDataGroup() == ZData::DataParameter::DataGroup::CalibrationRun)
            continue;
        QDomElement child = e.ownerDocument().createElement("DataSet");
        set->Save(child);
        e.appendChild(child);
    }
    SaveGroupTypeNumToSnapshotNumMaps(e);
}

void ZDataMeasurement::Open(QDomElement& e)
{
    ZDataSource::Open(e);
    // A document without the attribute leaves the current group unchanged instead of setting it to
    // 0.
    if (e.hasAttribute("DataGroup"))
        mDataGroup = static_cast<ZData::DataParameter::DataGroup::Enum>(e.attribute("DataGroup").toUInt());
    DomUtils::ReadBool(e, "DataMeasNeverPreviews", mNeverPreviews);
    DomUtils::ReadBool(e, "DataMeasExpectsFramedData", mExpectsFramedData);
    // Existing sets go before the stored ones are read, and their removals are announced or queued
    // as usual.
    ClearDataSetList();
    for (QDomElement child = e.firstChildElement("DataSet"); !child.isNull();
         child = child.nextSiblingElement("DataSet"))
    {
        auto set = new ZDataSet(this);
        // The set must be read before it is added, because AddDataSetToList files it under the
        // identifier it has at that moment.
        set->Open(child);
        AddDataSetToList(set);
    }
    OpenGroupTypeNumToSnapshotNumMaps(e);
}

// An empty map writes no element; on reading, a missing element gives an empty map again.
void ZDataMeasurement::SaveGroupTypeNumToSnapshotNumMaps(QDomElement& e) const
{
    if (!mNextScopeSnapshotNumbers.empty())
        SaveGroupTypeNumToSnapshotNumMap(e, "NextScopeSnapshotMap", mNextScopeSnapshotNumbers);
    if (!mNextFFTSnapshotNumbers.empty())
        SaveGroupTypeNumToSnapshotNumMap(e, "NextFFTSnapshotMap", mNextFFTSnapshotNumbers);
}

void ZDataMeasurement::OpenGroupTypeNumToSnapshotNumMaps(QDomElement& e)
{
    // Both maps are cleared first, so counters from before do not survive when the document has no
    // element for them.
    mNextScopeSnapshotNumbers.clear();
    mNextFFTSnapshotNumbers.clear();
    OpenGroupTypeNumToSnapshotNumMap(e, "NextScopeSnapshotMap", mNextScopeSnapshotNumbers);
    OpenGroupTypeNumToSnapshotNumMap(e, "NextFFTSnapshotMap", mNextFFTSnapshotNumbers);
}

// Writes one child for each key with the source group, the source number and the snapshot number
// handed out last.
void ZDataMeasurement::SaveGroupTypeNumToSnapshotNumMap(QDomElement& parent, const QString& name,
                                                        const SnapshotMap& map)
{
    QDomElement element = parent.ownerDocument().createElement(name);
    for (const auto& entry : map)
    {
        QDomElement child = parent.ownerDocument().createElement("NextSnapshotElement");
        DomUtils::SetAttribute(child, "KeyDataGroupType", entry.first.dataGroup);
        DomUtils::SetAttribute(child, "KeyDataGroupNumber", entry.first.groupNumber);
        DomUtils::SetAttribute(child, "DataGroupNumber", entry.second);
        element.appendChild(child);
    }
    parent.appendChild(element);
}

void ZDataMeasurement::OpenGroupTypeNumToSnapshotNumMap(QDomElement& parent, const QString& name,
                                                        SnapshotMap& map)
{
    // If the element is missing, Qt returns a null element whose first child is null too, so the
    // loop does not run.
    const QDomElement element = parent.firstChildElement(name);
    for (QDomElement child = element.firstChildElement("NextSnapshotElement"); !child.isNull();
         child = child.nextSiblingElement("NextSnapshotElement"))
    {
        const ZGroupDataTypeAndNumber key(child.attribute("KeyDataGroupType").toUInt(),
                                          child.attribute("KeyDataGroupNumber").toUInt());
        // Counting goes on from the stored value: if 4 was saved for a key, the next call of
        // GetNextSnapshotNumber for it returns 5. A missing or unreadable attribute is read as 0,
        // so the next number is then 1.
        map[key] = child.attribute("DataGroupNumber").toUInt();
    }
}
