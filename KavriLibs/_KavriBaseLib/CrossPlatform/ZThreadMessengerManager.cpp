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
    mTimer.Elapsed.AddDelegate(MakeDelegate(this, &ZThreadMessengerManager::OnCleanupTimerElapsed));
    if (mTimer.Timer->thread() == QThread::currentThread())
    {
        mTimer.Stop();
        mTimer.SetInterval(CleanupIntervalMs);
        mTimer.Start();
        return;
    }
    _TimerQT* timer = mTimer.Timer;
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
    if (!mCleanupList.contains(messenger))
        mCleanupList.append(messenger);
}

void ZThreadMessengerManager::OnCleanupTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    QMutexLocker lock(&mMutex);
    for (int i = mCleanupList.size() - 1; i >= 0; --i)
    {
        ZThreadMessenger* messenger = mCleanupList[i];
        if (messenger->IsCancelled() && messenger->GetPendingCount() == 0)
        {
            mCleanupList.removeAt(i);
            delete messenger;
        }
    }
}

int ZThreadMessengerManager::GetCleanupListCount() const
{
    QMutexLocker lock(&mMutex);
    return mCleanupList.size();
}

bool ZThreadMessengerManager::IsInCleanupList(const ZThreadMessenger* messenger) const
{
    QMutexLocker lock(&mMutex);
    return mCleanupList.contains(const_cast<ZThreadMessenger*>(messenger));
}
