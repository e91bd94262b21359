#pragma once
#include "ZCallback.h"
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QThread>

// A thread that runs posted calls in its event loop, in posting order. Either a thread it creates
// (`start`) or an existing one it adopts (the GUI thread at start-up).
class _ThreadWithMessageQueueQT : public QObject
{
    Q_OBJECT
public:
    _ThreadWithMessageQueueQT();
    ~_ThreadWithMessageQueueQT() override;

    void start(QThread::Priority priority = QThread::InheritPriority);
    // Does nothing for a null thread or when a thread is already held.
    void AdoptThread(QThread* thread);
    // Safe from any thread; the call runs once on this object's thread.
    void PostWork(ZCallback& work);

    QThread* GetThread() const { return mThread; }
    bool IsAdopted() const { return mAdopted; }

    // The message-queue object of the calling thread, or null.
    static _ThreadWithMessageQueueQT* GetCurrentThread();

protected:
    bool event(QEvent* e) override;

private:
    void Register();

    QThread* mThread = nullptr;
    bool mAdopted = false;
};
