#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"
#include <QDateTime>

namespace Vorlan
{
// A run of logged data begins: when it was recorded, and the download query's second answer.
class StartLoggedDataRunArgs : public ZEventArgs
{
public:
    StartLoggedDataRunArgs(const QDateTime& startTime, const QDateTime& endTime, bool secondAnswer)
        : mStartTime(startTime), mEndTime(endTime), mSecondAnswer(secondAnswer)
    {
    }
    StartLoggedDataRunArgs(const QDateTime& startTime, int runIndex)
        : mStartTime(startTime), mEndTime(startTime), mRunIndex(runIndex)
    {
    }

    const QDateTime& GetStartTime() const { return mStartTime; }
    const QDateTime& GetEndTime() const { return mEndTime; }
    bool GetSecondAnswer() const { return mSecondAnswer; }
    int GetRunIndex() const { return mRunIndex; }

private:
    QDateTime mStartTime;
    QDateTime mEndTime;
    bool mSecondAnswer = false;
    int mRunIndex = 0;
};
} // namespace Vorlan
