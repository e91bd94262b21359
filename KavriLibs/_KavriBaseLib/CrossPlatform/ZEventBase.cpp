/*
 * Keeps the delegates of each event, raises them from any thread and detaches them when either
 * side is destroyed. Changes take the subscription mutex first and the event's mMutex second; a
 * raise takes only mMutex, briefly, to get a snapshot, and calls handlers without it. A removal
 * marks the delegate and empties its slot, so raises holding an older snapshot skip it through
 * Take. Each host records its events in mEvents, which lets DisconnectAllEvents remove its
 * delegates everywhere and then wait for calls still running on other threads.
 */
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
    // Built on first use, so events that are set up during static initialisation find it ready.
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

// Holes are closed once they make up half the list, and no sooner than this many.
constexpr size_t kFewestHolesToClose = 16;
} // namespace

// ---------------------------------------------------------------- ZDelegateBase

ZDelegateBase::ZDelegateBase(ZEventHandlerHost* host, const ZDelegateIdentity& identity, const QString& name)
    : mHost(host), mIdentity(identity), mName(name)
{
}

// Copies only who is called and the name. Pins, waiters and the removed mark start afresh, since
// they belong to one clone in one event.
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
    // Declared before the lock so that it is destroyed after it: the delegates taken out are
    // released with no mutex held. The other removal methods do the same.
    Released released;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    {
        // Tells raises in progress, such as one whose handler is destroying this event, not to
        // touch it when they end. The block ends before RemoveAllDelegatesLocked, which locks
        // mMutex again; a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mMutex);
        for (RaiseScope* raise = mRaises; raise != nullptr; raise = raise->mNext)
            raise->mEventAlive = false;
        mRaises = nullptr;
    }
    RemoveAllDelegatesLocked(released);
}

// A null key asks for a delegate subscribed without one. An emptied slot matches nothing, which
// filters out stale entries of mUnkeyedPlaces.
bool ZEventBase::IsPlaceOf(size_t place, const QUuid* key) const
{
    const Slot& slot = mList[place];
    if (!slot.delegate)
        return false;
    return key == nullptr ? !slot.keyed : slot.keyed && slot.key == *key;
}

// Takes ownership of the clone. If the same host and handler are already subscribed, the clone is
// deleted and the existing entry keeps its key.
void ZEventBase::AddClone(ZDelegateBase* clone, const QUuid* key)
{
    std::shared_ptr<ZDelegateBase> added(clone);
    std::shared_ptr<const DelegateList> stale;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    const auto found = mPlacesOfHost.find(clone->mHost);
    if (found != mPlacesOfHost.end())
    {
        for (const size_t place : found->second)
        {
            // No null check is needed: removals take a place out of mPlacesOfHost before they
            // empty its slot.
            if (mList[place].delegate->IsEqual(*clone))
                return;
        }
    }
    const size_t place = mList.size();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mList.push_back({std::move(added), key != nullptr, key != nullptr ? *key : QUuid()});
        if (key != nullptr)
            mKeyedPlaces[*key].insert(place);
        else
            mUnkeyedPlaces.push_back(place);
        // The cached snapshot lacks the new delegate, so the next raise builds another. Moving it
        // out leaves its release until after both locks are gone.
        stale = std::move(mSnapshot);
        mCount.store(int(mList.size() - mHoles), std::memory_order_relaxed);
    }
    // Raises do not read mPlacesOfHost, so the subscription mutex alone guards it. The raw pointer
    // is still valid because the list now owns the clone.
    mPlacesOfHost[clone->mHost].push_back(place);
    if (clone->mHost != nullptr)
        clone->mHost->mEvents[this] = this;
}

// Moves a keyed delegate to another key but leaves its place, and so its turn in a raise,
// unchanged. The cached snapshot stays valid because it holds all delegates whatever their key.
void ZEventBase::RekeyEqual(const ZDelegateBase& wanted, const QUuid& key)
{
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    const auto found = mPlacesOfHost.find(wanted.mHost);
    if (found == mPlacesOfHost.end())
        return;
    for (const size_t place : found->second)
    {
        Slot& slot = mList[place];
        if (!slot.delegate->IsEqual(wanted) || !slot.keyed || slot.key == key)
            continue;
        std::lock_guard<std::mutex> lock(mMutex);
        std::set<size_t>& before = mKeyedPlaces[slot.key];
        before.erase(place);
        if (before.empty())
            mKeyedPlaces.erase(slot.key);
        mKeyedPlaces[key].insert(place);
        // Changed last, since the lookups above still need the old key.
        slot.key = key;
        return;
    }
}

// Does not wait: a call already running on another thread may outlast this method.
void ZEventBase::RemoveEqual(const ZDelegateBase& wanted)
{
    Released released;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    const auto found = mPlacesOfHost.find(wanted.mHost);
    if (found == mPlacesOfHost.end())
        return;
    std::vector<size_t>& places = found->second;
    for (auto it = places.begin(); it != places.end(); ++it)
    {
        if (!mList[*it].delegate->IsEqual(wanted))
            continue;
        // Copied first, because erasing invalidates the iterator.
        const size_t place = *it;
        places.erase(it);
        if (places.empty())
        {
            if (wanted.mHost != nullptr)
                wanted.mHost->mEvents.erase(this);
            mPlacesOfHost.erase(found);
        }
        // Marked while the slot still holds the delegate; raises with an older snapshot learn of
        // the removal only through this flag.
        mList[place].delegate->mRemoved.store(true, std::memory_order_seq_cst);
        RemoveSlotsLocked({place}, released);
        return;
    }
}

// Expects the caller to hold the subscription mutex, to have marked the delegates and to have
// taken the places out of mPlacesOfHost. Places may be renumbered here, so the caller must not use
// them afterwards.
void ZEventBase::RemoveSlotsLocked(const std::vector<size_t>& places, Released& released)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const size_t place : places)
    {
        Slot& slot = mList[place];
        if (slot.keyed)
        {
            std::set<size_t>& keyed = mKeyedPlaces[slot.key];
            keyed.erase(place);
            if (keyed.empty())
                mKeyedPlaces.erase(slot.key);
        }
        released.delegates.push_back(std::move(slot.delegate));
    }
    // Slots are emptied rather than erased so that other places keep their numbers. Unkeyed places
    // stay listed until the holes are closed.
    mHoles += places.size();
    if (mSnapshot)
        released.snapshots.push_back(std::move(mSnapshot));
    // With 16 holes a list of 32 slots is closed up, while one of 40 waits until it has 20.
    if (mHoles >= kFewestHolesToClose && 2 * mHoles >= mList.size())
        CloseHolesLocked();
    mCount.store(int(mList.size() - mHoles), std::memory_order_relaxed);
}

// Shifts the live slots down in order, so subscription order survives: A, hole, B becomes A at 0
// and B at 1. As the numbers change, the place lists are rebuilt from the result. Needs both
// mutexes.
void ZEventBase::CloseHolesLocked()
{
    size_t kept = 0;
    for (size_t place = 0; place < mList.size(); ++place)
    {
        if (mList[place].delegate)
            mList[kept++] = std::move(mList[place]);
    }
    mList.resize(kept);
    mHoles = 0;
    for (auto& entry : mPlacesOfHost)
        entry.second.clear();
    mUnkeyedPlaces.clear();
    mKeyedPlaces.clear();
    for (size_t place = 0; place < mList.size(); ++place)
    {
        const Slot& slot = mList[place];
        mPlacesOfHost[slot.delegate->mHost].push_back(place);
        if (slot.keyed)
            mKeyedPlaces[slot.key].insert(place);
        else
            mUnkeyedPlaces.push_back(place);
    }
}

void ZEventBase::RemoveAllDelegates()
{
    Released released;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    RemoveAllDelegatesLocked(released);
}

// Needs the subscription mutex held and locks mMutex itself.
void ZEventBase::RemoveAllDelegatesLocked(Released& released)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (Slot& slot : mList)
    {
        if (!slot.delegate)
            continue;
        slot.delegate->mRemoved.store(true, std::memory_order_seq_cst);
        if (slot.delegate->mHost != nullptr)
            slot.delegate->mHost->mEvents.erase(this);
        released.delegates.push_back(std::move(slot.delegate));
    }
    mList.clear();
    mHoles = 0;
    mPlacesOfHost.clear();
    mUnkeyedPlaces.clear();
    mKeyedPlaces.clear();
    if (mSnapshot)
        released.snapshots.push_back(std::move(mSnapshot));
    mCount.store(0, std::memory_order_relaxed);
}

// Detaches one host from this event without waiting for running calls. A null host removes the
// delegates that were added without one.
void ZEventBase::RemoveHandlerHost(ZEventHandlerHost* host)
{
    Released released;
    std::lock_guard<std::mutex> subscription(SubscriptionMutex());
    RemoveHostDelegatesLocked(host, nullptr, released);
    if (host != nullptr)
        host->mEvents.erase(this);
}

// With runningOut given, collects the delegates that are inside a call so that the caller can wait
// for them. The host's mEvents is left for the caller to update.
void ZEventBase::RemoveHostDelegatesLocked(ZEventHandlerHost* host, DelegateList* runningOut,
                                           Released& released)
{
    const auto found = mPlacesOfHost.find(host);
    if (found == mPlacesOfHost.end())
        return;
    const std::vector<size_t> places = std::move(found->second);
    mPlacesOfHost.erase(found);
    for (const size_t place : places)
    {
        const std::shared_ptr<ZDelegateBase>& delegate = mList[place].delegate;
        // Announced before the pins are read: a call that ends after that read then sees the
        // waiter in Unpin and wakes it.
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
    RemoveSlotsLocked(places, released);
}

// ---------------------------------------------------------------- raising

std::shared_ptr<const ZEventBase::DelegateList> ZEventBase::SnapshotLocked()
{
    // Built once and shared by later raises until the list changes. It is not modified after that,
    // so raises read it without a lock.
    if (!mSnapshot)
    {
        auto snapshot = std::make_shared<DelegateList>();
        snapshot->reserve(mList.size() - mHoles);
        for (const Slot& slot : mList)
        {
            if (slot.delegate)
                snapshot->push_back(slot.delegate);
        }
        mSnapshot = std::move(snapshot);
    }
    return mSnapshot;
}

// Picks the delegates with this key and those without a key. It is built anew for each raise
// rather than cached.
std::shared_ptr<const ZEventBase::DelegateList> ZEventBase::SnapshotLocked(const QUuid& key) const
{
    auto snapshot = std::make_shared<DelegateList>();
    static const std::set<size_t> kNone;
    const auto found = mKeyedPlaces.find(key);
    const std::set<size_t>& keyed = found != mKeyedPlaces.end() ? found->second : kNone;
    // Both ascend: merged, the delegates keep their subscription order.
    auto k = keyed.begin();
    auto u = mUnkeyedPlaces.begin();
    while (k != keyed.end() || u != mUnkeyedPlaces.end())
    {
        // Takes the smaller place next: keyed 1 and 4 with unkeyed 0, 2 and 3 give 0, 1, 2, 3, 4.
        const bool takeKeyed = u == mUnkeyedPlaces.end() || (k != keyed.end() && *k < *u);
        const size_t place = takeKeyed ? *k++ : *u++;
        if (IsPlaceOf(place, takeKeyed ? &key : nullptr))
            snapshot->push_back(mList[place].delegate);
    }
    return snapshot;
}

// Snapshot and registration share one lock, so an event destructor that runs later finds this
// scope and can mark it.
ZEventBase::RaiseScope::RaiseScope(ZEventBase& event) : mEvent(&event)
{
    std::lock_guard<std::mutex> lock(event.mMutex);
    mSnapshot = event.SnapshotLocked();
    Link();
}

ZEventBase::RaiseScope::RaiseScope(ZEventBase& event, const QUuid& key) : mEvent(&event)
{
    std::lock_guard<std::mutex> lock(event.mMutex);
    // Without keyed delegates the plain raise's snapshot serves.
    mSnapshot = event.mKeyedPlaces.empty() ? event.SnapshotLocked() : event.SnapshotLocked(key);
    Link();
}

// Puts the scope at the head of the event's list of raises; mMutex must be held.
void ZEventBase::RaiseScope::Link()
{
    mNext = mEvent->mRaises;
    mEvent->mRaises = this;
}

ZEventBase::RaiseScope::~RaiseScope()
{
    // Checked before anything else, because the mutex below is part of the event.
    if (!mEventAlive)
        return;
    std::lock_guard<std::mutex> lock(mEvent->mMutex);
    // Raises on several threads may end in any order, so the scope is searched for. Walking the
    // links themselves lets the head be unlinked like any other entry.
    for (RaiseScope** link = &mEvent->mRaises; *link != nullptr; link = &(*link)->mNext)
    {
        if (*link == this)
        {
            *link = mNext;
            break;
        }
    }
}

// Returns the delegate pinned, or null if it was removed after the snapshot was taken. A non-null
// result has to be unpinned later, which PinGuard does.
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
    // Lowered before the waiters are read, the counterpart of the order in
    // RemoveHostDelegatesLocked.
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

// Does not pin; it takes over the pin made by Take and enters the call in this thread's list.
ZEventBase::PinGuard::PinGuard(ZDelegateBase* delegate) : mDelegate(delegate), mNextOnThread(tPinsOfThread)
{
    tPinsOfThread = this;
}

ZEventBase::PinGuard::~PinGuard()
{
    // Guards on a thread end in reverse order of creation, so this one is at the head and
    // restoring its successor is enough.
    tPinsOfThread = mNextOnThread;
    Unpin(mDelegate);
}

// Counts nested calls too: a handler that raises its own event and is entered again counts as two.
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
    // Outlives the block below, so the waiting happens without the subscription mutex and running
    // handlers can still subscribe or unsubscribe.
    ZEventBase::DelegateList running;
    {
        ZEventBase::Released released;
        std::lock_guard<std::mutex> subscription(SubscriptionMutex());
        // A repeated call, such as the destructor's after an explicit one, ends here.
        if (mEvents.empty())
            return;
        const std::map<ZEventBase*, ZEventBase*> events = mEvents;
        mEvents.clear();
        for (const auto& entry : events)
            entry.second->RemoveHostDelegatesLocked(this, &running, released);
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
            // With two pins of which one is this thread's, one call is running elsewhere and must
            // be waited for.
            if (delegate->mPins.load(std::memory_order_seq_cst) >
                ZEventBase::PinsOfCurrentThread(delegate.get()))
                return true;
        }
        return false;
    };
    _ThreadWithMessageQueueQT* queue = _ThreadWithMessageQueueQT::GetCurrentThread();
    while (foreignCallsLeft())
    {
        // Only callback events for this queue are run; other posted events stay where they are.
        if (queue != nullptr)
            QCoreApplication::sendPostedEvents(queue, CallbackEvent::CallbackEventType);
        std::unique_lock<std::mutex> lock(WaitMutex());
        // The short timeout brings the loop back to the posted work, as a newly posted event does
        // not signal this condition.
        PinReleased().wait_for(lock, std::chrono::milliseconds(1), [&] { return !foreignCallsLeft(); });
    }
    // Takes back the count that RemoveHostDelegatesLocked left raised for each delegate in
    // running.
    for (const std::shared_ptr<ZDelegateBase>& delegate : running)
        delegate->mWaiters.fetch_sub(1, std::memory_order_relaxed);
}
