#pragma once
#include "ZCallback.h"
#include <atomic>

class _ThreadWithMessageQueueQT;

// Posts calls to the message-queue thread it was bound to, and drops them once cancelled.
// After CancelWork the messenger belongs to ZThreadMessengerManager, which deletes it once no posted
// call refers to it any more.
class ZThreadMessenger
{
public:
    // Bound to the calling thread's message queue (none when the thread has none).
    ZThreadMessenger();
    explicit ZThreadMessenger(_ThreadWithMessageQueueQT* thread);
    ZThreadMessenger(const ZThreadMessenger&) = delete;
    ZThreadMessenger& operator=(const ZThreadMessenger&) = delete;
    ~ZThreadMessenger();

    static ZThreadMessenger* CreateForCurrentThread();

    void PostWork(ZCallback work);
    void ReturnThreadCallback(ZCallback work);
    void CancelWork();

    _ThreadWithMessageQueueQT* GetThread() const { return mThread; }
    bool IsCancelled() const { return mCancelled.load(); }
    // Posted calls that have not run yet.
    int GetPendingCount() const { return mPending.load(); }

private:
    _ThreadWithMessageQueueQT* mThread;
    std::atomic<bool> mCancelled{false};
    std::atomic<int> mPending{0};
};
