// Merging the independent values of the associated columns into the own data sets.
#include "ZDataConstants.h"
#include "ZDataIndex.h"
#include "ZDataSet.h"
#include "ZDoubleHelper.h"
#include "ZIndependentMeasurement.h"
#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>

using ZData::NoDataIndex;

namespace
{
typedef ZData::DataError DataError;

// How far before the requested index CacheMoreData starts a window, so that neighbours on both
// sides can be in it.
const unsigned int WindowLead = 50000;
// Above this many cached values, an append or insert writes the window back and drops it, which
// bounds the memory the cache takes.
const unsigned int WindowFlushSize = 110000;
// Used by the cache and by the insertion of new values; rebuilding a whole set compares with
// mResolution instead.
const double InsertTolerance = ZData::MaxMeasurementEpsilon;

// Anything that is not a valid number becomes NaN, so its place in the order is left to
// ZDoubleHelper::Compare.
double Number(const ZDataValue& v)
{
    return v.IsValidNumber() ? v.GetValue() : std::numeric_limits<double>::quiet_NaN();
}

// Callers read a negative result as a before b, zero as the same value within the tolerance, and a
// positive one as a after b.
int CompareNumbers(const ZDataValue& a, const ZDataValue& b, double tolerance)
{
    return ZDoubleHelper::Compare(Number(a), Number(b), tolerance);
}

// The text must hold two place markers: %1 takes the error's name and %2 its number.
void LogError(const char* text, unsigned int error)
{
    const auto code = static_cast<DataError::Enum>(error);
    qDebug().noquote() << QString::fromLatin1(text).arg(DataError::toString(code)).arg(error);
}

// For these sets the values of one source are taken over in their order, duplicates included,
// instead of being merged by value.
bool CopiesTimes(const ZDataSet& set)
{
    return set.GetRecordingMode() == ZData::RecordingMode::Manual ||
           set.GetDataGroup() == ZData::DataParameter::DataGroup::Prediction;
}

// One dependent set's current block during a merge.
struct WorkBuffer
{
    ZDataSet* set = nullptr;
    // Read once when the merge begins; values the set gains afterwards are not merged.
    unsigned int size = 0;
    // Index in the set of the first value not yet loaded. With a size of 25 and blocks of 10 it
    // would go 10, 20, 25.
    unsigned int next = 0;
    QVector<ZDataValue> block;
    // Place in block of the next value to merge; those before it are used up.
    int position = 0;

    // Replaces the used-up block with the next one. Success does not mean that there is a value:
    // at the end of the set the block stays empty, so callers check HasValue() afterwards.
    unsigned int Load()
    {
        block.clear();
        position = 0;
        if (next >= size)
            return DataError::NoError;
        unsigned int count = std::min(ZIndependentMeasurement::BlockSize, size - next);
        const unsigned int result = set->GetIndependentDataRangeAtIndexFullAccess(next, count, block);
        if (result != DataError::NoError)
            return result;
        // Takes the smaller of count and the block's length, so that next advances only over
        // values that are really there.
        block.resize(
            static_cast<int>(std::min<unsigned int>(count, static_cast<unsigned int>(block.size()))));
        next += static_cast<unsigned int>(block.size());
        // A read that gives nothing ends this source, so the merge does not ask it again in each
        // round.
        if (block.isEmpty())
            next = size;
        return DataError::NoError;
    }
    bool HasValue() const { return position < block.size(); }
    // Valid only while HasValue() is true; beyond that the position lies outside the block.
    const ZDataValue& Current() const { return block[position]; }
};

// Where a merge starts again: at the given time, but not after the target's last value; without one, at the
// earliest last value of the target and the sources. False when one of those values cannot be read.
bool FindMergeStart(ZDataSet& target, const QList<ZDataSet*>& sources, double resolution, ZDataValue& from)
{
    const unsigned int targetSize = target.GetDataSizeFullAccess();
    // An empty target has no end to respect, so from stays as passed; if it is empty too, the
    // sources are read from index 0.
    if (targetSize == 0)
        return true;
    ZDataValue last;
    if (target.GetIndependentValueAtIndexFullAccess(targetSize - 1, last) != DataError::NoError)
    {
        qDebug().noquote()
            << "ZIndependentMeasurement::UpdateDataSet: Error getting my last independent value.";
        return false;
    }
    if (!from.IsEmpty())
    {
        // Example: the target ends at 5 and from is 8. Then from moves back to 5, because source
        // values between 5 and 8 would otherwise be left out of the target.
        if (CompareNumbers(last, from, resolution) < 0)
            from = last;
        return true;
    }
    // Example: the target ends at 10 and the sources at 12 and 7. The merge starts at 7, and what
    // the target holds from there on is merged afresh.
    from = last;
    for (ZDataSet* source : sources)
    {
        const unsigned int size = source->GetDataSizeFullAccess();
        // An empty source has no last value and does not influence the start.
        if (size == 0)
            continue;
        ZDataValue sourceLast;
        if (source->GetIndependentValueAtIndexFullAccess(size - 1, sourceLast) != DataError::NoError)
        {
            qDebug().noquote() << "ZIndependentMeasurement::UpdateDataSet: Error getting work set "
                                  "last independent value.";
            return false;
        }
        if (CompareNumbers(sourceLast, from, resolution) < 0)
            from = sourceLast;
    }
    return true;
}

// A buffer with the first block from `from` on for each source that holds values and can be read.
std::vector<WorkBuffer> LoadWorkBuffers(const QList<ZDataSet*>& sources, const ZDataValue& from)
{
    std::vector<WorkBuffer> buffers;
    for (ZDataSet* source : sources)
    {
        WorkBuffer buffer;
        buffer.set = source;
        buffer.size = source->GetDataSizeFullAccess();
        if (buffer.size == 0)
            continue;
        if (!from.IsEmpty())
        {
            buffer.next = source->_GetIndexOfNearestIndependentValue(from, false, false, true);
            // NoDataIndex is a marker and not a position, so it is replaced before Load() counts
            // from it; the source is then read from its beginning.
            if (buffer.next == NoDataIndex)
                buffer.next = 0;
        }
        const unsigned int result = buffer.Load();
        if (result != DataError::NoError)
        {
            LogError(
                "ZIndependentMeasurement::FillDataSet: Error loading first block of data into work buffer, "
                "error = %1(%2)",
                result);
            // A source whose first block fails is left out and the others are still merged,
            // whereas a failure in a later block ends the whole merge.
            continue;
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// Writes merged values into the target block by block, from the target's index of the first one on; the
// final block cuts off what the target held after it.
class MergedBlockWriter
{
public:
    explicit MergedBlockWriter(ZDataSet& target) : mTarget(target)
    {
        mOut.reserve(static_cast<int>(ZIndependentMeasurement::BlockSize));
    }

    bool IsFull() const
    {
        return static_cast<unsigned int>(mOut.size()) >= ZIndependentMeasurement::BlockSize;
    }
    void Append(const ZDataValue& value) { mOut.append(value); }

    bool Write(bool final)
    {
        // With nothing merged, even the final call leaves the target as it is, without cutting it.
        if (mOut.isEmpty())
            return true;
        // Only the first write searches for its place; later blocks follow directly on the one
        // before, so merged values must arrive in ascending order.
        if (mWriteIndex == NoDataIndex)
        {
            mWriteIndex = 0;
            if (mTarget.GetDataSizeFullAccess() > 0)
            {
                mWriteIndex = mTarget._GetIndexOfNearestIndependentValue(mOut.first(), true, false, true);
                if (mWriteIndex == NoDataIndex)
                    mWriteIndex = 0;
            }
        }
        // The values of this kind of column are themselves the independent values, so one vector
        // serves for both arguments.
        const unsigned int result = mTarget._ModifyDataRangeAtIndex(mWriteIndex, mOut, mOut, final, true);
        if (result != DataError::NoError)
        {
            LogError(
                "ZIndependentMeasurement::FillDataSet: Error modifying data in my data set, error = %1(%2)",
                result);
            return false;
        }
        mWriteIndex += static_cast<unsigned int>(mOut.size());
        mOut.clear();
        return true;
    }

private:
    // Held by reference, so the target must outlive the writer.
    ZDataSet& mTarget;
    QVector<ZDataValue> mOut;
    // Stays NoDataIndex until the first write has found its place in the target.
    unsigned int mWriteIndex = NoDataIndex;
};
} // namespace

// --- DataSetCache ---

ZIndependentMeasurement::DataSetCache::DataSetCache(ZDataSet& set) : mDataSet(&set)
{
    // Reads only the count and the last value; a window of values is loaded when an index is first
    // asked for.
    Initialize();
}

// Pending changes are written to the set here, so the set must still exist when its cache is
// destroyed.
ZIndependentMeasurement::DataSetCache::~DataSetCache()
{
    ClearCache();
}

// Must be called after the set was changed other than through the cache, as UpdateDataSet does,
// because the count and last value kept here would be out of date. Pending changes are written
// first.
void ZIndependentMeasurement::DataSetCache::Initialize()
{
    ClearCache();
    mCount = mDataSet->GetDataSizeFullAccess();
    mDataSet->_GetCurrentDataValue(mLastValue, true);
}

// Goes further than FlushCache: the count and last value are reset as well, so the cache looks
// empty until Initialize() reads them again.
void ZIndependentMeasurement::DataSetCache::ClearCache()
{
    if (mDirty)
        FlushCache();
    mValues.clear();
    mIndependents.clear();
    mBaseIndex = NoDataIndex;
    mDirtyFromIndex = NoDataIndex;
    mCount = 0;
    mLastValue.SetEmpty();
}

// Replaces the window by one around index. Pending changes are written first, since the window is
// their only copy.
unsigned int ZIndependentMeasurement::DataSetCache::CacheMoreData(unsigned int index)
{
    if (mDirty)
    {
        const unsigned int result = FlushCache();
        if (result != DataError::NoError)
            return result;
    }
    unsigned int start = 0;
    // Example: in a long set index 120000 gives a start of 70000, while index 30000 keeps 0. The
    // second bound pulls the start back near the end of the set, so that a full block can still be
    // read.
    if (index >= WindowLead && mCount >= BlockSize)
        start = std::min(index - WindowLead, mCount - BlockSize);
    mValues.clear();
    mIndependents.clear();
    mBaseIndex = start;
    const unsigned int size = mDataSet->GetDataSizeFullAccess();
    // An empty window is no error here. mBaseIndex keeps the start, which lets InsertDataAtIndex
    // build up a window for a set without values.
    if (start >= size)
        return DataError::NoError;
    unsigned int count = std::min(BlockSize, size - start);
    unsigned int result = mDataSet->GetDataRangeAtIndexFullAccess(start, count, mValues);
    unsigned int independentCount = count;
    if (result == DataError::NoError)
        result = mDataSet->GetIndependentDataRangeAtIndexFullAccess(start, independentCount, mIndependents);
    if (result != DataError::NoError)
    {
        ClearCache();
        return result;
    }
    // Both vectors are addressed by index - mBaseIndex, so they are cut to the same length.
    const int kept = static_cast<int>(std::min(count, independentCount));
    mValues.resize(kept);
    mIndependents.resize(kept);
    return DataError::NoError;
}

unsigned int ZIndependentMeasurement::DataSetCache::GetDataAtIndex(unsigned int index, ZDataValue& value)
{
    if (index == NoDataIndex)
        return DataError::InvalidIndex;
    if (mValues.isEmpty() || mBaseIndex == NoDataIndex || index < mBaseIndex ||
        index >= mBaseIndex + GetWindowSize())
    {
        const unsigned int result = CacheMoreData(index);
        if (result != DataError::NoError)
        {
            value.SetEmpty();
            return result;
        }
    }
    // Checked again because a load can succeed without reaching index, for example when index lies
    // beyond the end of the set.
    if (mBaseIndex != NoDataIndex && index >= mBaseIndex && index < mBaseIndex + GetWindowSize())
    {
        value = mValues[static_cast<int>(index - mBaseIndex)];
        return DataError::NoError;
    }
    qDebug().noquote() << QString::fromLatin1(
                              "DataSetCache::GetDataAtIndex: Index is not in cache, index = %1, "
                              "base index = %2, end index = %3, cache size = %4")
                              .arg(index)
                              .arg(mBaseIndex)
                              .arg(mBaseIndex + GetWindowSize() - 1)
                              .arg(GetWindowSize());
    return DataError::InvalidIndex;
}

// Gives the inclusive index range of the window in which to search for v, moving the window if
// needed; the values must be in ascending order. NoError with low still at NoDataIndex means that
// there is nothing to search, so a caller checks both.
unsigned int ZIndependentMeasurement::DataSetCache::CacheDataAroundDataValue(const ZDataValue& v,
                                                                             unsigned int& low,
                                                                             unsigned int& high)
{
    low = NoDataIndex;
    high = NoDataIndex;
    if (v.IsEmpty() || mCount == 0)
        return DataError::NoError;
    // Each step moves the window towards v; the bound only guards against a set that changes meanwhile.
    for (unsigned int step = 0; step <= mCount / WindowLead + 2; ++step)
    {
        // A window that is already loaded is where the search starts; only without one does it
        // begin at index 0.
        if (mValues.isEmpty())
        {
            const unsigned int result = CacheMoreData(0);
            if (result != DataError::NoError)
                return result;
            if (mValues.isEmpty())
                return DataError::NoError;
        }
        const unsigned int size = GetWindowSize();
        const bool afterFirst = CompareNumbers(v, mValues.first(), InsertTolerance) >= 0;
        const bool beforeLast = CompareNumbers(v, mValues.last(), InsertTolerance) <= 0;
        // The window fits if v lies inside it, or if v lies before the set's first value or after
        // its last one, where no further window could come closer.
        if ((afterFirst && beforeLast) || (!afterFirst && mBaseIndex == 0) ||
            (afterFirst && mBaseIndex + size >= mCount))
        {
            low = mBaseIndex;
            high = mBaseIndex + size - 1;
            return DataError::NoError;
        }
        // Going forward asks for the index just past the window. Going back asks for the present
        // base, which is enough because a window starts ahead of the requested index: a base of
        // 120000 becomes 70000 or less.
        const unsigned int result = CacheMoreData(afterFirst ? mBaseIndex + size : mBaseIndex);
        if (result != DataError::NoError)
            return result;
        if (afterFirst)
            mCount = mDataSet->GetDataSizeFullAccess();
    }
    // Reached only when the steps have run out: the present window is returned although v was not
    // found to lie in it.
    if (!mValues.isEmpty())
    {
        low = mBaseIndex;
        high = mBaseIndex + GetWindowSize() - 1;
    }
    return DataError::NoError;
}

// Adds values after the last one. Both vectors must have the same length, and the values must not
// be smaller than those already held, because nothing is compared here.
unsigned int ZIndependentMeasurement::DataSetCache::AppendDataRange(const QVector<ZDataValue>& values,
                                                                    const QVector<ZDataValue>& independents)
{
    if (values.isEmpty())
        return DataError::NoError;
    // Appending goes at the end of the set: a window elsewhere is written back first.
    if (!mValues.isEmpty() && mBaseIndex + GetWindowSize() != mCount)
    {
        const unsigned int result = FlushCache();
        if (result != DataError::NoError)
            return result;
    }
    // Example: with 500 values in the set and no window, the base becomes 500; appending 20 values
    // gives a count of 520, with changes pending from 500 on.
    if (mValues.isEmpty())
        mBaseIndex = mCount;
    // An earlier pending index is kept, because a flush writes from there to the window's end and
    // so includes the new values.
    if (mDirtyFromIndex == NoDataIndex)
        mDirtyFromIndex = mBaseIndex + GetWindowSize();
    mValues += values;
    mIndependents += independents;
    mCount += static_cast<unsigned int>(values.size());
    // Kept current without a read of the set, since FindInsertPoint compares with it before the
    // values are written.
    mLastValue = independents.last();
    mDirty = true;
    if (GetWindowSize() > WindowFlushSize)
        return FlushCache();
    return DataError::NoError;
}

unsigned int ZIndependentMeasurement::DataSetCache::EnsureWindowFor(unsigned int index)
{
    // Unlike GetDataAtIndex, this accepts the index just past the window, so that inserting behind
    // the last cached value needs no reload.
    if (mValues.isEmpty() || mBaseIndex == NoDataIndex || index < mBaseIndex ||
        index > mBaseIndex + GetWindowSize())
        return CacheMoreData(index);
    return DataError::NoError;
}

// Puts a value before the one now at index, which moves the later ones up by one. Usually only the
// window changes, and the set follows at the next flush.
unsigned int ZIndependentMeasurement::DataSetCache::InsertDataAtIndex(unsigned int index,
                                                                      const ZDataValue& value,
                                                                      const ZDataValue& independent)
{
    unsigned int result = EnsureWindowFor(index);
    if (result != DataError::NoError)
        return result;
    if (mBaseIndex == NoDataIndex)
        mBaseIndex = std::min(index, mCount);
    const unsigned int windowEnd = mBaseIndex + GetWindowSize();
    if (index < windowEnd && windowEnd < mCount)
    {
        // The window stops short of the set's end: writing it back would overwrite, not shift, the values
        // after it, so this value goes straight into the set.
        result = FlushCache();
        if (result != DataError::NoError)
            return result;
        // The flush has dropped the window, so no cached positions are left that this insert could
        // shift; the count and last value are read from the set again.
        result = mDataSet->_InsertDataAtIndex(index, independent, value, true);
        mCount = mDataSet->GetDataSizeFullAccess();
        mDataSet->_GetCurrentDataValue(mLastValue, true);
        return result;
    }
    // Example: the window ends before index 10 and the value belongs at 13. Empty values fill 10
    // to 12, so that positions in the window still match indexes in the set.
    if (index > windowEnd)
    {
        const int gap = static_cast<int>(index - windowEnd);
        mValues.insert(mValues.size(), gap, ZDataValue());
        mIndependents.insert(mIndependents.size(), gap, ZDataValue());
        mCount += static_cast<unsigned int>(gap);
    }
    mValues.insert(static_cast<int>(index - mBaseIndex), value);
    mIndependents.insert(static_cast<int>(index - mBaseIndex), independent);
    // The values after the new one have moved, so the flush must rewrite everything from here on.
    // The minimum relies on NoDataIndex being larger than a real index.
    mDirtyFromIndex = std::min(mDirtyFromIndex, index);
    // mLastValue can stay: InsertDataIntoDataSet sends values beyond the last one to
    // AppendDataRange instead.
    ++mCount;
    mDirty = true;
    if (GetWindowSize() > WindowFlushSize)
        return FlushCache();
    return DataError::NoError;
}

unsigned int ZIndependentMeasurement::DataSetCache::ModifyDataAtIndex(unsigned int index,
                                                                      const ZDataValue& value,
                                                                      const ZDataValue& independent)
{
    const unsigned int result = EnsureWindowFor(index);
    if (result != DataError::NoError)
        return result;
    // An index past the end of the set is ignored without an error; only existing entries are
    // replaced.
    if (mBaseIndex == NoDataIndex || index < mBaseIndex || index >= mBaseIndex + GetWindowSize())
        return DataError::NoError;
    mValues[static_cast<int>(index - mBaseIndex)] = value;
    mIndependents[static_cast<int>(index - mBaseIndex)] = independent;
    mDirtyFromIndex = std::min(mDirtyFromIndex, index);
    mDirty = true;
    return DataError::NoError;
}

// Writes the pending part of the window to the set and drops the window in either case. Callers
// that go on using cached values must load them again or use WriteBack().
unsigned int ZIndependentMeasurement::DataSetCache::FlushCache()
{
    unsigned int result = DataError::NoError;
    if (mDirty)
    {
        // Reset before the write, because ClearCache() calls back into this method while the flag
        // is set, which would not end after a failure.
        mDirty = false;
        // Example: with a base of 1000 and the first change at 1200, the offset is 200, and the
        // window's values from there on are written at index 1200.
        const int offset = static_cast<int>(mDirtyFromIndex - mBaseIndex);
        QVector<ZDataValue> values = mValues.mid(offset);
        QVector<ZDataValue> independents = mIndependents.mid(offset);
        result = mDataSet->_ModifyDataRangeAtIndex(mDirtyFromIndex, independents, values, false, true);
        if (result != DataError::NoError)
        {
            // After a failed write the pending changes are given up and the count is 0, so
            // Initialize() is needed before further use.
            ClearCache();
            return result;
        }
        mCount = mDataSet->GetDataSizeFullAccess();
        mDataSet->_GetCurrentDataValue(mLastValue, true);
    }
    mValues.clear();
    mIndependents.clear();
    mBaseIndex = NoDataIndex;
    mDirtyFromIndex = NoDataIndex;
    return result;
}

// Writes pending changes like FlushCache but keeps the window, which spares the next search a
// reload.
unsigned int ZIndependentMeasurement::DataSetCache::WriteBack()
{
    if (!mDirty)
        return DataError::NoError;
    // Copied first because the flush empties the members. QVector shares its data, so the copy
    // itself is cheap.
    QVector<ZDataValue> values = mValues;
    QVector<ZDataValue> independents = mIndependents;
    const unsigned int base = mBaseIndex;
    const unsigned int result = FlushCache();
    // The window is put back only if the set ends where the window does: a base of 1000 with 500
    // values needs a count of 1500. Otherwise positions might not match, and the cache stays
    // without a window.
    if (result != DataError::NoError || mCount != base + static_cast<unsigned int>(values.size()))
        return result;
    mValues = std::move(values);
    mIndependents = std::move(independents);
    mBaseIndex = base;
    return DataError::NoError;
}

// Compares just the first and last cached independent values with the set, so the cost does not
// grow with the window. Without a window nothing can be out of date; with pending changes the set
// is known to differ.
bool ZIndependentMeasurement::DataSetCache::WindowMatchesSet() const
{
    if (mValues.isEmpty())
        return true;
    if (mDirty || mBaseIndex == NoDataIndex)
        return false;
    const unsigned int last = mBaseIndex + GetWindowSize() - 1;
    ZDataValue first;
    ZDataValue end;
    return mDataSet->GetIndependentValueAtIndexFullAccess(mBaseIndex, first) == DataError::NoError &&
           mDataSet->GetIndependentValueAtIndexFullAccess(last, end) == DataError::NoError &&
           first == mIndependents.first() && end == mIndependents.last();
}

// --- Rebuilding a set ---

QList<ZDataSet*> ZIndependentMeasurement::DependentSets(const ZDataSet& target) const
{
    QList<ZDataSet*> sets;
    const ExperimentUID id = target.GetDataSetID();
    // The auto set is not looked up by its ID: its sources are the specific sets of the
    // associations, and it has them only while there is a master.
    const bool isAuto = !mAutoSetID.IsNull() && id == mAutoSetID;
    for (const auto& association : mAssociations)
    {
        ZDataSet* set = nullptr;
        if (!isAuto)
            set = association->GetDataSet(id);
        else if (mMaster != nullptr && association->HasSpecificDataSet())
        {
            set = association->GetSpecificDataSet();
            if (set != nullptr && set->GetIndependentVariableType() != GetIndependentVariableType())
                set = nullptr;
        }
        // A set reached through two associations counts once; otherwise UpdateDataSet would merge
        // it with itself instead of copying it.
        if (set != nullptr && !sets.contains(set))
            sets.append(set);
    }
    return sets;
}

// Rebuilds target from its dependent sets in one of three ways: a copy of one set's values, a
// start and end for regular intervals, or a merge by value. An empty from lets the merge find its
// own start; from may come back changed, because the merge can move it to an earlier value.
void ZIndependentMeasurement::UpdateDataSet(ZDataSet* target, ZDataValue& from)
{
    if (target == nullptr)
        return;
    // Pending changes go into the set first; flushed later, they would overwrite the rebuilt
    // values.
    if (DataSetCache* cache = GetDataSetCache(target->GetDataSetID()))
        cache->FlushCache();
    const bool isAuto = !mAutoSetID.IsNull() && target->GetDataSetID() == mAutoSetID;
    if (isAuto && mMaster == nullptr)
        return;

    const QList<ZDataSet*> sources = DependentSets(*target);
    // Read once, so that the two SetUpdatingData calls stay paired even if the state changes in
    // between. No early return may be added between them.
    const bool replaying = IsReplaying();
    if (!replaying)
        target->SetUpdatingData(true);

    const bool copy =
        CopiesTimes(*target) || (isAuto && sources.size() == 1 &&
                                 sources.first()->GetRecordingMode() == ZData::RecordingMode::Manual);
    if (copy)
    {
        ZDataSet* primary = nullptr;
        for (const auto& association : mAssociations)
        {
            if (!association->GetForwardPreviewChanges())
                continue;
            if (!isAuto)
                primary = association->GetDataSet(target->GetDataSetID());
            else if (mMaster != nullptr && association->HasSpecificDataSet())
                primary = association->GetSpecificDataSet();
            // Only the first association that forwards previews counts, even if it has no set;
            // primary is then null and the target is cleared.
            break;
        }
        CopyIndependentValues(*target, primary);
    }
    else if (target->DependentDataHasRegularInterval())
    {
        // Only the range over the sources matters here: sources covering 2 to 8 and 0 to 5 give 0
        // to 8. Their values must be ascending, since just the first and last of each are read.
        bool haveFirst = false;
        bool haveLast = false;
        ZDataValue smallest;
        ZDataValue largest;
        for (ZDataSet* source : sources)
        {
            const unsigned int size = source->GetDataSizeFullAccess();
            if (size == 0)
                continue;
            ZDataValue value;
            if (source->GetIndependentValueAtIndexFullAccess(0, value) == DataError::NoError &&
                (!haveFirst || CompareNumbers(value, smallest, mResolution) < 0))
            {
                smallest = value;
                haveFirst = true;
            }
            if (source->GetIndependentValueAtIndexFullAccess(size - 1, value) == DataError::NoError &&
                (!haveLast || CompareNumbers(value, largest, mResolution) > 0))
            {
                largest = value;
                haveLast = true;
            }
        }
        // Without a readable start and end there is no range to store, so old values must not
        // remain.
        if (!haveFirst || !haveLast || CompareNumbers(smallest, largest, mResolution) > 0)
            target->ClearAllData();
        else
        {
            const bool preview = largest.HasFlag(ZDataValue::PreviewFlag);
            ZDataValue first;
            const bool sameStart =
                target->GetDataSizeFullAccess() > 0 &&
                target->GetIndependentValueAtIndexFullAccess(0, first) == DataError::NoError &&
                CompareNumbers(first, smallest, mResolution) == 0;
            // With the start unchanged only the end is moved; after a switch from pre-start both
            // ends are set, even if the start is equal.
            if (sameStart && !IsSwitchingFromPreStart())
                target->_SetReceiverIntervalStorageEndValue(largest, preview, true);
            else
                target->_SetReceiverIntervalStorageEndValue(smallest, largest, preview, true);
        }
    }
    else
    {
        // Emptying the target first makes FindMergeStart leave from alone, so old values neither
        // limit the merge nor remain in the result.
        if (IsSwitchingFromPreStart())
            target->ClearAllData();
        if (sources.size() == 1)
            CopyFromOneSet(*target, *sources.first(), from);
        else if (sources.size() > 1)
            MergeIntoSet(*target, sources, from);
    }

    if (!replaying)
        target->SetUpdatingData(false);
    // The set was changed behind the cache's back, so the count and last value are read again.
    if (DataSetCache* cache = GetDataSetCache(target->GetDataSetID()))
        cache->Initialize();
}

// Copies from the first value on, because an empty start value is passed; a null source empties
// the target.
void ZIndependentMeasurement::CopyIndependentValues(ZDataSet& target, ZDataSet* source)
{
    if (source == nullptr)
        target.ClearAllData();
    else
        CopyFromOneSet(target, *source, ZDataValue());
}

void ZIndependentMeasurement::CopyFromOneSet(ZDataSet& target, ZDataSet& source, const ZDataValue& from)
{
    const unsigned int size = source.GetDataSizeFullAccess();
    if (size == 0)
    {
        target.ClearAllData();
        return;
    }
    unsigned int index = 0;
    if (!from.IsEmpty())
    {
        // This index is used for the source and the target alike. Rows before it are not touched,
        // so they must already agree in both sets.
        index = source._GetIndexOfIndependentData(from, true);
        if (index == NoDataIndex)
            index = 0;
    }
    while (index < size)
    {
        unsigned int count = std::min(BlockSize, size - index);
        QVector<ZDataValue> values;
        unsigned int result = source.GetIndependentDataRangeAtIndexFullAccess(index, count, values);
        // Without values index would not advance and the loop would not end.
        if (result == DataError::NoError && values.isEmpty())
            break;
        // Passing true for the fourth argument cuts off what the target held after the block, so
        // it ends with the source's last value; the next block then extends it.
        if (result == DataError::NoError)
            result = target._ModifyDataRangeAtIndex(index, values, values, true, true);
        if (result != DataError::NoError)
        {
            LogError("ZIndependentMeasurement::UpdateDataSet: Error reading data set from one and only "
                     "association's set, error = %1(%2)",
                     result);
            return;
        }
        index += static_cast<unsigned int>(values.size());
    }
}

// Merges ascending sources: each round takes the smallest current value and moves past it in the
// buffers that show it. Sources 1, 2, 4 and 2, 3, 4 give 1, 2, 3, 4.
void ZIndependentMeasurement::MergeIntoSet(ZDataSet& target, const QList<ZDataSet*>& sources,
                                           ZDataValue& from)
{
    if (!FindMergeStart(target, sources, mResolution, from))
        return;
    std::vector<WorkBuffer> buffers = LoadWorkBuffers(sources, from);
    MergedBlockWriter writer(target);
    while (true)
    {
        WorkBuffer* smallest = nullptr;
        for (WorkBuffer& buffer : buffers)
        {
            if (!buffer.HasValue())
            {
                // This source is used up; the merge goes on with the others until none has a value
                // left.
                if (buffer.next >= buffer.size)
                    continue;
                const unsigned int result = buffer.Load();
                if (result != DataError::NoError)
                {
                    LogError(
                        "ZIndependentMeasurement::UpdateDataSet: Error loading subsequent block of data into "
                        "work buffer, error = %1(%2)",
                        result);
                    // Leaves without the final write, so blocks already written stay and the
                    // target is not cut.
                    return;
                }
                if (!buffer.HasValue())
                    continue;
            }
            if (smallest == nullptr || CompareNumbers(buffer.Current(), smallest->Current(), mResolution) < 0)
                smallest = &buffer;
        }
        if (smallest == nullptr)
            break;
        // Written only when another value is waiting, so that a block is left for the final call.
        // Writing as soon as it was full could leave that call empty, and the target's old tail
        // would remain.
        if (writer.IsFull() && !writer.Write(false))
            return;
        const ZDataValue value = smallest->Current();
        // The chosen buffer is advanced below along with those that match it within mResolution.
        // Each moves by one value per round, so a value repeated within one source is written
        // again.
        writer.Append(value);
        for (WorkBuffer& buffer : buffers)
            if (buffer.HasValue() && CompareNumbers(buffer.Current(), value, mResolution) == 0)
                ++buffer.position;
    }
    writer.Write(true);
}

// --- Merging new values ---

void ZIndependentMeasurement::AppendBlocks(DataSetCache& cache, ZDataSet& source, unsigned int first,
                                           unsigned int last, bool& readFailed)
{
    // Both ends are included: first 10 and last 14 append five values.
    for (unsigned int index = first; index <= last;)
    {
        unsigned int count = std::min(last - index + 1, BlockSize);
        QVector<ZDataValue> values;
        if (source.GetIndependentDataRangeAtIndexFullAccess(index, count, values) != DataError::NoError)
        {
            // Tells the caller not to flush; blocks appended before the failure are not taken
            // back.
            readFailed = true;
            return;
        }
        if (values.isEmpty())
            return;
        cache.AppendDataRange(values, values);
        index += static_cast<unsigned int>(values.size());
    }
}

// Adds the values first to last of source, both included, without rebuilding target. It chooses
// between copying, extending a range and merging much as UpdateDataSet does.
void ZIndependentMeasurement::InsertDataIntoDataSet(ZDataSet& target, ZDataSet& source, unsigned int first,
                                                    unsigned int last)
{
    if (first == NoDataIndex || last == NoDataIndex || first > last)
        return;
    bool readFailed = false;
    if (CopiesTimes(target))
    {
        DataSetCache* cache = CacheFor(target);
        AppendBlocks(*cache, source, first, last, readFailed);
        if (!readFailed)
            cache->FlushCache();
        return;
    }

    if (target.DependentDataHasRegularInterval())
    {
        ZDataValue a;
        ZDataValue b;
        if (source.GetIndependentValueAtIndexFullAccess(first, a) != DataError::NoError ||
            source.GetIndependentValueAtIndexFullAccess(last, b) != DataError::NoError)
            return;
        const bool preview = b.HasFlag(ZDataValue::PreviewFlag);
        const unsigned int size = target.GetDataSizeFullAccess();
        // With nothing stored yet, the new values alone define the range.
        if (size == 0)
        {
            target._SetReceiverIntervalStorageEndValue(a, b, preview, true);
            return;
        }
        ZDataValue t0;
        ZDataValue t1;
        if (target.GetIndependentValueAtIndexFullAccess(0, t0) != DataError::NoError ||
            target.GetIndependentValueAtIndexFullAccess(size - 1, t1) != DataError::NoError)
            return;
        const bool newStart = CompareNumbers(a, t0, InsertTolerance) < 0;
        const bool newEnd = CompareNumbers(b, t1, InsertTolerance) > 0;
        // Example: the target covers 0 to 10. New values from 8 to 12 move only the end to 12,
        // values from -2 to 5 give -2 to 10, and values from 3 to 7 change nothing.
        if (!newStart)
        {
            if (newEnd)
                target._SetReceiverIntervalStorageEndValue(b, preview, true);
        }
        else
            target._SetReceiverIntervalStorageEndValue(a, newEnd ? b : t1, preview, true);
        return;
    }

    DataSetCache* cache = CacheFor(target);
    // With no stored values there is nothing to compare with, so the blocks are appended whole.
    if (cache->GetCount() == 0)
    {
        AppendBlocks(*cache, source, first, last, readFailed);
        if (!readFailed)
            cache->FlushCache();
        return;
    }
    for (unsigned int index = first; index <= last && !readFailed;)
    {
        unsigned int count = std::min(last - index + 1, BlockSize);
        QVector<ZDataValue> values;
        if (source.GetIndependentDataRangeAtIndexFullAccess(index, count, values) != DataError::NoError)
        {
            readFailed = true;
            break;
        }
        if (values.isEmpty())
            break;
        index += static_cast<unsigned int>(values.size());
        unsigned int hint = 0;
        // This makes FindInsertPoint skip its short scan for the block's first value, since a hint
        // of 0 says nothing yet about where that value belongs.
        cache->SetSearchDistance(NoDataIndex);
        for (int j = 0; j < values.size(); ++j)
        {
            bool exists = false;
            bool append = false;
            const unsigned int at = FindInsertPoint(cache, values[j], hint, exists, append);
            if (at == NoDataIndex)
                continue;
            if (exists)
            {
                // The source is ascending, so the next value cannot belong before this one.
                hint = at + 1;
                continue;
            }
            if (append)
            {
                // The following values are larger still, so they go in together. Example: the
                // target ends at 5 and the block is 4, 5, 6, 7; at 6 the rest, 6 and 7, is
                // appended.
                const QVector<ZDataValue> rest = values.mid(j);
                cache->AppendDataRange(rest, rest);
                break;
            }
            if (cache->InsertDataAtIndex(at, values[j], values[j]) != DataError::NoError)
                break;
            hint = at + 1;
        }
    }
    // Keeps the window where possible, so that the next batch of values can start its search
    // without a reload.
    if (!readFailed)
        cache->WriteBack();
}

// Returns the index of the stored value equal to value, with exists set, or else the index at
// which it belongs, with append set if that is the end. NoDataIndex means no place was found. It
// tries the last value first, then a short scan from hint, then a binary search.
unsigned int ZIndependentMeasurement::FindInsertPoint(DataSetCache* cache, ZDataValue& value,
                                                      unsigned int hint, bool& exists, bool& append)
{
    exists = false;
    append = false;
    if (cache == nullptr || cache->GetCount() == 0)
        return NoDataIndex;

    unsigned int answer = NoDataIndex;
    // Settles values at or beyond the end without reading the window.
    const int toLast = CompareNumbers(value, cache->GetLastValue(), InsertTolerance);
    if (toLast > 0)
    {
        append = true;
        answer = cache->GetCount();
    }
    else if (toLast == 0)
    {
        exists = true;
        answer = cache->GetCount() - 1;
    }
    if (answer == NoDataIndex && cache->GetSearchDistance() <= 99)
    {
        // At most 100 entries are scanned: a hint of 40 covers 40 to 139. This relies on value not
        // belonging before hint, since the first entry not smaller than it is taken as the answer.
        const unsigned int end = std::min(cache->GetCount(), hint + 100);
        for (unsigned int i = hint; i < end; ++i)
        {
            ZDataValue stored;
            if (cache->GetDataAtIndex(i, stored) != DataError::NoError)
                return NoDataIndex;
            const int c = CompareNumbers(stored, value, InsertTolerance);
            if (c >= 0)
            {
                exists = c == 0;
                answer = i;
                break;
            }
        }
    }
    if (answer == NoDataIndex)
    {
        unsigned int low = NoDataIndex;
        unsigned int high = NoDataIndex;
        if (cache->CacheDataAroundDataValue(value, low, high) != DataError::NoError || low == NoDataIndex)
            return NoDataIndex;
        // Example: stored 1, 3, 5, 7 and value 4. The middle is 3, so low becomes 2; then it is 5,
        // so high becomes 2, and the answer is index 2, before the 5.
        while (high > low)
        {
            const unsigned int mid = low + (high - low) / 2;
            ZDataValue stored;
            if (cache->GetDataAtIndex(mid, stored) != DataError::NoError)
                return NoDataIndex;
            const int c = CompareNumbers(value, stored, InsertTolerance);
            if (c == 0)
            {
                exists = true;
                low = mid;
                break;
            }
            if (c > 0)
                low = mid + 1;
            else
                high = mid;
        }
        // The loop can stop at an entry it has not compared, as with a window of one value, so low
        // is checked here; a larger value belongs just after it.
        if (!exists)
        {
            ZDataValue stored;
            if (cache->GetDataAtIndex(low, stored) != DataError::NoError)
                return NoDataIndex;
            const int c = CompareNumbers(value, stored, InsertTolerance);
            if (c == 0)
                exists = true;
            else if (c > 0)
                ++low;
        }
        answer = low;
    }
    // A preview value replaces an equal stored one without the flag, so that the flag reaches the
    // set at the next write. The count does not change.
    if (exists && value.HasFlag(ZDataValue::PreviewFlag))
    {
        ZDataValue stored;
        if (cache->GetDataAtIndex(answer, stored) == DataError::NoError &&
            !stored.HasFlag(ZDataValue::PreviewFlag))
            cache->ModifyDataAtIndex(answer, value, value);
    }
    // Decides whether the next call scans: hint 40 and answer 45 give 5, so it does. If the answer
    // lies before hint, the unsigned difference wraps to a huge number and the binary search is
    // used.
    cache->SetSearchDistance(answer - hint);
    return answer;
}
