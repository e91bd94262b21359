/*
 * Keeps a series' newest points in a ring described by its oldest slot and a count: logical index
 * i sits at slot (mFirst + i) modulo the ring's size. Bounded adds go through Place, which grows a
 * full ring, until the span is reached; from then on each new point displaces the oldest. Clearing
 * and erasing move only the indexes and keep the storage.
 */
#include "ZCalcDataHistory.h"
#include "ZDataPoint2D.h"
#include <algorithm>

namespace
{
constexpr size_t kFirstRoom = 8;
} // namespace

void ZCalcDataHistory::SetHistorySpan(unsigned long span)
{
    ClearHistory();
    mSpan = span;
}

void ZCalcDataHistory::ClearHistory()
{
    mFirst = 0;
    mCount = 0;
}

void ZCalcDataHistory::Grow()
{
    // A span of 20 makes the ring grow 8, 16, 20. Once the count has reached the span, no cap
    // applies and the ring doubles.
    size_t room = std::max(kFirstRoom, mRing.size() * 2);
    if (mCount < mSpan)
        room = std::min<size_t>(room, mSpan);
    std::vector<HistoryPoint> ring(room);
    // Copying oldest first unrolls a wrapped ring, which is why mFirst can return to 0.
    for (unsigned long i = 0; i < mCount; ++i)
        ring[i] = At(i);
    mRing.swap(ring);
    mFirst = 0;
}

void ZCalcDataHistory::Place(const HistoryPoint& point)
{
    if (mCount == mRing.size())
        Grow();
    mRing[(mFirst + mCount) % mRing.size()] = point;
    ++mCount;
}

bool ZCalcDataHistory::AddHistoryPoint(const HistoryPoint& point)
{
    if (mSpan == 0)
        return true;
    if (mCount == mSpan)
    {
        // Full: the oldest goes, the newest takes the next slot (the oldest's, when the ring is just full).
        mRing[(mFirst + mCount) % mRing.size()] = point;
        mFirst = (mFirst + 1) % mRing.size();
        return true;
    }
    Place(point);
    return mCount == mSpan;
}

bool ZCalcDataHistory::AddHistoryPoint(const ZDataPoint2D& point)
{
    return AddHistoryPoint(HistoryPoint{point.x, point.y, point.x});
}

bool ZCalcDataHistory::AddHistoryPoint(const ZDataPoint2D& point, const ZDataValue& z)
{
    return AddHistoryPoint(HistoryPoint{point.x, point.y, z});
}

bool ZCalcDataHistory::AddHistoryPointUnconditionally(const ZDataPoint2D& point)
{
    Place(HistoryPoint{point.x, point.y, point.x});
    // GetPreviousPoint refuses any n at or past the span, so the span must cover every point held.
    mSpan = std::max(mSpan, mCount);
    return true;
}

bool ZCalcDataHistory::GetPreviousPoint(unsigned long n, HistoryPoint& point) const
{
    if (n >= mSpan || n >= mCount)
        return false;
    point = At(mCount - 1 - n);
    return true;
}

unsigned int ZCalcDataHistory::CompositeHistoryAttributes() const
{
    unsigned int flags = 0;
    for (unsigned long i = 0; i < mCount; ++i)
        flags = ZDataValue::CompositeAttributes(At(i).y, flags);
    return flags;
}

ZCalcDataHistory::Iterator ZCalcDataHistory::EraseIteratedPoints(Iterator& it)
{
    const unsigned long erased = std::min(it.Index(), mCount);
    // A ring that never held a point has size 0, and the modulo must not run on it.
    if (!mRing.empty())
        mFirst = (mFirst + erased) % mRing.size();
    mCount -= erased;
    it = Get1stHistoryPointIterator();
    return it;
}
