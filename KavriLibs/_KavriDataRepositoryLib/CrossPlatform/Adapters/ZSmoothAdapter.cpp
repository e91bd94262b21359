/*
 * Replaces raw values with ones computed from a window of raw rows around each index. Single and
 * range reads both end in SmoothLocked, which asks the operator how many rows it wants on each
 * side, has FetchLocked add the missing ones to the window, and falls back to the raw value when
 * the window is not complete. The window, the rows read ahead and the known size are caches under
 * mLock. Notifications do not take that lock: they raise the atomic mChanges, and the next read
 * that holds the lock sees the difference and drops the caches.
 */
#include "ZSmoothAdapter.h"
#include "DomUtils.h"
#include "ZDataError.h"
#include <QDomElement>
#include <algorithm>

using ZData::DataError;

ZSmoothAdapter::ZSmoothAdapter(unsigned int rank) : ZDataAdapter(rank)
{
    mWindow.SetDataSpan(mSpan);
}

ZSmoothAdapter::~ZSmoothAdapter()
{
    DisconnectAllEvents();
    DisconnectFromUpstreamAdapter();
    // Declared last, so it is released at the end of this body, before the members, and the mutex
    // itself, are destroyed.
    std::lock_guard<std::mutex> wait(mLock);
}

ZAdapterToken ZSmoothAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()), QVariant(mSpan));
}

void ZSmoothAdapter::SetAdapterParameter1(const QVariant& value)
{
    bool ok = false;
    const unsigned int span = value.toUInt(&ok);
    if (ok)
        SetSpan(span);
}

void ZSmoothAdapter::SetSpan(unsigned int span)
{
    std::lock_guard<std::mutex> guard(mLock);
    // The limit is tested on the span already made odd, so an even span that would round up past
    // the maximum is refused too.
    if (span < 2 || (span | 1u) > ZSmoothOperator::kMaxSpan)
        return;
    // A span of 6 becomes 7 with a half span of 3; 6 / 2 and 7 / 2 agree, so halving the span as
    // given is enough. Operator and window must change together, since SmoothLocked compares the
    // window's size with what the operator asks for.
    mSpan = span | 1u;
    mHalfSpan = span / 2;
    mOperator.SetSmoothingSpanAlgorithm(mSpan, ZSmoothOperator::SavitzkyGolay);
    mWindow.SetDataSpan(mSpan);
}

void ZSmoothAdapter::ForgetChangedRowsLocked() const
{
    const unsigned int changes = mChanges.load(std::memory_order_acquire);
    if (changes == mRowsChanges)
        return;
    // The count loaded above is stored, not a fresh one: a change reported in between still
    // differs at the next call and drops the rows again.
    mRowsChanges = changes;
    // Setting the span it already has is what empties the window.
    mWindow.SetDataSpan(mWindow.GetSpan());
    mAhead.resize(0);
    mReadAhead = 1;
    mKnownSize = 0;
}

bool ZSmoothAdapter::WindowInsideKnownRowsLocked(unsigned int index) const
{
    ForgetChangedRowsLocked();
    // At least a full span: the operator keeps it, and the window reaches no end but the first.
    const unsigned int span = mOperator.GetRequestedSpan();
    // The index is tested before the subtraction, which would otherwise wrap. With span 7 and 100
    // known rows, index 96 passes (100 - 96 = 4 > 3, its window ends at row 99) and index 97 does
    // not.
    return mKnownSize >= span && index < mKnownSize && mKnownSize - index > span / 2;
}

void ZSmoothAdapter::NoteSizeLocked(unsigned int size, unsigned int changes) const
{
    ForgetChangedRowsLocked();
    // The caller must load changes before it reads the size. A change reported in between then
    // makes the counts differ, and the size, which may be out of date, is not kept.
    if (mRowsChanges == changes)
        mKnownSize = size;
}

unsigned int ZSmoothAdapter::FetchLocked(unsigned int first, unsigned int last, bool movingOn,
                                         const KnownRows& known) const
{
    const unsigned int need = last - first + 1;
    // The sum is made in 64 bits so that a run ending near the top of the unsigned range does not
    // wrap. A run of zero rows never holds anything, which is how an empty KnownRows is passed
    // over.
    const auto holds = [first, last](unsigned int from, unsigned int count)
    { return first >= from && quint64(last) < quint64(from) + count; };
    const ZDataValue* rows = nullptr;
    unsigned int got = need;
    if (holds(known.first, known.count))
    {
        rows = known.values + (first - known.first);
    }
    else if (movingOn && holds(mAheadFirst, unsigned(mAhead.size())))
    {
        rows = mAhead.constData() + (first - mAheadFirst);
    }
    else
    {
        // A window that moves on reads twice as far ahead each time, up to a block; one that jumps reads
        // itself alone. A read ahead that fails is made again for the rows needed.
        const ZDataAdapter* upstream = GetUpstreamAdapter();
        // Moving on one row at a time from a fresh start reads 1 row, then 2, then 4, and so on up
        // to kMaxReadAhead; the moves in between are served from mAhead without an upstream read.
        const unsigned int wanted = movingOn ? std::max(need, mReadAhead) : need;
        got = wanted;
        unsigned int code = upstream->GetDataRangeAtIndex(first, got, mAhead);
        if (code != DataError::NoError && wanted > need)
        {
            got = need;
            code = upstream->GetDataRangeAtIndex(first, got, mAhead);
        }
        if (code != DataError::NoError)
        {
            // Emptied so that a later call cannot take what a failed read left behind for valid
            // rows.
            mAhead.resize(0);
            return code;
        }
        mAheadFirst = first;
        mReadAhead = movingOn ? std::min(2 * wanted, kMaxReadAhead) : 1;
        // Only the needed rows go into the window, and no more than the upstream both reported and
        // delivered. A short read is not an error here: SmoothLocked notices the incomplete window
        // and gives the raw value.
        got = std::min({need, got, unsigned(mAhead.size())});
        rows = mAhead.constData();
    }
    bool appended = true;
    for (unsigned int i = 0; i < got && appended; ++i)
        appended = mWindow.AppendDataValue(first + i, rows[i]);
    // A refused row would leave a gap, so the window starts again empty. The code stays NoError,
    // and the caller falls back to the raw value because the size does not match.
    if (!appended)
        mWindow.SetDataSpan(mOperator.GetCurrentSpan() | 1u);
    return DataError::NoError;
}

unsigned int ZSmoothAdapter::SmoothLocked(unsigned int index, unsigned int size, ZDataValue& value,
                                          bool rawKnown, const KnownRows& known) const
{
    ForgetChangedRowsLocked();
    if (mOperator.NotifyDataSize(size))
        mWindow.SetDataSpan(mOperator.GetCurrentSpan() | 1u);
    int left = 0;
    int right = 0;
    unsigned int code = DataError::NoError;
    if (mOperator.GetNumLeftRightSuggestion(int(index), int(size), left, right))
    {
        // For index 10 with 3 rows on each side this asks for rows 7 to 13, and the window must
        // then hold exactly 3 + 3 + 1 = 7 values.
        unsigned int first = index - unsigned(left);
        unsigned int last = index + unsigned(right);
        bool appendable = false;
        // The emptiness test runs after the adjustment and so sees the window as that left it:
        // rows still held mean it moves on, an empty window means a jump.
        if (mWindow.AdjustIndicesForAppend(first, last, appendable) && appendable)
            code = FetchLocked(first, last, !mWindow.GetValues().isEmpty(), known);
        const QVector<ZDataValue>& window = mWindow.GetValues();
        if (code == DataError::NoError && window.size() == left + right + 1)
        {
            value = mOperator.Smooth(int(index), left, right, window);
            return DataError::NoError;
        }
    }
    // Unsmoothed: the raw value, read now when not given.
    if (!rawKnown)
    {
        const unsigned int raw = GetUpstreamAdapter()->GetDataAtIndex(index, value);
        if (raw != DataError::NoError)
            return raw;
    }
    // A failed fetch keeps its own code although value holds the raw row; NoError here means the
    // row is simply given unsmoothed.
    return code;
}

unsigned int ZSmoothAdapter::GetDataAtIndex(unsigned int index, ZDataValue& value) const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    if (upstream != nullptr)
    {
        // The block ends before the size is read, because std::mutex cannot be taken again below
        // by the thread that still holds it.
        std::lock_guard<std::mutex> guard(mLock);
        if (WindowInsideKnownRowsLocked(index))
            return SmoothLocked(index, mKnownSize, value, false, KnownRows());
    }
    const unsigned int changes = mChanges.load(std::memory_order_acquire);
    const unsigned int size = upstream != nullptr ? upstream->GetDataSize() : 0;
    // Two rows or fewer, and a missing upstream, are left to the base class without smoothing.
    if (size <= 2)
        return ZDataAdapter::GetDataAtIndex(index, value);
    std::lock_guard<std::mutex> guard(mLock);
    NoteSizeLocked(size, changes);
    // Past the end the upstream's own answer decides.
    if (index >= size)
    {
        // Rows may have been appended since the size was read. A value found here is passed on as
        // already known, so it is not read twice.
        const unsigned int code = upstream->GetDataAtIndex(index, value);
        if (code != DataError::NoError)
            return code;
        return SmoothLocked(index, size, value, true, KnownRows());
    }
    return SmoothLocked(index, size, value, false, KnownRows());
}

unsigned int ZSmoothAdapter::GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                 QVector<ZDataValue>& values) const
{
    const ZDataAdapter* upstream = GetUpstreamAdapter();
    const unsigned int changes = mChanges.load(std::memory_order_acquire);
    const unsigned int size = upstream != nullptr ? upstream->GetDataSize() : 0;
    if (size <= 2)
        return ZDataAdapter::GetDataRangeAtIndex(first, count, values);
    std::lock_guard<std::mutex> guard(mLock);
    NoteSizeLocked(size, changes);
    unsigned int code = upstream->GetDataRangeAtIndex(first, count, values);
    if (code != DataError::NoError || count == 0)
        return code;
    const unsigned int n = std::min<unsigned int>(count, unsigned(values.size()));
    ZDataValue* rows = values.data();
    for (unsigned int k = 0; k < n; ++k)
    {
        // The rows from k on are still raw, and move the window on without another read.
        const KnownRows known{rows + k, first + k, n - k};
        // Smoothing works on a copy because rows[k] is still a raw input of its own window. For a
        // read from row 100 with k = 2, the known rows begin at 102; rows 100 and 101 may already
        // be smoothed and must not enter the window again.
        ZDataValue smoothed = rows[k];
        code = SmoothLocked(first + k, size, smoothed, true, known);
        if (code == DataError::NoError)
            rows[k] = smoothed;
    }
    return code;
}

unsigned int ZSmoothAdapter::GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                                     ZDataValue& value) const
{
    // The base lookup settles the index; the value it found is then replaced by the smoothed one
    // at that index.
    const unsigned int code = ZDataAdapter::GetDataByIndependentVar(x, index, value);
    if (code != DataError::NoError)
        return code;
    return GetDataAtIndex(index, value);
}

unsigned int ZSmoothAdapter::GetCurrentDataValue(ZDataValue& value) const
{
    const unsigned int size = GetDataSize();
    // Guards the subtraction below, which would wrap for an empty column.
    if (size == 0)
        return DataError::UndefinedResult;
    return GetDataAtIndex(size - 1, value);
}

void ZSmoothAdapter::OnDataValuesChanged(ZData::IDataRead&, ZData::ZDataChangedEventArgs& args)
{
    // Appended rows leave the rows held as they were.
    if (args.ChangeAction != ZData::DataValueChangeAction::Appended)
        mChanges.fetch_add(1, std::memory_order_release);
    const unsigned int size = GetDataSize();
    if (size == 0 || !DataValuesChanged.HasDelegates())
        return;
    const unsigned int h = mSpan / 2;
    // With span 7 and 100 rows, a change to rows 2 to 98 is widened to 0 to 99: both ends are
    // clipped to the rows there are. The upper end is added in 64 bits so that it cannot wrap
    // before it is clipped.
    args.FirstIndex = args.FirstIndex <= h ? 0 : args.FirstIndex - h;
    const unsigned long long end = static_cast<unsigned long long>(args.LastIndex) + h;
    args.LastIndex = static_cast<unsigned int>(std::min<unsigned long long>(end, size - 1ull));
    // Raised after mChanges has moved on, so a listener that reads back at once does not get
    // values made from the old rows.
    DataValuesChanged.Raise(*this, args);
}

void ZSmoothAdapter::OnFrameBegin(ZData::IDataRead& sender)
{
    mChanges.fetch_add(1, std::memory_order_release);
    ZDataAdapter::OnFrameBegin(sender);
}

void ZSmoothAdapter::OnFrameEnd(ZData::IDataRead& sender)
{
    // Counted at the end as well as at the beginning, so rows cached while the frame was running
    // are dropped too.
    mChanges.fetch_add(1, std::memory_order_release);
    ZDataAdapter::OnFrameEnd(sender);
}

void ZSmoothAdapter::InsertAdapter(ZDataAdapter* adapter)
{
    ZDataAdapter::InsertAdapter(adapter);
    // Counted after the link has changed: counted before, a read in between could store the former
    // upstream's rows under the new count.
    mChanges.fetch_add(1, std::memory_order_release);
}

void ZSmoothAdapter::DisconnectFromUpstreamAdapter()
{
    ZDataAdapter::DisconnectFromUpstreamAdapter();
    mChanges.fetch_add(1, std::memory_order_release);
}

void ZSmoothAdapter::ForgetUpstreamRows()
{
    mChanges.fetch_add(1, std::memory_order_release);
}

void ZSmoothAdapter::Save(QDomElement& element)
{
    ZDataAdapter::Save(element);
    DomUtils::SetAttribute(element, "Count", QString::number(mSpan));
}

void ZSmoothAdapter::Open(QDomElement& element)
{
    ZDataAdapter::Open(element);
    if (!element.hasAttribute("Count"))
        return;
    bool ok = false;
    // Read as a signed number so that a negative count is rejected instead of turning into a huge
    // span. A missing or unusable attribute leaves the span as it is.
    const int count = element.attribute("Count").toInt(&ok);
    if (ok && count > 0)
        SetSpan(unsigned(count));
}
