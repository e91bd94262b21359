#pragma once
#include "ZSelection.h"
#include "ZSelectionList.h"
#include "ZSelectionResult.h"
#include "ZThreadCompletionArgs.h"
#include "ZThreadCompletionCallback.h"
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>

namespace ZData
{
class IDataRead;
class IRepository;
} // namespace ZData
class ZDataBundle;

// Finds the rows of an x and a y column that lie inside both value ranges, one run of consecutive rows at
// a time, and rebuilds the two columns' selection sets from the runs on the thread that owns them.
class ZSelectionThread : public QThread
{
public:
    class ZUpdateSelectionArgs : public ZThreadCompletionArgs
    {
    public:
        ZSelection xSelection;
        ZSelection ySelection;
        ZSelectionResult result;
    };

    // Rows read per block, so that no read holds a column for long and a new request is seen quickly.
    static constexpr unsigned int kBlockRows = 10000;
    // How long StopWorkerThread waits for the worker to end, unless it is told otherwise.
    static constexpr unsigned long kStopWaitMs = 5000;

    // Bound to the message queue of the constructing (owner) thread. repository is where the runs of a time
    // or index column are looked up; null keeps them on the column's own token.
    explicit ZSelectionThread(ZData::IRepository* repository, unsigned long stopWaitMs = kStopWaitMs);
    // Stops the worker and waits for its end, however long a data read holds it.
    ~ZSelectionThread() override;

    ZSelectionThread(const ZSelectionThread&) = delete;
    ZSelectionThread& operator=(const ZSelectionThread&) = delete;

    // Owner thread.
    void UpdateSelections(const ZSelection& xSelection, const ZSelection& ySelection, ZData::IDataRead* xData,
                          ZData::IDataRead* yData);
    // False when the worker did not end within the wait.
    bool StopWorkerThread();
    // The selections changed under the worker: a scan in progress is abandoned.
    void CancelScan();
    void OnUpdateSelection(ZUpdateSelectionArgs args);

    // Worker thread.
    void CheckForSelections();
    unsigned int FindSelectionMidpoint(int count, unsigned int defaultIndex, const ZDataValue& defaultX,
                                       const ZDataValue& defaultY, ZDataValue& x, ZDataValue& y);

    // One internal index-range selection per run of the last scan.
    ZSelectionList GetResults() const;

protected:
    void run() override;

private:
    bool Interrupted() const { return mStop.load() || mPending.load() || mCancel.load(); }
    void DoUpdateSelection(ZSelection xSelection, ZSelection ySelection, ZSelectionResult result);
    // Empties the input's set, puts the user selection back and adds the runs to it, all silently.
    void RebuildSet(ZDataBundle& bundle, ZSelection& selection, bool skipTimeOrIndex);

    // Not owned: the repository outlives the selection manager that makes the worker.
    ZData::IRepository* const mRepository;
    const unsigned long mStopWaitMs;
    mutable QMutex mMutex;
    QWaitCondition mWake;
    ZSelection mXSelection;
    ZSelection mYSelection;
    ZData::IDataRead* mXData = nullptr;
    ZData::IDataRead* mYData = nullptr;
    // Written under the mutex; read without it before every row.
    std::atomic<bool> mStop{false};
    std::atomic<bool> mPending{false};
    std::atomic<bool> mCancel{false};
    ZSelectionList mResults;

    QMutex mCallbackMutex;
    std::unique_ptr<ZThreadCompletionCallback<ZUpdateSelectionArgs>> mCallback;
};
