#pragma once
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace KavriTest
{
// Runs work on a thread of its own, so the test can move a clock while the work blocks on it; the
// destructor waits for the work to end.
class BackgroundTask
{
public:
    explicit BackgroundTask(std::function<void()> work)
        : mThread(QThread::create(
              [this, work]
              {
                  work();
                  mDone = true;
              }))
    {
        mThread->start();
    }
    ~BackgroundTask() { mThread->wait(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    bool Done() const { return mDone; }

private:
    std::atomic<bool> mDone{false};
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
