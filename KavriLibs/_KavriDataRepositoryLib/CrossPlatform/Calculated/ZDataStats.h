#pragma once
#include "ISavable.h"
#include "ZEventHandlerHost.h"
#include "ZPhysicalQuantity.h"
#include "ZStatisticsInfo.h"
#include <QList>

class QDomElement;

// The statistics of one column, at the positions of ZStatisticsInfo::Statistic. A data set keeps one
// read from its document element's "Statistics" child.
class ZDataStats : public ISavable, public ZEventHandlerHost
{
public:
    // Statistics from the minimum up to here are saved.
    static constexpr int kSavedCount = ZStatisticsInfo::Area + 1;

    ZDataStats();
    ~ZDataStats() override = default;

    ZDataStats(const ZDataStats&) = delete;
    ZDataStats& operator=(const ZDataStats&) = delete;

    void Save(QDomElement& element) override;
    // Reads the saved statistics; the result counts as complete.
    void Open(QDomElement& element) override;

    const QList<ZPhysicalQuantity>& GetCurrentStatistics() const { return mCurrent; }
    bool IsComplete() const { return mComplete; }
    unsigned int GetPercentComplete() const { return mPercentComplete; }

private:
    QList<ZPhysicalQuantity> mCurrent;
    unsigned int mPercentComplete = 0;
    bool mComplete = false;
};
