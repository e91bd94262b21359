#pragma once
#include "ISavable.h"
#include "ZDataStatsCompleteArgs.h"
#include "ZEventHandlerHost.h"
#include "ZPhysicalQuantity.h"
#include "ZStatisticsInfo.h"
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>

class QDomElement;
class ZDataStatsCalculation;

namespace ZData
{
class IDataBundle;
class IDataRead;
class ZBundleDataChangedEventArgs;
class ZDataBundleDeletedEventArgs;
class ZDataChangedEventArgs;
class ZInputAdapterChangedEventArgs;
class ZInputUnitChangedEventArgs;
class ZSelectionEventArgs;
class ZSelectionUpdatedEventArgs;
} // namespace ZData

// The statistics of one column, at the positions of ZStatisticsInfo::Statistic. A data input owns one
// created on demand; a data set keeps one read from its document element's "Statistics" child.
//
// It follows the column's and the bundle's events, restarts or continues its worker thread
// (ZDataStatsCalculation), takes the worker's results on its own thread and reports them through the
// column's StatsCalculationComplete event. Every operation runs on the thread that raises those events.
// When that thread has no message queue to take posted results, the worker's passes run in it instead.
class ZDataStats : public ISavable, public ZEventHandlerHost
{
public:
    // Statistics from the minimum up to here are saved.
    static constexpr int kSavedCount = ZStatisticsInfo::Area + 1;
    // Calculation modes: from the first row, or over the rows appended since the last pass.
    static constexpr int kRestart = 1;
    static constexpr int kContinue = 3;

    // How often the worker looks again at a column that is still recorded, unless it is told otherwise.
    static constexpr unsigned int kDefaultPollMs = 200;

    explicit ZDataStats(unsigned int pollMs = kDefaultPollMs);
    ~ZDataStats() override;

    ZDataStats(const ZDataStats&) = delete;
    ZDataStats& operator=(const ZDataStats&) = delete;

    void Save(QDomElement& element) override;
    // Reads the saved statistics; the result counts as complete.
    void Open(QDomElement& element) override;

    // The column summarised, its index in the bundle and the bundle's other column (for the area and the
    // selections), or null.
    void SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex, ZData::IDataRead* independent);
    // The bundle whose selections limit the statistics and whose changes restart them.
    void SetBundle(ZData::IDataBundle* bundle);
    ZData::IDataBundle* GetBundle() const { return mBundle; }
    void SetUsePreviewDataForStats(bool use);
    // Mode 0 or 1 starts over from the first row, mode 3 goes on over the rows not yet covered; false when
    // nothing was asked of a worker (another mode, statistics switched off, or a column without data).
    bool CalculateStatistics(int mode, const QString& name);
    // Stops following new data; the last result stays.
    void StopCalculatingStatistics();
    // Ends and deletes the worker; the next restart builds a new one.
    void StopStatisticsThread();
    void DoNotCalculateStats(bool off);
    // The latest result; the last complete one while a live column is being recalculated.
    void ReportStatistics(ZStatisticsInfo& info) const;
    // Minimum and maximum of every usable value at once, then the current statistics.
    void CalculateStatsInline(QList<ZPhysicalQuantity>& statistics);
    // The worker's result, on this object's thread.
    void OnStatsComplete(ZDataStatsCompleteArgs args);

    const QList<ZPhysicalQuantity>& GetCurrentStatistics() const { return mCurrent; }
    bool IsComplete() const { return mComplete; }
    unsigned int GetPercentComplete() const { return mPercentComplete; }
    bool IsFollowing() const { return mFollowing; }
    // The worker thread has finished and waits for the next request.
    bool IsWorkerWaiting() const;
    const QString& GetThreadName() const { return mThreadName; }
    ZDataStatsCalculation* GetWorker() const { return mWorker.get(); }

private:
    void OnDataValuesHaveChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args);
    void OnBeginFrame(ZData::IDataRead& sender);
    void OnEndFrame(ZData::IDataRead& sender);
    void OnBundleDeleted(ZData::IDataBundle& sender, ZData::ZDataBundleDeletedEventArgs& args);
    void OnSelectionAdded(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionActivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionUpdated(ZData::IDataBundle& sender, ZData::ZSelectionUpdatedEventArgs& args);
    void OnSelectionDeactivated(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnSelectionDeleted(ZData::IDataBundle& sender, ZData::ZSelectionEventArgs& args);
    void OnBundleDataChanged(ZData::IDataBundle& sender, ZData::ZBundleDataChangedEventArgs& args);
    void OnUnitChanged(ZData::IDataBundle& sender, ZData::ZInputUnitChangedEventArgs& args);
    void OnInputAdapterChanged(ZData::IDataBundle& sender, ZData::ZInputAdapterChangedEventArgs& args);

    void Restart();
    void RestartWhenSelected();
    void StartStatisticsThread(const QString& name);
    // Hands the mode to the worker: to its thread, or run here when this thread cannot take posted results.
    void RunWorker(unsigned int mode);
    // Keeps a complete current list as the last complete one and starts a fresh one.
    void BuildStats();
    void CalculateMinAndMaxInline();
    void DoStatsComplete(const QList<ZPhysicalQuantity>& statistics, bool complete, unsigned int percent);
    bool IsLive() const;

    QList<ZPhysicalQuantity> mCurrent;
    QList<ZPhysicalQuantity> mLastComplete;
    std::unique_ptr<ZDataStatsCalculation> mWorker;
    const unsigned int mPollMs;
    unsigned int mPercentComplete = 0;
    // Set by every restart; the next append sends one continue.
    bool mRestartMarker = true;
    bool mComplete = false;
    ZData::IDataRead* mDependent = nullptr;
    ZData::IDataRead* mIndependent = nullptr;
    unsigned int mInputIndex = 0xFFFFFFFFu;
    ZData::IDataBundle* mBundle = nullptr;
    bool mStopRequested = false;
    bool mFollowing = false;
    bool mDisabled = false;
    // A user-entered column: its appends are not polled for, each one continues.
    bool mDataGroup2 = false;
    bool mEmptied = false;
    bool mUsePreview = false;
    // The worker's passes run here (this thread has no message queue).
    bool mInline = false;
    // Counts the runs in this thread, so that results of a run that a handler superseded are dropped.
    unsigned int mInlineRun = 0;
    QString mThreadName;
    QMutex mStopMutex;
};
