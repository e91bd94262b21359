/*
 * Carries one replay time to event listeners as a copy that cannot be changed after construction.
 */
#pragma once
#include "ZDataValue.h"
#include "ZEventArgs.h"

namespace ZData
{
class ZDataReplayTimeUpdatedEventArgs : public ZEventArgs
{
public:
    explicit ZDataReplayTimeUpdatedEventArgs(const ZDataValue& time) : mTime(time) {}
    const ZDataValue& GetTime() const { return mTime; }

private:
    ZDataValue mTime;
};
} // namespace ZData
