#pragma once
#include <QVarLengthArray>
#include <QVector>
#include <atomic>

class ZDelegateBase;
class ZEventHandlerHost;

// Abstract base of every event: owns the delegate list and keeps the subscribers' maps in step.
//
// A raise works on a snapshot of the list and calls a delegate only while it is still subscribed and was
// subscribed before the raise began; a delegate being called is kept alive until its call returns, even
// if it is removed meanwhile. The event may be destroyed by one of its own handlers: the raise then ends.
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

    class RaiseScope;

    // One delegate's call in progress; keeps it alive and marks it as called by this thread.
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

    // One raise in progress: the snapshot and whether the event still exists.
    class RaiseScope
    {
    public:
        explicit RaiseScope(ZEventBase& event);
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;
        ~RaiseScope();

        int Count() const { return mSnapshot.size(); }
        bool Stopped() const { return !mEventAlive; }
        // Pins and answers the i-th snapshot entry when it may be called, else null.
        ZDelegateBase* Take(int i);

    private:
        friend class ZEventBase;
        ZEventBase* mEvent;
        QVarLengthArray<ZDelegateBase*, 8> mSnapshot;
        unsigned long long mSerialLimit = 0;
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

    // Both need the events' mutex held.
    void RemoveHostDelegatesLocked(ZEventHandlerHost* host, QVector<ZDelegateBase*>* pinnedOut);
    void ReleaseDelegateLocked(ZDelegateBase* delegate);
    void ReleaseAllDelegatesLocked();

    QVector<ZDelegateBase*> mDelegates;
    std::atomic<int> mCount{0};
    RaiseScope* mRaises = nullptr;
};
