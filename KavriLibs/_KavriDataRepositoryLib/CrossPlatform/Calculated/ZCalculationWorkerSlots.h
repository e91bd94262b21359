#pragma once
#include <QMutex>

#include <deque>
#include <unordered_set>

class ZCalculationThread;

// The workers of calculation threads that may run at once. A document of thousands of runs computes
// thousands of columns as it opens, and every running worker holds a thread and its event descriptor:
// a thread that finds every slot taken waits in line, and a worker that ends hands its slot to the
// first in line, whose start is then posted to its owner's thread.
class ZCalculationWorkerSlots
{
public:
    static constexpr int kSharedSlots = 32;

    explicit ZCalculationWorkerSlots(int count);
    // The slots every calculation thread shares unless it is handed others.
    static ZCalculationWorkerSlots& Shared();

    ZCalculationWorkerSlots(const ZCalculationWorkerSlots&) = delete;
    ZCalculationWorkerSlots& operator=(const ZCalculationWorkerSlots&) = delete;

    // True when `thread` may start its worker now; otherwise it waits in line.
    bool TakeOrWait(ZCalculationThread* thread);
    // True when the slot handed to `thread` is still its own to start with.
    bool TakeGranted(ZCalculationThread* thread);
    // Takes `thread` out of line, or gives back a slot it was handed and did not use: true when it was
    // waiting or had been handed one.
    bool Withdraw(ZCalculationThread* thread);
    // A worker has ended: its slot goes to the first in line.
    void Release();
    bool HasWaiting() const;

    int GetRunning() const;
    // The most workers that ran, or were about to, at once.
    int GetMostRunning() const;

private:
    // The caller holds mLock.
    void HandOn();

    const int mSlots;
    // Guards the counts, the line and the handed slots; taken by the owner's thread to start or stop a
    // worker and by a worker as it ends, each for one change.
    mutable QMutex mLock;
    int mRunning = 0;
    int mMostRunning = 0;
    std::deque<ZCalculationThread*> mWaiting;
    std::unordered_set<ZCalculationThread*> mGranted;
};
