/*
 * Queues each piece of work on the bound thread wrapped in a callback to the messenger itself, so
 * ReturnThreadCallback can check the cancel flag just before running it.
 */
#include "ZThreadMessenger.h"
#include "ZCallback1V.h"
#include "ZThreadMessengerManager.h"
#include "_ThreadWithMessageQueueQT.h"

ZThreadMessenger::ZThreadMessenger() : mThread(_ThreadWithMessageQueueQT::GetCurrentThread()) {}

ZThreadMessenger::ZThreadMessenger(_ThreadWithMessageQueueQT* thread) : mThread(thread) {}

ZThreadMessenger::~ZThreadMessenger() = default;

ZThreadMessenger* ZThreadMessenger::CreateForCurrentThread()
{
    return new ZThreadMessenger(_ThreadWithMessageQueueQT::GetCurrentThread());
}

void ZThreadMessenger::PostWork(ZCallback work)
{
    if (mThread == nullptr)
        return;
    ZCallback posted(new ZCallback1V<ZThreadMessenger, ZThreadMessenger, ZCallback>(
        this, &ZThreadMessenger::ReturnThreadCallback, work));
    // Counted so that the clean-up pass keeps a cancelled messenger until its queued calls have run.
    mPending.fetch_add(1);
    mThread->PostWork(posted);
}

void ZThreadMessenger::ReturnThreadCallback(ZCallback work)
{
    if (!mCancelled.load())
        work.Invoke();
    // Comes after the work, so a call that cancels its own messenger still counts and the
    // messenger outlives it.
    mPending.fetch_sub(1);
}

void ZThreadMessenger::CancelWork()
{
    mCancelled.store(true);
    // Must stay last: the clean-up tick may delete this object from here on.
    ZThreadMessengerManager::GetInstance()->AddThisToCleanupList(this);
}
