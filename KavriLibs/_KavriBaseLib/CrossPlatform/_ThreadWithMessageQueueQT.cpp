/*
 * Runs posted calls on a thread's Qt event loop by making the queue object itself the receiver:
 * once it has moved to its thread, events posted to it are delivered there. `start` creates the
 * thread and `AdoptThread` takes an existing one, and both enter the pair in a mutex-guarded map
 * that `GetCurrentThread` searches. `PostWork` wraps a call in an event, which `event` recognises
 * by type and invokes.
 */
#include "_ThreadWithMessageQueueQT.h"
#include "CallbackEvent.h"
#include "ZThreadSanitizer.h"

#include <QCoreApplication>
#include <QDebug>

namespace
{
// Guarded because workers look up their own queue while the GUI thread starts others.
QMutex& ThreadListMutex()
{
    static QMutex mutex;
    return mutex;
}

QMap<QThread*, _ThreadWithMessageQueueQT*>& ThreadList()
{
    static QMap<QThread*, _ThreadWithMessageQueueQT*> list;
    return list;
}
} // namespace

_ThreadWithMessageQueueQT::_ThreadWithMessageQueueQT() : QObject(nullptr) {}

_ThreadWithMessageQueueQT::~_ThreadWithMessageQueueQT()
{
    if (mThread == nullptr)
        return;
    {
        QMutexLocker lock(&ThreadListMutex());
        // A later object may have registered the same thread, since `insert` replaces the entry;
        // that newer entry must stay.
        if (ThreadList().value(mThread) == this)
            ThreadList().remove(mThread);
    }
    // An adopted thread is neither stopped nor deleted here, as this object did not create it.
    if (mAdopted)
        return;
    if (mThread->isRunning())
    {
        // `quit` only asks the loop to end; `wait` blocks until it has, because a running QThread
        // must not be deleted.
        mThread->quit();
        mThread->wait();
    }
    delete mThread;
    mThread = nullptr;
}

void _ThreadWithMessageQueueQT::Register()
{
    QMutexLocker lock(&ThreadListMutex());
    ThreadList().insert(mThread, this);
}

void _ThreadWithMessageQueueQT::start(QThread::Priority priority)
{
    if (mThread != nullptr)
        return;
    mThread = new QThread();
    moveToThread(mThread);
    Register();
    mThread->start(priority);
}

void _ThreadWithMessageQueueQT::AdoptThread(QThread* thread)
{
    if (thread == nullptr || mThread != nullptr)
        return;
    mAdopted = true;
    mThread = thread;
    moveToThread(thread);
    Register();
}

void _ThreadWithMessageQueueQT::PostWork(ZCallback& work)
{
    if (mThread == nullptr)
    {
        qDebug().noquote() << "WinThreadWithMessageQueue::PostWork: Error, thread not started";
        return;
    }
    auto* event = new CallbackEvent(work);
    // Qt orders the posting by a lock the sanitizer does not see.
    ZThreadSanitizer::Release(event);
    // Qt takes ownership of the event and deletes it after delivery, so it must not be touched
    // from here on.
    QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
}

bool _ThreadWithMessageQueueQT::event(QEvent* e)
{
    ZThreadSanitizer::Acquire(e);
    if (e->type() == CallbackEvent::CallbackEventType)
    {
        static_cast<CallbackEvent*>(e)->GetCallback().Invoke();
        return true;
    }
    return QObject::event(e);
}

_ThreadWithMessageQueueQT* _ThreadWithMessageQueueQT::GetCurrentThread()
{
    QMutexLocker lock(&ThreadListMutex());
    return ThreadList().value(QThread::currentThread(), nullptr);
}
