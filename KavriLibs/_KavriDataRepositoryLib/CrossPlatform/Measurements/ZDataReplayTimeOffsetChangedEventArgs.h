#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZDataReplayTimeOffsetChangedEventArgs : public ZEventArgs
{
public:
    explicit ZDataReplayTimeOffsetChangedEventArgs(double offset) : mOffset(offset) {}
    // Seconds of the time sync's time against the data.
    double GetOffset() const { return mOffset; }

private:
    double mOffset;
};
} // namespace ZData
