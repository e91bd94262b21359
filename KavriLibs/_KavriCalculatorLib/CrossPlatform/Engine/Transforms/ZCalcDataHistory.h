#pragma once
#include "HistoryPoint.h"
#include <cstddef>
#include <vector>

class ZDataPoint2D;

// The bounded look-back store of the history transforms: the last span points, oldest first. The points
// live in a ring that doubles while it fills, so a full history adds a row without allocating, and a
// large span typed into a formula costs only the rows actually seen.
class ZCalcDataHistory
{
public:
    // Walks the points from the oldest to the newest.
    class Iterator
    {
    public:
        Iterator(const ZCalcDataHistory* history, unsigned long index) : mHistory(history), mIndex(index) {}
        const HistoryPoint& operator*() const { return mHistory->At(mIndex); }
        const HistoryPoint* operator->() const { return &mHistory->At(mIndex); }
        Iterator& operator++()
        {
            ++mIndex;
            return *this;
        }
        bool operator==(const Iterator& other) const { return mIndex == other.mIndex; }
        bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }
        unsigned long Index() const { return mIndex; }

    private:
        const ZCalcDataHistory* mHistory;
        unsigned long mIndex;
    };

    ZCalcDataHistory() = default;

    // Removes every point.
    void SetHistorySpan(unsigned long span);
    unsigned long GetHistorySpan() const { return mSpan; }
    void ClearHistory();
    unsigned long GetCount() const { return mCount; }

    // Appends, dropping the oldest past the span; true once exactly span points are held.
    bool AddHistoryPoint(const HistoryPoint& point);
    bool AddHistoryPoint(const ZDataPoint2D& point);
    bool AddHistoryPoint(const ZDataPoint2D& point, const ZDataValue& z);
    // Keeps every point; the span grows with them.
    bool AddHistoryPointUnconditionally(const ZDataPoint2D& point);
    // The point n places before the newest (0 the newest).
    bool GetPreviousPoint(unsigned long n, HistoryPoint& point) const;
    // The union of the flags of every y, state byte cleared.
    unsigned int CompositeHistoryAttributes() const;

    Iterator Get1stHistoryPointIterator() const { return Iterator(this, 0); }
    Iterator GetEndHistoryPointIterator() const { return Iterator(this, mCount); }
    // Removes the points before it; it then points at the new oldest point.
    Iterator EraseIteratedPoints(Iterator& it);

private:
    const HistoryPoint& At(unsigned long index) const { return mRing[(mFirst + index) % mRing.size()]; }
    void Place(const HistoryPoint& point);
    void Grow();

    unsigned long mSpan = 0;
    std::vector<HistoryPoint> mRing;
    size_t mFirst = 0;
    unsigned long mCount = 0;
};
