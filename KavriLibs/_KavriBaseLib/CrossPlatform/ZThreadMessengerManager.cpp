/*
 * Collects cancelled messengers from any thread and deletes them on a repeating timer tick. A
 * single instance, built on first use, holds them in a list with a set beside it, and one mutex
 * keeps the two in step. A messenger whose posted calls are still queued stays listed and is
 * looked at again on the next tick.
 */
#include "ZThreadMessengerManager.h"
#include "ZThreadMessenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>

ZThreadMessengerManager* ZThreadMessengerManager::GetInstance()
{
    static std::once_flag once;
    static ZThreadMessengerManager* instance = nullptr;
    std::call_once(once, [] { instance = new ZThreadMessengerManager(); });
    return instance;
}

ZThreadMessengerManager::ZThreadMessengerManager() : mTimer(TimerRepeat::Repeat)
{
    // A worker thread may be the first to cancel a messenger; its event loop may never tick, so the
    // clean-up runs on the application's thread whenever there is one.
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->thread() != QThread::currentThread())
        mTimer.Timer->moveToThread(app->thread());
    InitializeCleanupTimer();
}

ZThreadMessengerManager::~ZThreadMessengerManager()
{
    for (ZThreadMessenger* messenger : mCleanupList)
        delete messenger;
}

void ZThreadMessengerManager::InitializeCleanupTimer()
{
    QMutexLocker lock(&mMutex);
    // Calling this method again adds no second handler, as the event ignores a repeated host and
    // handler.
    mTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZThreadMessengerManager::OnCleanupTimerElapsed));
    if (mTimer.Timer->thread() == QThread::currentThread())
    {
        mTimer.Stop();
        mTimer.SetInterval(CleanupIntervalMs);
        mTimer.Start();
        return;
    }
    _TimerQT* timer = mTimer.Timer;
    // A Qt timer may only be started or stopped from its own thread, so the restart is queued
    // there and takes effect once that thread's event loop runs it.
    QMetaObject::invokeMethod(
        timer,
        [timer]
        {
            timer->stop();
            timer->setInterval(CleanupIntervalMs);
            timer->start();
        },
        Qt::QueuedConnection);
}

void ZThreadMessengerManager::AddThisToCleanupList(ZThreadMessenger* messenger)
{
    if (messenger == nullptr)
        return;
    QMutexLocker lock(&mMutex);
    if (mListed.insert(messenger).second)
        mCleanupList.push_back(messenger);
}

void ZThreadMessengerManager::OnCleanupTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    QMutexLocker lock(&mMutex);
    // From the last to the first, in one pass that keeps the others in their order.
    std::vector<ZThreadMessenger*> kept;
    kept.reserve(mCleanupList.size());
    // With A, B, C listed and only B finished, kept becomes C, A, and the reversed assign below
    // restores A, C.
    for (auto it = mCleanupList.rbegin(); it != mCleanupList.rend(); ++it)
    {
        ZThreadMessenger* messenger = *it;
        if (messenger->IsCancelled() && messenger->GetPendingCount() == 0)
        {
            // Leaves the set before the memory is freed; otherwise a new messenger allocated at
            // the same address would count as listed and never be queued for deletion.
            mListed.erase(messenger);
            delete messenger;
        }
        else
        {
            kept.push_back(messenger);
        }
    }
    mCleanupList.assign(kept.rbegin(), kept.rend());
}

int ZThreadMessengerManager::GetCleanupListCount() const
{
    QMutexLocker lock(&mMutex);
    return int(mCleanupList.size());
}

bool ZThreadMessengerManager::IsInCleanupList(const ZThreadMessenger* messenger) const
{
    QMutexLocker lock(&mMutex);
    return mListed.count(messenger) != 0;
}
