#pragma once
#include <QUuid>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

class ZDelegateBase;
class ZEventHandlerHost;

// Abstract base of every event: owns the delegate list and keeps the subscribers' maps in step.
//
// A raise walks a snapshot of the list, which it takes under the event's own mutex and walks without any
// lock, so raises of different events never meet and a raise costs O(k) in its k delegates. Subscribing
// and unsubscribing cost O(1) however many delegates an event holds (a run's data sets subscribe to the
// same events, thousands of them): a change leaves the snapshot to the next raise to build, a removal
// leaves a hole that is closed once holes make up half the list, and each host's delegates are indexed.
// A delegate is called only while it is still subscribed; one subscribed during the raise is not in the
// raise's snapshot, and a removed one stays alive (so its address cannot be reused) until the raises that
// hold it are over. The event may be destroyed by one of its own handlers: the raise then ends.
//
// A delegate may carry a key, the identifier of the one thing it handles (an input's data set): a raise
// for a key calls the delegates without a key and those with that key, in subscription order, and skips
// the others as their handlers would have ignored the raise; a plain raise calls every delegate. So
// telling one of many subscribers costs no more than telling one.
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
        // The delegates without a key and those keyed `key`.
        RaiseScope(ZEventBase& event, const QUuid& key);
        RaiseScope(const RaiseScope&) = delete;
        RaiseScope& operator=(const RaiseScope&) = delete;
        ~RaiseScope();

        int Count() const { return mSnapshot ? int(mSnapshot->size()) : 0; }
        bool Stopped() const { return !mEventAlive; }
        // Pins and answers the i-th delegate when it is still subscribed, else null.
        ZDelegateBase* Take(int i);

    private:
        friend class ZEventBase;
        void Link();

        ZEventBase* mEvent;
        std::shared_ptr<const DelegateList> mSnapshot;
        bool mEventAlive = true;
        RaiseScope* mNext = nullptr;
    };

protected:
    ZEventBase() = default;

    // Takes ownership of `clone`; deletes it when an equal delegate is already subscribed. With a key
    // the clone is called by the raises for that key and by plain raises only.
    void AddClone(ZDelegateBase* clone, const QUuid* key = nullptr);
    void RemoveEqual(const ZDelegateBase& delegate);
    // Gives a subscribed keyed delegate equal to `delegate` another key; it keeps its place.
    void RekeyEqual(const ZDelegateBase& delegate, const QUuid& key);

private:
    friend class ZEventHandlerHost;

    static int PinsOfCurrentThread(const ZDelegateBase* delegate);
    static void Unpin(ZDelegateBase* delegate);

    // What a change takes out of the lists, released once the locks are.
    struct Released
    {
        DelegateList delegates;
        std::vector<std::shared_ptr<const DelegateList>> snapshots;
    };

    // The helpers need the subscription mutex held; they change the list under the event's mutex too.
    void RemoveAllDelegatesLocked(Released& released);
    void RemoveHostDelegatesLocked(ZEventHandlerHost* host, DelegateList* runningOut, Released& released);
    // Leaves holes at `places`, whose delegates are marked removed and gone from the host index.
    void RemoveSlotsLocked(const std::vector<size_t>& places, Released& released);
    void CloseHolesLocked();

    struct Slot
    {
        std::shared_ptr<ZDelegateBase> delegate; // null once removed: a hole
        bool keyed = false;
        QUuid key;
    };
    struct KeyHash
    {
        size_t operator()(const QUuid& key) const noexcept { return qHash(key); }
    };
    bool IsPlaceOf(size_t place, const QUuid* key) const;
    // The snapshot of plain raises, and one of a raise for a key; both need the event's mutex.
    std::shared_ptr<const DelegateList> SnapshotLocked();
    std::shared_ptr<const DelegateList> SnapshotLocked(const QUuid& key) const;

    // The subscription mutex guards the list, the holes and the indexes, and serialises their changes; a
    // change also takes the event's mutex, under which a raise reads the list to build its snapshot.
    std::vector<Slot> mList; // in subscription order
    size_t mHoles = 0;
    std::unordered_map<ZEventHandlerHost*, std::vector<size_t>> mPlacesOfHost;
    // Read by raises for a key, under the event's mutex too: ascending places of the delegates without a
    // key (holes among them until they are closed) and of each key's.
    std::vector<size_t> mUnkeyedPlaces;
    // A key may have many (inputs bound to no set yet share the null key).
    std::unordered_map<QUuid, std::set<size_t>, KeyHash> mKeyedPlaces;

    // The event's mutex guards the snapshot, which is null from a change until the next raise builds it,
    // and the raises in progress.
    std::mutex mMutex;
    std::shared_ptr<const DelegateList> mSnapshot;
    std::atomic<int> mCount{0};
    RaiseScope* mRaises = nullptr;
};
