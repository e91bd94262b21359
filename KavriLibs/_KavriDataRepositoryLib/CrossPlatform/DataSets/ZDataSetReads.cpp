/*
 * Answers reads of a data set: sizes, single values, copied ranges, lent runs, searches by
 * independent value, and questions about interval and order. Row indexes of the whole set are
 * mapped onto a list of segments, each with an independent and a dependent storage. During a
 * replay the plain reads by row stop at mReplayDataSize, while their FullAccess forms see every
 * row. Methods take the read lock and then call NoLock helpers that expect it to be held. Some
 * hold it across calls that take it again, so one thread must be able to nest read locks.
 */
#include "ZDataSet.h"
#include "ZDoubleHelper.h"
#include "_DataSetEpsilon.h"
#include "ZRecursiveReadWriteLock.h"
#include <algorithm>
#include <cmath>

using ZData::DataError;
using ZData::NoDataIndex;

namespace
{
// Reads [first, first + count) from a list of consecutive segments, appending what each one gives.
template <typename Value, typename Reader>
unsigned int ReadAcross(const QList<ZDataSegment*>& segments, unsigned int first, unsigned int& count,
                        QVector<Value>& values, Reader read)
{
    if (segments.isEmpty())
    {
        values.clear();
        count = 0;
        return DataError::InvalidIndex;
    }
    // With a single segment its own result, count and values are passed straight on, with no
    // copying through a part list.
    if (segments.size() == 1)
        return read(segments.first(), first, count, values);
    values.clear();
    unsigned int remaining = count;
    unsigned int index = first;
    // From here count is the number of rows delivered so far. If a later segment fails, count and
    // values hold what the earlier ones gave.
    count = 0;
    for (ZDataSegment* segment : segments)
    {
        if (remaining == 0)
            break;
        QVector<Value> part;
        unsigned int n = remaining;
        // The reader gets the rows still wanted in n and must put back the number it delivered.
        // For rows 3 to 8 over two segments of 5, the first is asked for 6 and gives 2, and the
        // second is then asked for 4 from index 5.
        const unsigned int result = read(segment, index, n, part);
        if (result != DataError::NoError)
            return result;
        values += part;
        count += n;
        index += n;
        remaining -= n;
    }
    return DataError::NoError;
}

// Reads [first, first + count) of the set, cut at its visible size.
template <typename Value, typename Reader>
unsigned int ReadVisibleRange(const ZDataSet& set, unsigned int first, unsigned int& count,
                              QVector<Value>& values, unsigned int visibleSize, Reader read)
{
    // An empty request succeeds even when first lies past the end, so this test must come before
    // the range test.
    if (count == 0)
    {
        values.clear();
        return DataError::NoError;
    }
    if (first >= visibleSize)
    {
        values.clear();
        count = 0;
        return DataError::InvalidIndex;
    }
    // The replay limit hides what lies past the visible size, ranges included.
    const quint64 last = qMin<quint64>(quint64(first) + count - 1, quint64(visibleSize) - 1);
    count = unsigned(last - first + 1);
    QList<ZDataSegment*> segments;
    set.GetSegmentRange(first, unsigned(last), segments);
    return ReadAcross(segments, first, count, values, read);
}
} // namespace

// ---- Sizes ----

unsigned int ZDataSet::FullSizeNoLock() const
{
    unsigned int size = 0;
    for (ZDataSegment* segment : mSegments)
        size += segment->GetSize();
    return size;
}

// The one place that decides between the replay limit and the real size. Without a replay both
// kinds of access give the same number.
unsigned int ZDataSet::VisibleSizeNoLock(bool fullAccess) const
{
    return (mReplaying && !fullAccess) ? mReplayDataSize : FullSizeNoLock();
}

unsigned int ZDataSet::GetDataSize() const
{
    ZReadLocker locker(mLock.get());
    return VisibleSizeNoLock(false);
}

unsigned int ZDataSet::GetDataSizeFullAccess() const
{
    ZReadLocker locker(mLock.get());
    return FullSizeNoLock();
}

// During a replay the visible size is returned as it is, with no preview rows taken off.
unsigned int ZDataSet::GetNonPreviewDataSize() const
{
    ZReadLocker locker(mLock.get());
    if (mReplaying)
        return mReplayDataSize;
    return NonPreviewSizeNoLock();
}

unsigned int ZDataSet::NonPreviewSizeNoLock() const
{
    unsigned int size = 0;
    for (ZDataSegment* segment : mSegments)
    {
        const unsigned int n =
            segment->GetDependentStorage() ? segment->GetDependentStorage()->GetNonPreviewDataSize() : 0;
        size += n;
        // Counting ends at the first segment without kept rows, so later segments add nothing even
        // if they have some.
        if (n == 0)
            break;
    }
    return size;
}

void ZDataSet::GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const
{
    // Held across both calls, which lock again themselves, so that the two sizes describe the same
    // state of the set.
    ZReadLocker locker(mLock.get());
    size = GetDataSize();
    nonPreviewSize = GetNonPreviewDataSize();
}

// ---- Values by index ----

unsigned int ZDataSet::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    return _GetDataAtIndex(index, value, false);
}

unsigned int ZDataSet::GetDataAtIndexFullAccess(unsigned int index, ZDataValue& value) const
{
    return _GetDataAtIndex(index, value, true);
}

// Gives null for a row hidden by the replay as well as for one that does not exist, so callers
// treat both as an invalid index.
ZDataSegment* ZDataSet::VisibleSegmentNoLock(unsigned int index, bool fullAccess) const
{
    if (index >= VisibleSizeNoLock(fullAccess))
        return nullptr;
    return FindSegment(index);
}

unsigned int ZDataSet::_GetDataAtIndex(unsigned int index, ZDataValue& value, bool fullAccess) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    ZDataSegment* segment = VisibleSegmentNoLock(index, fullAccess);
    if (!segment)
        return DataError::InvalidIndex;
    return segment->GetDataAtIndex(index, value);
}

// Turns a number into text with the owner's number format. Without an owner, or for an empty
// number, the text stays empty and the result is still NoError. The number's flags are carried
// over, so the text keeps marks such as the preview flag.
unsigned int ZDataSet::FormatNumber(const ZDataValue& number, ZStringValue& text) const
{
    text.SetEmpty();
    if (!mOwner || number.IsEmpty())
        return DataError::NoError;
    const ZNumberFormatter formatter = mOwner->GetNumberFormatter();
    text = ZStringValue(formatter.GetTextualRepresentation(number.GetRealOrNaN()));
    text.SetAttributes(number.GetFlags() | ZDataValue::StateText);
    return DataError::NoError;
}

unsigned int ZDataSet::GetDataAtIndex(unsigned int index, ZStringValue& value) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    ZDataSegment* segment = VisibleSegmentNoLock(index, false);
    if (!segment)
        return DataError::InvalidIndex;
    // Text storages hand out their own strings; numbers are read first and then formatted.
    if (segment->GetDependentStorage()->IsStringStorage())
        return segment->GetDataAtIndex(index, value);
    ZDataValue number;
    const unsigned int result = segment->GetDataAtIndex(index, number);
    if (result == DataError::NoError)
        FormatNumber(number, value);
    return result;
}

unsigned int ZDataSet::GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const
{
    return _GetIndependentValueAtIndex(index, value, false);
}

unsigned int ZDataSet::GetIndependentValueAtIndexFullAccess(unsigned int index, ZDataValue& value) const
{
    return _GetIndependentValueAtIndex(index, value, true);
}

unsigned int ZDataSet::_GetIndependentValueAtIndex(unsigned int index, ZDataValue& value,
                                                   bool fullAccess) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    ZDataSegment* segment = VisibleSegmentNoLock(index, fullAccess);
    if (!segment)
        return DataError::InvalidIndex;
    return segment->GetIndependentVarAtIndex(index, value);
}

unsigned int ZDataSet::GetCurrentDataValue(ZDataValue& value) const
{
    return _GetCurrentDataValue(value, false);
}

template <typename Value> unsigned int ZDataSet::CurrentValue(Value& value, bool fullAccess) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    const unsigned int size = VisibleSizeNoLock(fullAccess);
    // For an empty set size - 1 wraps to the largest unsigned value, so this relies on FindSegment
    // giving null for it. The result is then InvalidIndex.
    ZDataSegment* segment = FindSegment(size - 1);
    if (!segment)
        return DataError::InvalidIndex;
    return segment->GetDataAtIndex(size - 1, value);
}

unsigned int ZDataSet::_GetCurrentDataValue(ZDataValue& value, bool fullAccess) const
{
    return CurrentValue(value, fullAccess);
}

unsigned int ZDataSet::GetCurrentDataValue(ZStringValue& value) const
{
    return CurrentValue(value, false);
}

// ---- Ranges ----

unsigned int ZDataSet::ReadRangeNoLock(unsigned int first, unsigned int& count, QVector<ZDataValue>& values,
                                       bool independent, unsigned int visibleSize) const
{
    // Both kinds of value share the range code; this reader just picks the segment call. It passes
    // n on by reference, since ReadAcross needs the number of rows delivered.
    auto read = [independent](ZDataSegment* s, unsigned int i, unsigned int& n, QVector<ZDataValue>& v)
    {
        return unsigned(independent ? s->GetIndependentDataRangeAtIndex(i, n, v)
                                    : s->GetDataRangeAtIndex(i, n, v));
    };
    return ReadVisibleRange(*this, first, count, values, visibleSize, read);
}

unsigned int ZDataSet::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                           QVector<ZDataValue>& values) const
{
    return _GetDataRangeAtIndex(first, count, values, false);
}

unsigned int ZDataSet::GetDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                                     QVector<ZDataValue>& values) const
{
    return _GetDataRangeAtIndex(first, count, values, true);
}

unsigned int ZDataSet::_GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                            QVector<ZDataValue>& values, bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    // The visible size is taken under the same lock as the read, so the cut still fits the rows
    // when they are copied.
    return ReadRangeNoLock(first, count, values, false, VisibleSizeNoLock(fullAccess));
}

unsigned int ZDataSet::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                           QVector<ZStringValue>& values) const
{
    ZReadLocker locker(mLock.get());
    return ReadVisibleRange(*this, first, count, values, VisibleSizeNoLock(false),
                            [](ZDataSegment* s, unsigned int i, unsigned int& n, QVector<ZStringValue>& v)
                            { return unsigned(s->GetDataRangeAtIndex(i, n, v)); });
}

namespace
{
// Hands each segment's part of rows first .. first + count - 1 to `lendPart` (the segment, its first local
// row, the rows in it, their offset in the range), in row order; false when a part is refused or rows are
// missing.
template <typename LendPart>
bool LendAcrossSegments(const ZOwnedList<ZDataSegment>& segments, unsigned int first, unsigned int count,
                        LendPart&& lendPart)
{
    // Counts the rows handed out so far, and so is also the offset of the next part. For rows 3 to
    // 8 over two segments of 5, the parts are local row 3 with 2 rows at offset 0, then local row
    // 0 with 4 rows at offset 2.
    unsigned int lent = 0;
    for (int i = 0; i < segments.size() && lent < count; ++i)
    {
        ZDataSegment* segment = segments[i];
        const unsigned int row = first + lent;
        // Segments before the first row are skipped. The list is walked once, so it must be in
        // index order; otherwise rows would be missed and the result would be false.
        if (!segment->Contains(row))
            continue;
        const unsigned int local = row - segment->GetFirstIndex();
        const unsigned int n = std::min(count - lent, segment->GetSize() - local);
        if (!lendPart(*segment, local, n, lent))
            return false;
        lent += n;
    }
    // False does not undo anything: the visitor may already have received some of the rows.
    return lent == count;
}
} // namespace

bool ZDataSet::LendDataRange(unsigned int first, unsigned int count, const ZDataValueRunVisitor& visit) const
{
    return LendVisibleRange(first, count, visit, false);
}

bool ZDataSet::LendDataRangeFullAccess(unsigned int first, unsigned int count,
                                       const ZDataValueRunVisitor& visit) const
{
    return LendVisibleRange(first, count, visit, true);
}

// Lends values to the visitor in place of filling a caller's vector. The visitor runs while the
// read lock is held. A range must be visible as a whole; it is refused and not shortened, unlike
// the copying reads.
bool ZDataSet::LendVisibleRange(unsigned int first, unsigned int count, const ZDataValueRunVisitor& visit,
                                bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    const unsigned int visible = VisibleSizeNoLock(fullAccess);
    // The second test makes visible - first safe from wrapping, and comparing with that difference
    // avoids the overflow that first + count could have.
    if (count == 0 || first >= visible || count > visible - first)
        return false;
    return LendAcrossSegments(
        mSegments, first, count,
        [&](ZDataSegment& segment, unsigned int local, unsigned int n, unsigned int offset)
        {
            IDataStorage* storage = segment.GetDependentStorage();
            // A storage counts its runs from the start of the part it was asked for, so the part's
            // offset is added to give the visitor a position in the whole range.
            const auto shifted = [&](unsigned int at, const ZDataValueRun& run) { visit(offset + at, run); };
            return storage != nullptr && storage->LendDataRange(local, n, ZDataValueRunVisitor(shifted));
        });
}

namespace
{
// Lends rows local .. local + count - 1 of a segment's two storages in pairs of runs of one count, the
// first row at `offset` in the range.
bool LendSegmentRows(IDataStorage& dependent, IDataStorage& independent, unsigned int local,
                     unsigned int count, unsigned int offset, const ZDataRowRunVisitor& visit)
{
    // The inner visitor has no result of its own, so a failure is noted here and combined with the
    // storage's answer at the end.
    bool lent = true;
    const auto pairValues = [&](unsigned int at, const ZDataValueRun& values)
    {
        // The two storages may split the same rows differently. If 8 values come as one run and
        // their independents as runs of 5 and 3, the visitor is called twice, with the values cut
        // to match: 5 rows, then 3 rows starting 5 further on.
        const auto pairIndependents = [&](unsigned int within, const ZDataValueRun& independents)
        {
            // Part may only cut inside the values run, so independents that reach past its end
            // make the whole call fail.
            if (within + independents.count <= values.count)
                visit(offset + at + within, values.Part(within, independents.count), independents);
            else
                lent = false;
        };
        // After a failure the remaining runs are passed over, so the visitor gets no more rows
        // from this segment.
        if (lent &&
            !independent.LendDataRange(local + at, values.count, ZDataValueRunVisitor(pairIndependents)))
            lent = false;
    };
    return dependent.LendDataRange(local, count, ZDataValueRunVisitor(pairValues)) && lent;
}
} // namespace

bool ZDataSet::LendRowRange(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit) const
{
    return LendVisibleRows(first, count, visit, false);
}

bool ZDataSet::LendRowRangeFullAccess(unsigned int first, unsigned int count,
                                      const ZDataRowRunVisitor& visit) const
{
    return LendVisibleRows(first, count, visit, true);
}

// Lends values together with their independent values. Unlike LendVisibleRange it shortens a range
// that reaches past the visible rows, so true can stand for fewer rows than were asked for; the
// visits show how many there were.
bool ZDataSet::LendVisibleRows(unsigned int first, unsigned int count, const ZDataRowRunVisitor& visit,
                               bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    const unsigned int visible = VisibleSizeNoLock(fullAccess);
    if (count == 0 || first >= visible)
        return false;
    count = std::min(count, visible - first);
    // Only the first segment is asked whether the set holds text, which is refused because runs
    // carry numbers.
    IDataStorage* firstDependent = FirstStorageNoLock(false);
    if (firstDependent == nullptr || firstDependent->IsStringStorage())
        return false;
    return LendAcrossSegments(
        mSegments, first, count,
        [&](ZDataSegment& segment, unsigned int local, unsigned int n, unsigned int offset)
        {
            IDataStorage* dependent = segment.GetDependentStorage();
            IDataStorage* independent = segment.GetIndependentStorage();
            return dependent != nullptr && independent != nullptr &&
                   LendSegmentRows(*dependent, *independent, local, n, offset, visit);
        });
}

unsigned int ZDataSet::GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                      QVector<ZDataValue>& values) const
{
    return _GetIndependentDataRangeAtIndex(first, count, values, false);
}

unsigned int ZDataSet::GetIndependentDataRangeAtIndexFullAccess(unsigned int first, unsigned int& count,
                                                                QVector<ZDataValue>& values) const
{
    return _GetIndependentDataRangeAtIndex(first, count, values, true);
}

unsigned int ZDataSet::_GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                       QVector<ZDataValue>& values, bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    IDataStorage* firstDependent = FirstStorageNoLock(false);
    // Sets with text values give no independent range here, whatever rows are asked for.
    if (firstDependent && firstDependent->IsStringStorage())
    {
        values.clear();
        return DataError::InvalidIndex;
    }
    return ReadRangeNoLock(first, count, values, true, VisibleSizeNoLock(fullAccess));
}

// ---- Values by independent value ----

unsigned int ZDataSet::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                               ZDataValue& value) const
{
    return _GetDataByIndependentVar(x, index, value, false);
}

unsigned int ZDataSet::GetDataByIndependentVarFullAccess(const ZDataValue& x, unsigned int& index,
                                                         ZDataValue& value) const
{
    return _GetDataByIndependentVar(x, index, value, true);
}

// Finds the row with the given independent value and returns its index and dependent value. Index
// stays NoDataIndex when no visible row matches; once a row is found it is set, even if reading
// the value then fails.
unsigned int ZDataSet::_GetDataByIndependentVar(const ZDataValue& x, unsigned int& index, ZDataValue& value,
                                                bool fullAccess) const
{
    index = NoDataIndex;
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return DataError::ValueNotFound;
    const unsigned int visible = VisibleSizeNoLock(fullAccess);
    IDataStorage* firstIndependent = mSegments.first()->GetIndependentStorage();
    // With a regular interval the index can be had from the first storage alone, and it is used
    // directly as an index in the whole set. It may therefore lie past the rows, which is why it
    // is checked against the visible size.
    if (firstIndependent && firstIndependent->HasRegularInterval())
    {
        const unsigned int i = firstIndependent->GetIndexOfAnyData(x);
        if (i != NoDataIndex && i < visible)
        {
            if (ZDataSegment* segment = FindSegment(i))
            {
                index = i;
                return segment->GetDataAtIndex(i, value);
            }
        }
        return DataError::ValueNotFound;
    }
    for (ZDataSegment* segment : mSegments)
    {
        IDataStorage* independent = segment->GetIndependentStorage();
        const unsigned int local = independent ? independent->GetIndexOfData(x) : NoDataIndex;
        if (local == NoDataIndex)
            continue;
        // The storage searches its own rows, so the segment's first index is added: local 2 in a
        // segment starting at 10 is row 12.
        const unsigned int i = local + segment->GetFirstIndex();
        if (i < visible)
        {
            index = i;
            return segment->GetDataAtIndex(i, value);
        }
        // The first match decides. If the replay hides it, the value counts as not found and later
        // segments are not tried.
        break;
    }
    return DataError::ValueNotFound;
}

unsigned int ZDataSet::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                               ZStringValue& value) const
{
    value.SetEmpty();
    // Held over the search and the second read, so that the index found still means the same row
    // when the text is fetched.
    ZReadLocker locker(mLock.get());
    ZDataValue number;
    const unsigned int result = _GetDataByIndependentVar(x, index, number, false);
    if (result != DataError::NoError || index == NoDataIndex)
        return result;
    ZDataSegment* segment = FindSegment(index);
    if (segment && segment->GetDependentStorage()->IsStringStorage())
        return segment->GetDataAtIndex(index, value);
    FormatNumber(number, value);
    return result;
}

unsigned int ZDataSet::GetIndexOfIndependentData(const ZDataValue& x) const
{
    return _GetIndexOfIndependentData(x, false);
}

unsigned int ZDataSet::_GetIndexOfIndependentData(const ZDataValue& x, bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    const unsigned int visible = VisibleSizeNoLock(fullAccess);
    // Takes the first visible match in segment order. A match hidden by the replay does not end
    // this search, unlike the one in _GetDataByIndependentVar.
    for (ZDataSegment* segment : mSegments)
    {
        IDataStorage* independent = segment->GetIndependentStorage();
        const unsigned int local = independent ? independent->GetIndexOfData(x) : NoDataIndex;
        if (local == NoDataIndex)
            continue;
        const unsigned int i = local + segment->GetFirstIndex();
        if (i < visible)
            return i;
    }
    return NoDataIndex;
}

unsigned int ZDataSet::NearestIndexNoLock(const ZDataValue& x, bool roundUp, bool limitToSize,
                                          bool fullAccess) const
{
    if (mSegments.isEmpty())
        return NoDataIndex;
    IDataStorage* independent = mSegments.first()->GetIndependentStorage();
    // Searching for the nearest value needs ascending order, so an unsorted storage gives no index
    // at all.
    if (!independent || !independent->IsSortedAscending())
        return NoDataIndex;
    unsigned int index = independent->GetNearestIndexOfAnyData(x, roundUp, limitToSize);
    // Fits the answer to the replay limit. With 4 visible rows and index 6, rounding down gives
    // the last visible row, 3, while rounding up gives NoDataIndex because the next higher row is
    // hidden.
    if (mReplaying && !fullAccess && index != NoDataIndex && index >= mReplayDataSize)
        index = (roundUp || mReplayDataSize == 0) ? NoDataIndex : mReplayDataSize - 1;
    return index;
}

unsigned int ZDataSet::GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                         bool limitToSize) const
{
    return _GetIndexOfNearestIndependentValue(x, roundUp, limitToSize, false);
}

unsigned int ZDataSet::_GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp, bool limitToSize,
                                                          bool fullAccess) const
{
    ZReadLocker locker(mLock.get());
    return NearestIndexNoLock(x, roundUp, limitToSize, fullAccess);
}

// Maps a time to a row index: by calculation for a regular interval, otherwise by binary search
// for the last row that is not later than the time. Neither way applies the replay limit, and the
// calculated index is not limited to the rows present either.
unsigned int ZDataSet::GetMaxIndexOfAnyTime(const ZDataValue& t) const
{
    if (mIndependentType != ZData::IndependentVariableType::Time)
        return NoDataIndex;
    ZReadLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return NoDataIndex;
    ZDataSegment* firstSegment = mSegments.first();
    IDataStorage* independent = firstSegment->GetIndependentStorage();
    const double time = t.GetRealOrNaN();
    if (independent && independent->HasRegularInterval() && independent->GetRegularInterval() != 0.0)
    {
        ZDataValue start;
        if (independent->GetDataAtIndex(0, start) != DataError::NoError)
            return NoDataIndex;
        // Times before the start have no index. NaN is tested separately, because it could not be
        // turned into an index.
        if (ZDoubleHelper::Compare(time, start.GetRealOrNaN(), kEpsilon) < 0 || std::isnan(time))
            return NoDataIndex;
        // Rounds to the nearest step: with start 0 and interval 0.5, a time of 1.2 is 2.4 steps
        // and gives index 2.
        const double steps = std::round((time - start.GetRealOrNaN()) / independent->GetRegularInterval());
        // Checked before the conversion, since turning a double that is too large into an unsigned
        // int is undefined in C++.
        return steps >= double(NoDataIndex) ? NoDataIndex : unsigned(steps);
    }
    const unsigned int size = FullSizeNoLock();
    if (size == 0)
        return NoDataIndex;
    unsigned int low = 0;
    unsigned int high = size - 1;
    // Holds the last row known to be earlier than the time. For rows at 0, 1, 2 and 4 and a time
    // of 3, the search tries rows 1, 2 and 3 and ends with 2. The rows must be in ascending order.
    unsigned int best = NoDataIndex;
    while (low <= high)
    {
        const unsigned int mid = low + (high - low) / 2;
        ZDataSegment* segment = FindSegment(mid);
        ZDataValue v;
        if (!segment || segment->GetIndependentVarAtIndex(mid, v) != DataError::NoError)
            return NoDataIndex;
        const int c = ZDoubleHelper::Compare(v.GetRealOrNaN(), time, kEpsilon);
        if (c == 0)
            return mid;
        if (c < 0)
        {
            best = mid;
            low = mid + 1;
        }
        else
        {
            // With an unsigned mid of 0, mid - 1 would wrap to a huge value and the loop would go
            // on past the data.
            if (mid == 0)
                break;
            high = mid - 1;
        }
    }
    return best;
}

unsigned int ZDataSet::GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const
{
    if (mIndependentType != ZData::IndependentVariableType::Time)
    {
        value.SetEmpty();
        return DataError::InvalidOperation;
    }
    const unsigned int result = _GetIndependentValueAtIndex(index, value, false);
    // Undoes the shift made when keeping began. With a start of 5 the offset is -5, so a stored
    // time of 0 gives 5 again.
    if (result == DataError::NoError)
        value -= mTimeOffset;
    return result;
}

// This version has nothing to evaluate: it empties the value and refuses.
unsigned int ZDataSet::EvaluateAt(const ZDataValue&, ZDataValue& value) const
{
    value.SetEmpty();
    return DataError::InvalidOperation;
}

// Leaves the value as it is.
void ZDataSet::TransformAttributeValueOut(ZDataValue&) const {}

// ---- The completed buffer ----

unsigned int ZDataSet::CompletedVisibleSizeNoLock() const
{
    if (!mCompletedSegment)
        return 0;
    return mReplaying ? qMin(mReplayDataSize, mCompletedSegment->GetSize()) : mCompletedSegment->GetSize();
}

unsigned int ZDataSet::GetDataSizeCompletedBuffer() const
{
    ZReadLocker locker(mLock.get());
    return CompletedVisibleSizeNoLock();
}

unsigned int ZDataSet::CompletedValueAtIndex(unsigned int index, ZDataValue& value, bool independent) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    // A missing buffer gets its own error, so callers can tell it from an index that is out of
    // range.
    if (!mCompletedSegment)
        return DataError::UnitializedStorage;
    if (index >= CompletedVisibleSizeNoLock())
        return DataError::InvalidIndex;
    IDataStorage* storage =
        independent ? mCompletedSegment->GetIndependentStorage() : mCompletedSegment->GetDependentStorage();
    // The storage is read directly, so the index is counted from the start of the completed
    // segment and not of the set.
    return storage->GetDataAtIndex(index, value);
}

unsigned int ZDataSet::GetDataAtIndexCompletedBuffer(unsigned int index, ZDataValue& value) const
{
    return CompletedValueAtIndex(index, value, false);
}

unsigned int ZDataSet::GetIndependentValueAtIndexCompletedBuffer(unsigned int index, ZDataValue& value) const
{
    return CompletedValueAtIndex(index, value, true);
}

// Copies a range from one storage of the completed segment, shortened to its visible rows. Without
// a buffer, or with first past the end, count and values are left as the caller passed them, so
// the result has to be checked before they are used.
unsigned int ZDataSet::CompletedRangeAtIndex(unsigned int first, unsigned int& count,
                                             QVector<ZDataValue>& values, bool independent) const
{
    ZReadLocker locker(mLock.get());
    if (!mCompletedSegment)
        return DataError::UnitializedStorage;
    if (count == 0)
    {
        values.clear();
        return DataError::NoError;
    }
    const unsigned int visible = CompletedVisibleSizeNoLock();
    if (first >= visible)
        return DataError::InvalidIndex;
    // First is below visible here, so the difference can't wrap. With 10 visible rows, first 7 and
    // count 20 become 3 rows.
    count = unsigned(qMin<quint64>(count, quint64(visible) - first));
    IDataStorage* storage =
        independent ? mCompletedSegment->GetIndependentStorage() : mCompletedSegment->GetDependentStorage();
    return storage->GetDataRangeAtIndex(first, count, values);
}

unsigned int ZDataSet::GetDataRangeAtIndexCompletedBuffer(unsigned int first, unsigned int& count,
                                                          QVector<ZDataValue>& values) const
{
    return CompletedRangeAtIndex(first, count, values, false);
}

// Count is passed by value, so a shortened range can't be seen from it; the caller has to go by
// the size of values.
unsigned int ZDataSet::GetIndependentDataRangeAtIndexCompletedBuffer(unsigned int first, unsigned int count,
                                                                     QVector<ZDataValue>& values) const
{
    return CompletedRangeAtIndex(first, count, values, true);
}

unsigned int ZDataSet::GetDataByIndependentVarCompletedBuffer(const ZDataValue& x, unsigned int& index,
                                                              ZDataValue& value) const
{
    index = NoDataIndex;
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    if (!mCompletedSegment)
        return DataError::UnitializedStorage;
    const unsigned int i = mCompletedSegment->GetIndependentStorage()->GetIndexOfAnyData(x);
    // The index found may lie past the visible rows, so it is checked before the value is read.
    // Index is set only once the value has really been read.
    if (i != NoDataIndex && i < CompletedVisibleSizeNoLock() &&
        mCompletedSegment->GetDependentStorage()->GetDataAtIndex(i, value) == DataError::NoError)
    {
        index = i;
        return DataError::NoError;
    }
    // Emptied again, in case the failed read left something behind.
    value.SetEmpty();
    return DataError::ValueNotFound;
}

unsigned int ZDataSet::GetCurrentDataValueCompletedBuffer(ZDataValue& value) const
{
    value.SetEmpty();
    ZReadLocker locker(mLock.get());
    if (!mCompletedSegment)
        return DataError::UnitializedStorage;
    // Tested for 0 before use, because visible - 1 would wrap around.
    const unsigned int visible = CompletedVisibleSizeNoLock();
    if (visible == 0)
        return DataError::InvalidIndex;
    return mCompletedSegment->GetDependentStorage()->GetDataAtIndex(visible - 1, value);
}

// ---- Interval and ordering properties ----

bool ZDataSet::RegularIntervalNoLock(bool independent, double& interval) const
{
    interval = 0.0;
    if (mSegments.isEmpty())
        return false;
    auto storageOf = [independent](ZDataSegment* s)
    { return independent ? s->GetIndependentStorage() : s->GetDependentStorage(); };
    IDataStorage* first = storageOf(mSegments.first());
    if (!first || !first->HasRegularInterval())
        return false;
    const double value = first->GetRegularInterval();
    for (int i = 1; i < mSegments.size(); ++i)
    {
        IDataStorage* other = storageOf(mSegments[i]);
        // Exact comparison, written so that NaN counts as different. Intervals of 0.5 and 0.5
        // pass, 0.5 and 0.25 do not.
        if (!other || !(other->GetRegularInterval() == value))
            return false;
    }
    interval = value;
    return true;
}

bool ZDataSet::IndependentDataHasRegularInterval() const
{
    ZReadLocker locker(mLock.get());
    double interval;
    return RegularIntervalNoLock(true, interval);
}

bool ZDataSet::DependentDataHasRegularInterval() const
{
    ZReadLocker locker(mLock.get());
    double interval;
    return RegularIntervalNoLock(false, interval);
}

double ZDataSet::GetIndependentDataInterval() const
{
    ZReadLocker locker(mLock.get());
    double interval;
    // A result of 0.0 means that the segments share no regular interval.
    return RegularIntervalNoLock(true, interval) ? interval : 0.0;
}

double ZDataSet::GetDependentDataInterval() const
{
    ZReadLocker locker(mLock.get());
    double interval;
    return RegularIntervalNoLock(false, interval) ? interval : 0.0;
}

// Decided from the type and the recording mode, without looking at the data. Manual recording is
// left out even for times and row indexes.
bool ZDataSet::IndependentDataIsEverIncreasing() const
{
    return (mIndependentType == ZData::IndependentVariableType::Time ||
            mIndependentType == ZData::IndependentVariableType::RowIndex) &&
           GetRecordingMode() != ZData::RecordingMode::Manual;
}

// Checks the order inside each segment through its storage, and the order between segments by
// comparing the last value of one with the first of the next. A set without segments counts as
// sorted.
bool ZDataSet::IsDependentDataSortedAscending() const
{
    ZReadLocker locker(mLock.get());
    if (mSegments.isEmpty())
        return true;
    double previousLast = 0.0;
    for (int i = 0; i < mSegments.size(); ++i)
    {
        ZDataSegment* segment = mSegments[i];
        const unsigned int size = segment->GetSize();
        // An empty last segment behind others does not break the order. An empty one anywhere else
        // gives false further down, as does a single empty segment.
        if (i > 0 && i == mSegments.size() - 1 && size == 0)
            return true;
        IDataStorage* dependent = segment->GetDependentStorage();
        if (!dependent || !dependent->IsSortedAscending())
            return false;
        ZDataValue v;
        if (i > 0)
        {
            if (dependent->GetDataAtIndex(0, v) != DataError::NoError)
                return false;
            // The next segment must start higher by more than kEpsilon: one that ends at 3
            // followed by one that starts at 3 is not ascending.
            if (ZDoubleHelper::Compare(v.GetRealOrNaN(), previousLast, kEpsilon) <= 0)
                return false;
        }
        if (size == 0 || dependent->GetDataAtIndex(size - 1, v) != DataError::NoError)
            return false;
        // Kept for the comparison with the first value of the next segment.
        previousLast = v.GetRealOrNaN();
    }
    return true;
}

bool ZDataSet::IsStartValueOnInterval() const
{
    // The question has a meaning only with a regular interval, and only the owner can answer it
    // for this set's ID; otherwise the answer is false.
    if (!IndependentDataHasRegularInterval() || !mOwner)
        return false;
    return mOwner->IsStartValueOnInterval(mID);
}
