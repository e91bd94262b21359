#pragma once
#include "ZEventArgs.h"
#include "ZPhysicalQuantity.h"
#include <QList>

// A statistics worker's result, handed to the owner's thread: the nine statistics at the positions of
// ZStatisticsInfo::Statistic, whether they cover every row, and how many of the rows (in percent).
class ZDataStatsCompleteArgs : public ZEventArgs
{
public:
    ZDataStatsCompleteArgs() = default;
    ZDataStatsCompleteArgs(const QList<ZPhysicalQuantity>& statistics, bool complete, unsigned int percent)
        : mStatistics(statistics), mComplete(complete), mPercentComplete(percent)
    {
    }

    const QList<ZPhysicalQuantity>& GetStatistics() const { return mStatistics; }
    bool IsComplete() const { return mComplete; }
    unsigned int GetPercentComplete() const { return mPercentComplete; }

private:
    QList<ZPhysicalQuantity> mStatistics;
    bool mComplete = false;
    unsigned int mPercentComplete = 0;
};
