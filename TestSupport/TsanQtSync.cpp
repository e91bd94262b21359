// Preloaded into the test programs of the ThreadSanitizer build (scripts/run-tsan). Qt is not built
// with ThreadSanitizer and its mutexes lock inside libQt5Core, so without this the sanitizer sees no
// ordering from them and reports every guarded field. Each wrapper calls Qt's own function and tells
// the sanitizer what it did to the lock. QThread's start and end are ordered the same way, and so is
// an event posted from one thread to another: released by the poster, acquired as it is delivered.
//
// Inside some of Qt's own calls the sanitizer still sees Qt's memory through the calls it intercepts
// (allocation, copies, file descriptors) without seeing the lock that guards it: the posted-event
// list that a posting thread grows while the receiving thread compacts it, the private data a
// contended read-write lock makes, the wake-up descriptor a quitting thread writes while the thread
// closes it on its way out. Those calls run with the sanitizer's access checks off (QtInternals);
// no code of ours runs inside them.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include <cstdlib>
#include <string>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

namespace
{
// Memory accesses of this thread go unchecked while it lives: only around Qt's own code.
struct QtInternals
{
    QtInternals()
    {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~QtInternals()
    {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
    QtInternals(const QtInternals&) = delete;
    QtInternals& operator=(const QtInternals&) = delete;
};

// Every event Qt delivers, on whatever thread: what a poster released on the receiver before posting
// to it is ordered before the handling.
bool AcquireDeliveredEvent(void** data)
{
    __tsan_acquire(data[0]);
    return false;
}

// Calls the functor it wraps, then releases the mark; the mark outlives the slot, which the last of
// its holders deletes inside libQt5Core.
class MarkedSlot : public QtPrivate::QSlotObjectBase
{
public:
    MarkedSlot(QtPrivate::QSlotObjectBase* inner, void* mark)
        : QSlotObjectBase(&Impl), mInner(inner), mMark(mark)
    {
    }

private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret)
    {
        auto* marked = static_cast<MarkedSlot*>(self);
        switch (which)
        {
        case Call:
            marked->mInner->call(receiver, args);
            __tsan_release(marked->mMark);
            break;
        case Compare:
            if (ret != nullptr)
                *ret = false;
            break;
        case Destroy:
            marked->mInner->destroyIfLastRef();
            delete marked;
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* mInner;
    void* mMark;
};

__attribute__((constructor)) void WatchEventDelivery()
{
    QInternal::registerCallback(QInternal::EventNotifyCallback, &AcquireDeliveredEvent);
}

// Children that tests start (python3 for oracles) are not built with the sanitizer and cannot load
// this library: they end with "undefined symbol: __tsan_acquire" before running. This process has it
// loaded already, so the variable is no longer needed.
__attribute__((constructor)) void LeavePreloadToThisProcess()
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr)
        return;
    std::string kept;
    const std::string list(preload);
    for (size_t start = 0; start <= list.size();)
    {
        size_t end = list.find_first_of(" :", start);
        if (end == std::string::npos)
            end = list.size();
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry.find("libKavriTsanQtSync") == std::string::npos)
            kept += (kept.empty() ? "" : ":") + entry;
        start = end + 1;
    }
    if (kept.empty())
        unsetenv("LD_PRELOAD");
    else
        setenv("LD_PRELOAD", kept.c_str(), 1);
}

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
    {
        QtInternals internals;
        real(this);
    }
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    {
        QtInternals internals;
        real(this);
    }
    __tsan_acquire(this);
}

void QReadWriteLock::unlock()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    QtInternals internals;
    real(this);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        Real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(receiver);
    QtInternals internals;
    real(receiver, event, priority);
}

// A functor invoked through the receiver's event queue; a direct call runs our code, so it stays
// checked.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto real = Real<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    const bool queued =
        type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection ||
        (type == Qt::AutoConnection && object != nullptr && object->thread() != QThread::currentThread());
    if (!queued)
        return real(object, slot, type, ret);
    __tsan_release(object);
    if (type != Qt::BlockingQueuedConnection)
    {
        QtInternals internals;
        return real(object, slot, type, ret);
    }
    // The caller goes on once the receiving thread has called the functor, told by a semaphore inside
    // libQt5Core: the call releases a mark of its own that the caller acquires.
    char mark = 0;
    bool invoked = false;
    {
        QtInternals internals;
        invoked = real(object, new MarkedSlot(slot, &mark), type, ret);
    }
    __tsan_acquire(&mark);
    return invoked;
}

void QThread::quit()
{
    static const auto real = Real<void (*)(QThread*)>("_ZN7QThread4quitEv");
    QtInternals internals;
    real(this);
}

void QThread::exit(int returnCode)
{
    static const auto real = Real<void (*)(QThread*, int)>("_ZN7QThread4exitEi");
    QtInternals internals;
    real(this, returnCode);
}
