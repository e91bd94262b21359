#include "CountingAllocator.h"
#include "ZEvent.h"
#include "ZThreadCompletionCallback.h"
#include "_ThreadWithMessageQueueQT.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{
class Sender
{
public:
    ZEvent<Sender&, ZEventArgs const&> Changed;
    ZEvent<int> Value;
};

// Records every call as "<name>.<handler>" in a shared log.
class Recorder : public ZEventHandlerHost
{
public:
    Recorder(QStringList& log, const QString& name) : mLog(log), mName(name) {}

    void OnA(Sender&, ZEventArgs const&) { mLog << mName + ".A"; }
    void OnB(Sender&, ZEventArgs const&) { mLog << mName + ".B"; }
    void OnValue(int v) { mLog << mName + ".V" + QString::number(v); }

    void Subscribe(Sender& s) { s.Changed.AddDelegate(MakeDelegate(this, &Recorder::OnA)); }

protected:
    QStringList& mLog;
    QString mName;
};

ZTwoArgDelegate<Recorder, Recorder, Sender&, ZEventArgs const&> DelegateA(Recorder* r)
{
    return ZTwoArgDelegate<Recorder, Recorder, Sender&, ZEventArgs const&>(r, &Recorder::OnA);
}
} // namespace

TEST(ZEventTest, SameHostAndFunctionSubscribeOnce)
{
    QStringList log;
    Sender sender;
    {
        Recorder r(log, "r");
        sender.Changed.AddDelegate(DelegateA(&r));
        sender.Changed.AddDelegate(DelegateA(&r));
        EXPECT_EQ(sender.Changed.GetDelegateCount(), 1);
        sender.Changed.Raise(sender, ZEventArgs::Empty);
        EXPECT_EQ(log, QStringList({"r.A"}));

        sender.Changed.RemoveDelegate(DelegateA(&r));
        EXPECT_FALSE(sender.Changed.HasDelegates());
        sender.Changed.Raise(sender, ZEventArgs::Empty);
        EXPECT_EQ(log.size(), 1);
        // Removing what is not there is a no-op.
        sender.Changed.RemoveDelegate(DelegateA(&r));
    }
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log.size(), 1);
}

TEST(ZEventTest, TwoHandlersOfOneHostRunInOrderAndDieWithIt)
{
    QStringList log;
    Sender sender;
    auto r = std::make_unique<Recorder>(log, "r");
    Recorder other(log, "o");
    sender.Changed.AddDelegate(MakeDelegate(r.get(), &Recorder::OnB));
    sender.Changed.AddDelegate(MakeDelegate(&other, &Recorder::OnA));
    sender.Changed.AddDelegate(MakeDelegate(r.get(), &Recorder::OnA));
    sender.Value.AddDelegate(MakeDelegate(r.get(), &Recorder::OnValue));
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log, QStringList({"r.B", "o.A", "r.A"}));

    // Removing one leaves the host registered through the other.
    sender.Changed.RemoveDelegate(MakeDelegate(r.get(), &Recorder::OnB));
    log.clear();
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log, QStringList({"o.A", "r.A"}));

    // The host's death ends all its subscriptions on every event and keeps the others'.
    r.reset();
    log.clear();
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    sender.Value.Raise(7);
    EXPECT_EQ(log, QStringList({"o.A"}));
    EXPECT_EQ(sender.Value.GetDelegateCount(), 0);
}

// Hosts leave and join many at a time (a document's run data sets on one column's events): the order of
// those left and of those that join after them holds.
TEST(ZEventTest, SubscriptionOrderHoldsThroughManyRemovals)
{
    QStringList log;
    Sender sender;
    const QUuid key = QUuid::createUuid();
    std::vector<std::unique_ptr<Recorder>> hosts;
    // Every other host handles only what `key` names.
    const auto subscribe = [&](int i)
    {
        hosts.push_back(std::make_unique<Recorder>(log, QString::number(i)));
        if (i % 2 == 0)
            sender.Changed.AddKeyedDelegate(DelegateA(hosts.back().get()), key);
        else
            hosts.back()->Subscribe(sender);
    };
    for (int i = 0; i < 100; ++i)
        subscribe(i);
    QStringList expected;
    for (int i = 0; i < 100; ++i)
    {
        if (i % 3 == 0)
            expected << QString::number(i) + ".A";
        else if (i % 3 == 1)
            sender.Changed.RemoveDelegate(DelegateA(hosts[size_t(i)].get()));
        else
            hosts[size_t(i)].reset();
    }
    for (int i = 100; i < 110; ++i)
    {
        subscribe(i);
        expected << QString::number(i) + ".A";
    }
    EXPECT_EQ(sender.Changed.GetDelegateCount(), expected.size());
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log, expected);
    log.clear();
    sender.Changed.RaiseFor(key, sender, ZEventArgs::Empty);
    EXPECT_EQ(log, expected) << "every delegate left is keyed with the key or has none";
    log.clear();
    sender.Changed.RaiseFor(QUuid::createUuid(), sender, ZEventArgs::Empty);
    expected = expected.filter(QRegularExpression(QStringLiteral("^[0-9]*[13579]\\.A$")));
    EXPECT_EQ(log, expected);

    hosts.clear();
    EXPECT_FALSE(sender.Changed.HasDelegates());
}

// Of many subscribers, each of which handles one thing, a raise about one thing calls only those keyed
// with it, and those without a key, in their order; a plain raise calls all of them.
TEST(ZEventTest, ARaiseForAKeyCallsThoseOfTheKeyAndThoseWithout)
{
    QStringList log;
    Sender sender;
    const QUuid one = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    Recorder a(log, "a");
    Recorder b(log, "b");
    Recorder c(log, "c");
    Recorder d(log, "d");
    sender.Changed.AddKeyedDelegate(DelegateA(&a), one);
    sender.Changed.AddDelegate(DelegateA(&b));
    sender.Changed.AddKeyedDelegate(DelegateA(&c), two);
    sender.Changed.AddKeyedDelegate(DelegateA(&d), one);
    const auto raisedFor = [&](const QUuid& key)
    {
        log.clear();
        sender.Changed.RaiseFor(key, sender, ZEventArgs::Empty);
        return log;
    };
    EXPECT_EQ(raisedFor(one), QStringList({"a.A", "b.A", "d.A"}));
    EXPECT_EQ(raisedFor(two), QStringList({"b.A", "c.A"}));
    EXPECT_EQ(raisedFor(QUuid()), QStringList({"b.A"}));
    log.clear();
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log, QStringList({"a.A", "b.A", "c.A", "d.A"}));

    // Another key keeps the delegate's place; leaving, it goes from its key.
    sender.Changed.RekeyDelegate(DelegateA(&d), two);
    EXPECT_EQ(raisedFor(two), QStringList({"b.A", "c.A", "d.A"}));
    EXPECT_EQ(raisedFor(one), QStringList({"a.A", "b.A"}));
    sender.Changed.RemoveDelegate(DelegateA(&c));
    EXPECT_EQ(raisedFor(two), QStringList({"b.A", "d.A"}));
    EXPECT_EQ(sender.Changed.GetDelegateCount(), 3);
}

// Subscribing and unsubscribing cost the same however many delegates the event holds: what they
// allocate grows with the hosts, not with their square.
TEST(ZEventTest, SubscriptionsCostLinearlyInTheirNumber)
{
    if (!KavriTest::AllocationCountingActive())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const auto bytesFor = [](int count)
    {
        QStringList log;
        Sender sender;
        std::vector<std::unique_ptr<Recorder>> hosts;
        for (int i = 0; i < count; ++i)
            hosts.push_back(std::make_unique<Recorder>(log, QString()));
        const long long before = KavriTest::AllocatedBytes();
        for (const auto& host : hosts)
            host->Subscribe(sender);
        for (size_t i = 0; i < hosts.size(); i += 2)
            sender.Changed.RemoveDelegate(DelegateA(hosts[i].get()));
        for (size_t i = 1; i < hosts.size(); i += 2)
            hosts[i].reset();
        return KavriTest::AllocatedBytes() - before;
    };
    const long long few = bytesFor(500);
    const long long many = bytesFor(4000);
    // Eight times the hosts: a copy of the list per change would take some sixty times the bytes.
    EXPECT_LT(many, 16 * few) << few << " bytes for 500 hosts, " << many << " for 4000";
}

namespace
{
// Changes the subscriptions of `sender` from inside a raise.
class Meddler : public ZEventHandlerHost
{
public:
    enum Action
    {
        RemoveVictim,
        AddVictim,
        ResubscribeVictim,
        KillVictim,
        RemoveSelf,
        KillSender
    };
    Meddler(QStringList& log, Action action) : mLog(log), mAction(action) {}

    void OnA(Sender& s, ZEventArgs const&)
    {
        mLog << "m";
        switch (mAction)
        {
        case RemoveVictim:
            s.Changed.RemoveDelegate(DelegateA(mVictim));
            break;
        case AddVictim:
            s.Changed.AddDelegate(DelegateA(mVictim));
            break;
        case ResubscribeVictim:
            // The new clone may come where the removed one was; it still waits for the next raise.
            s.Changed.RemoveDelegate(DelegateA(mVictim));
            s.Changed.AddDelegate(DelegateA(mVictim));
            break;
        case KillVictim:
            mOwnedVictim.reset();
            break;
        case RemoveSelf:
            s.Changed.RemoveDelegate(MakeDelegate(this, &Meddler::OnA));
            break;
        case KillSender:
            mOwnedSender.reset();
            break;
        }
    }

    QStringList& mLog;
    Action mAction;
    Recorder* mVictim = nullptr;
    std::unique_ptr<Recorder> mOwnedVictim;
    std::unique_ptr<Sender> mOwnedSender;
};
} // namespace

TEST(ZEventTest, ChangesDuringARaise)
{
    struct Case
    {
        Meddler::Action action;
        QStringList firstRaise;
        QStringList secondRaise;
    };
    const Case cases[] = {
        {Meddler::RemoveVictim, {"m"}, {"m"}},        {Meddler::AddVictim, {"m"}, {"m", "v.A"}},
        {Meddler::ResubscribeVictim, {"m"}, {"m"}},   {Meddler::KillVictim, {"m"}, {"m"}},
        {Meddler::RemoveSelf, {"m", "v.A"}, {"v.A"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.action));
        QStringList log;
        Sender sender;
        Meddler meddler(log, c.action);
        meddler.mOwnedVictim = std::make_unique<Recorder>(log, "v");
        meddler.mVictim = meddler.mOwnedVictim.get();
        sender.Changed.AddDelegate(MakeDelegate(&meddler, &Meddler::OnA));
        if (c.action != Meddler::AddVictim)
            meddler.mVictim->Subscribe(sender);

        sender.Changed.Raise(sender, ZEventArgs::Empty);
        EXPECT_EQ(log, c.firstRaise);
        log.clear();
        sender.Changed.Raise(sender, ZEventArgs::Empty);
        EXPECT_EQ(log, c.secondRaise);
    }
}

TEST(ZEventTest, EventDestroyedByItsOwnHandlerEndsTheRaise)
{
    QStringList log;
    Meddler meddler(log, Meddler::KillSender);
    Recorder later(log, "l");
    meddler.mOwnedSender = std::make_unique<Sender>();
    Sender& sender = *meddler.mOwnedSender;
    sender.Changed.AddDelegate(MakeDelegate(&meddler, &Meddler::OnA));
    later.Subscribe(sender);
    sender.Changed.Raise(sender, ZEventArgs::Empty);
    EXPECT_EQ(log, QStringList({"m"}));
    // Both hosts have forgotten the event; destroying them must not touch it.
}

TEST(ZEventTest, EventDestroyedBeforeItsSubscribers)
{
    QStringList log;
    auto r = std::make_unique<Recorder>(log, "r");
    {
        Sender sender;
        r->Subscribe(sender);
        sender.Value.AddDelegate(MakeDelegate(r.get(), &Recorder::OnValue));
    }
    r.reset();
    EXPECT_TRUE(log.isEmpty());
}

namespace
{
class BaseHandler
{
public:
    virtual ~BaseHandler() = default;
    virtual void OnValue(int v) { mLog << "base" + QString::number(v); }
    QStringList mLog;
};

// The host is not the first base, and the handler is inherited and overridden.
class Derived : public BaseHandler, public ZEventHandlerHost
{
public:
    void OnValue(int v) override { mLog << "derived" + QString::number(v); }
};
} // namespace

TEST(ZEventTest, InheritedVirtualHandlerCallsTheOverride)
{
    Sender sender;
    Derived d;
    sender.Value.AddDelegate(ZOneArgDelegate<Derived, BaseHandler, int>(&d, &BaseHandler::OnValue));
    sender.Value.Raise(3);
    EXPECT_EQ(d.mLog, QStringList({"derived3"}));
    sender.Value.RemoveDelegate(ZOneArgDelegate<Derived, BaseHandler, int>(&d, &BaseHandler::OnValue));
    EXPECT_FALSE(sender.Value.HasDelegates());
}

TEST(ZEventTest, NullHostCanBeAddedAndRemoved)
{
    Sender sender;
    const auto nullDelegate = ZOneArgDelegate<Recorder, Recorder, int>(nullptr, &Recorder::OnValue);
    sender.Value.AddDelegate(nullDelegate);
    EXPECT_EQ(sender.Value.GetDelegateCount(), 1);
    sender.Value.Raise(1);
    sender.Value.RemoveDelegate(nullDelegate);
    EXPECT_EQ(sender.Value.GetDelegateCount(), 0);
}

namespace
{
class Thrower : public ZEventHandlerHost
{
public:
    void OnValue(int v)
    {
        ++calls;
        if (v < 0)
            throw std::runtime_error("negative");
    }
    int calls = 0;
};
} // namespace

TEST(ZEventTest, ExceptionLeavesTheRaiseAndTheEventUsable)
{
    Sender sender;
    Thrower first;
    Thrower second;
    sender.Value.AddDelegate(MakeDelegate(&first, &Thrower::OnValue));
    sender.Value.AddDelegate(MakeDelegate(&second, &Thrower::OnValue));
    EXPECT_THROW(sender.Value.Raise(-1), std::runtime_error);
    EXPECT_EQ(second.calls, 0);
    sender.Value.Raise(1);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);
    sender.Value.RemoveDelegate(MakeDelegate(&first, &Thrower::OnValue));
    EXPECT_EQ(sender.Value.GetDelegateCount(), 1);
}

namespace
{
struct CallCounts
{
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
};

// A subscriber whose event is raised on another thread; its handler takes a while.
class SlowHandler : public ZEventHandlerHost
{
public:
    explicit SlowHandler(CallCounts& counts) : mCounts(counts) {}
    ~SlowHandler() override { DisconnectAllEvents(); }

    void OnValue(int)
    {
        ++mCounts.entered;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++mCounts.finished;
    }

private:
    CallCounts& mCounts;
};
} // namespace

TEST(ZEventTest, HostDeathWaitsForItsHandlerOnAnotherThread)
{
    Sender sender;
    CallCounts counts;
    auto slow = std::make_unique<SlowHandler>(counts);
    sender.Value.AddDelegate(MakeDelegate(slow.get(), &SlowHandler::OnValue));

    std::atomic<bool> stop{false};
    std::thread raiser(
        [&]
        {
            while (!stop)
                sender.Value.Raise(1);
        });
    while (counts.entered == 0)
        std::this_thread::yield();
    slow.reset();
    // No call of the dead host is half-way, and none starts afterwards.
    const int entered = counts.entered;
    EXPECT_EQ(counts.finished.load(), entered);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop = true;
    raiser.join();
    EXPECT_EQ(counts.entered.load(), entered);
    EXPECT_FALSE(sender.Value.HasDelegates());
}

namespace
{
// Its handler runs on the raiser's thread and hands the value back to the thread that built the host,
// waiting until the hand-back has run there.
class HandBack : public ZEventHandlerHost
{
public:
    explicit HandBack(std::atomic<int>& handedBack)
        : mHandedBack(handedBack), mCallback(this, &HandBack::OnHandedBack, true)
    {
    }
    ~HandBack() override { DisconnectAllEvents(); }

    void OnValue(int v)
    {
        entered = true;
        mCallback.Invoke(v);
    }
    void OnHandedBack(int v) { mHandedBack = v; }

    std::atomic<bool> entered{false};

private:
    std::atomic<int>& mHandedBack;
    ZThreadCompletionCallback<int> mCallback;
};
} // namespace

TEST(ZEventTest, HostDeathRunsTheWorkItsHandlerOnAnotherThreadWaitsFor)
{
    EXPECT_EXIT(
        {
            // A deadlock ends the child and fails the test instead of hanging it.
            alarm(10);
            _ThreadWithMessageQueueQT mainQueue;
            mainQueue.AdoptThread(QThread::currentThread());
            Sender sender;
            std::atomic<int> handedBack{0};
            auto host = std::make_unique<HandBack>(handedBack);
            sender.Value.AddDelegate(MakeDelegate(host.get(), &HandBack::OnValue));
            std::thread raiser([&sender] { sender.Value.Raise(7); });
            while (!host->entered)
                std::this_thread::yield();
            host.reset();
            raiser.join();
            std::_Exit(handedBack == 7 && !sender.Value.HasDelegates() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
