/*
 * Smooths a device's signal readings over a ring of the last five pairs, with one mutex guarding
 * the ring and its index. PushValue drops readings without an RSSI, so the averages and statistics
 * work on real values only.
 */
#include "RSSIAveragingBuffer.h"

#include <QMutexLocker>

#include <algorithm>

RSSIAveragingBuffer::RSSIAveragingBuffer()
{
    mRing.reserve(kSize);
}

void RSSIAveragingBuffer::PushValue(int rssi, int txPower)
{
    if (rssi == kNoReading)
        return;
    QMutexLocker lock(&mMutex);
    PushLocked(Pair{rssi, txPower});
}

// The caller must hold mMutex; Clear relies on this to empty and refill the ring under one lock.
void RSSIAveragingBuffer::PushLocked(const Pair& pair)
{
    if (int(mRing.size()) < kSize)
        mRing.push_back(pair);
    else
        mRing[size_t(mIndex)] = pair;
    // The index names the next slot to write, which is the oldest reading once the ring is full.
    mIndex = (mIndex + 1) % kSize;
}

int RSSIAveragingBuffer::Average(int Pair::*field, int empty) const
{
    QMutexLocker lock(&mMutex);
    if (mRing.empty())
        return empty;
    int sum = 0;
    for (const Pair& pair : mRing)
        sum += pair.*field;
    // Division drops the fraction toward zero: -61 and -62 sum to -123 and average -61.
    return sum / int(mRing.size());
}

int RSSIAveragingBuffer::GetAverageRSSI() const
{
    return Average(&Pair::rssi, kEmptyAverageRSSI);
}

int RSSIAveragingBuffer::GetAverageTXPower() const
{
    return Average(&Pair::txPower, kEmptyAverageTXPower);
}

RssiBufferStats RSSIAveragingBuffer::GetBufferStats() const
{
    QMutexLocker lock(&mMutex);
    if (mRing.empty())
        return RssiBufferStats{0, kEmptyAverageRSSI, kEmptyAverageRSSI, kEmptyAverageRSSI};
    RssiBufferStats stats{int(mRing.size()), 0, kNoReading, -128};
    int sum = 0;
    for (const Pair& pair : mRing)
    {
        sum += pair.rssi;
        stats.minimum = std::min(stats.minimum, pair.rssi);
        stats.maximum = std::max(stats.maximum, pair.rssi);
    }
    stats.average = sum / stats.count;
    return stats;
}

void RSSIAveragingBuffer::Clear()
{
    QMutexLocker lock(&mMutex);
    if (mRing.empty())
    {
        mIndex = 0;
        mRing.reserve(kSize);
        return;
    }
    // The newest pair sits just before the index; index 0 with a filled ring means it wrapped, so
    // slot 4 is meant.
    const Pair newest = mRing[size_t(mIndex == 0 ? kSize - 1 : mIndex - 1)];
    mRing.clear();
    mIndex = 0;
    mRing.reserve(kSize);
    PushLocked(newest);
}
