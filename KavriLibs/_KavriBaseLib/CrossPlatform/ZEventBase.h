#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZDelegateBase;
class ZEventHandlerHost;

// Abstract base of every event: owns the delegate list and keeps the subscribers' maps in step.
//
// The list is copied on write: a raise takes the current list under the event's own mutex and walks it
// without any lock, so raises of different events never meet and a raise costs O(k) in its k delegates.
// A delegate is called only while it is still subscribed; one subscribed during the raise is not in the
// raise's list, and a removed one stays alive (so its address cannot be reused) until the raises that
// hold it are over. The event may be destroyed by one of its own handlers: the raise then ends.
class ZEventBase
{
public:
    ZEventBase(const ZEventBase&) = delete;
    ZEventBase& operator=(const ZEventBase&) = delete;

    // Removes and deletes every delegate of `host`.
    virtual void RemoveHandlerHost(ZEventHandlerHost* host);
    // Removes and deletes every delegate, whoever subscribed it.
    void RemoveAllDelegates();
    virtual ~ZEventBase();

    bool HasDelegates() const { return mCount.load(std::memory_order_relaxed) != 0; }
    int GetDelegateCount() const { return mCount.load(std::memory_order_relaxed); }

    typedef std::vector<std::shared_ptr<ZDelegateBase>> DelegateList;

    // One delegate's call in progress on this thread; Take pinned it, the guard releases it.
    class PinGuard
    {
    public:
        explicit PinGuard(ZDelegateBase* delegate);
        PinGuard(const PinGuard&) = delete;
        PinGuard& operator=(const PinGuard&) = delete;
        ~PinGuard();

    private:
        friend class ZEventBase;
        ZDelegateBase* mDelegate;
        PinGuard* mNextOnThread;
    };

    // One raise in progress: the list it walks and whether the event still exists.
    class RaiseScope
    {
    public:
        explicit RaiseScope(ZEventBase& event);
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;
        ~RaiseScope();

        int Count() const { return mSnapshot ? int(mSnapshot->size()) : 0; }
        bool Stopped() const { return !mEventAlive; }
        // Pins and answers the i-th delegate when it is still subscribed, else null.
        ZDelegateBase* Take(int i);

    private:
        friend class ZEventBase;
        ZEventBase* mEvent;
        std::shared_ptr<const DelegateList> mSnapshot;
        bool mEventAlive = true;
        RaiseScope* mNext = nullptr;
    };

protected:
    ZEventBase() = default;

    // Takes ownership of `clone`; deletes it when an equal delegate is already subscribed.
    void AddClone(ZDelegateBase* clone);
    void RemoveEqual(const ZDelegateBase& delegate);

private:
    friend class ZEventHandlerHost;

    static int PinsOfCurrentThread(const ZDelegateBase* delegate);
    static void Unpin(ZDelegateBase* delegate);

    // The list changes only under the subscription mutex (which also guards the hosts' maps) and is
    // published under the event's mutex; both helpers need the subscription mutex held.
    // Swaps `list` in; the old list comes back in it, to be dropped after the locks are released.
    void Publish(std::shared_ptr<const DelegateList>& list);
    void RemoveAllDelegatesLocked(std::shared_ptr<const DelegateList>& old);
    void RemoveHostDelegatesLocked(ZEventHandlerHost* host, DelegateList* runningOut);

    std::mutex mMutex;
    std::shared_ptr<const DelegateList> mDelegates;
    std::atomic<int> mCount{0};
    RaiseScope* mRaises = nullptr;
};
