#pragma once
#include "ISavable.h"
#include "ZEventHandlerHost.h"
#include "ZPhysicalQuantity.h"
#include "ZStatisticsInfo.h"
#include <QList>
#include <QString>

class QDomElement;

namespace ZData
{
class IDataBundle;
class IDataRead;
class ZDataChangedEventArgs;
} // namespace ZData

// The statistics of one column, at the positions of ZStatisticsInfo::Statistic. A data input owns one
// created on demand; a data set keeps one read from its document element's "Statistics" child.
// Calculations run on the calling thread and report through the column's StatsCalculationComplete event.
class ZDataStats : public ISavable, public ZEventHandlerHost
{
public:
    // Statistics from the minimum up to here are saved.
    static constexpr int kSavedCount = ZStatisticsInfo::Area + 1;
    // Rows read from the column at a time.
    static constexpr unsigned int kBlockSize = 10000;
    // Calculation modes: from the first row, or over the rows appended since the last pass.
    static constexpr int kRestart = 1;
    static constexpr int kContinue = 3;

    ZDataStats();
    ~ZDataStats() override;

    ZDataStats(const ZDataStats&) = delete;
    ZDataStats& operator=(const ZDataStats&) = delete;

    void Save(QDomElement& element) override;
    // Reads the saved statistics; the result counts as complete.
    void Open(QDomElement& element) override;

    // The column summarised, its index in the bundle and the bundle's other column (for the area), or null.
    void SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex, ZData::IDataRead* independent);
    void SetBundle(ZData::IDataBundle* bundle) { mBundle = bundle; }
    ZData::IDataBundle* GetBundle() const { return mBundle; }
    void SetUsePreviewDataForStats(bool use) { mUsePreview = use; }
    // Mode 0 or 1 starts over from the first row, mode 3 goes on over the rows not yet covered; false when
    // nothing was calculated (another mode, statistics switched off, or a column without data).
    bool CalculateStatistics(int mode, const QString& name);
    // Stops following new data; the last result stays.
    void StopCalculatingStatistics();
    // No worker runs beside the calling thread, so there is nothing to end.
    void StopStatisticsThread() {}
    void DoNotCalculateStats(bool off) { mDisabled = off; }
    // The latest result; the last complete one while a live column is being recalculated.
    void ReportStatistics(ZStatisticsInfo& info) const;
    // Minimum and maximum of every value at once, then the current statistics.
    void CalculateStatsInline(QList<ZPhysicalQuantity>& statistics);

    const QList<ZPhysicalQuantity>& GetCurrentStatistics() const { return mCurrent; }
    bool IsComplete() const { return mComplete; }
    unsigned int GetPercentComplete() const { return mPercentComplete; }
    bool IsFollowing() const { return mFollowing; }
    const QString& GetThreadName() const { return mThreadName; }

private:
    void OnDataValuesHaveChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args);
    void OnEndFrame(ZData::IDataRead& sender);
    void Restart();
    // Keeps a complete current list as the last complete one and starts a fresh one.
    void BuildStats();
    // Folds the rows not yet covered into the current list.
    void RunPass();
    void CalculateMinAndMaxInline();
    void DoStatsComplete(const QList<ZPhysicalQuantity>& statistics, bool complete, unsigned int percent);
    bool IsLive() const;

    QList<ZPhysicalQuantity> mCurrent;
    QList<ZPhysicalQuantity> mLastComplete;
    unsigned int mPercentComplete = 0;
    bool mComplete = false;
    ZData::IDataRead* mDependent = nullptr;
    ZData::IDataRead* mIndependent = nullptr;
    unsigned int mInputIndex = 0xFFFFFFFFu;
    ZData::IDataBundle* mBundle = nullptr;
    bool mStopRequested = false;
    bool mFollowing = false;
    bool mDisabled = false;
    bool mEmptied = false;
    bool mUsePreview = false;
    QString mThreadName;
    // Running sums and progress of the current pass.
    double mSum = 0.0;
    double mSumOfSquares = 0.0;
    unsigned int mRowsCovered = 0;
    unsigned int mCount = 0;
    ZDataValue mPreviousX;
    ZDataValue mPreviousY;
};
