/*
 * Keeps the values of one data set as an ordered list of owned segments whose first indexes run on
 * from one to the next. An edit takes the write lock, picks the segment by data-set index, lets it
 * change both of its storages, and renumbers or prunes the list where lengths may have changed.
 * Only after unlocking does it tell the owner about full storage and raise the change events.
 * mLiveSegment and mCompletedSegment are plain pointers into that list, so code that takes a
 * segment out has to point them elsewhere. Names and run times may come from the run parameters
 * instead of from fields of the set.
 */
#include "ZDataSet.h"
#include "IDataParameterControl.h"
#include "IDataStore.h"
#include "IDataStreamProvider.h"
#include "ZDataIdentifiers.h"
#include "ZDataStats.h"
#include "ZDataStorageFactory.h"
#include "ZDoubleHelper.h"
#include "ZIntervalCache.h"
#include <QDebug>
#include "ZRecursiveReadWriteLock.h"

using ZData::DataError;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

// ---- Construction and destruction ----

ZDataSet::ZDataSet(const ExperimentUID& id, const unsigned int& groupNumber,
                   ZData::DataParameter::DataGroup::Enum group, bool readOnly,
                   ZData::IndependentVariableType::Enum type, IDataStorage* independent,
                   IDataStorage* dependent, IDataSetContainer* owner)
    : mLock(std::make_unique<ZRecursiveReadWriteLock>())
{
    CommonConstruction(id, groupNumber, group, owner, type, readOnly);
    // The storages change places here: this constructor takes the independent one first,
    // AddNewSegment the dependent one. Both are IDataStorage pointers, so the compiler would not
    // notice a mix-up.
    AddNewSegment(dependent, independent);
    if (group != ZData::DataParameter::DataGroup::NoGroup)
    {
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
        {
            // Only a set that belongs to a group listens for parameter changes. The flag records
            // that the delegate was really added, and the destructor removes it only then.
            control->RunParameterValueChanged.AddDelegate(
                MakeDelegate(this, &ZDataSet::OnRunParameterValueChanged));
            mSubscribedToRunParameters = true;
        }
    }
}

// Makes a set without any segment: null ID, no group, read-only. Until a segment is added, public
// appends answer DataIsReadOnly and internal ones UnitializedStorage.
ZDataSet::ZDataSet(IDataSetContainer* owner) : mLock(std::make_unique<ZRecursiveReadWriteLock>())
{
    CommonConstruction(ZData::NullSetID, 0, ZData::DataParameter::DataGroup::NoGroup, owner,
                       ZData::IndependentVariableType::Undefined, true);
}

// The part both constructors share. It creates no segment and does not subscribe to the run
// parameters; those steps differ between the two constructors.
void ZDataSet::CommonConstruction(const ExperimentUID& id, unsigned int groupNumber,
                                  ZData::DataParameter::DataGroup::Enum group, IDataSetContainer* owner,
                                  ZData::IndependentVariableType::Enum type, bool readOnly)
{
    mID = id;
    mGroupNumber = groupNumber;
    mGroup = group;
    mOwner = owner;
    mIndependentType = type;
    mReadOnly = readOnly;
    mTimeOffset = 0.0;
    mStopTime = ZData::MaxTimeValue;
    mPreviewDeletionTimer.SetInterval(0);
    mPreviewDeletionTimer.Stop();
    // The timer is stopped at this point, so attaching the handler does not start a deletion of
    // preview data. The destructor has to remove the same delegate again.
    mPreviewDeletionTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZDataSet::OnDeletePreviewDataTimer));
    StatsCalculationComplete.AddDelegate(MakeDelegate(this, &ZDataSet::OnStatsCalculationComplete));
}

// The order matters. The timer stops first so that it cannot call into a half-destroyed set, and
// DataSetDeleted goes out while the ID and the segments are still in place for its listeners.
// After that the set detaches from its sources, and only then are the values released.
ZDataSet::~ZDataSet()
{
    mPreviewDeletionTimer.Stop();
    mPreviewDeletionTimer.Elapsed.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnDeletePreviewDataTimer));
    if (DataSetDeleted.HasDelegates())
    {
        ZData::ZDataSetDeletedEventArgs args(mID, this);
        DataSetDeleted.Raise(*this, args);
    }
    DisconnectFromProvider();
    if (mReplayControl)
        mReplayControl->ReplayTimeUpdated.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnReplayTimeUpdated));
    if (mSubscribedToRunParameters)
    {
        // The control is fetched again instead of being remembered from the constructor, because
        // it may be gone by now; in that case there is nothing to detach from.
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
            control->RunParameterValueChanged.RemoveDelegate(
                MakeDelegate(this, &ZDataSet::OnRunParameterValueChanged));
    }
    mCompletedBuffer.reset();
    // These two point into mSegments, which owns the segments, so they are cleared before the list
    // destroys what they point to.
    mCompletedSegment = nullptr;
    mLiveSegment = nullptr;
    mSegments.clear();
    mID = ZData::NullSetID;
    mTransactions.clear();
    mAuxiliary.reset();
    StatsCalculationComplete.RemoveDelegate(MakeDelegate(this, &ZDataSet::OnStatsCalculationComplete));
    mSymbol.reset();
}

void ZDataSet::OnStatsCalculationComplete(ZData::IDataRead&, ZData::ZDataStatsEventArgs&) {}

// ---- Events ----

bool ZDataSet::SwitchingFromPreStart() const
{
    return mOwner ? mOwner->_IsSwitchingFromPreStartMode() : false;
}

// The class and its IDataRead base each have an event called DataValuesChanged, with listeners of
// their own. Both get the same argument object, the class's own listeners first.
void ZDataSet::RaiseChanged(ZData::ZDataChangedEventArgs& args)
{
    DataValuesChanged.Raise(*this, args);
    ZData::IDataRead::DataValuesChanged.Raise(*this, args);
}

void ZDataSet::RaiseChanged(unsigned int first, unsigned int last, DataValueChangeAction::Enum action,
                            bool isLive, bool isDependentOnly, bool isReplayChange)
{
    ZData::ZDataChangedEventArgs args(first, last, action, isLive, SwitchingFromPreStart(), isDependentOnly,
                                      isReplayChange);
    RaiseChanged(args);
}

// Passes just two codes on to the owner and ignores the others, so a caller can hand over whatever
// error it got without sorting it first. The callers release their lock before this call, because
// the owner's reaction is outside code.
void ZDataSet::ReportOverflow(unsigned int code)
{
    if ((code == DataError::FileSystemError || code == DataError::StorageBufferOverflow) && mOwner)
        mOwner->_NotifyStorageOverflow();
}

// ---- Segments ----

std::unique_ptr<ZDataSegment> ZDataSet::CreateSegment(IDataStorage* dependent, IDataStorage* independent)
{
    // The new segment starts where the last one ends: after a segment with first index 10 and 5
    // values it gets first index 15. It is not in the list yet; the caller appends it, and must do
    // so before creating another, or both would get the same first index.
    auto segment = std::make_unique<ZDataSegment>(dependent, independent, this);
    if (mSegments.isEmpty())
    {
        segment->SetFirstIndex(0);
    }
    else
    {
        ZDataSegment* last = mSegments.last();
        segment->SetFirstIndex(last->GetFirstIndex() + last->GetSize());
    }
    return segment;
}

// Collects the segments from the one that holds `first` to the one that holds `last`. With
// segments 0-9, 10-14 and 15-19, the range 12 to 17 gives the second and the third. A `last` past
// the data gives everything up to the end of the list, while a `first` outside the data gives an
// empty list. Takes no lock; the callers hold it.
void ZDataSet::GetSegmentRange(unsigned int first, unsigned int last, QList<ZDataSegment*>& segments) const
{
    segments.clear();
    if (last < first || last == NoDataIndex)
        return;
    int i = 0;
    for (; i < mSegments.size(); ++i)
    {
        if (mSegments[i]->Contains(first))
            break;
    }
    if (i == mSegments.size())
        return;
    segments.append(mSegments[i]);
    if (mSegments[i]->Contains(last))
        return;
    for (++i; i < mSegments.size(); ++i)
    {
        // Segments in between are added without a look at their size, so an empty one can be in
        // the result.
        segments.append(mSegments[i]);
        if (mSegments[i]->Contains(last))
            return;
    }
}

// Searches from the front and answers null for an index that no segment holds. The pointer is good
// only while the caller keeps the lock, since an edit may destroy the segment.
ZDataSegment* ZDataSet::FindSegment(unsigned int index) const
{
    if (index == NoDataIndex)
        return nullptr;
    for (ZDataSegment* segment : mSegments)
    {
        if (segment->Contains(index))
            return segment;
    }
    return nullptr;
}

void ZDataSet::NotifyLinkedSegmentDeleted(ZDataSegment& segment)
{
    ZWriteLocker locker(mLock.get());
    // A segment that is not in the list is ignored, so the call does no harm for one that has
    // already been taken out.
    const int i = mSegments.indexOf(&segment);
    if (i < 0)
        return;
    std::unique_ptr<ZDataSegment> taken = mSegments.takeAt(i);
    if (mLiveSegment == &segment)
    {
        const bool same = mCompletedSegment == mLiveSegment;
        mLiveSegment = mSegments.isEmpty() ? nullptr : mSegments.last();
        if (same)
            mCompletedSegment = mLiveSegment;
    }
    // Destroys the very object that `segment` refers to, so the comparisons with its address come
    // before this line and neither this method nor its caller may touch the reference afterwards.
    taken.reset();
    AdjustSegmentIndexes();
}

// Restores the rule that each segment begins where the one before it ends, by summing up the
// sizes. Sizes 10, 0 and 5 give first indexes 0, 10 and 10. It has to run after any change of a
// segment's length, or lookups by index would find the wrong row. The caller holds the write lock.
void ZDataSet::AdjustSegmentIndexes()
{
    unsigned int next = 0;
    for (ZDataSegment* segment : mSegments)
    {
        segment->SetFirstIndex(next);
        next += segment->GetSize();
    }
}

// Removes empty segments and renumbers the rest, but leaves at least one segment even if it is
// empty, so that a later append has a target. Sizes 0, 5 and 0 leave just the segment with 5
// values. The caller holds the write lock, and segment pointers it fetched earlier may be dead
// afterwards.
void ZDataSet::CheckSegmentList()
{
    // Going backwards, takeAt moves only entries that have been visited already, so none is
    // skipped.
    for (int i = mSegments.size() - 1; i >= 0 && mSegments.size() > 1; --i)
    {
        ZDataSegment* segment = mSegments[i];
        if (segment->GetSize() != 0)
            continue;
        std::unique_ptr<ZDataSegment> taken = mSegments.takeAt(i);
        if (mCompletedSegment == segment)
            mCompletedSegment = nullptr;
        if (mLiveSegment == segment)
            mLiveSegment = nullptr;
        taken.reset();
    }
    // A cleared live pointer falls to the last segment, and a cleared completed pointer follows
    // the live one. The live pointer therefore has to be settled first.
    if (!mLiveSegment && !mSegments.isEmpty())
        mLiveSegment = mSegments.last();
    if (!mCompletedSegment)
        mCompletedSegment = mLiveSegment;
    AdjustSegmentIndexes();
}

// The new segment becomes both the live and the completed one. Neither the lock nor an event is
// handled here.
void ZDataSet::AddNewSegment(IDataStorage* dependent, IDataStorage* independent)
{
    mSegments.append(CreateSegment(dependent, independent));
    mLiveSegment = mSegments.last();
    mCompletedSegment = mLiveSegment;
}

void ZDataSet::DeleteTrailingEmptySegments()
{
    ZWriteLocker locker(mLock.get());
    _DeleteTrailingEmptySegments();
}

// Expects the write lock to be held, which the method of the same name without the underscore
// takes. Only the empty tail goes; empty segments further forward stay, unlike in
// CheckSegmentList. No renumbering is needed, because dropping empty segments at the end moves no
// other first index.
void ZDataSet::_DeleteTrailingEmptySegments()
{
    // Must be read before the loop, which may set mCompletedSegment to null. If both pointers were
    // the same, they stay the same at the new last segment.
    const bool same = mLiveSegment == mCompletedSegment;
    while (mSegments.size() > 1 && mSegments.last()->GetSize() == 0)
    {
        const std::unique_ptr<ZDataSegment> segment = mSegments.takeLast();
        if (mCompletedSegment == segment.get())
            mCompletedSegment = nullptr;
    }
    mLiveSegment = mSegments.isEmpty() ? nullptr : mSegments.last();
    if (same || !mCompletedSegment)
        mCompletedSegment = mLiveSegment;
}

// Replaces interval storages by stored copies of their values. Both copies are made before either
// storage is exchanged, so a failed copy leaves the segment as it was instead of half converted. A
// segment without interval storages counts as success.
bool ZDataSet::ConvertIntervalStorages(ZDataSegment& segment)
{
    auto* independent = dynamic_cast<ZIntervalCache*>(segment.GetIndependentStorage());
    auto* dependent = dynamic_cast<ZIntervalCache*>(segment.GetDependentStorage());
    std::unique_ptr<ZDataCache> independentCopy(independent ? independent->ToDataCache() : nullptr);
    std::unique_ptr<ZDataCache> dependentCopy(dependent ? dependent->ToDataCache() : nullptr);
    if ((independent && !independentCopy) || (dependent && !dependentCopy))
    {
        qDebug() << "ZDataSet::ConvertIntervalStorages: no stored copy could be made, the interval stays";
        return false;
    }
    // The segment destroys its old storage and takes over the copy, so `independent` must not be
    // used after this line.
    if (independentCopy)
        segment.ReplaceIndependentStorage(independentCopy.release());
    if (dependentCopy)
        segment.ReplaceDependentStorage(dependentCopy.release());
    return true;
}

void ZDataSet::ConvertAllIntervalStorageToBufferedStorage()
{
    // The answer is not looked at: a segment that cannot be converted keeps its interval, and the
    // loop goes on with the next one.
    for (ZDataSegment* segment : mSegments)
        ConvertIntervalStorages(*segment);
}

void ZDataSet::ReplaceStorage(IDataStorage* dependent, IDataStorage* independent)
{
    // With either pointer null nothing happens, and a storage that was passed still belongs to the
    // caller. Past this point the new segment owns both.
    if (!dependent || !independent)
        return;
    ZWriteLocker locker(mLock.get());
    unsigned int oldSize = 0;
    unsigned int oldFirst = NoDataIndex;
    unsigned int oldEnd = NoDataIndex;
    bool same = true;
    if (!mSegments.isEmpty())
    {
        // Only the last segment is exchanged; earlier ones keep their values. It leaves the list
        // before CreateSegment runs, so that the new segment starts at the old one's first index
        // and not behind it. The old segment dies at the end of this block, so its size and range
        // are noted here.
        const std::unique_ptr<ZDataSegment> old = mSegments.takeLast();
        oldSize = old->GetSize();
        oldFirst = old->GetFirstIndex();
        oldEnd = old->GetEndIndex();
        same = mLiveSegment == mCompletedSegment;
        if (mCompletedSegment == old.get())
            mCompletedSegment = nullptr;
    }
    mSegments.append(CreateSegment(dependent, independent));
    ZDataSegment* segment = mSegments.last();
    mLiveSegment = segment;
    if (same || !mCompletedSegment)
        mCompletedSegment = segment;
    const unsigned int newFirst = segment->GetFirstIndex();
    const unsigned int newEnd = segment->GetEndIndex();
    locker.Unlock();

    // One event covers the old and the new rows together. Old rows 0-9 replaced by 0-4 report
    // Modified for 0 to 9, since rows 5 to 9 are gone. An empty old segment and new rows 0-4
    // report Appended for 0 to 4, and old rows 0-9 with an empty new storage report Deleted for 0
    // to 9.
    const unsigned int first = qMin(oldFirst, newFirst);
    unsigned int last = NoDataIndex;
    if (oldEnd != NoDataIndex && newEnd != NoDataIndex)
        last = qMax(oldEnd, newEnd);
    else if (oldEnd != NoDataIndex)
        last = oldEnd;
    else if (newEnd != NoDataIndex)
        last = newEnd;
    // Nothing was there before and nothing is there now, so there is no range to report.
    if (last == NoDataIndex || first == NoDataIndex)
        return;
    DataValueChangeAction::Enum action;
    if (oldSize > 0 && newEnd != NoDataIndex)
        action = DataValueChangeAction::Modified;
    else if (newEnd != NoDataIndex)
        action = DataValueChangeAction::Appended;
    else
        action = DataValueChangeAction::Deleted;
    RaiseChanged(first, last, action, GetRecordingMode() != ZData::RecordingMode::None);
}

// ---- Identity ----

QString ZDataSet::GetName() const
{
    // A run's name lives in the run parameters under the group number. mName is the answer only
    // when there is no control or when the read returns something other than 0.
    if (mGroup == ZData::DataParameter::DataGroup::Run)
    {
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
        {
            QVariant value;
            if (control->GetRunParameterValue(value, mGroupNumber, ZData::DataParameter::RunName) == 0)
                return value.toString();
        }
        return mName;
    }
    if (mGroup == ZData::DataParameter::DataGroup::CalibrationRun)
    {
        ZData::IDataStore* store = mOwner != nullptr ? mOwner->GetDataStore() : nullptr;
        if (store == nullptr)
            return mName;
        // The store's default name may hold a place for the number: "Cal %1" with group number 3
        // becomes "Cal 3". The test comes first because QString::arg warns when the text has no
        // place marker.
        const QString& name = store->GetCalibrationRunDefaultName();
        if (name.contains(QLatin1String("%1")))
            return name.arg(mGroupNumber);
        return name;
    }
    return mName;
}

void ZDataSet::SetName(const QString& name)
{
    // For a run the name goes to the parameter control, and mName stays as it is. No event is
    // raised here; DataSetNameChanged comes from OnRunParameterValueChanged once the control
    // reports the change. Without a parameter set for this group number the new name is dropped.
    if (mGroup == ZData::DataParameter::DataGroup::Run)
    {
        ZData::IDataParameterControl* control = ZData::RunParameterControl();
        if (control && control->RunParameterSetExists(mGroupNumber))
            control->SetRunParameterValue(mGroupNumber, ZData::DataParameter::RunName, name);
        return;
    }
    if (name == mName)
        return;
    mName = name;
    ZData::ZDataSetNameChangedEventArgs args(name);
    DataSetNameChanged.Raise(*this, args);
}

// The control reports changes for all groups and parameters, so the group kind, the ID and the
// parameter must all match before the change counts as a new name for this set.
void ZDataSet::OnRunParameterValueChanged(ZData::IDataParameterControl&,
                                          ZData::ZDataParameterValueChangedEventArgs& args)
{
    if (args.GetDataGroup() != mGroup || args.GetUniqueGroupID() != mID ||
        args.GetParameterID() != ZData::DataParameter::RunName)
        return;
    ZData::ZDataSetNameChangedEventArgs nameArgs(args.GetNewValue().toString());
    DataSetNameChanged.Raise(*this, nameArgs);
}

// Accepts the parameter as a date or as seconds since the epoch: 1.5 becomes 1500 milliseconds.
// The date is tried first, and a value that gives no valid date still gets its chance as a number.
// A missing control, a failed read or an unusable value gives a default ZDateTime.
ZDateTime ZDataSet::GetRunTime(unsigned int runNumber, const ExperimentUID& parameter)
{
    ZData::IDataParameterControl* control = ZData::RunParameterControl();
    QVariant value;
    if (!control || control->GetRunParameterValue(value, runNumber, parameter) != 0 || !value.isValid() ||
        value.isNull())
        return ZDateTime();
    if (value.canConvert<QDateTime>() && value.toDateTime().isValid())
        return ZDateTime(value.toDateTime());
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (ok)
        return ZDateTime(QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0)));
    return ZDateTime();
}

ZDateTime ZDataSet::GetStartTime() const
{
    // A start time set on this object takes precedence over the run parameter.
    if (mStartTime.isValid())
        return mStartTime;
    if (IsDataSetARun())
        return GetRunTime(mGroupNumber, ZData::DataParameter::RunStartTime);
    return ZDateTime();
}

ZDateTime ZDataSet::GetStopTime() const
{
    // Comes from the run parameters alone; mStopTime plays no part in the answer.
    if (IsDataSetARun())
        return GetRunTime(mGroupNumber, ZData::DataParameter::RunStopTime);
    return ZDateTime();
}

ZData::RecordingMode::Enum ZDataSet::GetRecordingMode() const
{
    // Each obstacle on the way answers None: not a run, no control, or a parameter that cannot be
    // read. The run number is looked up by the set's ID and not taken from mGroupNumber.
    if (!IsDataSetARun())
        return ZData::RecordingMode::None;
    ZData::IDataParameterControl* control = ZData::RunParameterControl();
    if (!control)
        return ZData::RecordingMode::None;
    QVariant value;
    const unsigned int run = control->GetCorrespondingRunNumber(mID);
    if (control->GetRunParameterValue(value, run, ZData::DataParameter::RecordingMode) != 0)
        return ZData::RecordingMode::None;
    return ZData::RecordingMode::Enum(value.toInt());
}

ZData::IDataSource* ZDataSet::GetDataSource() const
{
    return mOwner ? mOwner->GetDataSource() : nullptr;
}

ZDataToken ZDataSet::GetDataToken() const
{
    // The owner's token with this set's ID written into it. Without an owner just the set ID is
    // filled in.
    ZDataToken token = mOwner ? mOwner->GetDataToken() : ZDataToken();
    token.SetDataSetID(mID);
    return token;
}

bool ZDataSet::IsSameSet(const ZDataToken& token) const
{
    // A token names a source and a set, and the source is known only through the owner, so without
    // one no token can match.
    if (!mOwner)
        return false;
    return token.GetDataSourceID() == mOwner->GetDataSourceID() && token.GetDataSetID() == mID;
}

// Creates the symbol on first request and raises no DataSymbolChanged for it. An owner's preferred
// colour wins; NextColorOnly is called only when there is none. The set keeps ownership of the
// returned pointer.
ZDataSymbol* ZDataSet::GetDataSetSymbol()
{
    if (!mSymbol)
    {
        mSymbol = std::make_unique<ZDataSymbol>(ZDataSymbol::NextShapeOnly());
        const ZColor color = (mOwner && mOwner->HasPreferredColor()) ? ZColor(mOwner->GetPreferredColor())
                                                                     : ZDataSymbol::NextColorOnly();
        mSymbol->SetColor(color);
    }
    return mSymbol.get();
}

void ZDataSet::SetDataSetSymbol(const ZDataSymbol& symbol)
{
    if (mSymbol && *mSymbol == symbol)
        return;
    // An existing symbol is overwritten in place and not exchanged, so pointers handed out by
    // GetDataSetSymbol stay usable and show the new look.
    if (!mSymbol)
        mSymbol = std::make_unique<ZDataSymbol>();
    *mSymbol = symbol;
    ZData::ZDataSymbolChangedEventArgs args(symbol);
    DataSymbolChanged.Raise(*this, args);
}

ZColor ZDataSet::GetDataSetColor() const
{
    // The cast is needed because asking for the colour may create the symbol. The first call can
    // therefore change the set although the method is const.
    return const_cast<ZDataSet*>(this)->GetDataSetSymbol()->GetColor();
}

bool ZDataSet::IsSampled() const
{
    return mOwner ? mOwner->IsSampled() : false;
}

double ZDataSet::GetSampleRate() const
{
    return mOwner ? mOwner->GetSampleRate(mID) : 0.0;
}

bool ZDataSet::IsCollectingPreviewData() const
{
    return mOwner && mOwner->IsPreviewRecording() && mCollectingData;
}

bool ZDataSet::HasData() const
{
    return GetDataSize() != 0;
}

bool ZDataSet::HasExcludedData() const
{
    // The write lock is taken although this is a question, because the segment's test is not a
    // const method: it makes no promise to leave the storages alone, so other readers are kept
    // out. AnySegmentInRange does the same.
    ZWriteLocker locker(mLock.get());
    for (ZDataSegment* segment : mSegments)
    {
        if (segment->HasExcludedData())
            return true;
    }
    return false;
}

// Puts `test` to each segment the range touches and stops at the first yes. An empty or unknown
// range gives false.
bool ZDataSet::AnySegmentInRange(unsigned int first, unsigned int last,
                                 bool (ZDataSegment::*test)(unsigned int, unsigned int)) const
{
    ZWriteLocker locker(mLock.get());
    QList<ZDataSegment*> segments;
    GetSegmentRange(first, last, segments);
    for (ZDataSegment* segment : segments)
    {
        // The tests want storage indexes, so the range is cut to the segment and its first index
        // is taken off. For a segment with rows 10-14 and the range 12 to 17 that gives 2 to 4.
        const unsigned int a = qMax(first, segment->GetFirstIndex()) - segment->GetFirstIndex();
        const unsigned int b = qMin(last, segment->GetEndIndex()) - segment->GetFirstIndex();
        if ((segment->*test)(a, b))
            return true;
    }
    return false;
}

bool ZDataSet::HasExcludedDataInRange(unsigned int first, unsigned int last) const
{
    return AnySegmentInRange(first, last, &ZDataSegment::HasExcludedDataInRange);
}

bool ZDataSet::HasNonExcludedDataInRange(unsigned int first, unsigned int last) const
{
    return AnySegmentInRange(first, last, &ZDataSegment::HasNonExcludedDataInRange);
}

// What can be offset, and by how much, is the first segment's answer.
IDataStorage* ZDataSet::FirstStorageNoLock(bool independent) const
{
    // Null without a segment. The caller holds the lock and has to finish with the storage before
    // releasing it, because an edit may destroy it.
    if (mSegments.isEmpty())
        return nullptr;
    ZDataSegment* first = mSegments.first();
    return independent ? first->GetIndependentStorage() : first->GetDependentStorage();
}

// This and the next three methods keep the read lock until the storage has answered. A set without
// a storage answers false or 0.0.
bool ZDataSet::CanOffsetIndependentValues() const
{
    ZReadLocker locker(mLock.get());
    IDataStorage* storage = FirstStorageNoLock(true);
    return storage && storage->CanOffsetValues();
}

bool ZDataSet::CanOffsetDependentValues() const
{
    ZReadLocker locker(mLock.get());
    IDataStorage* storage = FirstStorageNoLock(false);
    return storage && storage->CanOffsetValues();
}

double ZDataSet::GetCurrentIndependentValueOffset() const
{
    ZReadLocker locker(mLock.get());
    IDataStorage* storage = FirstStorageNoLock(true);
    return storage ? storage->GetCurrentValueOffset() : 0.0;
}

double ZDataSet::GetCurrentDependentValueOffset() const
{
    ZReadLocker locker(mLock.get());
    IDataStorage* storage = FirstStorageNoLock(false);
    return storage ? storage->GetCurrentValueOffset() : 0.0;
}

// ---- Block deletion ----

unsigned int ZDataSet::DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first,
                                              unsigned int last, bool recoverable)
{
    // `transactionID` is written only when a record of the deleted values was kept; otherwise it
    // still holds what the caller passed.
    return _DeleteDataRange(transactionID, first, last, recoverable, false, false);
}

// Deletes the rows from `first` to `last`, both included, with `last` cut down to the end of the
// data. A range over several segments is deleted piece by piece and keeps no record for recovery,
// whatever `recoverable` says. Within one segment the values can be saved first and handed to
// mTransactions.
unsigned int ZDataSet::_DeleteDataRange(ZData::ZDeletedDataTransactionID& id, ZData::ZDataIndex first,
                                        ZData::ZDataIndex last, bool recoverable, bool, bool noTransaction)
{
    ZWriteLocker locker(mLock.get());
    QList<ZDataSegment*> segments;
    if (last < first || first == NoDataIndex || last == NoDataIndex)
        return DataError::InvalidIndex;
    GetSegmentRange(first, last, segments);
    if (segments.isEmpty())
        return DataError::InvalidIndex;
    unsigned int result = DataError::NoError;
    unsigned int reportedEnd = first;
    unsigned int deletedFirst = NoDataIndex;
    if (segments.size() > 1)
    {
        // From the back, so that the earlier segments' indexes stay valid while the later ones shrink.
        for (int i = segments.size() - 1; i >= 0; --i)
        {
            ZDataSegment* segment = segments[i];
            if (segment->GetSize() == 0)
                continue;
            // With segments 0-9 and 10-14, deleting 8 to 12 first removes 10 to 12 from the second
            // and then 8 to 9 from the first. deletedFirst goes from 10 to 8, while reportedEnd
            // stays 12.
            const unsigned int a = qMax(first, segment->GetFirstIndex());
            const unsigned int b = qMin(segment->GetEndIndex(), last);
            reportedEnd = qMax(reportedEnd, b);
            result = segment->DeleteDataRange(a, b);
            if (result != DataError::NoError)
                break;
            // Set only after a piece is really gone. If the next piece fails, the range from here
            // to reportedEnd is exactly what the error path below has to report.
            deletedFirst = a;
        }
        CheckSegmentList();
    }
    else
    {
        ZDataSegment* segment = segments.first();
        const int depType = segment->GetDependentStorage()->GetStorageType();
        // Rows of these two kinds are not deleted. The call still counts as a success, but it
        // raises no event.
        if (depType == IDataStorage::StorageType::ModelRange ||
            depType == IDataStorage::StorageType::Evaluation)
            return DataError::NoError;
        const unsigned int end = qMin(segment->GetEndIndex(), last);
        reportedEnd = end;
        std::unique_ptr<ModifiedDataTransactionRecord> kept;
        // The values have to be saved before they are deleted. A failure here or in the conversion
        // below ends the call before any row is removed, so no Deleted event is raised for it.
        if (recoverable)
            result = KeepDeletedValues(*segment, first, end, !noTransaction, kept);
        if (result == DataError::NoError)
            result = ConvertIntervalStoragesForDeletion(*segment, first, end);
        if (result != DataError::NoError)
        {
            CheckSegmentList();
            locker.Unlock();
            ReevaluateReplayDataSize();
            ReportOverflow(result);
            return result;
        }
        // Only a starting value: if a record was kept, its own ID still replaces the null one
        // below.
        if (noTransaction)
            id = ExperimentUID::Null;
        result = segment->DeleteDataRange(first, end);
        // The record joins mTransactions only after the deletion has worked, so a failed deletion
        // leaves nothing to recover. Its ID is copied before the move, which empties `kept`.
        if (result == DataError::NoError && kept)
        {
            id = kept->id;
            mTransactions.append(std::move(kept));
        }
        CheckSegmentList();
    }
    // Released before the owner and the listeners are called, so that they run without this call's
    // hold on the data. The multi-segment path arrives here with its error still in `result`.
    locker.Unlock();
    ReevaluateReplayDataSize();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        // Later segments of a failed multi-segment deletion lost their values all the same.
        if (deletedFirst != NoDataIndex)
        {
            mDataHasBeenDeleted = true;
            RaiseChanged(deletedFirst, reportedEnd, DataValueChangeAction::Deleted);
        }
        return result;
    }
    mDataHasBeenDeleted = true;
    RaiseChanged(first, reportedEnd, DataValueChangeAction::Deleted);
    return DataError::NoError;
}

// ---- Appends ----

unsigned int ZDataSet::AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent)
{
    return _AppendDataValue(independent, dependent, false);
}

unsigned int ZDataSet::AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent)
{
    return _AppendDataValue(independent, dependent, false);
}

unsigned int ZDataSet::AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent)
{
    return _AppendDataRange(independent, dependent, false);
}

namespace
{
// Works on a copy, so the caller's value stays unshifted.
ZDataValue WithOffset(const ZDataValue& value, double offset)
{
    if (offset == 0.0)
        return value;
    ZDataValue shifted = value;
    shifted += offset;
    return shifted;
}
} // namespace

// The frame shared by all appends: `append` runs on the last segment under the write lock, and its
// result decides between reporting an error and raising an event. Callers check mReadOnly
// themselves.
template <typename Append> unsigned int ZDataSet::AppendToLastSegment(Append append)
{
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    const unsigned int oldSize = FullSizeNoLock();
    ZDataSegment* segment = mSegments.last();
    const unsigned int result = append(*segment);
    const unsigned int end = segment->GetEndIndex();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    // The old total size is also the index of the first new row: 5 values added to 10 report 10 to
    // 14. If the append succeeded without adding a row, `end` lies below the old size and no event
    // is raised.
    if (end != NoDataIndex && end >= oldSize)
        RaiseChanged(oldSize, end, DataValueChangeAction::Appended);
    return DataError::NoError;
}

unsigned int ZDataSet::_AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent,
                                        bool internal)
{
    // `internal` lets the set's own feeding code write into a set that is read-only to the
    // outside. The inserts and modifies below follow the same rule.
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    return AppendToLastSegment(
        [&](ZDataSegment& segment)
        { return segment.AppendDataValue(WithOffset(independent, mTimeOffset), dependent); });
}

unsigned int ZDataSet::_AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent,
                                        bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    return AppendToLastSegment(
        [&](ZDataSegment& segment)
        { return segment.AppendDataValue(WithOffset(independent, mTimeOffset), dependent); });
}

unsigned int ZDataSet::_AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent,
                                        bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    QVector<ZDataValue> shifted;
    QVector<ZDataValue>* indep = &independent;
    // The shifted vector is made only when there is an offset; otherwise the caller's vector goes
    // through without a copy. The non-const loop over `shifted` gives it its own data first, so
    // the caller's values are not changed.
    if (mTimeOffset != 0.0)
    {
        shifted = independent;
        for (ZDataValue& v : shifted)
            v += mTimeOffset;
        indep = &shifted;
    }
    return AppendToLastSegment([&](ZDataSegment& segment)
                               { return segment.AppendDataRange(*indep, dependent); });
}

// ---- Inserts ----

unsigned int ZDataSet::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                         const ZDataValue& dependent)
{
    return _InsertDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                         const ZStringValue& dependent)
{
    return _InsertDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                              QVector<ZDataValue>& dependent)
{
    return _InsertDataRangeAtIndex(index, independent, dependent, false);
}

// One body for numbers and texts. The independent value is stored as passed, without the
// mTimeOffset that appends add.
template <typename Value>
unsigned int ZDataSet::InsertValue(unsigned int index, const ZDataValue& independent, const Value& dependent,
                                   bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    // An index that no segment holds goes to the last segment, which makes an insert right behind
    // the data possible. Whether a larger index is accepted is for the segment to decide.
    ZDataSegment* segment = FindSegment(index);
    if (!segment)
        segment = mSegments.last();
    const unsigned int oldSize = FullSizeNoLock();
    const unsigned int result = segment->InsertDataAtIndex(index, independent, dependent);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    // The segment has grown, so the segments behind it must move up before the new size is taken
    // or the lock is released.
    AdjustSegmentIndexes();
    const unsigned int newSize = FullSizeNoLock();
    locker.Unlock();
    ReevaluateReplayDataSize();
    // The size tells whether a row was really added; if not, no event follows. With 10 rows, an
    // insert at 10 makes 11 and is reported as Appended, while one at 3 is reported as Inserted.
    if (newSize <= oldSize)
        return DataError::NoError;
    RaiseChanged(index, index,
                 index == newSize - 1 ? DataValueChangeAction::Appended : DataValueChangeAction::Inserted);
    return DataError::NoError;
}

unsigned int ZDataSet::_InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZDataValue& dependent, bool internal)
{
    return InsertValue(index, independent, dependent, internal);
}

unsigned int ZDataSet::_InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZStringValue& dependent, bool internal)
{
    return InsertValue(index, independent, dependent, internal);
}

unsigned int ZDataSet::_InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                               QVector<ZDataValue>& dependent, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    if (dependent.isEmpty())
        return DataError::NoError;
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    const unsigned int oldSize = FullSizeNoLock();
    ZDataSegment* segment = nullptr;
    // The test for 0 comes first because `oldSize - 1` would wrap round to the largest unsigned
    // number.
    if (oldSize == 0 || index > oldSize - 1)
    {
        segment = mSegments.last();
    }
    else
    {
        // Takes the last segment that begins at or before the index. With first indexes 0 and 10,
        // index 10 goes to the front of the second segment and index 9 into the first.
        for (int i = mSegments.size() - 1; i >= 0 && !segment; --i)
        {
            if (mSegments[i]->GetFirstIndex() <= index)
                segment = mSegments[i];
        }
        if (!segment)
            segment = mSegments.first();
    }
    const unsigned int result = segment->InsertDataRangeAtIndex(index, independent, dependent);
    // Runs on failure as well. On success it moves the segments behind the inserted rows to their
    // new first indexes.
    CheckSegmentList();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    ReevaluateReplayDataSize();
    RaiseChanged(index, index + unsigned(dependent.size()) - 1,
                 index < oldSize ? DataValueChangeAction::Modified : DataValueChangeAction::Appended);
    return DataError::NoError;
}

// ---- Modifies ----

unsigned int ZDataSet::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                         const ZDataValue& dependent)
{
    return _ModifyDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                         const ZStringValue& dependent)
{
    return _ModifyDataAtIndex(index, independent, dependent, false);
}

unsigned int ZDataSet::ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                              QVector<ZDataValue>& dependent)
{
    return _ModifyDataRangeAtIndex(index, independent, dependent, false, false);
}

unsigned int ZDataSet::ModifyDependentDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& dependent)
{
    // An empty independent vector is the sign to leave the independent values alone.
    QVector<ZDataValue> none;
    return _ModifyDataRangeAtIndex(index, none, dependent, false, false);
}

namespace
{
// The dependent value before a change, as a number even where the storage holds text.
unsigned int ReadDependent(ZDataSegment& segment, unsigned int index, ZDataValue& value)
{
    if (!segment.GetDependentStorage()->IsStringStorage())
        return segment.GetDataAtIndex(index, value);
    ZStringValue text;
    const unsigned int result = segment.GetDataAtIndex(index, text);
    // The conversion happens even after a failed read; callers must go by the result before they
    // use `value`.
    value = ZDataValue(text);
    return result;
}

unsigned int ReadDependent(ZDataSegment& segment, unsigned int index, ZStringValue& value)
{
    return segment.GetDataAtIndex(index, value);
}

// Another state or other flags are a change too: != calls a real value and an imaginary one not different,
// and readers that keep the row must still hear of the edit.
bool Differs(const ZDataValue& now, const ZDataValue& before)
{
    return now.GetAttributes() != before.GetAttributes() || now != before;
}

bool Differs(const ZStringValue& now, const ZStringValue& before)
{
    return before.GetString() != now.GetString() || before.GetState() != now.GetState();
}
} // namespace

// Unlike an insert, a modify needs an existing row: an index outside the segments is an
// InvalidIndex error. `Value` selects the matching ReadDependent and Differs overloads.
template <typename Value>
unsigned int ZDataSet::ModifyValue(unsigned int index, const ZDataValue& independent, const Value& dependent,
                                   bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    ZWriteLocker locker(mLock.get());
    ZDataSegment* segment = FindSegment(index);
    if (!segment)
        return DataError::InvalidIndex;
    Value oldDependent;
    ZDataValue oldIndependent;
    // The old values have to be read before they are overwritten, since the comparison at the end
    // needs them. Each step runs only if the one before succeeded, so a row that cannot be read is
    // not written either.
    unsigned int result = ReadDependent(*segment, index, oldDependent);
    if (result == DataError::NoError)
        result = segment->GetIndependentVarAtIndex(index, oldIndependent);
    if (result == DataError::NoError)
        result = segment->ModifyDataAtIndex(index, independent, dependent);
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    AdjustSegmentIndexes();
    locker.Unlock();
    ReevaluateReplayDataSize();
    // Compares the passed values with the old ones. Writing 5.0 over 5.0 with the same attributes
    // succeeds without an event.
    if (Differs(dependent, oldDependent) || Differs(independent, oldIndependent))
        RaiseChanged(index, index, DataValueChangeAction::Modified);
    return DataError::NoError;
}

unsigned int ZDataSet::_ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZDataValue& dependent, bool internal)
{
    return ModifyValue(index, independent, dependent, internal);
}

unsigned int ZDataSet::_ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                          const ZStringValue& dependent, bool internal)
{
    return ModifyValue(index, independent, dependent, internal);
}

// Overwrites rows from `index` on, across segments if need be. With an empty `independent` only
// the dependent values change. With `truncate`, the rows behind the last new value are deleted, so
// the new range ends the data set; that mode needs values for both sides.
unsigned int ZDataSet::_ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                               QVector<ZDataValue>& dependent, bool truncate, bool internal)
{
    if (!internal && mReadOnly)
        return DataError::DataIsReadOnly;
    if (dependent.isEmpty())
        return DataError::NoError;
    if (independent.isEmpty() && truncate)
        return DataError::InvalidOperation;
    const bool hasIndependent = !independent.isEmpty();
    const unsigned int n = unsigned(dependent.size());
    ZWriteLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::UnitializedStorage;
    const unsigned int oldSize = FullSizeNoLock();
    QList<ZDataSegment*> segments;
    DataValueChangeAction::Enum action;
    // An index behind the data goes to the last segment and counts as an append. The zero test
    // guards the unsigned subtraction.
    if (oldSize == 0 || index > oldSize - 1)
    {
        segments.append(mSegments.last());
        action = DataValueChangeAction::Appended;
    }
    else
    {
        GetSegmentRange(index, index + n - 1, segments);
        action = DataValueChangeAction::Modified;
    }
    unsigned int result = DataError::NoError;
    unsigned int pos = 0;
    for (int i = 0; i < segments.size() && pos < n; ++i)
    {
        ZDataSegment* segment = segments[i];
        // The last segment takes all that is left, even past its end. With segments 0-9 and 10-14,
        // ten values at index 8 split into 2 for the first segment, since 9 - 8 + 1 is 2, and 8
        // for the second, whose rows 15 to 17 lie past its old end.
        unsigned int take = n - pos;
        if (i < segments.size() - 1)
            take = qMin(take, segment->GetEndIndex() - (index + pos) + 1);
        // A segment that takes every value writes the caller's vectors: a part of them would be a second
        // reference to the same values, which the storages' writes would copy whole.
        const bool whole = take == n;
        // The caller's independent vector can be used directly only if its length matches too; a
        // longer one is cut to `take` values, so that it cannot write more rows than the dependent
        // side.
        const bool wholeIndependent = whole && independent.size() == int(n);
        QVector<ZDataValue> dependentPart;
        QVector<ZDataValue> independentPart;
        if (!whole)
            dependentPart = dependent.mid(int(pos), int(take));
        if (hasIndependent && !wholeIndependent)
            independentPart = independent.mid(int(pos), int(take));
        QVector<ZDataValue>& dep = whole ? dependent : dependentPart;
        if (hasIndependent)
            result = segment->ModifyDataRangeAtIndex(index + pos,
                                                     wholeIndependent ? independent : independentPart, dep);
        else
            result = segment->ModifyDependentDataRangeAtIndex(index + pos, dep);
        if (result != DataError::NoError)
            break;
        pos += take;
    }
    unsigned int reportedLast = index + n - 1;
    // Applies only if old rows remain behind the new values. With 20 rows and 3 values written at
    // index 5, rows 8 to 19 are deleted and the event covers 5 to 19, so listeners hear of the
    // lost rows as well.
    if (result == DataError::NoError && truncate && oldSize > 0 && oldSize - 1 > index + n - 1)
    {
        const unsigned int oldLast = oldSize - 1;
        // The tail is looked up by data-set index, so the first indexes must be correct before the
        // search. The deletion then goes from the back, so that the ranges of the earlier segments
        // hold.
        AdjustSegmentIndexes();
        QList<ZDataSegment*> tail;
        GetSegmentRange(index + n, oldLast, tail);
        for (int i = tail.size() - 1; i >= 0 && result == DataError::NoError; --i)
        {
            ZDataSegment* segment = tail[i];
            if (segment->GetSize() == 0)
                continue;
            result = segment->DeleteDataRange(qMax(index + n, segment->GetFirstIndex()),
                                              qMin(oldLast, segment->GetEndIndex()));
        }
        reportedLast = oldLast;
    }
    CheckSegmentList();
    locker.Unlock();
    if (result != DataError::NoError)
    {
        ReportOverflow(result);
        return result;
    }
    ReevaluateReplayDataSize();
    // The flag for a dependent-only change tells listeners that the independent values were not
    // touched.
    RaiseChanged(index, reportedLast, action, false, !hasIndependent);
    return DataError::NoError;
}

// ---- Clearing ----

unsigned int ZDataSet::ClearAllData()
{
    ZWriteLocker locker(mLock.get());
    // The size has to be taken before clearing, as the event needs the old range. DataSetCleared
    // is raised instead of DataValuesChanged, and not at all for a set that was already empty.
    const unsigned int oldSize = FullSizeNoLock();
    _ClearAllData();
    locker.Unlock();
    if (oldSize > 0 && DataSetCleared.HasDelegates())
    {
        ZData::ZDataChangedEventArgs args(0, oldSize - 1, DataValueChangeAction::Deleted);
        DataSetCleared.Raise(*this, args);
    }
    return DataError::NoError;
}

// Keeps the first segment and empties it, so the set can take appends straight away. The caller
// holds the write lock, and no event is raised here.
void ZDataSet::_ClearAllData()
{
    if (mSegments.isEmpty())
        return;
    while (mSegments.size() > 1)
    {
        const std::unique_ptr<ZDataSegment> segment = mSegments.takeLast();
        if (segment.get() == mCompletedSegment)
            mCompletedSegment = nullptr;
    }
    ZDataSegment* first = mSegments.first();
    first->ClearAllData();
    mCompletedBuffer.reset();
    first->SetFirstIndex(0);
    // The segments these two may have pointed to are gone, so both move to the one that is left.
    mLiveSegment = first;
    mCompletedSegment = first;
    mDataHasBeenDeleted = false;
}

// ---- Copies ----

void ZDataSet::CopyDataSet(const ZDataSet& source, ExperimentUID id, bool copySymbol, bool copyGroupNumber,
                           bool copyName)
{
    // Fields are copied first and values later; mOwner is not touched. Group number, name and
    // symbol follow only if the caller asks for them.
    mID = id;
    mGroup = source.mGroup;
    mIndependentType = source.mIndependentType;
    mReadOnly = source.mReadOnly;
    if (copyGroupNumber)
        mGroupNumber = source.mGroupNumber;
    if (copyName)
        mName = source.mName;
    mCollectingData = false;
    mUpdatingData = false;
    DisconnectFromProvider();
    if (copySymbol && source.mSymbol)
    {
        if (!mSymbol)
            mSymbol = std::make_unique<ZDataSymbol>();
        *mSymbol = *source.mSymbol;
    }
    // A source without segments hands over just the fields above; the values held here stay.
    if (source.mSegments.isEmpty())
        return;
    std::unique_ptr<ZDataSegment> setAside;
    if (!mSegments.isEmpty())
    {
        // Takes the lock itself and raises DataSetCleared after releasing it, so it stands before
        // the locker. It leaves one empty segment, which is set aside: with the list empty, the
        // first copy starts at index 0.
        ClearAllData();
        ZWriteLocker locker(mLock.get());
        setAside = mSegments.takeLast();
        mLiveSegment = nullptr;
        mCompletedSegment = nullptr;
    }
    ZWriteLocker locker(mLock.get());
    bool cloneFailed = false;
    for (ZDataSegment* segment : source.mSegments)
    {
        std::unique_ptr<IDataStorage> dep(
            segment->GetDependentStorage() ? segment->GetDependentStorage()->Clone() : nullptr);
        std::unique_ptr<IDataStorage> ind(
            segment->GetIndependentStorage() ? segment->GetIndependentStorage()->Clone() : nullptr);
        // If only one of the two storages could be cloned, its unique_ptr frees the clone. A
        // source segment that lacks a storage is passed over without counting as a failure.
        if (!dep || !ind)
        {
            // A storage that cannot be copied has no room for its file: the segment is lost.
            if (segment->GetDependentStorage() && segment->GetIndependentStorage())
                cloneFailed = true;
            continue;
        }
        // CreateSegment numbers each copy from the copies already in the list, so a segment that
        // was passed over leaves no gap in the indexes.
        mSegments.append(CreateSegment(dep.release(), ind.release()));
    }
    // If no segment could be copied, the empty one returns, so that the set still has a target for
    // appends.
    if (mSegments.isEmpty() && setAside)
        mSegments.append(std::move(setAside));
    setAside.reset();
    if (!mSegments.isEmpty())
    {
        mLiveSegment = mSegments.last();
        mCompletedSegment = mLiveSegment;
    }
    const unsigned int size = FullSizeNoLock();
    locker.Unlock();
    // A clone gives no error code, so this one is chosen as one that ReportOverflow passes on to
    // the owner.
    if (cloneFailed)
        ReportOverflow(DataError::StorageBufferOverflow);
    if (size > 0 && DataValuesChanged.HasDelegates())
    {
        ZData::ZDataChangedEventArgs args(0, size - 1, DataValueChangeAction::Appended,
                                          source.GetRecordingMode() != ZData::RecordingMode::None,
                                          SwitchingFromPreStart());
        DataValuesChanged.Raise(*this, args);
    }
}

// Makes two new storages with the values from `first` on, taken from one segment: the completed or
// the live one. On success the caller owns both; on an error neither output pointer is written.
unsigned int ZDataSet::_CopyDataStorageRangeAtIndex(unsigned int first, unsigned int count,
                                                    IDataStorage** independentOut,
                                                    IDataStorage** dependentOut, bool fromCompleted)
{
    if (!independentOut || !dependentOut)
        return DataError::InvalidOperation;
    ZReadLocker locker(mLock.get());
    ZDataSegment* segment = fromCompleted ? mCompletedSegment : mLiveSegment;
    if (!segment)
        return DataError::StorageBufferError;
    const unsigned int end = segment->GetEndIndex();
    if (end == NoDataIndex || first > end)
        return DataError::InvalidIndex;
    IDataStorage* sources[2] = {segment->GetIndependentStorage(), segment->GetDependentStorage()};
    // Until both sides are complete these own the new storages, so each early end frees what was
    // made so far.
    std::unique_ptr<IDataStorage> made[2];
    unsigned int result = DataError::NoError;
    for (int side = 0; side < 2 && result == DataError::NoError; ++side)
    {
        IDataStorage* from = sources[side];
        made[side].reset(from ? ZDataStorageFactory::CreateDataStorageFromStorage(from) : nullptr);
        if (!made[side])
        {
            result = DataError::InvalidOperation;
            break;
        }
        // Storage indexes of the segment.
        const unsigned int local = first - segment->GetFirstIndex();
        switch (from->GetStorageType())
        {
        case IDataStorage::StorageType::Number:
        {
            QVector<ZDataValue> values;
            // The read takes its count by reference and may change it, so each side works on its
            // own copy of `count`.
            unsigned int n = count;
            result = from->GetDataRangeAtIndex(local, n, values);
            if (result == DataError::NoError)
                result = made[side]->AddDataRange(values);
            break;
        }
        case IDataStorage::StorageType::Text:
        {
            QVector<ZStringValue> values;
            unsigned int n = count;
            result = from->GetDataRangeAtIndex(local, n, values);
            if (result == DataError::NoError)
                result = made[side]->AddDataRange(values);
            break;
        }
        case IDataStorage::StorageType::Interval:
        {
            // An interval is described by a start and a length, so no list of values is copied.
            // The value at `local` becomes the new start: for 0, 0.5, 1 and so on with `local` 4,
            // the copy begins at 2.
            ZDataValue start;
            result = from->GetDataAtIndex(local, start);
            if (result == DataError::NoError)
                result = made[side]->AddData(start);
            if (result == DataError::NoError)
                result = made[side]->SetDataCount(count);
            break;
        }
        case IDataStorage::StorageType::Index:
            // Only the length is handed over; `local` has no influence on this kind.
            result = made[side]->SetDataCount(count);
            break;
        default:
            // Other storage kinds cannot be copied by range. The error also ends the loop, so the
            // dependent side is not tried after a failed independent one.
            result = DataError::InvalidOperation;
            break;
        }
    }
    if (result != DataError::NoError)
    {
        locker.Unlock();
        ReportOverflow(result);
        return result;
    }
    *independentOut = made[0].release();
    *dependentOut = made[1].release();
    return DataError::NoError;
}
