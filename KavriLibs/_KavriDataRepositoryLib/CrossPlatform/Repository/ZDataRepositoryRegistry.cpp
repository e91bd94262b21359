/*
 * Keeps the repository's one list of data sources and the rules for what enters it, leaves it and
 * comes back. Adding hands ownership to mDataSources and then raises an event. Removing first
 * marks a source as deleted, then either leaves it in the list so that undo can bring it back or
 * destroys it. Lookups tell the two states apart by that mark, so removal, recovery and lookup all
 * depend on it being set or cleared first. Removal and recovery also follow the dependants and
 * refresh which sensors show their name qualifier.
 */
#include "ZDataRepository.h"
#include "IDataInfo.h"
#include "ISensorMeasurement.h"
#include "ISingleValueDataSource.h"
#include "IVideoAnalysisMeasurement.h"
#include "IVideoDataSource.h"
#include "ZDataBundle.h"
#include "ZDataConstants.h"
#include "ZDataMeasurement.h"
#include "ZDataParameterManager.h"
#include "ZDataSource.h"
#include "ZIndexMeasurement.h"
#include "ZSingleValueDataSource.h"
#include "ZTimeMeasurement.h"
#include "ZVideoDataSource.h"
#include "ZWavelengthMeasurement.h"
#include "_IsSensorMeasurement.h"

namespace
{
// Dependants are recorded as relationship type 2: related-source type 0 lists the sources removed with
// this one, type 1 the sources recovered with it.
const auto DependantRelationship = ZDataRelationshipType::RemovedTogether;
const auto RemovedDependant = ZRelatedDataSourceType::RemovedDependant;
const auto RecoveredDependant = ZRelatedDataSourceType::RecoveredDependant;

// Wraps one exact type as a test, so LiveInterfaceOfKind can take it in the same place as a wider
// test such as IsConstant.
auto OfType(ZData::DataSourceType::Enum wanted)
{
    return [wanted](ZData::DataSourceType::Enum type) { return type == wanted; };
}

// The source's interface of the wanted kind; null for no source or a source of another kind.
template <class Interface, class KindTest>
Interface* LiveInterfaceOfKind(ZDataSource* source, KindTest isKind)
{
    // The type is tested before the cast, so an object that happens to implement Interface but
    // reports another kind still gives null.
    if (source == nullptr || !isKind(source->GetDataSourceType()))
        return nullptr;
    return dynamic_cast<Interface*>(source->GetDataSourceInterface());
}

// The source must not be null. Kinds not named here, sensor measurements among them, are refused
// by the default. An experimental constant passes only when it is user defined, so a system
// constant stays when a user asks for its removal.
bool MayBeRemovedByUser(const ZDataSource* source)
{
    switch (source->GetDataSourceType())
    {
    case ZData::DataSourceType::ExperimentalConstant:
        return source->IsUserDefined();
    case ZData::DataSourceType::ImmediateCalculation:
    case ZData::DataSourceType::UserEnteredMeasurement:
    case ZData::DataSourceType::ModelRange:
    case ZData::DataSourceType::Calculation:
    case ZData::DataSourceType::VideoDataSource:
    case ZData::DataSourceType::VideoAnalysis:
    case ZData::DataSourceType::Snapshot:
    case ZData::DataSourceType::Configurable:
        return true;
    default:
        return false;
    }
}
} // namespace

// --- Adding ---

bool ZDataRepository::_AddDataSource(ZDataSource* source)
{
    // Both refusals come before ownership changes hands, so after false the caller still owns the
    // source. A deleted source with the same ID doesn't block the add, because FindDataSource
    // skips deleted ones.
    if (source == nullptr || FindDataSource(source->GetDataSourceID()) != nullptr)
        return false;
    mDataSources.append(std::unique_ptr<ZDataSource>(source));
    // The source is already in the list when the event is raised, so a subscriber can look it up
    // by its ID.
    if (DataSourceAdded.HasDelegates())
    {
        ZData::ZDataSourceEventArgs args(source->GetDataSourceInterface());
        DataSourceAdded.Raise(*this, args);
    }
    AddIndpendentMeasurementAssociation(source->GetDataToken());
    return true;
}

// The pointer is released only once the list holds the source. On failure the unique_ptr still
// owns it and destroys it on return. A kind that GetActualDataSource doesn't map becomes null and
// is refused the same way.
bool ZDataRepository::AddDataSource(std::unique_ptr<ZData::IDataSource> source)
{
    if (!_AddDataSource(GetActualDataSource(source.get())))
        return false;
    source.release();
    return true;
}

ZDataToken ZDataRepository::AddNewDataMeasurement(const QString& name,
                                                  std::unique_ptr<ZDataMeasurement> measurement)
{
    if (!measurement)
        return ZDataToken();
    measurement->SetLongName(name);
    // The token is read while the measurement is certainly alive, before the hand-over.
    const ZDataToken token = measurement->GetDataToken();
    // Ownership is given up only after a successful add. If a live source already has this ID, the
    // measurement is destroyed when the function returns.
    if (_AddDataSource(measurement.get()))
        measurement.release();
    return token;
}

// Takes ownership of a non-null source and appends it directly, without the search for a duplicate
// ID that _AddDataSource makes, so the caller must bring an ID that no live source uses. Name and
// value are set before the event, so subscribers see the finished source.
ZDataToken ZDataRepository::AddNewSingleValueDataSource(const QString& name, ZSingleValueDataSource* source,
                                                        const ZDataValue& value)
{
    if (source == nullptr)
        return ZDataToken();
    source->SetLongName(name);
    source->SetMeasurementName(name);
    source->SetDataValue(value);
    mDataSources.append(std::unique_ptr<ZDataSource>(source));
    if (DataSourceAdded.HasDelegates())
    {
        ZData::ZDataSourceEventArgs args(source->GetDataSourceInterface());
        DataSourceAdded.Raise(*this, args);
    }
    return source->GetDataToken();
}

ZDataToken ZDataRepository::AddVideoDataSource(const QString& name, ZVideoDataSource* source)
{
    if (source == nullptr)
        return ZDataToken();
    source->SetLongName(name);
    // The list owns the video source from here on, and the caller must not delete it.
    mDataSources.append(std::unique_ptr<ZDataSource>(source));
    if (DataSourceAdded.HasDelegates())
    {
        ZData::ZDataSourceEventArgs args(source->GetDataSourceInterface());
        DataSourceAdded.Raise(*this, args);
    }
    return source->GetDataToken();
}

// Runs on adding through _AddDataSource and again on recovery. Only the masters that exist at that
// moment get the token; one that is set later isn't told here about earlier sources.
void ZDataRepository::AddIndpendentMeasurementAssociation(const ZDataToken& token)
{
    if (mMasterTime != nullptr)
        mMasterTime->AddAssociation(token);
    if (mMasterDateTime != nullptr)
        mMasterDateTime->AddAssociation(token);
    if (mMasterIndex != nullptr)
        mMasterIndex->AddAssociation(token);
    if (mMasterWavelength != nullptr)
        mMasterWavelength->AddAssociation(token);
}

// --- Finding ---

// A deleted source kept for undo must not hide a live one with its ID (a measurement the hardware added
// again under the same ID), so each lookup takes the first source in the state it asks for.
ZDataSource* ZDataRepository::FindDataSource(const ExperimentUID& id) const
{
    for (ZDataSource* source : mDataSources)
        if (!source->IsDeleted() && source->GetDataSourceID() == id)
            return source;
    return nullptr;
}

ZDataSource* ZDataRepository::FindDeletedDataSource(const ExperimentUID& id) const
{
    for (ZDataSource* source : mDataSources)
        if (source->IsDeleted() && source->GetDataSourceID() == id)
            return source;
    return nullptr;
}

// The reported type picks the cast from the interface to the concrete class. Constants are tested
// first, then video, then data measurements. Other types give null, which makes AddDataSource
// refuse them.
ZDataSource* ZDataRepository::GetActualDataSource(ZData::IDataSource* source) const
{
    if (source == nullptr)
        return nullptr;
    const ZData::DataSourceType::Enum type = source->GetDataSourceType();
    if (ZData::DataSourceType::IsConstant(type))
        return GetActualSingleValueSource(source);
    if (type == ZData::DataSourceType::VideoDataSource)
        return dynamic_cast<ZVideoDataSource*>(source);
    if (ZData::DataSourceType::IsDataMeasurement(type))
        return dynamic_cast<ZDataSource*>(source);
    return nullptr;
}

// This overload doesn't look at the deleted mark, so it also converts a source kept for undo. The
// overload that takes an ID finds live sources only.
ZDataMeasurement* ZDataRepository::GetActualDataMeasurement(ZData::IDataSource* source) const
{
    if (source == nullptr || !IsRunDataMeasurementType(source->GetDataSourceType()))
        return nullptr;
    return dynamic_cast<ZDataMeasurement*>(source);
}

ZDataMeasurement* ZDataRepository::GetActualDataMeasurement(const ExperimentUID& id) const
{
    ZDataSource* source = FindDataSource(id);
    if (source == nullptr || !IsRunDataMeasurementType(source->GetDataSourceType()))
        return nullptr;
    return dynamic_cast<ZDataMeasurement*>(source);
}

ZSingleValueDataSource* ZDataRepository::GetActualSingleValueSource(ZData::IDataSource* source) const
{
    if (source == nullptr || !ZData::DataSourceType::IsConstant(source->GetDataSourceType()))
        return nullptr;
    return dynamic_cast<ZSingleValueDataSource*>(source);
}

ZData::IDataSource* ZDataRepository::GetDataSource(const ExperimentUID& id) const
{
    ZDataSource* source = FindDataSource(id);
    return source != nullptr ? source->GetDataSourceInterface() : nullptr;
}

ZData::IDataSource* ZDataRepository::GetDeletedDataSource(const ExperimentUID& id) const
{
    ZDataSource* source = FindDeletedDataSource(id);
    return source != nullptr ? source->GetDataSourceInterface() : nullptr;
}

ZData::IVideoDataSource* ZDataRepository::GetVideoDataSource(const ExperimentUID& id) const
{
    return LiveInterfaceOfKind<ZData::IVideoDataSource>(FindDataSource(id),
                                                        OfType(ZData::DataSourceType::VideoDataSource));
}

// The test accepts the whole family of data measurements, whereas GetSensorMeasurement and
// GetVideoAnalysisMeasurement each accept one exact type.
ZData::IDataMeasurement* ZDataRepository::GetDataMeasurement(const ExperimentUID& id) const
{
    return LiveInterfaceOfKind<ZData::IDataMeasurement>(FindDataSource(id),
                                                        ZData::DataSourceType::IsDataMeasurement);
}

ZData::ISensorMeasurement* ZDataRepository::GetSensorMeasurement(const ExperimentUID& id) const
{
    return LiveInterfaceOfKind<ZData::ISensorMeasurement>(FindDataSource(id),
                                                          OfType(ZData::DataSourceType::SensorMeasurement));
}

ZData::ISingleValueDataSource* ZDataRepository::GetSingleValueDataSource(const ExperimentUID& id) const
{
    return LiveInterfaceOfKind<ZData::ISingleValueDataSource>(FindDataSource(id),
                                                              ZData::DataSourceType::IsConstant);
}

ZData::IVideoAnalysisMeasurement* ZDataRepository::GetVideoAnalysisMeasurement(const ExperimentUID& id) const
{
    return LiveInterfaceOfKind<ZData::IVideoAnalysisMeasurement>(
        FindDataSource(id), OfType(ZData::DataSourceType::VideoAnalysis));
}

ZData::IDataControl* ZDataRepository::GetDataControl(const ExperimentUID&) const
{
    // No measurement of this system offers the data-control interface.
    return nullptr;
}

// Hidden sources and those kept for undo are left out. With three sources of the type, one hidden
// and one deleted, the result is 1.
int ZDataRepository::GetNumDataSources(ZData::DataSourceType::Enum type) const
{
    int count = 0;
    for (const ZDataSource* source : mDataSources)
        if (!source->IsDeleted() && source->IsVisible() && source->GetDataSourceType() == type)
            ++count;
    return count;
}

// --- Removing and recovering ---

bool ZDataRepository::RemoveDataSource(const ExperimentUID& id, bool keepForUndo)
{
    // The dependants are copied before the removal, because without undo the source is destroyed
    // and its relationship lists go with it.
    QList<ExperimentUID> dependants;
    bool removed = false;
    if (ZDataSource* source = FindDataSource(id))
    {
        // A refusal here returns before anything has changed, so the dependants stay as well.
        if (!MayBeRemovedByUser(source))
            return false;
        dependants = source->GetRelatedDataSourceIDs(DependantRelationship, RemovedDependant);
        RemoveDataSourceFromList(id, keepForUndo);
        removed = true;
    }
    else if (!keepForUndo)
    {
        // Without undo, an ID that has no live source may still belong to one kept for undo. That
        // one is then destroyed for good, and its dependants are followed too.
        if (ZDataSource* deleted = FindDeletedDataSource(id))
            dependants = deleted->GetRelatedDataSourceIDs(DependantRelationship, RemovedDependant);
        removed = RemoveDeletedDataSource(id);
    }
    // The source is already marked or gone, so two sources that list each other don't recurse
    // forever. If A lists B and B lists A, removing A removes B, and the second request for A
    // finds no live source. A dependant that can't be removed doesn't alter the result.
    for (const ExperimentUID& dependant : dependants)
        RemoveDataSource(dependant, keepForUndo);
    return removed;
}

// Does the removal itself, without asking whether a user may remove the source and without
// following dependants. RemoveRegisteredSystemConstants relies on the first point.
void ZDataRepository::RemoveDataSourceFromList(const ExperimentUID& id, bool keepForUndo)
{
    ZDataSource* source = FindDataSource(id);
    if (source != nullptr)
    {
        // Marked before anything else, so lookups made from the event handlers below no longer
        // find the source as live.
        source->SetDeleted(true);
        // A source that leaves during collection must be stopped in the way that fits the kind of
        // collection, since later loops over live sources will pass it by.
        if (IsCollectingData())
        {
            const ZData::DataSourceType::Enum type = source->GetDataSourceType();
            if (IsRunDataMeasurementType(type))
            {
                auto* measurement = dynamic_cast<ZDataMeasurement*>(source);
                if (measurement != nullptr)
                {
                    switch (mCollectionKind)
                    {
                    case RunData:
                    case LoggedData:
                        measurement->StopCollectingData(ZData::MaxTimeValue);
                        break;
                    case RemoteRunData:
                        measurement->StopCollectinRemoteData();
                        break;
                    case Replay:
                        measurement->StopDataReplay();
                        break;
                    default:
                        break;
                    }
                }
            }
            else if (type == ZData::DataSourceType::VideoDataSource)
            {
                auto* video = dynamic_cast<ZVideoDataSource*>(source);
                // Video sources have a stop only for replay and run data. For the other kinds of
                // collection nothing is done to them.
                if (video != nullptr && mCollectionKind == Replay)
                    video->StopDataReplay();
                else if (video != nullptr && mCollectionKind == RunData)
                    video->StopRecordingData();
            }
        }
        // Qualifiers are updated before the deletion event, so subscribers that redraw names read
        // the new state.
        DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceDeletion(source);
        // The undo case raises its event here with true, while a permanent removal raises it in
        // DestroyDataSourceAt with false. One call therefore raises the repository's event once.
        // Destroying a source kept for undo later raises it again, this time with false.
        if (keepForUndo)
        {
            ZData::ZDataSourceDeletedEventArgs args(source->GetDataSourceInterface(), true);
            if (DataSourceDeleted.HasDelegates())
                DataSourceDeleted.Raise(*this, args);
            source->RaiseSourceDeletedEvent(args);
        }
    }
    if (keepForUndo)
        return;
    // The source just marked goes, not an older deleted one that shares its ID.
    const int index = source != nullptr ? mDataSources.indexOf(source) : -1;
    // No index means that no live source had this ID, so a copy kept for undo is looked for
    // instead.
    if (index >= 0)
        DestroyDataSourceAt(index);
    else
        RemoveDeletedDataSource(id);
}

// Destroys the first deleted source with this ID and returns at once, because the list has changed
// and the loop index no longer fits it. False means there was none.
bool ZDataRepository::RemoveDeletedDataSource(const ExperimentUID& id)
{
    for (int i = 0; i < mDataSources.size(); ++i)
    {
        ZDataSource* source = mDataSources.at(i);
        if (source->GetDataSourceID() == id && source->IsDeleted())
        {
            DestroyDataSourceAt(i);
            return true;
        }
    }
    return false;
}

void ZDataRepository::DestroyDataSourceAt(int index)
{
    ZDataSource* source = mDataSources.at(index);
    if (DataSourceDeleted.HasDelegates())
    {
        // The event goes out before the object leaves the list, so the interface in its arguments
        // still points to a living source.
        ZData::ZDataSourceDeletedEventArgs args(source->GetDataSourceInterface(), false);
        DataSourceDeleted.Raise(*this, args);
    }
    // A subscriber may have changed the list; take out the object itself.
    mDataSources.removeOne(source);
}

bool ZDataRepository::RecoverDataSource(const ExperimentUID& id)
{
    ZDataSource* source = FindDeletedDataSource(id);
    // Bringing it back beside a live source with its ID would make two live sources share one ID.
    if (source == nullptr || FindDataSource(id) != nullptr)
        return false;
    // From here on FindDataSource returns the source again, which the event handlers and the
    // recursion below depend on.
    source->SetDeleted(false);
    DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceUndeletion(source);

    if (IsRunDataMeasurementType(source->GetDataSourceType()))
    {
        if (auto* measurement = dynamic_cast<ZDataMeasurement*>(source))
        {
            // The runs held by the measurement also need their parameter sets, which live in
            // ZDataParameterManager, so each run among its data sets has its parameter set
            // recovered as well.
            QList<ZData::IDataInfo*> sets;
            measurement->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
            ZDataParameterManager* parameters = ZDataParameterManager::Instance();
            for (ZData::IDataInfo* set : sets)
                if (parameters != nullptr && set != nullptr && set->IsDataSetARun())
                    parameters->RecoverRunParameterSet(set->GetDataSetID());
            // Removal during a replay stopped this measurement's replay, so it joins again with
            // the current run set and control.
            if (mCollectionKind == Replay)
                measurement->StartDataReplay(mRunSetID, GetDataReplayControl());
        }
    }

    ZData::ZDataSourceUndeletedEventArgs args(source->GetDataSourceInterface());
    if (DataSourceUndeleted.HasDelegates())
        DataSourceUndeleted.Raise(*this, args);
    source->RaiseSourceUndeletedEvent(args);
    AddIndpendentMeasurementAssociation(source->GetDataToken());

    // Recovery follows its own list of dependants, not the one used for removal. Each source is
    // live before its dependants are visited, so a circular reference stops at the check for a
    // live source. A dependant that can't be recovered doesn't change the result.
    for (const ExperimentUID& dependant :
         source->GetRelatedDataSourceIDs(DependantRelationship, RecoveredDependant))
        RecoverDataSource(dependant);
    return true;
}

// Makes the new source take over the old one's names, unit and display settings. Both must be
// live, otherwise nothing happens. The old source isn't removed here.
void ZDataRepository::ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool flag)
{
    ZDataSource* oldSource = FindDataSource(oldID);
    ZDataSource* newSource = FindDataSource(newID);
    if (oldSource == nullptr || newSource == nullptr)
        return;
    newSource->SetLongName(oldSource->GetLongName());
    newSource->SetShortName(oldSource->GetShortName());
    newSource->SetSymbolName(oldSource->GetSymbolName());
    newSource->SetNamingConvention(oldSource->GetNamingConvention());
    newSource->SetDefaultUnit(oldSource->GetDefaultUnit());
    ZNumberFormatter formatter = oldSource->GetNumberFormatter();
    newSource->SetNumberFormatter(formatter);
    newSource->SetShowMeasurementSymbol(oldSource->GetShowMeasurementSymbol());
    newSource->SetShowUnits(oldSource->GetShowUnits());
    oldSource->CopyErrorProperties(newSource);

    // The link is stored on both sides, so either source leads to the other.
    newSource->SetReplacedDataSourceID(oldID);
    oldSource->SetReplacedByDataSourceID(newID);

    // The bundles are switched before the event, so a subscriber finds them already pointing to
    // the new source.
    for (ZDataBundle* bundle : mLiveBundles)
        bundle->ReplaceDataSource(oldID, newID, flag);

    if (DataSourceReplaced.HasDelegates())
    {
        ZData::ZDataSourceReplacedEventArgs args(oldID, newID, flag);
        DataSourceReplaced.Raise(*this, args);
    }
}

// --- Channel-name display ---

void ZDataRepository::DetermineWhichMeasurementsNeedToShowChannelID()
{
    // While mBusy is set the flags keep their old values; nothing here queues the work for later.
    if (mBusy)
        return;
    QList<ZDataSource*> sensors;
    QList<ZDataSource*> others;
    for (ZDataSource* source : mDataSources)
    {
        if (source->IsDeleted())
            continue;
        (IsSensorMeasurement(source) ? sensors : others).append(source);
    }

    // The first sensor of a type settles its whole group, and this list keeps later members from
    // starting the same group again.
    QList<ZDataSource*> handled;
    for (ZDataSource* first : sensors)
    {
        if (handled.contains(first))
            continue;
        const ZData::GenericMeasurementType::Enum type = first->GetGenericMeasurementType();
        const QString qualifier = first->GetDataSourceNameQualifier();
        QList<ZDataSource*> group;
        bool qualifiersDiffer = false;
        for (ZDataSource* sensor : sensors)
        {
            if (sensor->GetGenericMeasurementType() != type)
                continue;
            group.append(sensor);
            // Comparing with the first member is enough, because if two members differ, at least
            // one of them differs from the first.
            if (sensor->GetDataSourceNameQualifier() != qualifier)
                qualifiersDiffer = true;
        }
        for (ZDataSource* member : group)
        {
            handled.append(member);
            // Two sensors of one type with qualifiers 1 and 2 both show them. With 1 and 1 neither
            // does, unless a sensor's name also matches the long name of a live source that isn't
            // a sensor; then that sensor alone shows it.
            bool show = qualifiersDiffer;
            for (int i = 0; !show && i < others.size(); ++i)
                show = member->MatchesLongName(others.at(i)->GetLongName());
            member->SetShowDataSourceNameQualifier(show);
        }
    }
}

void ZDataRepository::DetermineWhichMeasurementsNeedToShowSymbolChannelID()
{
    if (mBusy)
        return;
    QList<ZDataSource*> sensors;
    for (ZDataSource* source : mDataSources)
        if (!source->IsDeleted() && IsSensorMeasurement(source))
            sensors.append(source);

    // A sensor shows its symbol qualifier when another live sensor has the same symbol but a
    // different qualifier. Symbol T with qualifiers 1 and 2 marks both; T with 1 and 1 marks
    // neither. The test is symmetric, so the order of the sensors doesn't matter.
    for (ZDataSource* sensor : sensors)
    {
        bool show = false;
        for (ZDataSource* partner : sensors)
        {
            if (partner == sensor || partner->GetSymbolName() != sensor->GetSymbolName() ||
                partner->GetDataSourceNameQualifier() == sensor->GetDataSourceNameQualifier())
                continue;
            show = true;
            partner->SetShowSymbolQualifierName(true);
        }
        sensor->SetShowSymbolQualifierName(show);
    }
}

void ZDataRepository::DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceDeletion(ZDataSource* source)
{
    if (mBusy || source == nullptr || IsSensorMeasurement(source))
        return;
    // The matches are collected before any flag is set, because the flag depends on their number.
    // If a calculation named Force goes and one sensor matches that name, its qualifier is hidden;
    // if two match, both keep theirs.
    QList<ZDataSource*> matches;
    for (ZDataSource* sensor : mDataSources)
        if (!sensor->IsDeleted() && IsSensorMeasurement(sensor) &&
            sensor->MatchesLongName(source->GetLongName()))
            matches.append(sensor);
    for (ZDataSource* sensor : matches)
        sensor->SetShowDataSourceNameQualifier(matches.size() > 1);
}

void ZDataRepository::DetermineWhichMeasurementsNeedToShowChannelIDOnDataSourceUndeletion(ZDataSource* source)
{
    if (mBusy || source == nullptr || IsSensorMeasurement(source))
        return;
    for (ZDataSource* sensor : mDataSources)
        if (!sensor->IsDeleted() && IsSensorMeasurement(sensor) &&
            sensor->MatchesLongName(source->GetLongName()))
            sensor->SetShowDataSourceNameQualifier(true);
}
