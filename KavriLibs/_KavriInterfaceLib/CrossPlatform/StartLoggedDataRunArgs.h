#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"
#include <QDateTime>

namespace Vorlan
{
// A run of logged data begins.
class StartLoggedDataRunArgs : public ZEventArgs
{
public:
    StartLoggedDataRunArgs(const QDateTime& startTime, int runIndex)
        : mStartTime(startTime), mRunIndex(runIndex)
    {
    }

    const QDateTime& GetStartTime() const { return mStartTime; }
    int GetRunIndex() const { return mRunIndex; }

private:
    QDateTime mStartTime;
    int mRunIndex;
};
} // namespace Vorlan
