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
// closes it on its way out, the type names a declarative engine's end clears in Qt's type registry.
// Those calls run with the sanitizer's access checks off (QtInternals);
// no code of ours runs inside them.
//
// Programs that the tests start inherit the preload: the program built with the sanitizer needs the
// same wrappers, and one built without it (python3 for oracles, pdftoppm) finds none of the
// sanitizer's entry points, so every wrapper only calls Qt's own function. That is why this library
// is itself built without the sanitizer and reaches it through weak symbols.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSettings>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <cstring>

#include <dlfcn.h>

extern "C" __attribute__((weak)) void __tsan_acquire(void* address);
extern "C" __attribute__((weak)) void __tsan_release(void* address);
extern "C" __attribute__((weak)) void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" __attribute__((weak)) void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" __attribute__((weak)) void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" __attribute__((weak)) void AnnotateIgnoreWritesEnd(const char* file, int line);

namespace
{
// Whether this program was built with the sanitizer.
bool Checked()
{
    return __tsan_acquire != nullptr;
}

void Acquire(void* address)
{
    if (Checked())
        __tsan_acquire(address);
}

void Release(void* address)
{
    if (Checked())
        __tsan_release(address);
}

// Memory accesses of this thread go unchecked while it lives: only around Qt's own code.
struct QtInternals
{
    QtInternals()
    {
        if (!Checked())
            return;
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~QtInternals()
    {
        if (!Checked())
            return;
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
    Acquire(data[0]);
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
            Release(marked->mMark);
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
    if (Checked())
        QInternal::registerCallback(QInternal::EventNotifyCallback, &AcquireDeliveredEvent);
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

// The marks are shared through reference counts that this library keeps out of the sanitizer's sight;
// every use of a mark is under its lock, which the last holder takes once more before deleting it.
void DeleteThreadMark(ThreadMark* mark)
{
    {
        std::lock_guard<std::mutex> lock(mark->mutex);
    }
    delete mark;
}

std::shared_ptr<ThreadMark> NewThreadMark()
{
    return std::shared_ptr<ThreadMark>(new ThreadMark, &DeleteThreadMark);
}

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

// Whether this thread runs with its accesses unchecked from its start.
thread_local bool uncheckedThread = false;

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
    auto end = NewThreadMark();
    {
        std::lock_guard<std::mutex> lock(startedRunsMutex);
        StartedRun& run = StartedRuns()[this];
        QObject::disconnect(run.finished);
        run.end = end;
        run.finished = QObject::connect(this, &QThread::finished, [end] { threadEndMark.end = end; });
    }
    // QtDBus's own thread runs nothing but Qt's code: it registers QtDBus's meta-types and hands bus
    // requests to and from the threads that asked, under QMetaType's registry lock and semaphores taken
    // inside libQt5Core, out of these wrappers' reach. Its accesses go unchecked from its start, before
    // the report below lets this thread go on. (On X11 the accessibility bridge starts it at the first
    // window shown whatever the environment says.)
    QMetaObject::Connection unchecked;
    if (Checked() && std::strcmp(metaObject()->className(), "QDBusConnectionManager") == 0)
    {
        unchecked = QObject::connect(this, &QThread::started,
                                     []
                                     {
                                         AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
                                         AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
                                         uncheckedThread = true;
                                     });
        // Ended on the thread itself as it finishes, as the sanitizer asks.
        QObject::connect(this, &QThread::finished,
                         []
                         {
                             if (!uncheckedThread)
                                 return;
                             uncheckedThread = false;
                             AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
                             AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
                         });
    }
    // The new thread makes its event dispatcher before it reports started; others wake that
    // dispatcher later, ordered only by libQt5Core's own atomics. Waiting for the report orders them.
    auto begun = NewThreadMark();
    const QMetaObject::Connection started =
        QObject::connect(this, &QThread::started, [begun] { begun->Set(); });
    real(this, priority);
    if (!isRunning() && !isFinished())
    {
        // The system thread could not be created: no run will mark its end.
        QObject::disconnect(started);
        QObject::disconnect(unchecked);
        std::lock_guard<std::mutex> lock(startedRunsMutex);
        StartedRuns().erase(this);
        return;
    }
    begun->Await();
    QObject::disconnect(started);
    QObject::disconnect(unchecked);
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
    Acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        Acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = Real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    Release(this);
    real(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    Acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked)
        Acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    Release(this);
    real(this);
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto real =
        Real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    Release(mutex);
    const bool woken = real(this, mutex, time);
    Acquire(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    Release(mutex);
    const bool woken = real(this, mutex, deadline);
    Acquire(mutex);
    return woken;
}

void QReadWriteLock::lockForRead()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    {
        QtInternals internals;
        real(this);
    }
    Acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    {
        QtInternals internals;
        real(this);
    }
    Acquire(this);
}

void QReadWriteLock::unlock()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    Release(this);
    QtInternals internals;
    real(this);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        Real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    Release(receiver);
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
    Release(object);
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
    Acquire(&mark);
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

// A declarative engine that goes unregisters its component types: Qt frees their names in its type
// registry while another thread looks a type up by name there (a queued call's argument, a bus
// reply), both under the registry's lock inside libQt5Core.
bool QMetaType::unregisterType(int type)
{
    static const auto real = Real<bool (*)(int)>("_ZN9QMetaType14unregisterTypeEi");
    QtInternals internals;
    return real(type);
}

// QSettings objects of one file share Qt's cache of settings files, which Qt keeps to a lock inside
// libQt5Core: a settings object made on one thread takes a file from the cache that another thread's
// ended object has just put there. Making and ending one run unchecked, ordered one after another.
namespace
{
char settingsOrder = 0;

template <typename Function, typename... Arguments>
void InSettingsOrder(Function real, Arguments&&... arguments)
{
    Acquire(&settingsOrder);
    {
        QtInternals internals;
        real(std::forward<Arguments>(arguments)...);
    }
    Release(&settingsOrder);
}

using SettingsByScope = void (*)(QSettings*, QSettings::Format, QSettings::Scope, const QString&,
                                 const QString&, QObject*);
using SettingsByFile = void (*)(QSettings*, const QString&, QSettings::Format, QObject*);
using SettingsEnd = void (*)(QSettings*);
} // namespace

// The complete and base object forms of the two constructors the code uses, and of the destructor.
extern "C" __attribute__((visibility("default"))) void CompleteSettingsByScope(
    QSettings* self, QSettings::Format format, QSettings::Scope scope, const QString& organisation,
    const QString& application,
    QObject* parent) __asm__("_ZN9QSettingsC1ENS_6FormatENS_5ScopeERK7QStringS4_P7QObject");
extern "C" __attribute__((visibility("default"))) void
BaseSettingsByScope(QSettings* self, QSettings::Format format, QSettings::Scope scope,
                    const QString& organisation, const QString& application,
                    QObject* parent) __asm__("_ZN9QSettingsC2ENS_6FormatENS_5ScopeERK7QStringS4_P7QObject");
extern "C" __attribute__((visibility("default"))) void
CompleteSettingsByFile(QSettings* self, const QString& fileName, QSettings::Format format,
                       QObject* parent) __asm__("_ZN9QSettingsC1ERK7QStringNS_6FormatEP7QObject");
extern "C" __attribute__((visibility("default"))) void
BaseSettingsByFile(QSettings* self, const QString& fileName, QSettings::Format format,
                   QObject* parent) __asm__("_ZN9QSettingsC2ERK7QStringNS_6FormatEP7QObject");
extern "C" __attribute__((visibility("default"))) void
EndCompleteSettings(QSettings* self) __asm__("_ZN9QSettingsD1Ev");
extern "C" __attribute__((visibility("default"))) void
EndBaseSettings(QSettings* self) __asm__("_ZN9QSettingsD2Ev");

void CompleteSettingsByScope(QSettings* self, QSettings::Format format, QSettings::Scope scope,
                             const QString& organisation, const QString& application, QObject* parent)
{
    static const auto real =
        Real<SettingsByScope>("_ZN9QSettingsC1ENS_6FormatENS_5ScopeERK7QStringS4_P7QObject");
    InSettingsOrder(real, self, format, scope, organisation, application, parent);
}

void BaseSettingsByScope(QSettings* self, QSettings::Format format, QSettings::Scope scope,
                         const QString& organisation, const QString& application, QObject* parent)
{
    static const auto real =
        Real<SettingsByScope>("_ZN9QSettingsC2ENS_6FormatENS_5ScopeERK7QStringS4_P7QObject");
    InSettingsOrder(real, self, format, scope, organisation, application, parent);
}

void CompleteSettingsByFile(QSettings* self, const QString& fileName, QSettings::Format format,
                            QObject* parent)
{
    static const auto real = Real<SettingsByFile>("_ZN9QSettingsC1ERK7QStringNS_6FormatEP7QObject");
    InSettingsOrder(real, self, fileName, format, parent);
}

void BaseSettingsByFile(QSettings* self, const QString& fileName, QSettings::Format format, QObject* parent)
{
    static const auto real = Real<SettingsByFile>("_ZN9QSettingsC2ERK7QStringNS_6FormatEP7QObject");
    InSettingsOrder(real, self, fileName, format, parent);
}

void EndCompleteSettings(QSettings* self)
{
    static const auto real = Real<SettingsEnd>("_ZN9QSettingsD1Ev");
    InSettingsOrder(real, self);
}

void EndBaseSettings(QSettings* self)
{
    static const auto real = Real<SettingsEnd>("_ZN9QSettingsD2Ev");
    InSettingsOrder(real, self);
}
