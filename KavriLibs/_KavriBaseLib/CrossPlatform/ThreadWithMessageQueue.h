#pragma once
#include "_ThreadWithMessageQueueQT.h"
#include <memory>

// The portable handle of a message-queue thread; no thread runs until Start or AdoptThread.
class ThreadWithMessageQueue
{
public:
    ThreadWithMessageQueue();
    ThreadWithMessageQueue(const ThreadWithMessageQueue&) = delete;
    ThreadWithMessageQueue& operator=(const ThreadWithMessageQueue&) = delete;
    ~ThreadWithMessageQueue();

    void Start(QThread::Priority priority = QThread::InheritPriority) { mImpl->start(priority); }
    void AdoptThread(QThread* thread) { mImpl->AdoptThread(thread); }
    void PostWork(ZCallback& work) { mImpl->PostWork(work); }

    _ThreadWithMessageQueueQT* GetImpl() const { return mImpl.get(); }

private:
    std::unique_ptr<_ThreadWithMessageQueueQT> mImpl;
};
