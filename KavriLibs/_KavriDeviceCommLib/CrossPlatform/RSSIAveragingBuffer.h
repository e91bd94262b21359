#pragma once
#include "RssiBufferStats.h"

#include <QMutex>

#include <vector>

// The last few (RSSI, TX power) readings of a device as a ring; written by back-end threads while
// the hardware manager reads the averages.
class RSSIAveragingBuffer
{
public:
    static constexpr int kSize = 5;
    static constexpr int kNoReading = 127; // the radio's RSSI when it has none
    static constexpr int kEmptyAverageRSSI = -64;
    static constexpr int kEmptyAverageTXPower = -1;

    RSSIAveragingBuffer();

    void PushValue(int rssi, int txPower);
    int GetAverageRSSI() const;
    int GetAverageTXPower() const;
    RssiBufferStats GetBufferStats() const;
    // Keeps only the newest reading.
    void Clear();

private:
    struct Pair
    {
        int rssi;
        int txPower;
    };

    void PushLocked(const Pair& pair);
    // The truncated mean of one field, `empty` for an empty ring.
    int Average(int Pair::*field, int empty) const;

    mutable QMutex mMutex;
    int mIndex = 0;
    std::vector<Pair> mRing;
};
