/*
 * Keeps the video file sets of a camera column and steers the camera's recording into them.
 * Starting a run creates a file set and gives its path to the sensor; keeping data lists a
 * pre-start set, and stopping stores the synchronisation offset and lets go of the set. Each file
 * set has one owner at a time: the active map, the list of deleted sets, or the slot for an
 * unlisted recording. The recording and replay pointers only borrow from these owners, so deletion
 * clears them. Additions and removals go through one add and one delete method, which also send
 * the events.
 */
#include "ZVideoDataSource.h"
#include "IVideoMeasurement.h"
#include "IVideoSensor.h"
#include "ZDataIdentifiers.h"
#include <QDebug>
#include <QDomElement>

ZVideoDataSource::ZVideoDataSource(ZData::IDataStore* store, const ExperimentUID& id) : Family(store)
{
    // The unit stays None until ConnectToMeasurement copies the measurement's own.
    SetDataSourceID(id);
    SetBaseUnit(ZData::UnitType::None);
    AssignDefaultUnit(ZData::UnitType::None);
}

ZVideoDataSource::~ZVideoDataSource()
{
    // The sets go before SourceDeleted is raised, so its listeners find an empty column. Virtual
    // calls made from a destructor stop at this class, so an override of NotifyFileSetRemoved in a
    // derived class does not run here.
    ClearFileSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

// --- Binding and runs ---

bool ZVideoDataSource::ConnectToMeasurement(Vorlan::IVideoMeasurement* measurement)
{
    // A second measurement is refused, even the same one again; DisconnectFromMeasurement has to
    // come first.
    if (measurement == nullptr || mMeasurement != nullptr)
        return false;
    mMeasurement = measurement;
    SetBaseUnit(measurement->GetUnitType());
    AssignDefaultUnit(measurement->GetUnitType());
    SetGenericMeasurementType(measurement->GetGenericMeasurementType());
    // The qualified call passes by this class's override, so binding does not raise
    // MeasurementNameChanged from there.
    ZDataSource::SetMeasurementName(measurement->GetName());
    AssignLongName(measurement->GetName());
    return true;
}

Vorlan::IVideoSensor* ZVideoDataSource::SensorOfMeasurement() const
{
    // Asked afresh on every call and not cached, so callers must check for null each time.
    return mMeasurement != nullptr ? mMeasurement->GetVideoSensor() : nullptr;
}

Vorlan::IVideoSensor* ZVideoDataSource::GetVideoSensor() const
{
    return SensorOfMeasurement();
}

void ZVideoDataSource::StartRecordingData(const ExperimentUID& setID,
                                          ZData::DataParameter::DataGroup::Enum group, unsigned int number,
                                          ZData::RecordingMode::Enum mode)
{
    Vorlan::IVideoSensor* sensor = SensorOfMeasurement();
    if (sensor == nullptr || !sensor->IsActive())
        return;
    // Continuous and FastMonitor let the sensor run at once, PreStart holds it but still prepares
    // a file, and the remaining modes only hold it and create no file set.
    switch (mode)
    {
    case ZData::RecordingMode::Continuous:
    case ZData::RecordingMode::FastMonitor:
        sensor->SetHold(false);
        break;
    case ZData::RecordingMode::PreStart:
        sensor->SetHold(true);
        sensor->SetPreStartMode(true);
        break;
    default:
        sensor->SetHold(true);
        return;
    }
    // Checked after the switch, so a sensor that is not ready has already taken its hold setting,
    // but no file set is made.
    if (!sensor->IsReady())
        return;
    // The extension is appended to a staging file name: it must not lead out of the folder.
    const QString extension = sensor->GetFileExtension();
    if (extension.contains(QLatin1Char('/')) || extension.contains(QLatin1Char('\\')))
    {
        qDebug() << "ZVideoDataSource::StartRecordingData: file extension refused:" << extension;
        return;
    }
    auto fileSet = std::make_unique<ZFileSet>(setID, number, group, true, this);
    // The set's own name is extended, not replaced: "clip" with the extension ".avi" gives
    // "clip.avi", and the set and the sensor both receive that same path.
    const QString path = fileSet->GetFileName() + extension;
    if (!fileSet->SetFileName(path))
    {
        fileSet->ReleaseFile();
        return;
    }
    // Taken before ownership moves on, because the unique_ptr is empty after either branch below.
    // A pre-start set stays out of the map and raises no event until StartKeepingData lists it.
    ZFileSet* recording = fileSet.get();
    if (mode == ZData::RecordingMode::PreStart)
        mUnlistedRecording = std::move(fileSet);
    else if (!AddFileSetToList(std::move(fileSet)))
        return;
    // Reached only when the set has an owner. A duplicate ID returns earlier, so the sensor is
    // never pointed at a file whose set was refused. Listeners of the added event run before this
    // line and do not yet see the set as the recording one.
    mRecordingFileSet = recording;
    sensor->SetRecordingFileName(path);
}

void ZVideoDataSource::StartKeepingData(double, bool, ZData::RecordingMode::Enum mode)
{
    Vorlan::IVideoSensor* sensor = SensorOfMeasurement();
    if (sensor == nullptr ||
        (mode != ZData::RecordingMode::Continuous && mode != ZData::RecordingMode::Manual))
        return;
    // From here the sensor really records. The two unnamed arguments have no influence. A
    // pre-start set is listed next; if its ID is already active, AddFileSetToList has destroyed
    // the set, so the borrowed pointer must be cleared as well.
    sensor->SetHold(false);
    sensor->StartRecording();
    if (mUnlistedRecording != nullptr && mUnlistedRecording.get() == mRecordingFileSet &&
        !AddFileSetToList(std::move(mUnlistedRecording)))
        mRecordingFileSet = nullptr;
}

void ZVideoDataSource::StopRecordingData()
{
    // Also ends here when the recording set was deleted during the run, since
    // DeleteFileSetFromList nulls the pointer.
    if (mRecordingFileSet == nullptr)
        return;
    Vorlan::IVideoSensor* sensor = SensorOfMeasurement();
    if (sensor != nullptr)
        sensor->SetPreStartMode(false);
    // An offset is stored only in a listed set; an unlisted one is about to be destroyed.
    if (sensor != nullptr && IsListed(mRecordingFileSet))
        mRecordingFileSet->SetSyncOffset(sensor->GetSyncOffset());
    // A recording that was never kept is discarded with its file.
    mUnlistedRecording.reset();
    mRecordingFileSet = nullptr;
}

void ZVideoDataSource::StartDataReplay(const ExperimentUID& id)
{
    // An unknown ID leaves the previous replay set in place; StopDataReplay is what clears it.
    if (ZFileSet* fileSet = FindFileSet(id))
        mReplayedFileSet = fileSet;
}

// --- File sets ---

ZFileSet* ZVideoDataSource::FindFileSet(const ExperimentUID& id) const
{
    // LatestDataSet is a placeholder, not a key, so it is resolved first. With no sets it becomes
    // NullSetID, which an empty map cannot contain, and the result is null.
    const ExperimentUID key = id == ZData::LatestDataSet ? GetLastFileSetID() : id;
    auto it = mFileSets.find(key);
    return it == mFileSets.end() ? nullptr : it->second.get();
}

ZFileSet* ZVideoDataSource::GetFileSet(const ExperimentUID& id)
{
    return id == ZData::NullSetID ? nullptr : FindFileSet(id);
}

bool ZVideoDataSource::IsListed(const ZFileSet* fileSet) const
{
    // The ID alone is not enough: an unlisted recording may share its ID with an active set, so
    // the pointers are compared too. The argument is dereferenced and must still be alive.
    auto it = fileSet != nullptr ? mFileSets.find(fileSet->GetDataSetID()) : mFileSets.end();
    return it != mFileSets.end() && it->second.get() == fileSet;
}

bool ZVideoDataSource::AddFileSetToList(std::unique_ptr<ZFileSet> fileSet)
{
    if (fileSet == nullptr)
        return false;
    const ExperimentUID id = fileSet->GetDataSetID();
    if (mFileSets.find(id) != mFileSets.end())
    {
        // Its file name is the active set's: leave that file alone.
        fileSet->ReleaseFile();
        return false;
    }
    // The event needs the set after the map has taken ownership. It is sent after the insertion so
    // that listeners can already find the set by its ID.
    ZFileSet* added = fileSet.get();
    mFileSets[id] = std::move(fileSet);
    ZData::ZDataSetAddedEventArgs args(id, added->GetDataGroup(), added->GetDataGroupNumber(), added);
    NotifyFileSetAdded(args);
    return true;
}

void ZVideoDataSource::CreateFileSet(ExperimentUID& id, unsigned int number)
{
    // An existing set wins: it keeps its number and no event is sent.
    if (mFileSets.find(id) != mFileSets.end())
        return;
    AddFileSetToList(
        std::make_unique<ZFileSet>(id, number, ZData::DataParameter::DataGroup::Run, false, this));
}

void ZVideoDataSource::DeleteFileSet(const ExperimentUID& id, bool keep)
{
    DeleteFileSetFromList(id == ZData::LatestDataSet ? GetLastFileSetID() : id, keep);
}

void ZVideoDataSource::DeleteFileSetFromList(const ExperimentUID& id, bool keep)
{
    // An active set is removed first. Only if there is none, and keep is false, is a kept set with
    // that ID destroyed. So deleting a set with keep true and then again with keep false sends two
    // removal events, the second for good.
    auto it = mFileSets.find(id);
    if (it != mFileSets.end())
    {
        // This local owner keeps the set alive for the event after the map has dropped it.
        std::unique_ptr<ZFileSet> fileSet = std::move(it->second);
        mFileSets.erase(it);
        if (fileSet.get() == mRecordingFileSet)
            mRecordingFileSet = nullptr;
        if (fileSet.get() == mReplayedFileSet)
            mReplayedFileSet = nullptr;
        ZData::ZDataSetDeletedEventArgs args(id, nullptr, fileSet.get(), keep);
        if (keep)
            mDeletedFileSets.push_back(std::move(fileSet));
        NotifyFileSetRemoved(args);
        return;
    }
    if (keep)
        return;
    std::unique_ptr<ZFileSet> kept = TakeDeletedFileSet(id);
    if (kept == nullptr)
        return;
    ZData::ZDataSetDeletedEventArgs args(id, nullptr, kept.get(), false);
    NotifyFileSetRemoved(args);
}

std::unique_ptr<ZFileSet> ZVideoDataSource::TakeDeletedFileSet(const ExperimentUID& id)
{
    // Searched from the back, so of several kept sets with one ID the most recently deleted is
    // taken.
    for (auto it = mDeletedFileSets.rbegin(); it != mDeletedFileSets.rend(); ++it)
        if ((*it)->GetDataSetID() == id)
        {
            std::unique_ptr<ZFileSet> taken = std::move(*it);
            // A reverse iterator's base lies one past its element. With the match at index 1,
            // it.base() is index 2 and std::next(it).base() is index 1, the one to erase.
            mDeletedFileSets.erase(std::next(it).base());
            return taken;
        }
    return nullptr;
}

void ZVideoDataSource::RecoverFileSet(const ExperimentUID& id)
{
    RecoverDeletedFileSet(id);
}

void ZVideoDataSource::RecoverDeletedFileSet(const ExperimentUID& id)
{
    // A set recovered while another holds its ID stays kept, so that a later undo can still bring it.
    if (mFileSets.find(id) != mFileSets.end())
        return;
    std::unique_ptr<ZFileSet> fileSet = TakeDeletedFileSet(id);
    if (fileSet == nullptr)
        return;
    // Recovery sends its own event instead of the added one, and does not make the set the
    // recording or replay set again.
    ZFileSet* recovered = fileSet.get();
    mFileSets[id] = std::move(fileSet);
    ZData::ZDataSetUndeletedEventArgs args(id, recovered);
    RaiseFileSetRecoveredEvent(args);
}

void ZVideoDataSource::ClearFileSetList()
{
    // An ID can be active and kept at once. Then the first pass deletes the active set and the
    // next pass the kept one, so each pass still removes one.
    while (!mDeletedFileSets.empty())
        DeleteFileSetFromList(mDeletedFileSets.back()->GetDataSetID(), false);
    // The IDs are copied out first because each deletion changes the map.
    QList<ExperimentUID> ids;
    GetFileSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
        DeleteFileSetFromList(id, false);
    // Sets that share a group and number with another are not listed; they go too.
    while (!mFileSets.empty())
        DeleteFileSetFromList(mFileSets.begin()->first, false);
    // This set is in neither container, so the loops above cannot reach it; it goes without an
    // event.
    mUnlistedRecording.reset();
    mRecordingFileSet = nullptr;
    mReplayedFileSet = nullptr;
}

bool ZVideoDataSource::GetFileName(const ExperimentUID& id, QString& name) const
{
    ZFileSet* fileSet = FindFileSet(id);
    if (fileSet == nullptr)
        return false;
    name = fileSet->GetFileName();
    return true;
}

void ZVideoDataSource::SetMeasurementName(const QString& name)
{
    if (name == GetMeasurementName())
        return;
    // Built before the base is changed, while GetMeasurementName still returns the old name.
    ZData::ZNameChangedEventArgs args(GetMeasurementName(), name, ZData::NamingConventionID::MeasurementName);
    ZDataSource::SetMeasurementName(name);
    if (MeasurementNameChanged.HasDelegates())
        MeasurementNameChanged.Raise(*this, args);
}

ZData::IDataInfo* ZVideoDataSource::GetDataInfo(ZData::DataParameter::DataGroup::Enum group,
                                                unsigned int number) const
{
    // If two sets share group and number, the first in ID order is returned, whereas
    // GetDataInfoList keeps the last.
    for (const auto& entry : mFileSets)
        if (entry.second->GetDataGroup() == group && entry.second->GetDataGroupNumber() == number)
            return entry.second.get();
    return nullptr;
}

void ZVideoDataSource::GetDataInfoList(QList<ZData::IDataInfo*>& list) const
{
    list.clear();
    // By number; the map's ID order lets the higher ID of equal numbers win.
    QMap<unsigned int, ZData::IDataInfo*> byNumber;
    for (const auto& entry : mFileSets)
        byNumber[entry.second->GetDataGroupNumber()] = entry.second.get();
    for (ZData::IDataInfo* info : byNumber)
        list.append(info);
}

ExperimentUID ZVideoDataSource::GetLastFileSetID() const
{
    const ZFileSet* last = nullptr;
    // The highest number wins, not the latest addition. With >= a tie goes to the later ID:
    // numbers 1, 3, 3 give the second 3.
    for (const auto& entry : mFileSets)
        if (last == nullptr || entry.second->GetDataGroupNumber() >= last->GetDataGroupNumber())
            last = entry.second.get();
    return last != nullptr ? last->GetDataSetID() : ZData::NullSetID;
}

void ZVideoDataSource::GetGroupedOrderedFileSetIDList(GroupedIDMap& map,
                                                      ZData::DataSetFilter::Enum filter) const
{
    map.clear();
    for (const auto& entry : mFileSets)
    {
        // A set passes only if the filter has the bit for its kind; with neither bit the map stays
        // empty.
        const bool automatic = entry.first == ZData::AutoSetID;
        if ((!automatic && (filter & ZData::DataSetFilter::NotAutoSet) != 0) ||
            (automatic && (filter & ZData::DataSetFilter::AutoSet) != 0))
            map[entry.second->GetDataGroup()][entry.second->GetDataGroupNumber()] = entry.first;
    }
}

void ZVideoDataSource::GetFileSetIDList(QList<ExperimentUID>& list, ZData::DataSetFilter::Enum filter) const
{
    list.clear();
    GroupedIDMap map;
    GetGroupedOrderedFileSetIDList(map, filter);
    // Both QMap levels iterate by ascending key, so the IDs come out by group and then by number.
    for (const auto& group : map)
        for (const ExperimentUID& id : group)
            list.append(id);
}

void ZVideoDataSource::RaiseFileSetAddedEvent(ZData::ZDataSetAddedEventArgs& args)
{
    if (FileSetAdded.HasDelegates())
        FileSetAdded.Raise(*this, args);
}

void ZVideoDataSource::RaiseFileSetRemovedEvent(ZData::ZDataSetDeletedEventArgs& args)
{
    if (FileSetRemoved.HasDelegates())
        FileSetRemoved.Raise(*this, args);
}

void ZVideoDataSource::RaiseFileSetRecoveredEvent(ZData::ZDataSetUndeletedEventArgs& args)
{
    if (FileSetRecovered.HasDelegates())
        FileSetRecovered.Raise(*this, args);
}

// --- Document ---

void ZVideoDataSource::Save(QDomElement& e)
{
    ZDataSource::Save(e);
    QList<ExperimentUID> ids;
    // Only active sets are candidates; deleted sets and an unlisted recording are not written.
    GetFileSetIDList(ids, ZData::DataSetFilter::AllSets);
    for (const ExperimentUID& id : ids)
    {
        QDomElement child = e.ownerDocument().createElement("FileSet");
        mFileSets.at(id)->Save(child);
        e.appendChild(child);
    }
}

void ZVideoDataSource::Open(QDomElement& e)
{
    ZDataSource::Open(e);
    // Clearing first means the document replaces the present sets, with removal events, and also
    // empties the deleted sets.
    ClearFileSetList();
    for (QDomElement child = e.firstChildElement("FileSet"); !child.isNull();
         child = child.nextSiblingElement("FileSet"))
    {
        auto fileSet = std::make_unique<ZFileSet>(ZData::NullSetID, 0, ZData::DataParameter::DataGroup::Run,
                                                  false, this);
        // Must precede the add, which takes the map key from the set. Of two elements with one ID,
        // the first stays.
        fileSet->Open(child);
        AddFileSetToList(std::move(fileSet));
    }
}
