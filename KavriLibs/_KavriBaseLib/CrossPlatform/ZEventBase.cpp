#include "ZEventBase.h"
#include "CallbackEvent.h"
#include "ZDelegateBase.h"
#include "ZEventHandlerHost.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>

namespace
{
// Guards every host's map and serialises changes of the delegate lists; a raise never takes it.
std::mutex& SubscriptionMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Wakes host destructors that wait for calls running on other threads.
std::mutex& WaitMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& PinReleased()
{
    static std::condition_variable condition;
    return condition;
}

// Calls in progress on this thread, innermost first.
thread_local ZEventBase::PinGuard* tPinsOfThread = nullptr;

std::shared_ptr<ZEventBase::DelegateList> CopyOf(const std::shared_ptr<const ZEventBase::DelegateList>& list)
{
    auto copy = std::make_shared<ZEventBase::DelegateList>();
    if (list)
        *copy = *list;
    return copy;
}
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
    std::shared_ptr<const DelegateList> old;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (RaiseScope* raise = mRaises; raise != nullptr; raise = raise->mNext)
            raise->mEventAlive = false;
        mRaises = nullptr;
    }
    RemoveAllDelegatesLocked(old);
}

void ZEventBase::Publish(std::shared_ptr<const DelegateList>& list)
{
    const int count = list ? int(list->size()) : 0;
    std::lock_guard<std::mutex> lock(mMutex);
    mDelegates.swap(list);
    mCount.store(count, std::memory_order_relaxed);
}

void ZEventBase::AddClone(ZDelegateBase* clone)
{
    std::shared_ptr<ZDelegateBase> added(clone);
    std::shared_ptr<const DelegateList> list;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    if (mDelegates)
    {
        for (const std::shared_ptr<ZDelegateBase>& delegate : *mDelegates)
        {
            if (delegate->IsEqual(*clone))
                return;
        }
    }
    std::shared_ptr<DelegateList> next = CopyOf(mDelegates);
    next->push_back(added);
    if (clone->mHost != nullptr)
        clone->mHost->mEvents[this] = this;
    list = std::move(next);
    Publish(list);
}

void ZEventBase::RemoveEqual(const ZDelegateBase& wanted)
{
    std::shared_ptr<const DelegateList> list;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    if (!mDelegates)
        return;
    const DelegateList& current = *mDelegates;
    size_t index = 0;
    while (index < current.size() && !current[index]->IsEqual(wanted))
        ++index;
    if (index == current.size())
        return;
    ZDelegateBase& found = *current[index];
    auto next = std::make_shared<DelegateList>();
    next->reserve(current.size() - 1);
    bool hostStillHere = false;
    for (size_t i = 0; i < current.size(); ++i)
    {
        if (i == index)
            continue;
        next->push_back(current[i]);
        hostStillHere = hostStillHere || (found.mHost != nullptr && current[i]->mHost == found.mHost);
    }
    found.mRemoved.store(true, std::memory_order_seq_cst);
    if (found.mHost != nullptr && !hostStillHere)
        found.mHost->mEvents.erase(this);
    list = std::move(next);
    Publish(list);
}

void ZEventBase::RemoveAllDelegates()
{
    std::shared_ptr<const DelegateList> old;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    RemoveAllDelegatesLocked(old);
}

void ZEventBase::RemoveAllDelegatesLocked(std::shared_ptr<const DelegateList>& old)
{
    Publish(old);
    if (!old)
        return;
    for (const std::shared_ptr<ZDelegateBase>& delegate : *old)
    {
        delegate->mRemoved.store(true, std::memory_order_seq_cst);
        if (delegate->mHost != nullptr)
            delegate->mHost->mEvents.erase(this);
    }
}

void ZEventBase::RemoveHandlerHost(ZEventHandlerHost* host)
{
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    RemoveHostDelegatesLocked(host, nullptr);
    if (host != nullptr)
        host->mEvents.erase(this);
}

void ZEventBase::RemoveHostDelegatesLocked(ZEventHandlerHost* host, DelegateList* runningOut)
{
    if (!mDelegates)
        return;
    auto next = std::make_shared<DelegateList>();
    next->reserve(mDelegates->size());
    for (const std::shared_ptr<ZDelegateBase>& delegate : *mDelegates)
    {
        if (delegate->mHost != host)
        {
            next->push_back(delegate);
            continue;
        }
        if (runningOut != nullptr)
            delegate->mWaiters.fetch_add(1, std::memory_order_seq_cst);
        delegate->mRemoved.store(true, std::memory_order_seq_cst);
        if (runningOut != nullptr)
        {
            if (delegate->mPins.load(std::memory_order_seq_cst) > 0)
                runningOut->push_back(delegate);
            else
                delegate->mWaiters.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    if (next->size() == mDelegates->size())
        return;
    std::shared_ptr<const DelegateList> list = std::move(next);
    Publish(list);
}

// ---------------------------------------------------------------- raising

ZEventBase::RaiseScope::RaiseScope(ZEventBase& event) : mEvent(&event)
{
    std::lock_guard<std::mutex> lock(event.mMutex);
    mSnapshot = event.mDelegates;
    mNext = event.mRaises;
    event.mRaises = this;
}

ZEventBase::RaiseScope::~RaiseScope()
{
    if (!mEventAlive)
        return;
    std::lock_guard<std::mutex> lock(mEvent->mMutex);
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
    ZDelegateBase* delegate = (*mSnapshot)[size_t(i)].get();
    delegate->mPins.fetch_add(1, std::memory_order_seq_cst);
    if (delegate->mRemoved.load(std::memory_order_seq_cst))
    {
        Unpin(delegate);
        return nullptr;
    }
    return delegate;
}

void ZEventBase::Unpin(ZDelegateBase* delegate)
{
    delegate->mPins.fetch_sub(1, std::memory_order_seq_cst);
    if (delegate->mWaiters.load(std::memory_order_seq_cst) > 0)
    {
        // Taken and released so the waiter is either before its check or already asleep.
        {
            std::lock_guard<std::mutex> lock(WaitMutex());
        }
        PinReleased().notify_all();
    }
}

ZEventBase::PinGuard::PinGuard(ZDelegateBase* delegate) : mDelegate(delegate), mNextOnThread(tPinsOfThread)
{
    tPinsOfThread = this;
}

ZEventBase::PinGuard::~PinGuard()
{
    tPinsOfThread = mNextOnThread;
    Unpin(mDelegate);
}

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

// ---------------------------------------------------------------- ZEventHandlerHost

ZEventHandlerHost::~ZEventHandlerHost()
{
    DisconnectAllEvents();
}

void ZEventHandlerHost::DisconnectAllEvents()
{
    ZEventBase::DelegateList running;
    {
        std::lock_guard<std::mutex> subscription(SubscriptionMutex());
        if (mEvents.empty())
            return;
        const std::map<ZEventBase*, ZEventBase*> events = mEvents;
        mEvents.clear();
        for (const auto& entry : events)
            entry.second->RemoveHostDelegatesLocked(this, &running);
    }
    if (running.empty())
        return;

    // Calls on this thread (a handler that destroys its own host) cannot be waited for; they finish after
    // we return. Calls on other threads are waited for, and meanwhile the work posted to this thread's
    // queue runs, since such a call may be waiting for exactly that.
    const auto foreignCallsLeft = [&running]
    {
        for (const std::shared_ptr<ZDelegateBase>& delegate : running)
        {
            if (delegate->mPins.load(std::memory_order_seq_cst) >
                ZEventBase::PinsOfCurrentThread(delegate.get()))
                return true;
        }
        return false;
    };
    _ThreadWithMessageQueueQT* queue = _ThreadWithMessageQueueQT::GetCurrentThread();
    while (foreignCallsLeft())
    {
        if (queue != nullptr)
            QCoreApplication::sendPostedEvents(queue, CallbackEvent::CallbackEventType);
        std::unique_lock<std::mutex> lock(WaitMutex());
        PinReleased().wait_for(lock, std::chrono::milliseconds(1), [&] { return !foreignCallsLeft(); });
    }
    for (const std::shared_ptr<ZDelegateBase>& delegate : running)
        delegate->mWaiters.fetch_sub(1, std::memory_order_relaxed);
}
