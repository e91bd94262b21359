#pragma once
#include "AligningTask.h"
#include "IBundleAlignmentHost.h"
#include "ZAligningPassBudget.h"
#include "ZDataEnums.h"
#include "ZDataSetAdapterAccessMode.h"
#include "ZEventHandlerHost.h"
#include "ZHighResolutionTimer.h"
#include "ZTimer.h"
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ZDataInput;
class ZTimerElapsedEventArgs;

namespace ZData
{
class ZDataChangedEventArgs;
}

// Keeps a bundle's inputs in aligned rows: by index (row i of every input is its own row i) or by time
// (an aligning input sets the time base and every other time-aligned input gets its value at each time).
// Works through a queue of tasks in short passes on a 1 ms timer of the bundle's thread.
class ZBundleAligner : public ZEventHandlerHost
{
public:
    static constexpr unsigned int kNone = 0xFFFFFFFFu;
    static constexpr double kPassBudgetMs = 10.0;
    static constexpr double kCompletePassBudgetMs = 1e9;
    static constexpr unsigned int kRowsPerClockCheck = 16;
    // The most rows aligned as one run between looks at the clock, and the rows a run first asks for:
    // a shorter run makes the next try wait. A run of the most rows takes well under a millisecond even
    // while the calculation threads compete for memory, so a pass ends close to its budget.
    static constexpr unsigned int kRowsPerSharedTimesRun = 2048;
    static constexpr unsigned int kShortSharedTimesRun = 8;
    static constexpr double kTimeTolerance = 1e-8;
    static constexpr int kTimerIntervalMs = 1;
    // Bundle usage of calculations: a row counts only when every time-aligned input has a value in it.
    static constexpr unsigned int kStrictUsage = 1;

    // How the passes of a long alignment grow.
    struct Pacing
    {
        // The rows the first pass after the aligner caught up may align (every later pass twice as
        // many): a calculation evaluates them while the next passes align the rest.
        unsigned int firstPassRows = 65536;
        // A calculation's passes stop growing once one has aligned for this long, a tick of the align
        // timer: its thread evaluates the rows of one pass while the next ones align, so longer passes
        // would leave it idle at first and with a long last order after the alignment, and shorter ones
        // wait for the tick.
        double steadyCalculationPassMs = kTimerIntervalMs;
    };

    explicit ZBundleAligner(IBundleAlignmentHost& host);
    ZBundleAligner(IBundleAlignmentHost& host, const Pacing& pacing);
    ~ZBundleAligner();
    ZBundleAligner(const ZBundleAligner&) = delete;
    ZBundleAligner& operator=(const ZBundleAligner&) = delete;

    // --- Modes ---
    ZData::ZAlignmentMode::Enum GetAlignmentMode() const { return mRequestedMode; }
    void SetAlignmentMode(ZData::ZAlignmentMode::Enum mode);
    ZData::ZAlignmentMode::Enum GetCurrentAlignmentMode() const { return mCurrentMode; }
    unsigned int GetBundleUsage() const { return mBundleUsage; }
    void SetBundleUsage(unsigned int usage) { mBundleUsage = usage; }
    bool IsStrict() const { return mBundleUsage == kStrictUsage; }
    void CheckCurrentAlignmentMode();
    int GetNumberOfTimeAlignedInputs() const;
    void PrepareTimeAlignedInputs();
    ZDataInput* GetAligningInputForInterpolation() const;
    ZDataInput* GetAligningInput() const { return mAligningInput; }
    double GetCurrentAligningInterval();
    double GetAligningSampleRate() const;
    bool RequiresRealignment() const { return mCurrentMode != ZData::ZAlignmentMode::Index; }

    // --- Work ---
    void ResetAlignment(ZData::BundleDataChangeAction::Enum bundleAction,
                        ZData::DataValueChangeAction::Enum valueAction, bool reportDeletion);
    void AddAligningTask(unsigned int first, unsigned int last,
                         ZData::BundleDataChangeAction::Enum bundleAction,
                         ZData::DataValueChangeAction::Enum valueAction, unsigned int resetIndex = kNone,
                         unsigned int flags = 0);
    void ClearAligningTasks();
    // Hands the queued tasks over; the queue is left empty and the timer stopped.
    std::deque<std::unique_ptr<AligningTask>> TakeAligningTasks();
    // Puts tasks taken earlier ahead of those queued since, and runs them.
    void RestoreAligningTasks(std::deque<std::unique_ptr<AligningTask>> tasks);
    void AlignData();
    void PauseAlignment() { mPaused = true; }
    void ResumeAlignment();
    void CompleteAlignment();
    void StopAlignTimer() { mAlignTimer.Stop(); }
    // An input leaves the bundle: it no longer sets the time base.
    void ForgetInput(const ZDataInput* input)
    {
        if (mAligningInput == input)
            mAligningInput = nullptr;
    }
    void ForgetAllInputs()
    {
        mAligningInput = nullptr;
        mTimeAlignedInputCount = 0;
    }

    // --- State ---
    bool IsAligned() const { return mCaughtUp; }
    bool IsPaused() const { return mPaused; }
    bool IsAligningNow() const { return mAligningNow; }
    unsigned int GetLastAlignedIndex() const { return mLastAlignedIndex; }
    unsigned int GetLastReportedIndex() const { return mLastReportedIndex; }
    unsigned int GetAlignedSize() const { return mAlignedSize; }
    unsigned int GetAlignedDataSize() const;
    unsigned int GetMaxDataSizeOfAllInputs(bool nonPreview) const;
    unsigned int GetLastBundleAlignedIndex() const;
    int GetTimeAlignedInputCount() const { return mTimeAlignedInputCount; }
    bool IsFullRealignment() const { return mFullRealignment; }
    bool IsAligningDataPending() const { return mAligningDataPending; }
    const std::deque<std::unique_ptr<AligningTask>>& GetAligningTasks() const { return mTasks; }
    bool IsAlignTimerActive() const { return mAlignTimer.IsActive(); }
    double GetPassBudget() const { return mPassBudgetMs; }
    void SetPassBudget(double ms) { mPassBudgetMs = ms; }
    // The longest pass the align timer's budget held since the last reset, its report and what the
    // bundle's listeners did with it included: what one tick took from the thread that aligns.
    double GetLongestPassMs() const { return mLongestPassMs; }
    void ResetLongestPass() { mLongestPassMs = 0.0; }
    bool AreAllFramesComplete() const { return mAllFramesComplete; }
    bool IsFrameInProgress() const { return mFrameInProgress; }

    // --- Access modes ---
    void SetAllInputsDataAccessMode(ZDataSetAdapterAccessMode::Enum mode);
    void SetAllInputsToCurrentDataAccessMode();

    // --- Input notifications ---
    void NotifyDataValuesChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args);
    void NotifyDataAttributeChanged(ZDataInput& input, ZData::ZDataChangedEventArgs& args);
    void NotifyFrameStarted(ZDataInput& input);
    void NotifyFrameDone(ZDataInput& input);

private:
    void OnTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);
    bool CanRunPass() const;
    bool AnyInputConnected() const;
    void SelectAligningInput();
    void CreateOrClearAllAlignedStorage();
    void RemoveAllAlignedStorage();
    AligningTask* InitializeForAligningPass();
    // Cuts the aligned rows back to the given last row to keep (kNone keeps nothing).
    void CutBackTo(unsigned int lastToKeep);
    void AlignDataByIndex(bool strict);
    void AlignDataByTime(bool interleaved, bool strict);
    // An input a time pass writes, with the rows it holds.
    struct AlignedColumn
    {
        ZDataInput* input;
        unsigned int rows;
    };
    // Where every input finds the aligning times in its next cached rows, as inputs reading one recorded
    // run do, the rows from `row` on are aligned as one run; answers how many (0: the step by step way).
    unsigned int AlignRunOnSharedTimes(std::vector<AlignedColumn>& columns, unsigned int row,
                                       unsigned int lastSourceRow);
    void EndAligningData();
    ZDataSetAdapterAccessMode::Enum PassAccessMode() const;
    bool FrameRuleAllowsReport(const AligningTask& task) const;
    void Report(unsigned int first, unsigned int last, unsigned int aligned,
                ZData::DataValueChangeAction::Enum change, const AligningTask& task);
    void Raise(ZData::ZBundleDataChangedEventArgs& args, bool fullRealignment);

    IBundleAlignmentHost& mHost;
    const Pacing mPacing;
    ZData::ZAlignmentMode::Enum mRequestedMode = ZData::ZAlignmentMode::Index;
    ZData::ZAlignmentMode::Enum mCurrentMode = ZData::ZAlignmentMode::Index;
    unsigned int mBundleUsage = kStrictUsage;
    ZDataInput* mAligningInput = nullptr;
    // Calculation threads read it through the bundle while this thread aligns.
    std::atomic<unsigned int> mAlignedSize{0};
    unsigned int mLastAlignedIndex = kNone;
    unsigned int mLastReportedIndex = kNone;
    int mTimeAlignedInputCount = 0;
    bool mAligningNow = false;
    bool mPaused = false;
    bool mCaughtUp = true;
    bool mFullRealignment = false;
    bool mAligningDataPending = false;
    bool mAllFramesComplete = true;
    bool mFrameInProgress = false;
    std::deque<std::unique_ptr<AligningTask>> mTasks;
    double mPassBudgetMs = kPassBudgetMs;
    ZAligningPassBudget mPassBudget;
    double mLongestPassMs = 0.0;
    double mTimeTolerance = kTimeTolerance;
    ZTimer mAlignTimer;
    ZHighResolutionTimer mPassClock;
};
