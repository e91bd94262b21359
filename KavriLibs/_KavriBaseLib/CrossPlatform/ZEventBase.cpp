#include "ZEventBase.h"
#include "ZDelegateBase.h"
#include "ZEventHandlerHost.h"

#include <condition_variable>
#include <mutex>

namespace
{
// One mutex for all events and hosts: a host's map and the lists of its events change together.
std::mutex& EventMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& PinReleased()
{
    static std::condition_variable condition;
    return condition;
}

unsigned long long gNextSerial = 0;

// Calls in progress on this thread, innermost first.
thread_local ZEventBase::PinGuard* tPinsOfThread = nullptr;
} // namespace

// ---------------------------------------------------------------- ZDelegateBase

ZDelegateBase::ZDelegateBase(ZEventHandlerHost* host, const ZDelegateIdentity& identity, const QString& name)
    : mHost(host), mIdentity(identity), mName(name)
{
}

ZDelegateBase::ZDelegateBase(const ZDelegateBase& other)
    : mHost(other.mHost), mIdentity(other.mIdentity), mName(other.mName)
{
}

ZDelegateBase::~ZDelegateBase() = default;

QString ZDelegateBase::DefaultName()
{
    static const QString name = QStringLiteral("Unnamed event");
    return name;
}

// ---------------------------------------------------------------- ZEventBase

ZEventBase::~ZEventBase()
{
    std::lock_guard<std::mutex> lock(EventMutex());
    for (RaiseScope* raise = mRaises; raise != nullptr; raise = raise->mNext)
        raise->mEventAlive = false;
    mRaises = nullptr;
    ReleaseAllDelegatesLocked();
}

void ZEventBase::AddClone(ZDelegateBase* clone)
{
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        bool present = false;
        for (ZDelegateBase* delegate : mDelegates)
        {
            if (delegate->IsEqual(*clone))
            {
                present = true;
                break;
            }
        }
        if (!present)
        {
            if (clone->mHost != nullptr)
                clone->mHost->mEvents[this] = this;
            clone->mSerial = ++gNextSerial;
            mDelegates.append(clone);
            mCount.store(mDelegates.size(), std::memory_order_relaxed);
            return;
        }
    }
    delete clone;
}

void ZEventBase::RemoveEqual(const ZDelegateBase& wanted)
{
    std::lock_guard<std::mutex> lock(EventMutex());
    if (mDelegates.isEmpty())
        return;
    int index = -1;
    for (int i = 0; i < mDelegates.size(); ++i)
    {
        if (mDelegates[i]->IsEqual(wanted))
        {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    ZDelegateBase* found = mDelegates[index];
    mDelegates.remove(index);
    mCount.store(mDelegates.size(), std::memory_order_relaxed);
    if (found->mHost != nullptr)
    {
        bool hostStillHere = false;
        for (ZDelegateBase* delegate : mDelegates)
        {
            if (delegate->mHost == found->mHost)
            {
                hostStillHere = true;
                break;
            }
        }
        if (!hostStillHere)
            found->mHost->mEvents.erase(this);
    }
    ReleaseDelegateLocked(found);
}

void ZEventBase::RemoveAllDelegates()
{
    std::lock_guard<std::mutex> lock(EventMutex());
    ReleaseAllDelegatesLocked();
}

void ZEventBase::ReleaseAllDelegatesLocked()
{
    for (ZDelegateBase* delegate : mDelegates)
    {
        if (delegate->mHost != nullptr)
            delegate->mHost->mEvents.erase(this);
        ReleaseDelegateLocked(delegate);
    }
    mDelegates.clear();
    mCount.store(0, std::memory_order_relaxed);
}

void ZEventBase::RemoveHandlerHost(ZEventHandlerHost* host)
{
    std::lock_guard<std::mutex> lock(EventMutex());
    RemoveHostDelegatesLocked(host, nullptr);
    if (host != nullptr)
        host->mEvents.erase(this);
}

void ZEventBase::RemoveHostDelegatesLocked(ZEventHandlerHost* host, QVector<ZDelegateBase*>* pinnedOut)
{
    for (int i = mDelegates.size() - 1; i >= 0; --i)
    {
        ZDelegateBase* delegate = mDelegates[i];
        if (delegate->mHost != host)
            continue;
        mDelegates.remove(i);
        if (pinnedOut != nullptr && delegate->mPins > 0)
        {
            ++delegate->mWaiters;
            pinnedOut->append(delegate);
        }
        ReleaseDelegateLocked(delegate);
    }
    mCount.store(mDelegates.size(), std::memory_order_relaxed);
}

void ZEventBase::ReleaseDelegateLocked(ZDelegateBase* delegate)
{
    delegate->mRemoved = true;
    if (delegate->mPins == 0 && delegate->mWaiters == 0)
        delete delegate;
}

// ---------------------------------------------------------------- raising

ZEventBase::RaiseScope::RaiseScope(ZEventBase& event) : mEvent(&event)
{
    std::lock_guard<std::mutex> lock(EventMutex());
    for (ZDelegateBase* delegate : event.mDelegates)
        mSnapshot.append(delegate);
    mSerialLimit = gNextSerial;
    mNext = event.mRaises;
    event.mRaises = this;
}

ZEventBase::RaiseScope::~RaiseScope()
{
    std::lock_guard<std::mutex> lock(EventMutex());
    if (!mEventAlive)
        return;
    for (RaiseScope** link = &mEvent->mRaises; *link != nullptr; link = &(*link)->mNext)
    {
        if (*link == this)
        {
            *link = mNext;
            break;
        }
    }
}

ZDelegateBase* ZEventBase::RaiseScope::Take(int i)
{
    std::lock_guard<std::mutex> lock(EventMutex());
    if (!mEventAlive)
        return nullptr;
    ZDelegateBase* wanted = mSnapshot[i];
    // The serial check keeps a new delegate that reuses a freed address out of this raise.
    if (!mEvent->mDelegates.contains(wanted) || wanted->mSerial > mSerialLimit)
        return nullptr;
    ++wanted->mPins;
    return wanted;
}

ZEventBase::PinGuard::PinGuard(ZDelegateBase* delegate) : mDelegate(delegate), mNextOnThread(tPinsOfThread)
{
    tPinsOfThread = this;
}

ZEventBase::PinGuard::~PinGuard()
{
    tPinsOfThread = mNextOnThread;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        --mDelegate->mPins;
        wake = mDelegate->mWaiters > 0;
        if (mDelegate->mRemoved && mDelegate->mPins == 0 && mDelegate->mWaiters == 0)
            delete mDelegate;
    }
    if (wake)
        PinReleased().notify_all();
}

// ---------------------------------------------------------------- ZEventHandlerHost

int ZEventBase::PinsOfCurrentThread(const ZDelegateBase* delegate)
{
    int count = 0;
    for (const PinGuard* pin = tPinsOfThread; pin != nullptr; pin = pin->mNextOnThread)
    {
        if (pin->mDelegate == delegate)
            ++count;
    }
    return count;
}

ZEventHandlerHost::~ZEventHandlerHost()
{
    DisconnectAllEvents();
}

void ZEventHandlerHost::DisconnectAllEvents()
{
    std::unique_lock<std::mutex> lock(EventMutex());
    if (mEvents.empty())
        return;
    const std::map<ZEventBase*, ZEventBase*> events = mEvents;
    mEvents.clear();
    QVector<ZDelegateBase*> running;
    for (const auto& entry : events)
        entry.second->RemoveHostDelegatesLocked(this, &running);
    if (running.isEmpty())
        return;

    // Calls on this thread (a handler that destroys its own host) cannot be waited for; they finish
    // after we return and free their delegate then.
    PinReleased().wait(lock,
                       [&running]
                       {
                           for (ZDelegateBase* delegate : running)
                           {
                               if (delegate->mPins > ZEventBase::PinsOfCurrentThread(delegate))
                                   return false;
                           }
                           return true;
                       });
    for (ZDelegateBase* delegate : running)
    {
        --delegate->mWaiters;
        if (delegate->mPins == 0 && delegate->mWaiters == 0)
            delete delegate;
    }
}
