#pragma once
#include "ICallbackWithOutput.h"
#include "ZDataStatsCompleteArgs.h"
#include "ZDataValue.h"
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ZData
{
class IDataBundle;
class IDataInfo;
class IDataRead;
} // namespace ZData

// The worker thread of one ZDataStats: reads the column in blocks, folds every counted row into running
// sums, follows a column that is still being recorded, and posts its results through the completion
// callback. Requests come from the owner's thread; a restart takes effect at the next row.
//
// What the worker needs of the inputs' data sets and of the bundle is read on the owner's thread when the
// inputs or the bundle are given, since neither may be read while the owner changes them; the worker
// itself only reads values, sizes and the data set's activity flags.
class ZDataStatsCalculation : public QThread
{
public:
    typedef ICallbackWithOutput<ZDataStatsCompleteArgs> CompletionCallback;

    // The owner's requests (the mode of RunStatFunction): 0 or 1 from the first row, 3 on from the rows
    // already covered.
    static constexpr unsigned int kRestart = 1;
    static constexpr unsigned int kContinue = 3;
    // Rows read per call and per input.
    static constexpr unsigned int kBlockSize = 10000;

    // `pollMs`: the pause between polls of a column that is still recorded; the owner's wait for a running
    // pass to end is 2.5 times it.
    ZDataStatsCalculation(const QString& name, unsigned int pollMs);
    // Ends the thread and waits for it, however long its last read takes: a QThread destroyed while it runs
    // takes the process down.
    ~ZDataStatsCalculation() override;

    ZDataStatsCalculation(const ZDataStatsCalculation&) = delete;
    ZDataStatsCalculation& operator=(const ZDataStatsCalculation&) = delete;

    // --- Owner thread ---
    // Takes ownership; null removes the callback, after which nothing is posted.
    void SetCompletionCallback(CompletionCallback* callback);
    void SetInputs(ZData::IDataRead* dependent, unsigned int inputIndex, ZData::IDataRead* independent);
    // Takes the bundle's selection use and time or index inputs as they are now.
    void SetCalculationBundle(ZData::IDataBundle* bundle);
    void BuildStats(const QList<ZPhysicalQuantity>& statistics);
    void SetUsePreviewData(bool use) { mUsePreview = use; }
    void ClearStopRecordingStats() { mStopRecording = false; }
    void SetMode(unsigned int mode) { mMode = mode; }
    void RunStatFunction();
    // With true, waits for a running pass to end: afterwards the worker reads nothing of the inputs until
    // the next request.
    void SetStopRecordingStats(bool stop);
    bool IsExiting() const { return mExit; }
    // Idle and waiting for a request: it reads no row until one comes.
    bool IsWaitingForWork() const { return mWaitingForWork; }

    // Does what RunStatFunction asks in the calling thread and answers the results it would have posted,
    // in order. For an owner whose thread has no message queue to take posted results.
    std::vector<ZDataStatsCompleteArgs> RunInline();

    QList<ZPhysicalQuantity> GetStatistics() const;
    unsigned int GetRowsCovered() const;

    // Whether a value of the column summarised counts: a real number, neither excluded nor (unless preview
    // values count) a preview value.
    static bool IsCountedValue(const ZDataValue& y, bool usePreview);

protected:
    void run() override;

private:
    // What the worker knows of one bundle input.
    struct BundleInput
    {
        bool usingSelections = false;
        bool indexOrTime = false;
    };
    // The inputs as the owner gave them, with what the pass needs of their data sets.
    struct Inputs
    {
        ZData::IDataRead* dependent = nullptr;
        ZData::IDataRead* independent = nullptr;
        ZData::IDataInfo* dependentInfo = nullptr;
        bool independentHasInfo = false;
        bool dependentIsTime = false;
        bool dependentIsIndex = false;
        unsigned int inputIndex = 0xFFFFFFFFu;
        QVector<BundleInput> bundleInputs;
    };
    // Everything a pass adds up, kept between passes; the working copy of one block.
    struct Totals
    {
        QList<ZPhysicalQuantity> statistics;
        // The sum is compensated (Neumaier) so that the mean does not drift over long columns; the
        // deviation comes from the sum of squared differences from the mean (Welford), which does not
        // cancel for values far from zero. The area is compensated too.
        double sum = 0.0;
        double sumCompensation = 0.0;
        double squares = 0.0;
        double area = 0.0;
        double areaCompensation = 0.0;
        unsigned int rowsCovered = 0;
        unsigned int count = 0;
        ZDataValue previousX;
        ZDataValue previousY;
    };

    void WakeOrStart();
    void Wake();
    // Waits on the pass-done condition while a pass runs, at most the handshake interval.
    void AwaitPassEnd();
    bool ContinueCalculatingStats();
    // What one pass covers and how it counts, read when it starts.
    struct Pass
    {
        bool live = false;
        bool usePreview = false;
        bool usesSelections = false;
        // x values are read (for their exclusion or selection), used (for the area and the selection
        // test), and whether their exclusion counts.
        bool readX = false;
        bool useX = false;
        bool xExclusion = false;
        unsigned int rows = 0;
    };
    enum class BlockEnd
    {
        Done,
        // A restart, a stop or the end of the thread: the block's work is dropped.
        Interrupted,
        // A continue over a column that is not recorded: the next pass takes the block again.
        Superseded
    };

    void ResetStats();
    // The sums, counts and statistics; the flags stay.
    static void ResetTotals(Totals& totals);
    void CalculateStats();
    Pass PlanPass(const Inputs& inputs) const;
    // What the rows of one block add up to beside their counted values.
    struct BlockFold
    {
        double minimum = 0.0;
        double maximum = 0.0;
        unsigned int count = 0;
        bool areaValid = false;
        double area = 0.0;
        double areaCompensation = 0.0;
        ZDataValue previousX;
        ZDataValue previousY;
    };
    // Folds the block read into mYs and mXs into the working copy.
    BlockEnd FoldBlock(const Pass& pass, int length, Totals& work);
    // The rows of the block: counted values into mCounted, the rest into the fold. False when a request
    // stopped it. kAlone: the column is read without the other input's values.
    template <bool kAlone> bool FoldRows(const Pass& pass, int length, BlockFold& fold);
    bool IsStopped(const Pass& pass) const;
    // The attribute bits that decide whether a value counts; see IsCountedValue.
    static unsigned int CountedMask(bool usePreview);
    // The sum of term(v) over the values counted in the block, in four running sums so that the additions
    // do not wait for each other.
    template <typename Term> double SumOfCounted(int count, Term term) const
    {
        const double* values = mCounted.data();
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
                sums[k] += term(values[i + k]);
        for (; i < count; ++i)
            sums[0] += term(values[i]);
        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }
    // Clears pass-running, sets last-pass-complete as given and wakes the owner's handshake.
    void EndPass(bool lastPassComplete);
    void EndPass();
    // Marks a read of the inputs outside a pass as one; false, marking nothing, once stopped. EndPass ends
    // it.
    bool BeginReading();
    bool IsInterrupted() const { return mExit || mResetPending || mStopRecording; }
    // Counts a request after its flag is set, so that a pass notices it with one load a row.
    void AnnounceRequest() { mRequests.fetch_add(1, std::memory_order_release); }
    bool IsUsingSelections(const Inputs& inputs, unsigned int input) const;
    bool IsInputIndexOrTime(const Inputs& inputs, unsigned int input) const;
    void Post(const QList<ZPhysicalQuantity>& statistics, bool complete, unsigned int percent);
    void StatsComplete(bool complete, unsigned int percent);
    Inputs ReadInputs() const;
    Totals ReadTotals() const;
    void StoreTotals(const Totals& totals);

    std::mutex mCallbackMutex;
    std::unique_ptr<CompletionCallback> mCallback;
    // Where RunInline collects the results while a pass runs in the owner's thread.
    std::vector<ZDataStatsCompleteArgs>* mInlineResults = nullptr;

    Inputs mInputs;
    Totals mTotals;
    mutable QReadWriteLock mLock;

    std::atomic<bool> mContinueRequested{false};
    // Set by the worker while it reads the inputs, before it looks at the stop and exit flags; the owner
    // sets those first and then, under the handshake mutex, waits on the pass-done condition for it to
    // clear.
    std::atomic<bool> mPassRunning{false};
    std::atomic<bool> mIdle{false};
    std::atomic<bool> mWaitingForWork{false};
    std::atomic<bool> mExit{false};
    std::atomic<bool> mResetPending{false};
    std::atomic<bool> mLastPassComplete{false};
    std::atomic<bool> mStopRecording{false};
    std::atomic<bool> mUsePreview{false};
    std::atomic<unsigned int> mRequests{0};
    unsigned int mMode = 0;

    QMutex mWorkMutex;
    QWaitCondition mWorkCondition;
    QMutex mHandshakeMutex;
    QWaitCondition mPassDone;
    QString mThreadName;
    const unsigned int mPollMs;

    // Read buffers of the thread that runs the passes, kept for their capacity.
    QVector<ZDataValue> mYs;
    QVector<ZDataValue> mXs;
    // The values of the block that count, in order.
    std::vector<double> mCounted;
};
