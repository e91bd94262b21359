// Preloaded into the test programs of the ThreadSanitizer build (scripts/run-tsan). Qt is not built
// with ThreadSanitizer and its mutexes lock inside libQt5Core, so without this the sanitizer sees no
// ordering from them and reports every guarded field. Each wrapper calls Qt's own function and tells
// the sanitizer what it did to the lock. QThread's start and end are ordered the same way.
#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace
{
template <typename Function> Function Real(const char* symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

// Bounded, so a thread stuck in its own start or exit cannot hang the test run.
constexpr std::chrono::seconds kThreadMarkWait{10};

// Set once by one thread, awaited by others; its lock carries the order.
struct ThreadMark
{
    std::mutex mutex;
    std::condition_variable set;
    bool done = false;

    void Set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        set.notify_all();
    }
    void Await()
    {
        std::unique_lock<std::mutex> lock(mutex);
        set.wait_for(lock, kThreadMarkWait, [this] { return done; });
    }
};

// A QThread hands its end to QThread::wait through a lock inside libQt5Core, after its last
// touch of the thread object. Instead, a run marks its end when its system thread exits (after
// Qt's own teardown), and a successful wait also waits for that mark: the mark's lock orders
// everything the thread did before whatever follows the wait.
// Lives in the finishing thread; its destructor runs as that system thread exits.
struct ThreadEndMark
{
    std::shared_ptr<ThreadMark> end;
    ~ThreadEndMark()
    {
        if (end)
            end->Set();
    }
};
thread_local ThreadEndMark threadEndMark;

struct StartedRun
{
    std::shared_ptr<ThreadMark> end;
    QMetaObject::Connection finished;
};

std::mutex startedRunsMutex;
std::map<const QThread*, StartedRun>& StartedRuns()
{
    static std::map<const QThread*, StartedRun> runs;
    return runs;
}

void AwaitThreadExit(const QThread* thread)
{
    std::shared_ptr<ThreadMark> end;
    {
        std::lock_guard<std::mutex> lock(startedRunsMutex);
        const auto run = StartedRuns().find(thread);
        if (run != StartedRuns().end())
            end = run->second.end;
    }
    if (end)
        end->Await();
}
} // namespace

void QThread::start(Priority priority)
{
    static const auto real = Real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // A start of a running thread does nothing: the fresh mark then serves the current run.
    auto end = std::make_shared<ThreadMark>();
    {
        std::lock_guard<std::mutex> lock(startedRunsMutex);
        StartedRun& run = StartedRuns()[this];
        QObject::disconnect(run.finished);
        run.end = end;
        run.finished = QObject::connect(this, &QThread::finished, [end] { threadEndMark.end = end; });
    }
    // The new thread makes its event dispatcher before it reports started; others wake that
    // dispatcher later, ordered only by libQt5Core's own atomics. Waiting for the report orders them.
    auto begun = std::make_shared<ThreadMark>();
    const QMetaObject::Connection started =
        QObject::connect(this, &QThread::started, [begun] { begun->Set(); });
    real(this, priority);
    if (!isRunning() && !isFinished())
    {
        // The system thread could not be created: no run will mark its end.
        QObject::disconnect(started);
        std::lock_guard<std::mutex> lock(startedRunsMutex);
        StartedRuns().erase(this);
        return;
    }
    begun->Await();
    QObject::disconnect(started);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        AwaitThreadExit(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = Real<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        AwaitThreadExit(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto real = Real<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        AwaitThreadExit(this);
    return finished;
}

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = Real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    real(this);
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto real =
        Real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = real(this, mutex, time);
    __tsan_acquire(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = real(this, mutex, deadline);
    __tsan_acquire(mutex);
    return woken;
}

void QReadWriteLock::lockForRead()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    __tsan_acquire(this);
}

void QReadWriteLock::unlock()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    real(this);
}
