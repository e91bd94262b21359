/*
 * Checks what the hardware manager does on its periodic connection poll and when it must hold
 * back. The tests either raise a timer's event by hand or call the poll directly, and move a fake
 * clock between calls, so intervals of minutes pass at once. Counters on scripted interfaces and
 * on the wireless fake show which work each poll did: keep-alives, time synchronisation, adoption
 * of wireless devices, or nothing. Many steps build on the clock and counter values left by the
 * step before, so their order cannot be changed freely.
 */
#include "InterfaceEventArgs.h"
#include "HardwareTestSupport.h"
#include "ZTimerElapsedEventArgs.h"

using namespace KavriHardwareTest;

namespace
{
class HardwarePollTest : public HardwareFixture
{
protected:
    // Runs the connection timer's handler, as a tick of the event loop would.
    void ConnectionTick()
    {
        ZTimerElapsedEventArgs args;
        hardware->GetConnectionTimer()->Elapsed.Raise(*hardware->GetConnectionTimer(), args);
    }
    // Raises the data timer's event directly, so the handler runs whether or not the timer itself
    // is active.
    void DataTick()
    {
        ZTimerElapsedEventArgs args;
        hardware->GetDataTimer()->Elapsed.Raise(*hardware->GetDataTimer(), args);
    }
};

// Raises a data tick from inside the interface's connection poll, as nested event processing would.
class NestingInterface : public ScriptedInterface
{
public:
    NestingInterface(IInterfaceHardware* hardware, std::function<void()> during)
        : ScriptedInterface(hardware, 3), mDuring(std::move(during))
    {
    }
    void PollForConnections() override
    {
        // The base poll is counted first; the callback then runs while the manager's own poll is
        // still on the stack.
        ScriptedInterface::PollForConnections();
        mDuring();
    }

private:
    std::function<void()> mDuring;
};

// Counts the announcements that a round of wireless time synchronisation is complete.
struct SyncCounter : ZEventHandlerHost
{
    int raised = 0;
    void OnSync(Vorlan::IVorlan&, Vorlan::BLETimeSynceEventArgs&) { ++raised; }
};
} // namespace

TEST_F(HardwarePollTest, ADataTickDuringAConnectionPollIsDropped)
{
    ScriptedInterface* sampled = AddScripted(5);
    // Shows that sampling can start with this interface, so the zero data polls expected later
    // cannot come from a refused start.
    ASSERT_EQ(hardware->StartSampling(false), 0);
    hardware->StopSampling(false, false);
    auto* nesting = new NestingInterface(hardware,
                                         [this]
                                         {
                                             // Sampling is on when the nested tick arrives, which
                                             // leaves the running connection poll as the reason
                                             // for dropping it.
                                             hardware->StartSampling(false);
                                             DataTick();
                                             hardware->StopSampling(false, false);
                                         });
    hardware->AddInterface(nesting);
    ConnectionTick();
    EXPECT_EQ(nesting->connectionPolls, 1);
    EXPECT_EQ(sampled->dataPolls, 0);
    // The same tick outside a connection poll does reach the interface, so the earlier tick was
    // dropped and not merely delayed: the count is 1, not 2.
    hardware->StartSampling(false);
    DataTick();
    EXPECT_EQ(sampled->dataPolls, 1);
}

TEST_F(HardwarePollTest, NoConnectionPollWhileSamplingOrOpeningAFile)
{
    ScriptedInterface* iface = AddScripted(5);
    hardware->StartSampling(false);
    hardware->PollForConnections();
    EXPECT_EQ(iface->connectionPolls, 0);
    hardware->StopSampling(false, false);
    // Sampling has stopped by now, so the open-file state alone has to block this poll. Once it is
    // cleared, the third poll goes through.
    hardware->SetOpenFileConfiguration(true, false);
    hardware->PollForConnections();
    EXPECT_EQ(iface->connectionPolls, 0);
    hardware->ClearOpenSaveFileConfiguration();
    hardware->PollForConnections();
    EXPECT_EQ(iface->connectionPolls, 1);
}

TEST_F(HardwarePollTest, KeepAliveEvery15SecondsAndEvery240SecondsInBackgroundUntil55Minutes)
{
    ScriptedInterface* iface = AddScripted(5);
    // The first poll sends a keep-alive at once; the interval counts from there. One millisecond
    // short of it sends nothing, and the full interval sends the second.
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, 1);
    clock.ticks += KavriHardware::kKeepAliveMs - 1;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, 1);
    clock.ticks += 1;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, 2);

    // Going to sleep sends a keep-alive itself, slows the connection timer to the background
    // interval and stops the data timer.
    hardware->Sleep();
    EXPECT_EQ(iface->keepAlives, 3);
    EXPECT_EQ(ble.sleeps, 1);
    EXPECT_EQ(hardware->GetConnectionTimer()->GetInterval(),
              static_cast<int>(KavriHardware::kBackgroundKeepAliveMs));
    EXPECT_FALSE(hardware->GetDataTimer()->IsActive());
    // The foreground interval no longer counts while asleep. The next step adds just the
    // remainder, which lands exactly one background interval after Sleep.
    clock.ticks += KavriHardware::kKeepAliveMs;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, 3);
    clock.ticks += KavriHardware::kBackgroundKeepAliveMs - KavriHardware::kKeepAliveMs;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, 4);

    int finished = 0;
    struct Counter : ZEventHandlerHost
    {
        int* count;
        void On(Vorlan::IVorlan&) { ++*count; }
    } counter;
    counter.count = &finished;
    hardware->BackgroundActivityFinished.AddDelegate(MakeDelegate(&counter, &Counter::On));
    clock.ticks += KavriHardware::kBackgroundActivityMs;
    hardware->PollForConnections();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(hardware->GetConnectionTimer()->IsActive());
    // Taken after the background activity has finished, so the checks below don't depend on
    // whether the finishing poll sent a keep-alive.
    const int before = iface->keepAlives;
    clock.ticks += KavriHardware::kBackgroundKeepAliveMs;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, before);

    hardware->Resume();
    EXPECT_TRUE(hardware->GetConnectionTimer()->IsActive());
    // Resume sends nothing but restarts the interval. Far more than one interval has passed since
    // the last keep-alive, yet one millisecond short of a full interval after Resume still sends
    // none.
    clock.ticks += KavriHardware::kKeepAliveMs - 1;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, before);
    clock.ticks += 1;
    hardware->PollForConnections();
    EXPECT_EQ(iface->keepAlives, before + 1);
}

TEST_F(HardwarePollTest, WirelessTimeSyncStartsAfterMoreThan300SecondsAndAnnouncesOnceWhenDone)
{
    SyncCounter counter;
    hardware->BLETimeSync.AddDelegate(MakeDelegate(&counter, &SyncCounter::OnSync));
    BLEInterface* first = AddWireless(1025);
    BLEInterface* second = AddWireless(1026);
    // Both interfaces are exactly 300 seconds old, which is not yet enough; the one second added
    // below makes it 301 and starts both.
    first->SetLastTimeSync(clock.now.addSecs(-KavriHardware::kTimeSyncIntervalSeconds));
    second->SetLastTimeSync(clock.now.addSecs(-KavriHardware::kTimeSyncIntervalSeconds));
    hardware->PollForConnections();
    EXPECT_EQ(ble.syncStarts, 0);

    clock.now = clock.now.addSecs(1);
    hardware->PollForConnections();
    EXPECT_EQ(ble.syncStarts, 2);
    EXPECT_TRUE(first->IsTimeSyncInProgress());
    // The time of the last sync is set when the sync starts, not when it finishes.
    EXPECT_EQ(first->GetLastTimeSync(), clock.now);

    // With one of two syncs done nothing is announced. The poll after the second one announces,
    // and a further poll must not repeat it.
    first->OnTimeSyncFinished();
    hardware->PollForConnections();
    EXPECT_EQ(counter.raised, 0);
    second->OnTimeSyncFinished();
    hardware->PollForConnections();
    EXPECT_EQ(counter.raised, 1);
    hardware->PollForConnections();
    EXPECT_EQ(counter.raised, 1);
}

TEST_F(HardwarePollTest, TimeSyncNeedsTwoWirelessInterfacesBelowType1279)
{
    // The interfaces add up over the test. Type 1279 lies just outside the limit and the 1030
    // added with false does not count either, so 1026 is the second one that does.
    AddWireless(1025);
    EXPECT_FALSE(hardware->CanPerformBLETimesync());
    AddWireless(1279);
    EXPECT_FALSE(hardware->CanPerformBLETimesync());
    AddWireless(1030, false);
    EXPECT_FALSE(hardware->CanPerformBLETimesync());
    AddWireless(1026);
    EXPECT_TRUE(hardware->CanPerformBLETimesync());
}

namespace
{
struct AdoptedTypes : ZEventHandlerHost
{
    // Keeps type numbers instead of interface pointers, because the adopted interfaces are deleted
    // before the test looks at the result.
    QVector<int> types;
    void OnAdded(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
    {
        types.append(args.GetInterface()->GetType());
    }
};
} // namespace

TEST_F(HardwarePollTest, TwoConnectedWirelessDevicesAreAdoptedPerPollByAddressAndOnlyWirelessProducts)
{
    auto device = [](const QString& address, int product, bool connected = true, bool owned = false)
    {
        BLEDeviceCandidate candidate;
        candidate.address = address;
        candidate.name = QStringLiteral("Same name");
        candidate.productID = product;
        candidate.connected = connected;
        candidate.owned = owned;
        return candidate;
    };
    // The candidates share one name, so only the address tells them apart. AA:01 is not connected,
    // AA:02 is not a wireless product and AA:03 is already owned. AA:04 and AA:05 fill the limit
    // of two, which leaves AA:06 out of this poll.
    ble.devices = {device("AA:01", 1025, false), device("AA:02", 3),    device("AA:03", 1025, true, true),
                   device("AA:04", 1025),        device("AA:05", 1026), device("AA:06", 1027)};
    // No device answers here: each adopted interface fails its connect and takes itself off the list,
    // and the manager deletes it once the poll is done.
    AdoptedTypes adopted;
    hardware->InterfaceAdded.AddDelegate(MakeDelegate(&adopted, &AdoptedTypes::OnAdded));
    hardware->PollForConnections();
    hardware->InterfaceAdded.RemoveDelegate(MakeDelegate(&adopted, &AdoptedTypes::OnAdded));
    EXPECT_EQ(adopted.types, (QVector<int>{1025, 1026}));
    EXPECT_TRUE(hardware->GetInterfaces().isEmpty());
}
