#pragma once
#include "InterpolationParameters.h"
#include "InterpolationThreadCompletionArgs.h"
#include "ZEvent.h"
#include "ZEventHandlerHost.h"
#include "ZInterpolatedValuesResultArgs.h"
#include "ZTimer.h"

#include <cstdint>
#include <functional>
#include <memory>

class ThreadWithMessageQueue;
class ZInterpolationWorker;
class ZTimerElapsedEventArgs;

// Answers a bundle's requests for the values of one input where another has a given value: at once for
// a sorted search column, else on a worker thread of its own. Asks to be deleted after a quiet spell.
class ZInterpolationController : public ZEventHandlerHost
{
public:
    typedef std::function<uint64_t()> Clock;
    static constexpr uint64_t kIdleMilliseconds = 15000;
    static constexpr int kIdleTimerInterval = 1000;
    static constexpr uint64_t kNoDeadline = 0xFFFFFFFFu;

    ZEvent<ZInterpolationController&, ZData::ZInterpolatedValuesResultArgs&> InterpolationCompleted;
    ZEvent<ZInterpolationController&> RequestDeletion;

    // Milliseconds of the system tick count unless a clock is given.
    explicit ZInterpolationController(Clock clock = Clock());
    ~ZInterpolationController() override;
    ZInterpolationController(const ZInterpolationController&) = delete;
    ZInterpolationController& operator=(const ZInterpolationController&) = delete;

    void RequestListOfInterpolatedValues(ZData::InterpolationMethod::Enum method, ZDataInput* valueInput,
                                         ZDataInput* searchInput, const ZDataValue& value);
    void CancelInterpolation();
    // False when no request is pending.
    bool GetInterpolationParameters(InterpolationParameters& parameters) const;
    void OnDoneProcessing(InterpolationThreadCompletionArgs args);
    void OnTimerElapsed(ZTimer& timer, ZTimerElapsedEventArgs& args);

    uint64_t GetIdleDeadline() const { return mIdleDeadline; }
    bool IsIdleTimerRunning() const { return mIdleTimer.IsActive(); }
    bool HasWorkerThread() const { return mThread != nullptr; }

private:
    // The answer for a sorted search column, without the worker.
    void AnswerDirectly(ZData::ZInterpolatedValuesResultArgs& result, ZDataInput* valueInput,
                        ZDataInput* searchInput);
    void Deliver(ZData::ZInterpolatedValuesResultArgs& result);
    void StartIdleDeadline();
    void StartThread();
    uint64_t Now() const;

    std::unique_ptr<ThreadWithMessageQueue> mThread;
    std::unique_ptr<ZInterpolationWorker> mWorker;
    std::unique_ptr<InterpolationParameters> mPending;
    ZTimer mIdleTimer;
    uint64_t mIdleDeadline = kNoDeadline;
    Clock mClock;
};
