/*
 * Builds the independent column, such as time or wavelength, that several dependent columns share.
 * Each association ties in one of these columns; EvaluateAssociations works out which data sets
 * they need, deletes the rest, has CreateDataSet choose regular or buffered storage and has
 * FillDataSet rebuild the values. Afterwards the Notify methods keep the sets in step with changes
 * in the columns. With a master, the object is a proxy that shows the master's names, units and
 * format. While events are suspended, run starts and recoveries wait in the pending list for
 * NotifyPendingAction.
 */
#include "ZIndependentMeasurement.h"
#include "DomUtils.h"
#include "IDataStore.h"
#include "ZDataConstants.h"
#include "ZDataIdentifiers.h"
#include "ZDataParameterManager.h"
#include "ZDataSet.h"
#include "ZDataSourceType.h"
#include "ZDataStorageFactory.h"
#include "ZDoubleHelper.h"
#include <QDomElement>
#include <QMap>
#include <QVariant>
#include <cmath>

namespace
{
typedef ZData::DataParameter::DataGroup::Enum Group;

const char* const UsingGlobalDefaultAccuracyAttribute = "UsingGlobalDefaultAccuracy";

ZData::IndependentVariableType::Enum SetKindOf(ZData::IndependentMeasurementType::Enum type)
{
    switch (type)
    {
    case ZData::IndependentMeasurementType::Index:
        return ZData::IndependentVariableType::RowIndex;
    case ZData::IndependentMeasurementType::Wavelength:
        return ZData::IndependentVariableType::Wavelength;
    // DateTime ends up here too, so Time and DateTime columns have the same kind of set.
    default:
        return ZData::IndependentVariableType::Time;
    }
}
} // namespace

// One filter picks the sets looked at in the associated columns, the other the column's own sets.
// The own side takes all sets so that EvaluateAssociations also finds those that nothing needs any
// more.
const ZData::DataSetFilter::Enum ZIndependentMeasurement::sOthersDataSetFilter =
    ZData::DataSetFilter::OthersDefault;
const ZData::DataSetFilter::Enum ZIndependentMeasurement::sMyDataSetFilter = ZData::DataSetFilter::AllSets;

// The unnamed bool is ignored. The resolution starts at a tenth of the maximum constant, the same
// division that EvaluateAssociations applies later.
ZIndependentMeasurement::ZIndependentMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                                                 ZData::IndependentMeasurementType::Enum type, bool,
                                                 bool forwardPreview, ZIndependentMeasurement* master,
                                                 ZDataBundle* bundle)
    : ZDataMeasurement(store, id), mType(type), mForwardPreview(forwardPreview), mMaster(master),
      mBundle(bundle), mAutoSetID(ZData::NullSetID), mResolution(ZData::MaxMeasurementResolution / 10.0)
{
    // The accuracy mode is copied once; a later change in the master does not reach this flag.
    if (master != nullptr)
        mUsingGlobalDefaultAccuracy = master->mUsingGlobalDefaultAccuracy;
    NumberFormatter().SetNumericOutputFormatMode(static_cast<ZNumberFormatter::NumericOutputFormatMode>(1));
}

ZIndependentMeasurement::~ZIndependentMeasurement()
{
    // Caches refer to data sets, so they go before anything else. The orderly part of the work
    // belongs to _InitialDestructorCleanup; this drops what is left.
    mCaches.clear();
    mAssociations.clear();
}

void ZIndependentMeasurement::_InitialDestructorCleanup()
{
    // This must come first: with the flag set, EvaluateAssociations returns at once, and removing
    // associations below cannot build new data sets.
    SetTearDownBegun();
    // Held-back announcements are dropped, not delivered, while the measurement goes.
    ClearPendingActionItemList();
    ResumeEventFiring();
    // Caches go before the sets because flushing a cache needs its set.
    RemoveAllDataSetCaches();
    ClearDataSetList();
    BeginBatchAddRemove();
    // Each pass removes the front association, so position 0 stays valid until the list is empty.
    // Passing true asks AssociationRemoved to notify.
    while (!mAssociations.empty())
        RemoveAssociation(0, true);
    EndBatchAddRemove();
}

// --- Associations ---

void ZIndependentMeasurement::AddAssociation(const ZDataToken& token)
{
    // Works on the type code less 1000. Type 1007 gives 7 and is accepted, 1010 gives 10 and needs
    // a master, and 1008, the frequency column, gives 8 and is refused. A refusal is silent.
    const int kind = static_cast<int>(token.GetDataSourceType()) - 1000;
    bool accepted = kind == 0 || kind == 7 || kind == 9 || kind == 11;
    if ((kind == 2 || kind == 10) && mMaster != nullptr)
        accepted = true;
    if (!accepted)
        return;
    ZData::IDataStore* store = GetDataStore();
    if (store == nullptr)
        return;
    ZData::IDataMeasurement* measurement = store->GetDataMeasurement(token.GetDataSourceID());
    // The column must not be associated with itself, or it would be built from its own sets.
    if (measurement == nullptr || measurement->GetDataSourceID() == GetDataSourceID())
        return;
    if (ZData::DataSourceType::IsIndependentMeasurementType(measurement->GetDataSourceType()))
    {
        auto* independent = dynamic_cast<ZData::IIndependentMeasurement*>(measurement);
        const auto otherType = independent != nullptr ? independent->GetIndependentMeasurementType()
                                                      : ZData::IndependentMeasurementType::Undefined;
        // Time and DateTime share one kind of set, see SetKindOf, so the comparison of variable
        // types further down could not keep them apart.
        if (mType == ZData::IndependentMeasurementType::Time &&
            otherType == ZData::IndependentMeasurementType::DateTime)
            return;
        if (mType == ZData::IndependentMeasurementType::DateTime &&
            otherType == ZData::IndependentMeasurementType::Time)
            return;
    }
    // A token that names an existing set is judged by that set; otherwise the measurement as a
    // whole decides.
    ZData::IDataInfo* info = measurement->GetDataInfo(token.GetDataSetID());
    const auto independentType =
        info != nullptr ? info->GetIndependentVariableType() : measurement->GetIndependentVariableType();
    if (independentType != GetIndependentVariableType())
        return;

    // The association is fully set up before AboutToAddAssociation sees it, and only then does the
    // list take ownership.
    auto association = std::make_unique<ZDataAssociation>(this);
    association->SetForwardPreviewChanges(mForwardPreview);
    association->SetMeasurement(measurement);
    association->SetSpecificDataSetID(token.GetDataSetID());
    // The largest accuracy among the columns wins: if 0.001 is held and a column brings 0.01, it
    // becomes 0.01. A value set by SetDefaultAccuracy is left alone.
    if (!mUsingGlobalDefaultAccuracy)
    {
        const double accuracy = measurement->GetIndependentVariableDefaultAccuracy();
        if (accuracy > GetDefaultAccuracy())
            _SetDefaultAccuracy(accuracy);
    }
    AboutToAddAssociation(*association);
    mAssociations.push_back(std::move(association));
    // Does nothing during a batch; EndBatchAddRemove then evaluates once for all additions.
    EvaluateAssociations();
}

void ZIndependentMeasurement::RemoveAssociation(const ZDataToken& token)
{
    for (size_t i = 0; i < mAssociations.size(); ++i)
    {
        ZDataAssociation& association = *mAssociations[i];
        // Source and set must both match, because one measurement can be associated several times
        // for different sets. Only the first match is removed.
        if (association.GetMeasurement() != nullptr &&
            association.GetMeasurement()->GetDataSourceID() == token.GetDataSourceID() &&
            association.GetSpecificDataSetID() == token.GetDataSetID())
        {
            RemoveAssociation(static_cast<int>(i), false);
            break;
        }
    }
    // The removed column may have supplied the largest accuracy, so the maximum is worked out
    // again from those that remain.
    ResetAccuracy();
}

void ZIndependentMeasurement::RemoveAssociation(int position, bool notify)
{
    if (position >= 0 && position < GetNumberOfAssociations())
    {
        // The association leaves the list first but lives on to the end of this block, so
        // AssociationRemoved sees a list without it while its measurement can still be read.
        // ClearMeasurement therefore comes last.
        std::unique_ptr<ZDataAssociation> association =
            std::move(mAssociations[static_cast<size_t>(position)]);
        mAssociations.erase(mAssociations.begin() + position);
        AssociationRemoved(*association, notify);
        association->ClearMeasurement();
    }
    EvaluateAssociations();
}

void ZIndependentMeasurement::UpdateAssociationDataSet(const ZDataToken& token, const ExperimentUID& setID)
{
    for (auto& association : mAssociations)
    {
        // The token describes the old pairing and setID is the new set. Only the first match is
        // switched.
        if (association->GetMeasurement() != nullptr &&
            association->GetMeasurement()->GetDataSourceID() == token.GetDataSourceID() &&
            association->GetSpecificDataSetID() == token.GetDataSetID())
        {
            association->SetSpecificDataSetID(setID);
            // Evaluating after the switch deletes the set that only the old pairing needed and
            // creates the one needed now.
            EvaluateAssociations();
            return;
        }
    }
}

void ZIndependentMeasurement::EndBatchAddRemove()
{
    // The flag is cleared, not counted down, so the first call ends the batch even if it was begun
    // twice.
    mBatch = false;
    EvaluateAssociations();
}

void ZIndependentMeasurement::SetInformationOnly(bool informationOnly)
{
    if (informationOnly == mInformationOnly)
        return;
    mInformationOnly = informationOnly;
    // In information-only mode no set is wanted, so turning it on deletes the own sets and turning
    // it off builds them again, as long as there are associations.
    EvaluateAssociations();
}

ZDataAssociation* ZIndependentMeasurement::GetAssociation(int position) const
{
    if (position < 0 || position >= GetNumberOfAssociations())
        return nullptr;
    return mAssociations[static_cast<size_t>(position)].get();
}

bool ZIndependentMeasurement::AllAssociationFramesHaveCompleted() const
{
    // True when there are no associations. NotifyFrameEnded relies on this to hold the frame open
    // until the last column is done.
    for (const auto& association : mAssociations)
        if (!association->IsFrameCompleted())
            return false;
    return true;
}

bool ZIndependentMeasurement::ADataAssociationReferencesThisDataSet(ExperimentUID id)
{
    for (const auto& association : mAssociations)
    {
        // An association without a specific set follows all sets of its measurement, so it counts
        // as a reference to any ID.
        if (!association->HasSpecificDataSet() || association->GetSpecificDataSetID() == id)
            return true;
    }
    return false;
}

// --- Data sets ---

ZDataSet* ZIndependentMeasurement::GetAutoSet() const
{
    // Null means either that no auto set ID is assigned or that the set has not been created, so
    // callers must test the result.
    return mAutoSetID.IsNull() ? nullptr : GetDataSet(mAutoSetID);
}

ZIndependentMeasurement::SetIDs ZIndependentMeasurement::DependentSetIDs(ZDataAssociation& association,
                                                                         const ExperimentUID& id) const
{
    // Gives the sets of one column that feed the own set id. An ordinary set is fed by the set
    // with the same ID; the auto set is fed by the specific set of the association, and only in a
    // proxy. If the auto set is asked for and the association is fixed to set A, the result is A;
    // without a fixed set it is empty.
    SetIDs ids;
    if (mAutoSetID.IsNull() || id != mAutoSetID)
        ids.append(id);
    else if (mMaster != nullptr && association.HasSpecificDataSet())
        ids.append(association.GetSpecificDataSetID());
    return ids;
}

void ZIndependentMeasurement::EvaluateAssociations()
{
    // With no associations left this returns as well, so existing sets are not removed here.
    if (mBatch || IsTearDownBegun() || mAssociations.empty())
        return;

    // Maps group, then run number, to the ID of the set to have. For each group and run the first
    // association that supplies a set wins; later ones are skipped.
    QMap<Group, QMap<unsigned int, ExperimentUID>> wanted;
    QMap<ExperimentUID, QString> names;
    if (!mInformationOnly)
    {
        for (const auto& association : mAssociations)
        {
            const QList<ExperimentUID> ids = association->HasSpecificDataSet()
                                                 ? QList<ExperimentUID>{association->GetSpecificDataSetID()}
                                                 : association->GetDataSetIDList(sOthersDataSetFilter);
            for (const ExperimentUID& id : ids)
            {
                ZDataSet* set = association->GetDataSet(id);
                if (set == nullptr)
                    continue;
                const Group group = set->GetDataGroup();
                const unsigned int run = set->GetDataGroupNumber();
                QMap<unsigned int, ExperimentUID>& runs = wanted[group];
                if (runs.contains(run))
                    continue;
                runs.insert(run, id);
                // Only snapshots need their name handed over; for other groups the name stays
                // empty and CreateDataSet sets none.
                if (ZData::DataParameter::DataGroup::IsSnapshotData(group))
                    names.insert(id, set->GetName());
            }
        }
        // The assignment overwrites any set already wanted under the auto set's run number, so the
        // auto set takes that place.
        if (!mAutoSetID.IsNull() && mMaster != nullptr)
            wanted[ZData::DataParameter::DataGroup::Run][mAutoSetRunNumber] = mAutoSetID;
    }

    QList<ExperimentUID> own;
    GetDataSetIDList(own, sMyDataSetFilter);
    for (const ExperimentUID& id : own)
    {
        ZDataSet* set = GetDataSet(id);
        if (set == nullptr)
            continue;
        // Whatever has the auto set's run number is kept without comparing IDs, unless the column
        // is information-only.
        if (set->GetDataGroupNumber() == mAutoSetRunNumber && !mInformationOnly)
            continue;
        // A set stays only if its group and run number are wanted with this same ID; a different
        // ID under the same run means the old set must go.
        const auto group = wanted.constFind(set->GetDataGroup());
        if (group != wanted.constEnd() && group->value(set->GetDataGroupNumber()) == id)
            continue;
        // The cache goes first: flushing it needs the set.
        RemoveDataSetCacheFromList(id);
        // The second argument is the keep flag that NotifyDataSetDeleted also passes: true without
        // a master, false for a proxy.
        DeleteDataSetFromList(id, mMaster == nullptr);
    }

    // Sets that already exist are passed too, since the sampling of their columns may have changed
    // and call for other storage.
    for (auto group = wanted.constBegin(); group != wanted.constEnd(); ++group)
        for (auto run = group->constBegin(); run != group->constEnd(); ++run)
            CreateDataSet(run.value(), group.key(), run.key(), names.value(run.value()), false);

    // Worked out only now because it depends on the own sets and their intervals, which the steps
    // above may have changed.
    mResolution = _GetResolution() / 10.0;

    if (GetNumberOfDataSets(sMyDataSetFilter) > 0)
    {
        // Fetched again, as sets were deleted and created above. Filling waits until all sets
        // exist.
        GetDataSetIDList(own, sMyDataSetFilter);
        for (const ExperimentUID& id : own)
        {
            FillDataSet(id);
            if (id == GetReplayDataSetID())
                if (ZDataSet* set = GetDataSet(id))
                    set->UpdateReplayTime();
        }
    }
}

// Creates the set id, or gives an existing one new storage when the sampling of its dependent sets
// calls for it. Values are not filled in here; that is left to FillDataSet. With force, an
// irregular set gets fresh buffers even if it already has some.
void ZIndependentMeasurement::CreateDataSet(const ExperimentUID& id,
                                            ZData::DataParameter::DataGroup::Enum group, unsigned int run,
                                            const QString& name, bool force)
{
    if (mAssociations.empty())
        return;
    const bool isAuto = !mAutoSetID.IsNull() && id == mAutoSetID;
    for (const auto& association : mAssociations)
        association->SetForwardPreviewChanges(mForwardPreview);
    const DependentSampling sampling = ClassifyDependentSets(id, isAuto);
    // Without a dependent set of the same variable type there is nothing to take times from, so no
    // set is made.
    if (!sampling.found)
        return;
    // Left out when the first associated column is the master itself. The IDs are those of the
    // column where the scan stopped.
    if (sampling.manual && (mMaster == nullptr || mAssociations.front()->GetMeasurementObject() != mMaster))
        ForwardPreviewOfSlowestManualSet(sampling.lastIDs);

    // A deleted set of this run comes back.
    if (FindIndexOfDeletedDataSet(id) >= 0)
        RecoverDeletedDataSet(id);
    // Looked up after the recovery above, so a recovered set counts as existing and is not created
    // a second time.
    ZDataSet* existing = GetDataSet(id);

    // Both stay null when the storage of an existing set still fits; the set then keeps its data.
    std::unique_ptr<IDataStorage> values;
    std::unique_ptr<IDataStorage> independents;
    CreateStorages(id, existing, sampling, force, values, independents);

    // Fresh storages for an existing set, or a new set.
    ZDataSet* set = existing;
    std::unique_ptr<ZDataSet> created;
    if (existing != nullptr)
    {
        // Ownership of both storages passes to the set. Mind the order: values come first here,
        // but the ZDataSet constructor below takes the independents first.
        if (values != nullptr && independents != nullptr)
            existing->ReplaceStorage(values.release(), independents.release());
        // The cache may still describe the old storage, so it reads its state from the set again.
        if (DataSetCache* cache = GetDataSetCache(id))
            cache->Initialize();
    }
    else
    {
        if (values == nullptr || independents == nullptr)
            return;
        // The smart pointer keeps the new set until AddDataSetToList takes it over; the plain
        // pointer serves both the new and the existing case.
        created = std::make_unique<ZDataSet>(id, run, group, true, SetKindOf(mType), independents.release(),
                                             values.release(), this);
        set = created.get();
        CreatedNewDataSet(*set, run);
        if (!name.isEmpty())
            set->SetName(name);
    }

    // Done before the set joins the list, so that it arrives there with its symbol, start time and
    // collecting state. Only the auto set is given a start time.
    JoinMasterAndRun(*set, isAuto ? sampling.start : ZDateTime());
    if (created)
        AddDataSetToList(created.release());
    // A set created or rebuilt in the middle of its own replay has to be attached to the replay
    // again.
    if (IsReplaying() && id == GetReplayDataSetID())
        StartDataReplay(GetReplayDataSetID(), GetReplayControl());
}

ZIndependentMeasurement::DependentSampling
ZIndependentMeasurement::ClassifyDependentSets(const ExperimentUID& id, bool isAuto)
{
    const auto ownKind = GetIndependentVariableType();
    DependentSampling sampling;
    for (const auto& association : mAssociations)
    {
        // Overwritten for each column, so after an early return it holds the IDs of the column
        // where the scan stopped.
        sampling.lastIDs = DependentSetIDs(*association, id);
        for (const ExperimentUID& setID : sampling.lastIDs)
        {
            // Sets over another variable, such as wavelength for a time column, have no say and do
            // not count as found.
            ZDataSet* set = association->GetDataSet(setID);
            if (set == nullptr || set->GetIndependentVariableType() != ownKind)
                continue;
            sampling.found = true;
            if (set->GetRecordingMode() == ZData::RecordingMode::Manual)
            {
                sampling.manual = true;
                sampling.regular = false;
                return sampling;
            }
            if (!set->IndependentDataHasRegularInterval())
            {
                sampling.regular = false;
                return sampling;
            }
            // Gathers the earliest valid start among the regular sets reached so far; an invalid
            // result leaves the set's start time unchanged later.
            if (isAuto)
            {
                const ZDateTime setStart = set->GetStartTime();
                if (setStart.isValid() && (!sampling.start.isValid() || setStart < sampling.start))
                    sampling.start = setStart;
            }
            // A regular spacing is not enough: the first value must lie on the interval too, since
            // interval storage is created from the interval alone.
            bool fits = set->IsStartValueOnInterval();
            const double setInterval = fits ? set->GetIndependentDataInterval() : 0.0;
            // The first set has nothing to be compared with; from the second on, each interval
            // must be a multiple of the smallest so far, or the other way round.
            if (fits && sampling.regular)
                fits = IsMultiple(setInterval, sampling.interval);
            if (!fits)
            {
                sampling.regular = false;
                sampling.interval = 0.0;
                return sampling;
            }
            sampling.regular = true;
            // Zero means that no interval has been taken yet. The smallest is kept because its
            // steps also cover the times of the longer ones.
            if (sampling.interval == 0.0 || sampling.interval > setInterval)
                sampling.interval = setInterval;
        }
    }
    return sampling;
}

// With events entered by hand, one column (the slowest) gives the times.
void ZIndependentMeasurement::ForwardPreviewOfSlowestManualSet(const SetIDs& setIDs)
{
    ZDataAssociation* primary = nullptr;
    double slowest = 0.0;
    for (const auto& association : mAssociations)
    {
        // Forwarding is switched off everywhere first, so that at most one column ends up
        // forwarding. If no manual set is found, none does.
        association->SetForwardPreviewChanges(false);
        for (const ExperimentUID& setID : setIDs)
        {
            ZDataSet* set = association->GetDataSet(setID);
            if (set == nullptr || set->GetRecordingMode() != ZData::RecordingMode::Manual)
                continue;
            const double rate = set->GetSampleRate();
            // The strict comparison keeps the first column on a tie: for rates 10, 2 and 2 the
            // second column is chosen.
            if (primary == nullptr || rate < slowest)
            {
                primary = association.get();
                slowest = rate;
            }
        }
    }
    if (primary != nullptr)
        primary->SetForwardPreviewChanges(true);
}

void ZIndependentMeasurement::CreateStorages(const ExperimentUID& id, const ZDataSet* existing,
                                             const DependentSampling& sampling, bool force,
                                             std::unique_ptr<IDataStorage>& values,
                                             std::unique_ptr<IDataStorage>& independents)
{
    // Regular sampling gets interval storages, but only for a new set, a changed interval or a set
    // that was buffered before. Otherwise the outputs stay null and the data is kept; force plays
    // no part here.
    if (sampling.regular)
    {
        mRegularInterval = sampling.interval;
        if (existing == nullptr ||
            ZDoubleHelper::Compare(existing->GetDependentDataInterval(), sampling.interval,
                                   ZData::MaxMeasurementEpsilon) != 0 ||
            !existing->DependentDataHasRegularInterval())
        {
            values.reset(ZDataStorageFactory::CreateIntervalDataStorage(sampling.interval));
            independents.reset(ZDataStorageFactory::CreateIntervalDataStorage(sampling.interval));
        }
        return;
    }
    // A set that was regular before needs buffer storages as well, or the new times would be lost.
    if (existing == nullptr || force || existing->DependentDataHasRegularInterval())
    {
        const unsigned int capacity = BufferCapacityFor(id);
        values.reset(ZDataStorageFactory::CreateBufferDataStorage(GetBufferStorageType(), capacity,
                                                                  ZData::MaxMeasurementEpsilon, false, true));
        independents.reset(ZDataStorageFactory::CreateBufferDataStorage(
            GetBufferStorageType(), capacity, ZData::MaxMeasurementEpsilon, false, true));
    }
    // Zero marks the column as irregular, even when the existing buffers were left in place.
    mRegularInterval = 0.0;
}

// Room for the longest dependent set, or for two seconds at the fastest regular interval.
unsigned int ZIndependentMeasurement::BufferCapacityFor(const ExperimentUID& id) const
{
    // If the longest dependent set has 300 values, the capacity is 300. If all are empty and the
    // shortest interval is 0.25, it is 2.0 / 0.25 = 8. Empty sets without a regular interval give
    // 0.
    unsigned int capacity = 0;
    double smallestInterval = 0.0;
    for (const auto& association : mAssociations)
    {
        for (const ExperimentUID& setID : DependentSetIDs(*association, id))
        {
            ZDataSet* set = association->GetDataSet(setID);
            if (set == nullptr)
                continue;
            capacity = std::max(capacity, set->GetDataSizeFullAccess());
            if (set->IndependentDataHasRegularInterval())
            {
                const double setInterval = set->GetIndependentDataInterval();
                // Intervals of zero or less are passed over, which also keeps the division below
                // from dividing by zero.
                if (setInterval > 0.0 && (smallestInterval == 0.0 || setInterval < smallestInterval))
                    smallestInterval = setInterval;
            }
        }
    }
    if (capacity == 0 && smallestInterval > 0.0)
        capacity = static_cast<unsigned int>(2.0 / smallestInterval);
    return capacity;
}

// The symbol of the master's set, the start time of the auto set and a run being recorded.
void ZIndependentMeasurement::JoinMasterAndRun(ZDataSet& set, const ZDateTime& start)
{
    const ExperimentUID id = set.GetDataSetID();
    // A proxy's set takes the symbol of the master's set with the same ID, so both are drawn
    // alike.
    if (mMaster != nullptr)
        if (ZDataSet* masterSet = mMaster->GetDataSet(id))
            if (ZDataSymbol* symbol = masterSet->GetDataSetSymbol())
                set.SetDataSetSymbol(*symbol);
    if (start.isValid())
        set.SetStartTime(start);
    ZData::IDataStore* store = GetDataStore();
    // A proxy's set built while the store is collecting missed the start of the run. It is marked
    // as collecting here, and becomes the active set if it belongs to the current run.
    if (mMaster != nullptr && store != nullptr && store->IsCollectingData())
    {
        set.SetCollectingData(true);
        if (store->GetRunParameterSetID() == id)
            SetCollectingDataSet(&set);
    }
}

void ZIndependentMeasurement::FillDataSet(const ExperimentUID& id)
{
    ZDataSet* set = GetDataSet(id);
    if (set == nullptr)
        return;
    // Pending cache values must not land in the set after it is cleared.
    if (DataSetCache* cache = GetDataSetCache(id))
        cache->FlushCache();
    set->ClearAllData();
    // An empty value means starting from the beginning. NotifyDataChanged passes the value before
    // the change instead, when only the rest has to be rebuilt.
    ZDataValue from;
    UpdateDataSet(set, from);
}

bool ZIndependentMeasurement::IsMultiple(double a, double b)
{
    // Equal intervals fit at once, including two zeros, which the test for zero below would
    // refuse.
    if (a == b)
        return true;
    const double big = std::max(a, b);
    const double small = std::min(a, b);
    // Nothing but zero is a multiple of zero, and the division below needs a divisor other than
    // zero.
    if (!(small != 0.0))
        return false;
    const double quotient = std::trunc(big / small);
    // Converting a double outside the int range is undefined in C++. Written this way round, the
    // test also catches NaN and infinity.
    if (!(std::fabs(quotient) < 2147483647.0))
        return false;
    const int whole = static_cast<int>(quotient);
    // For 1.0 and 0.25 the quotient is 4 and 4 * 0.25 gives 1.0, so they fit. For 0.75 and 0.5 it
    // is cut to 1, and 0.5 differs from 0.75.
    return ZDoubleHelper::Compare(whole * small, big, ZData::MaxMeasurementEpsilon) == 0;
}

double ZIndependentMeasurement::_GetResolution() const
{
    // Finds the smallest interval of the own sets, never above the constant it starts with. With
    // no sets, the constant itself is returned.
    double resolution = ZData::MaxMeasurementResolution;
    QList<ExperimentUID> ids;
    GetDataSetIDList(ids, sMyDataSetFilter);
    if (ids.isEmpty())
        return resolution;
    for (const ExperimentUID& id : ids)
    {
        ZDataSet* set = GetDataSet(id);
        if (set == nullptr)
            continue;
        // A master leaves its auto set out of the search.
        if (IsMaster() && !mAutoSetID.IsNull() && id == mAutoSetID)
            continue;
        // One irregular set settles the result, whatever intervals were found before it.
        if (!set->IndependentDataHasRegularInterval())
            return ZData::MaxMeasurementResolution;
        const double interval = set->GetIndependentDataInterval();
        if (ZDoubleHelper::Compare(interval, resolution, ZDoubleHelper::MachineEpsilon) < 0)
            resolution = interval;
    }
    return resolution;
}

// --- Accuracy ---

void ZIndependentMeasurement::SetDefaultAccuracy(double accuracy)
{
    // A value set explicitly switches to the global mode; from then on _SetDefaultAccuracy ignores
    // accuracies derived from the columns.
    mUsingGlobalDefaultAccuracy = true;
    ZDataSource::SetDefaultAccuracy(accuracy);
}

void ZIndependentMeasurement::_SetDefaultAccuracy(double accuracy)
{
    // Meant for values derived from the columns, which must not replace one set through
    // SetDefaultAccuracy.
    if (!mUsingGlobalDefaultAccuracy)
        ZDataSource::SetDefaultAccuracy(accuracy);
}

void ZIndependentMeasurement::ResetDefaults()
{
    ZDataSource::ResetDefaults();
    // Must be cleared before ResetAccuracy, which would otherwise have no effect.
    mUsingGlobalDefaultAccuracy = false;
    ResetAccuracy();
}

void ZIndependentMeasurement::ResetAccuracy()
{
    // Starts again from 0 so that the maximum can also fall: without a master, if columns with
    // 0.01 and 0.05 are associated and the second goes, the result is 0.01. In global mode none of
    // this changes the value.
    _SetDefaultAccuracy(0.0);
    for (const auto& association : mAssociations)
    {
        ZData::IDataMeasurement* measurement = association->GetMeasurement();
        if (measurement == nullptr)
            continue;
        const double accuracy = measurement->GetIndependentVariableDefaultAccuracy();
        if (accuracy > GetDefaultAccuracy())
            _SetDefaultAccuracy(accuracy);
    }
}

// --- Caches ---

ZIndependentMeasurement::DataSetCache* ZIndependentMeasurement::GetDataSetCache(const ExperimentUID& id) const
{
    // Looks up without creating; CacheFor is the one that creates. The cache stays owned by the
    // map.
    auto it = mCaches.find(id);
    return it == mCaches.end() ? nullptr : it->second.get();
}

ZIndependentMeasurement::DataSetCache* ZIndependentMeasurement::CacheFor(ZDataSet& set)
{
    // Indexing adds an empty slot for an unknown ID, which the next test fills. The object is
    // compared as well, because a recreated set has the same ID but another address.
    std::unique_ptr<DataSetCache>& slot = mCaches[set.GetDataSetID()];
    if (!slot || slot->GetDataSet() != &set)
        slot = std::make_unique<DataSetCache>(set);
    else if (!slot->IsDirty() &&
             (slot->GetCount() != set.GetDataSizeFullAccess() || !slot->WindowMatchesSet()))
        slot->Initialize(); // the set changed outside the cache (storages converted, cut, cleared, shifted)
    return slot.get();
}

// The ID is taken by value on purpose: RemoveAllDataSetCaches passes the key stored in the map,
// which the erase below destroys.
void ZIndependentMeasurement::RemoveDataSetCacheFromList(ExperimentUID id)
{
    auto it = mCaches.find(id);
    if (it == mCaches.end())
        return;
    // The cache is taken out of the map before it is destroyed, so whatever its destruction sets
    // off no longer finds it there.
    std::unique_ptr<DataSetCache> cache = std::move(it->second);
    mCaches.erase(it);
}

void ZIndependentMeasurement::RemoveAllDataSetCaches()
{
    // Starts from the beginning each time because every removal invalidates the iterator to the
    // removed entry.
    while (!mCaches.empty())
        RemoveDataSetCacheFromList(mCaches.begin()->first);
}

// --- Container notifications ---

QList<ZDataSet*> ZIndependentMeasurement::ChangeTargets(ZDataAssociation& association,
                                                        const ZDataSet& source) const
{
    // Lists the own sets that a change in the source touches: the one with the same ID and, in a
    // proxy, the auto set if this association is fixed to the source. The contains test keeps one
    // set from being handled twice.
    QList<ZDataSet*> targets;
    const ExperimentUID id = source.GetDataSetID();
    if (ZDataSet* own = GetDataSet(id))
        targets.append(own);
    if (!mAutoSetID.IsNull() && mMaster != nullptr && association.GetSpecificDataSetID() == id)
        if (ZDataSet* autoSet = GetAutoSet())
            if (!targets.contains(autoSet))
                targets.append(autoSet);
    return targets;
}

void ZIndependentMeasurement::NotifyDataSetAdded(ZDataAssociation&, ZData::ZDataSetAddedEventArgs& args)
{
    // Only snapshots and predictions are built here. Sets of a run are created when
    // StartCollectingData is called.
    const Group group = args.GetDataGroup();
    if (!ZData::DataParameter::DataGroup::IsSnapshotData(group) &&
        group != ZData::DataParameter::DataGroup::Prediction)
        return;
    const QString name = args.GetDataInfo() != nullptr ? args.GetDataInfo()->GetName() : QString();
    CreateDataSet(args.GetDataSetID(), group, args.GetDataGroupNumber(), name, false);
    FillDataSet(args.GetDataSetID());
}

void ZIndependentMeasurement::NotifyDataSetDeleted(ZDataAssociation& association,
                                                   ZData::ZDataSetDeletedEventArgs& args)
{
    const ExperimentUID id = args.GetDataSetID();
    // The cache is dropped while its set still exists, as flushing needs the set.
    RemoveDataSetCacheFromList(id);
    DeleteDataSetFromList(id, args.IsKept());
    // The auto set drew its times from the deleted set, so it is classified again and refilled
    // from what the columns still have.
    if (!mAutoSetID.IsNull() && association.GetSpecificDataSetID() == id)
    {
        CreateDataSet(mAutoSetID, ZData::DataParameter::DataGroup::Run, mAutoSetRunNumber, QString(), false);
        FillDataSet(mAutoSetID);
    }
}

void ZIndependentMeasurement::NotifyDataSourceDeleted(ZDataAssociation& association,
                                                      ZData::ZDataSourceDeletedEventArgs&)
{
    // Runs backwards so that a removal does not shift positions still to be visited. The
    // association no longer exists after its removal; from then on only its address is compared.
    for (int i = GetNumberOfAssociations() - 1; i >= 0; --i)
        if (GetAssociation(i) == &association)
            RemoveAssociation(i, false);
}

void ZIndependentMeasurement::NotifyDataChanged(ZDataAssociation& association, ZDataSet& source,
                                                ZData::ZDataChangedEventArgs& args)
{
    // Changes to dependent values alone leave the times as they are, and replay changes alter no
    // stored data here.
    if (mInformationOnly || args.IsDependentOnly || args.IsReplayChange)
        return;
    // Without an own set for the source there is nothing to update; this also ends the call for
    // the auto set.
    if (GetDataSet(source.GetDataSetID()) == nullptr)
        return;
    const QList<ZDataSet*> targets = ChangeTargets(association, source);
    // The flag holds for the whole loop and is cleared after it, together with mRecreate.
    SetSwitchingFromPreStart(args.IsSwitchingFromPreStart);
    for (ZDataSet* target : targets)
    {
        if (mRecreate)
        {
            // Existing sets only have their storage replaced, so the target pointer stays valid
            // after this call.
            CreateDataSet(target->GetDataSetID(), target->GetDataGroup(), target->GetDataGroupNumber(),
                          QString(), false);
            FillDataSet(target->GetDataSetID());
        }
        switch (args.ChangeAction)
        {
        case ZData::DataValueChangeAction::Inserted:
            // Interval storage cannot hold times that lie off its interval, so it is converted
            // before irregular times are inserted.
            if (target->DependentDataHasRegularInterval() && !source.IndependentDataHasRegularInterval())
                target->ConvertAllIntervalStorageToBufferedStorage();
            InsertDataIntoDataSet(*target, source, args.FirstIndex, args.LastIndex);
            break;
        case ZData::DataValueChangeAction::Appended:
            InsertDataIntoDataSet(*target, source, args.FirstIndex, args.LastIndex);
            break;
        case ZData::DataValueChangeAction::Modified:
        case ZData::DataValueChangeAction::Deleted:
        {
            if (target->DependentDataHasRegularInterval() && !source.IndependentDataHasRegularInterval())
                target->ConvertAllIntervalStorageToBufferedStorage();
            // Everything from the change on is rebuilt. If values from index 5 on changed, the
            // source's time at index 4 is the starting point and earlier times stay.
            ZDataValue from;
            if (args.FirstIndex > 0 && args.FirstIndex != ZData::NoDataIndex)
                source.GetIndependentValueAtIndex(args.FirstIndex - 1, from);
            else
            {
                // From index 0, or without an index, the whole target is rebuilt. The cache goes
                // first so that its pending values cannot reach the cleared set.
                RemoveDataSetCacheFromList(target->GetDataSetID());
                target->ClearAllData();
            }
            UpdateDataSet(target, from);
            break;
        }
        case ZData::DataValueChangeAction::Attribute_Preview:
            target->ClearAllPreviewAttributes();
            break;
        default:
            break;
        }
    }
    SetSwitchingFromPreStart(false);
    // Reset only after the loop, so that all targets of this change are recreated and later
    // changes are not.
    mRecreate = false;
}

void ZIndependentMeasurement::NotifyDataSetCleared(ZDataAssociation& association, ZDataSet& source,
                                                   ZData::ZDataChangedEventArgs& args)
{
    if (args.IsReplayChange)
        return;
    for (ZDataSet* target : ChangeTargets(association, source))
    {
        // Other columns may still have times, so the target is updated from the beginning instead
        // of simply being cleared.
        ZDataValue from;
        UpdateDataSet(target, from);
    }
}

void ZIndependentMeasurement::NotifyFrameStarted(ZDataAssociation& association, ZDataSet& source)
{
    if (mInformationOnly || GetDataSet(source.GetDataSetID()) == nullptr)
        return;
    for (ZDataSet* target : ChangeTargets(association, source))
    {
        // Each column reports its own frame start, but the target's frame must be opened only
        // once.
        if (!target->IsFrameInProgress())
            target->StartDataFrame();
        // Force gives an irregular set new buffers for the frame. A regular set keeps its storage
        // if the interval is the same.
        CreateDataSet(target->GetDataSetID(), target->GetDataGroup(), target->GetDataGroupNumber(), QString(),
                      true);
    }
}

void ZIndependentMeasurement::NotifyFrameEnded(ZDataAssociation& association, ZDataSet& source)
{
    // With three columns, the ends of the first two return here and the last one closes the frame.
    if (mInformationOnly || !AllAssociationFramesHaveCompleted() ||
        GetDataSet(source.GetDataSetID()) == nullptr)
        return;
    for (ZDataSet* target : ChangeTargets(association, source))
        target->EndDataFrame();
}

// --- Names, units and format: a proxy shows its master's ---

QString ZIndependentMeasurement::GetQualifiedName(ZData::NamingConventionID::Enum convention,
                                                  ZData::NamingQualifierMask::Enum mask) const
{
    // The master is asked on each call, so its changes show in the proxy at once and need no
    // copying.
    return mMaster != nullptr ? mMaster->GetQualifiedName(convention, mask)
                              : ZDataSource::GetQualifiedName(convention, mask);
}

QString ZIndependentMeasurement::GetGenericName() const
{
    return mMaster != nullptr ? mMaster->GetGenericName() : ZDataSource::GetGenericName();
}

QString ZIndependentMeasurement::GetMeasurementName() const
{
    return mMaster != nullptr ? mMaster->GetMeasurementName() : ZDataSource::GetMeasurementName();
}

QString ZIndependentMeasurement::GetLongName() const
{
    return mMaster != nullptr ? mMaster->GetLongName() : ZDataSource::GetLongName();
}

QString ZIndependentMeasurement::GetQualifiedLongName() const
{
    return mMaster != nullptr ? mMaster->GetQualifiedLongName() : ZDataSource::GetQualifiedLongName();
}

void ZIndependentMeasurement::SetLongName(const QString& name)
{
    // Renaming a proxy renames the master and leaves the proxy's own stored name alone; the other
    // setters in this section work the same way.
    if (mMaster != nullptr)
        mMaster->SetLongName(name);
    else
        ZDataSource::SetLongName(name);
}

QString ZIndependentMeasurement::GetShortName() const
{
    return mMaster != nullptr ? mMaster->GetShortName() : ZDataSource::GetShortName();
}

QString ZIndependentMeasurement::GetQualifiedShortName() const
{
    return mMaster != nullptr ? mMaster->GetQualifiedShortName() : ZDataSource::GetQualifiedShortName();
}

void ZIndependentMeasurement::SetShortName(const QString& name)
{
    if (mMaster != nullptr)
        mMaster->SetShortName(name);
    else
        ZDataSource::SetShortName(name);
}

QString ZIndependentMeasurement::GetSymbolName() const
{
    return mMaster != nullptr ? mMaster->GetSymbolName() : ZDataSource::GetSymbolName();
}

void ZIndependentMeasurement::SetSymbolName(const QString& name)
{
    if (mMaster != nullptr)
        mMaster->SetSymbolName(name);
    else
        ZDataSource::SetSymbolName(name);
}

void ZIndependentMeasurement::SetShowMeasurementSymbol(bool show)
{
    if (mMaster != nullptr)
        mMaster->SetShowMeasurementSymbol(show);
    else
        ZDataSource::SetShowMeasurementSymbol(show);
}

bool ZIndependentMeasurement::GetShowMeasurementSymbol() const
{
    return mMaster != nullptr ? mMaster->GetShowMeasurementSymbol() : ZDataSource::GetShowMeasurementSymbol();
}

QString ZIndependentMeasurement::GetDefaultUnitString() const
{
    return mMaster != nullptr ? mMaster->GetDefaultUnitString() : ZDataSource::GetDefaultUnitString();
}

ZData::UnitType::Enum ZIndependentMeasurement::GetBaseUnit() const
{
    return mMaster != nullptr ? mMaster->GetBaseUnit() : ZDataSource::GetBaseUnit();
}

ZData::UnitType::Enum ZIndependentMeasurement::GetDefaultUnit() const
{
    return mMaster != nullptr ? mMaster->GetDefaultUnit() : ZDataSource::GetDefaultUnit();
}

void ZIndependentMeasurement::SetDefaultUnit(ZData::UnitType::Enum unit)
{
    if (mMaster != nullptr)
        mMaster->SetDefaultUnit(unit);
    else
        ZDataSource::SetDefaultUnit(unit);
}

void ZIndependentMeasurement::GetListOfValidUnits(QList<ZData::UnitInfo>& units) const
{
    if (mMaster != nullptr)
        mMaster->GetListOfValidUnits(units);
    else
        ZDataSource::GetListOfValidUnits(units);
}

void ZIndependentMeasurement::SetNumberFormatter(ZNumberFormatter& formatter)
{
    // Without a master this goes to ZDataMeasurement, not to ZDataSource as in the setters above.
    if (mMaster != nullptr)
        mMaster->SetNumberFormatter(formatter);
    else
        ZDataMeasurement::SetNumberFormatter(formatter);
}

ZNumberFormatter ZIndependentMeasurement::GetNumberFormatter() const
{
    return mMaster != nullptr ? mMaster->GetNumberFormatter() : ZDataSource::GetNumberFormatter();
}

double ZIndependentMeasurement::GetDefaultAccuracy() const
{
    // For a proxy, the comparisons in AddAssociation and ResetAccuracy therefore use the master's
    // value.
    return mMaster != nullptr ? mMaster->GetDefaultAccuracy() : ZDataSource::GetDefaultAccuracy();
}

// --- Runs and replay ---

bool ZIndependentMeasurement::HasRegularInterval() const
{
    // During a run the set being collected decides; otherwise the auto set does. With neither, the
    // answer is false.
    if (ZDataSet* active = GetCollectingDataSet())
        return active->IndependentDataHasRegularInterval();
    if (ZDataSet* autoSet = GetAutoSet())
        return autoSet->IndependentDataHasRegularInterval();
    return false;
}

ZDataSet* ZIndependentMeasurement::ActivateCollectedSet(const ExperimentUID& id, Group group,
                                                        unsigned int run, bool recording)
{
    // Makes the set ready for a run: created, filled with what the columns already have, then made
    // active. If no dependent set was found, the active set becomes null and so does the result.
    CreateDataSet(id, group, run, QString(), false);
    FillDataSet(id);
    ZDataSet* set = GetDataSet(id);
    SetCollectingDataSet(set);
    if (set != nullptr)
    {
        // Either flag marks the set as live: collecting while recording, updating otherwise.
        if (recording)
            set->SetCollectingData(true);
        else
            set->SetUpdatingData(true);
    }
    return set;
}

void ZIndependentMeasurement::StoreAutoSetRecordingMode(ZData::RecordingMode::Enum mode)
{
    // The recording mode is a single run parameter stored under ZData::AutoSetID, so only a master
    // writes it and proxies do not repeat the write.
    if (!IsMaster())
        return;
    if (ZDataParameterManager* parameters = ZDataParameterManager::Instance())
        parameters->_SetRunParameterValue(ZData::AutoSetID, ZData::DataParameter::RecordingMode,
                                          QVariant(static_cast<int>(mode)), true);
}

void ZIndependentMeasurement::StartCollectingData(const ExperimentUID& setID,
                                                  ZData::DataParameter::DataGroup::Enum group,
                                                  unsigned int number, ZData::RecordingMode::Enum mode,
                                                  double time, bool flag, double stopTime, bool recording)
{
    // The base class is told first, even if this column then takes no part in the run.
    ZDataMeasurement::StartCollectingData(setID, group, number, mode, time, flag, stopTime, recording);
    if (mInformationOnly || !ADataAssociationReferencesThisDataSet(setID))
        return;
    if (IsEventFiringSuspended())
    {
        // Creating sets would raise events, so the start is queued and NotifyPendingAction carries
        // it out. The recording mode is not stored in the item; it is read from the set later.
        AddPendingItemToList(StartCollectionAction,
                             new ZPendingCreateAndFillDataSetAction(setID, group, number, false, recording));
        return;
    }
    if (mAssociations.empty())
        return;
    ActivateCollectedSet(setID, group, number, recording);
    if (ZDataSet* autoSet = GetAutoSet())
    {
        autoSet->SetCollectingData(true);
        StoreAutoSetRecordingMode(mode);
    }
}

void ZIndependentMeasurement::ResumeCollectingData(const ExperimentUID& setID,
                                                   ZData::RecordingMode::Enum mode)
{
    ZDataMeasurement::ResumeCollectingData(setID, mode);
    if (mAssociations.empty())
        return;
    // Resuming creates nothing: it marks the set that is still active, and the auto set, as
    // collecting again.
    if (ZDataSet* active = GetCollectingDataSet())
        active->SetCollectingData(true);
    if (ZDataSet* autoSet = GetAutoSet())
        autoSet->SetCollectingData(true);
}

void ZIndependentMeasurement::StopCollectingData(double stopTime)
{
    if (ZDataSet* active = GetCollectingDataSet())
    {
        // The own sets leave the collecting state before the base class ends the run, the reverse
        // of the order in StartCollectingData. Without an active set, the auto set is left as it
        // is.
        active->SetCollectingData(false);
        active->StopDoubleBuffering();
        SetCollectingDataSet(nullptr);
        if (ZDataSet* autoSet = GetAutoSet())
            autoSet->SetCollectingData(false);
    }
    ZDataMeasurement::StopCollectingData(stopTime);
}

void ZIndependentMeasurement::StartDataReplay(const ExperimentUID& setID, ZData::IDataReplayControl* control)
{
    ZDataMeasurement::StartDataReplay(setID, control);
    if (GetCollectingDataSet() == nullptr || mAutoSetID.IsNull())
        return;
    ZDataSet* autoSet = GetAutoSet();
    if (autoSet == nullptr)
        return;
    for (const auto& association : mAssociations)
    {
        // The auto set joins the replay only if one of the columns feeds it from the replayed set;
        // one match is enough.
        if (association->GetSpecificDataSetID() == setID)
        {
            autoSet->StartDataReplay(control);
            return;
        }
    }
}

void ZIndependentMeasurement::StopDataReplay()
{
    ZDataMeasurement::StopDataReplay();
    if (ZDataSet* autoSet = GetAutoSet())
        autoSet->StopDataReplay();
}

void ZIndependentMeasurement::RecoverDataSet(const ExperimentUID& setID)
{
    if (GetDataSet(setID) != nullptr)
        return;
    Group group;
    unsigned int run;
    // Group and run number come from the deleted entry if there is one, otherwise from the first
    // column that has the set. If no column has it, nothing can be recovered.
    if (ZData::IDataInfo* deleted = GetDeletedDataInfo(setID))
    {
        group = deleted->GetDataGroup();
        run = deleted->GetDataGroupNumber();
    }
    else
    {
        ZDataSet* supplied = nullptr;
        for (const auto& association : mAssociations)
            if ((supplied = association->GetDataSet(setID)) != nullptr)
                break;
        if (supplied == nullptr)
            return;
        group = supplied->GetDataGroup();
        run = supplied->GetDataGroupNumber();
    }
    if (run == 0xFFFFFFFFu)
        return;
    if (IsEventFiringSuspended())
    {
        // Queued like a run start, but with the recover flag set, so NotifyPendingAction calls
        // RecreateRecoveredSet later.
        AddPendingItemToList(RecoverDataSetAction,
                             new ZPendingCreateAndFillDataSetAction(setID, group, run, true, false));
        return;
    }
    RecreateRecoveredSet(setID, group, run);
}

void ZIndependentMeasurement::RecreateRecoveredSet(const ExperimentUID& id, Group group, unsigned int run)
{
    // Taking the set out of the deleted list announces its recovery.
    const bool wasDeleted = FindIndexOfDeletedDataSet(id) >= 0;
    // Recovering empties the entry in the deleted list, so its presence had to be noted before
    // this call.
    if (wasDeleted)
        RecoverDeletedDataSet(id);
    CreateDataSet(id, group, run, QString(), false);
    FillDataSet(id);
    // The recovery has been announced already; raising the event below as well would report it
    // twice.
    if (wasDeleted)
        return;
    // The set is missing if no column could supply it, and then no recovery is announced.
    if (ZDataSet* set = GetDataSet(id))
    {
        ZData::ZDataSetUndeletedEventArgs args(id, set);
        RaiseDataSetRecoveredEvent(args);
    }
}

void ZIndependentMeasurement::NotifyPendingAction(ZPendingActionItem& item)
{
    // Items with other arguments are not handled here and are passed over.
    auto* action = dynamic_cast<ZPendingCreateAndFillDataSetAction*>(item.args.get());
    if (action == nullptr)
        return;
    if (item.action == StartCollectionAction)
    {
        // The associations may have been removed while the item was waiting.
        if (mAssociations.empty())
            return;
        ZDataSet* set = ActivateCollectedSet(action->GetDataSetID(), action->GetDataGroup(),
                                             action->GetRunNumber(), action->GetRecording());
        if (ZDataSet* autoSet = GetAutoSet())
        {
            // The auto set gets the same state as the active set: collecting while recording,
            // updating otherwise.
            if (action->GetRecording())
                autoSet->SetCollectingData(true);
            else
                autoSet->SetUpdatingData(true);
            // The queued item has no recording mode, so it is taken from the set just created.
            if (set != nullptr)
                StoreAutoSetRecordingMode(set->GetRecordingMode());
        }
    }
    else if (item.action == RecoverDataSetAction)
    {
        // The recover path also raises the recovery event if needed; the other one just creates
        // and fills the set.
        if (action->GetRecover())
            RecreateRecoveredSet(action->GetDataSetID(), action->GetDataGroup(), action->GetRunNumber());
        else
        {
            CreateDataSet(action->GetDataSetID(), action->GetDataGroup(), action->GetRunNumber(), QString(),
                          false);
            FillDataSet(action->GetDataSetID());
        }
    }
}

bool ZIndependentMeasurement::PendingActionItemsAreEqual(const ZPendingActionItem* a,
                                                         const ZPendingActionItem* b) const
{
    if (a == nullptr || b == nullptr || a->action != b->action)
        return false;
    if (a->action == StartCollectionAction || a->action == RecoverDataSetAction)
    {
        auto* first = dynamic_cast<const ZPendingCreateAndFillDataSetAction*>(a->args.get());
        auto* second = dynamic_cast<const ZPendingCreateAndFillDataSetAction*>(b->args.get());
        // Same action, set and recover flag make two items equal; group, run number and recording
        // state are not compared.
        return first != nullptr && second != nullptr && first->GetDataSetID() == second->GetDataSetID() &&
               first->GetRecover() == second->GetRecover();
    }
    return ZDataMeasurement::PendingActionItemsAreEqual(a, b);
}

// --- Document ---

void ZIndependentMeasurement::Save(QDomElement& element)
{
    // A proxy writes nothing, as its names, units and format belong to the master.
    if (!IsMaster())
        return;
    // The data sets are rebuilt from the associations after opening; only the source's own settings go.
    ZDataSource::Save(element);
    DomUtils::SetAttribute(element, QLatin1String(UsingGlobalDefaultAccuracyAttribute),
                           mUsingGlobalDefaultAccuracy ? 1 : 0);
}

void ZIndependentMeasurement::Open(QDomElement& element)
{
    ZDataSource::Open(element);
    // Starts from the current value, so a missing or unreadable attribute leaves the mode
    // unchanged.
    bool flag = mUsingGlobalDefaultAccuracy;
    if (DomUtils::ReadBool(element, QLatin1String(UsingGlobalDefaultAccuracyAttribute), flag))
        mUsingGlobalDefaultAccuracy = flag;
}
