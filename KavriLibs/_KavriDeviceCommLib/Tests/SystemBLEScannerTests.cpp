/*
 * Checks the system BLE scanner and its devices over a fake stack, plus one test on the real stack
 * that runs only where no adapter works. The tests raise advertisements and stack events, then
 * look at the device list, the listener's event texts and the stack's log of timed calls. Calls
 * that wait on the clock run in a BackgroundTask while the test thread advances a manual clock,
 * which makes the expected times exact. Clock, backend factory and scanner are shared by the whole
 * process, so the order in which they are installed and removed matters.
 */
#include "BLEClock.h"
#include "BackgroundTask.h"
#include "BLEStackBackendFactory.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "IBLEStackEvents.h"
#include "ManualClock.h"
#include "RecordingBLEListener.h"
#include "SimulatedBLESensor.h"

#include <QBluetoothLocalDevice>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

using KavriTest::FakeBLEStack;
using KavriTest::ManualClock;
using KavriTest::SimulatedBLESensor;

namespace
{
// The system scanner over a scripted stack; reports the stack would make are raised by the test.
class SystemBLEScannerTest : public ::testing::Test
{
protected:
    // The clock and the backend factory go in before GetInstance, so that the scanner made there
    // already runs on the fakes.
    void SetUp() override
    {
        BLEClock::Install(mClock);
        mClock->AddPeer([this] { return mStack.HasDelivered(); });
        BLEStackBackendFactory::Install([this] { return mStack.CreateBackend(); });
        mScanner = IBLEScanner::GetInstance();
    }
    // The scanner goes first, since its backend comes from mStack. The factory function captures
    // this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override
    {
        IBLEScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
    }

    // GetAvailableDevices appends to its argument, so each call starts from an empty list.
    QVector<BLEDeviceInfo> Devices()
    {
        QVector<BLEDeviceInfo> devices;
        mScanner->GetAvailableDevices(devices);
        return devices;
    }
    QStringList Listed()
    {
        QStringList names;
        for (const BLEDeviceInfo& device : Devices())
            names.append(device.mName);
        return names;
    }

    std::shared_ptr<ManualClock> mClock = std::make_shared<ManualClock>();
    FakeBLEStack mStack;
    IBLEScanner* mScanner = nullptr;
};

} // namespace

TEST_F(SystemBLEScannerTest, AdvertisementsWithoutAnAcceptableNameMakeNoDevice)
{
    mStack.Advertise("p1", QString(), 0, -60);
    // The number here has two digits before the dash, while the names accepted in the other tests
    // have three on either side.
    mStack.Advertise("p2", "Sensor 12-345>1", 0, -60);
    EXPECT_TRUE(Devices().isEmpty());
    mStack.Advertise("p3", "Polar H10 12345678", -12, -60);
    ASSERT_EQ(Devices().size(), 1);
    EXPECT_EQ(Devices()[0].mInterfaceType, 24);
    // The distance is 10 to the power of (TX power - RSSI) / 20, here 48 / 20 = 2.4, so about 251.
    EXPECT_DOUBLE_EQ(Devices()[0].mDistance, std::pow(10.0, (-12 + 60) / 20.0))
        << "a negative TX power stays negative";
}

TEST_F(SystemBLEScannerTest, LaterAdvertisementsRefreshFlagsAndRssiButNotTheName)
{
    mStack.Advertise("p1", "Motion 222-333>11", 0, -60);
    mStack.Advertise("p1", "Other 999-999>22", 0, -70);
    const QVector<BLEDeviceInfo> devices = Devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].mName, QStringLiteral("Motion 222-333"));
    // A new reading is averaged with the stored one: (-60 - 70) / 2 = -65. The first reading is
    // taken as it is.
    EXPECT_EQ(devices[0].mRssi, -65);
    EXPECT_FALSE(devices[0].mStatusFlag);
}

TEST_F(SystemBLEScannerTest, ALinkClosedByThisHostKeepsTheDeviceALostOneDropsIt)
{
    KavriTest::RecordingBLEListener listener;
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    mStack.Advertise("p2", "Motion 444-555>1", 0, -60);
    // The returned pointers are temporaries, so from here on the test relies on the scanner's list
    // to keep both devices alive.
    mScanner->GetBLEDevice("Motion 222-333")->SetEventHandler(&listener);
    mScanner->GetBLEDevice("Motion 444-555")->SetEventHandler(&listener);
    // Reason 0 means that this host closed the link, and the entry stays; reason 7 removes it. The
    // listener is told in both cases.
    mStack.Listener()->OnDisconnect("p1", 0);
    mStack.Listener()->OnDisconnect("p2", 7);
    ASSERT_EQ(Devices().size(), 1);
    EXPECT_EQ(Devices()[0].mName, QStringLiteral("Motion 222-333"));
    EXPECT_EQ(listener.Events(), QStringList({"disconnected 0", "disconnected 7"}));
}

TEST_F(SystemBLEScannerTest, ScanningStartsOnceAndIsNotTheBaseScan)
{
    EXPECT_TRUE(mScanner->StartScan());
    // A start during a running scan answers true without a second call to the stack.
    EXPECT_TRUE(mScanner->StartScan());
    EXPECT_EQ(mStack.CountOf("StartScan"), 1);
    // IsScanning stays false although the stack is scanning. Sleep leaves this scan alone as well,
    // and it takes StopScan to end it.
    EXPECT_FALSE(mScanner->IsScanning());
    mScanner->Sleep();
    EXPECT_EQ(mStack.CountOf("StopScan"), 0);
    EXPECT_TRUE(mScanner->StopScan());
    EXPECT_EQ(mStack.CountOf("StopScan"), 1);
}

TEST_F(SystemBLEScannerTest, AScanTheStackCannotRunSaysWhyAndTheNextStartAsksTheStackAgain)
{
    EXPECT_EQ(mScanner->GetScanFailure(), IBLEStackEvents::NoScanFailure);
    ASSERT_TRUE(mScanner->StartScan());
    // The failure also has to end the running state. Otherwise the next StartScan would be taken
    // for a repeated start and would not reach the stack.
    mStack.Listener()->OnScanFailed(IBLEStackEvents::ServiceMissing);
    EXPECT_EQ(mScanner->GetScanFailure(), IBLEStackEvents::ServiceMissing);

    // The service has come up meanwhile.
    ASSERT_TRUE(mScanner->StartScan());
    EXPECT_EQ(mStack.CountOf("StartScan"), 2);
    EXPECT_EQ(mScanner->GetScanFailure(), IBLEStackEvents::NoScanFailure);
    mStack.Listener()->OnScanFailed(IBLEStackEvents::AdapterUnavailable);
    EXPECT_EQ(mScanner->GetScanFailure(), IBLEStackEvents::AdapterUnavailable);
}

// The system's own stack, where no Bluetooth adapter works: no service, no message bus, or no adapter.
TEST(SystemBLEStackTest, WithoutAWorkingAdapterTheSystemsStackSaysWhyItCannotScan)
{
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "a Bluetooth adapter works here";
    // Without an installed factory the system's own stack is used. Freeing the instance makes
    // GetInstance build a new scanner on it instead of returning one made earlier.
    BLEStackBackendFactory::Install(nullptr);
    IBLEScanner::FreeInstance();
    IBLEScanner* scanner = IBLEScanner::GetInstance();
    // The start succeeds even without an adapter, because the failure arrives later as an event.
    // That is why the event loop is pumped, for up to ten seconds.
    ASSERT_TRUE(scanner->StartScan());
    EXPECT_TRUE(KavriTest::PumpUntil([scanner] { return scanner->GetScanFailure() != 0; }, 10000));
    const int failure = scanner->GetScanFailure();
    EXPECT_TRUE(failure == IBLEStackEvents::ServiceMissing || failure == IBLEStackEvents::AdapterUnavailable)
        << failure;
    scanner->StopScan();
    // Freed here so that the next fixture gets a scanner built on its own fake stack.
    IBLEScanner::FreeInstance();
}

TEST_F(SystemBLEScannerTest, AConnectWhoseDiscoveryNeverEndsFailsAtItsTimeAndTheWatchdogCutsAtTenSeconds)
{
    // The stack connects and finds a maker's service whose characteristics never come.
    mStack.AddBarePeripheral("p1", {SimulatedBLESensor::ServiceUuid(1)});
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    const std::shared_ptr<IBLEDevice> device = mScanner->GetBLEDevice("Motion 222-333");
    const uint64_t start = mClock->NowMs();
    std::atomic<uint64_t> ended{0};
    bool connected = true;
    {
        // Connect blocks until its time is up, so it runs on another thread while this one moves
        // the clock in steps of 20 ms, which hit 5000 exactly. Leaving the block waits for the
        // thread, and only then is the plain bool connected read.
        KavriTest::BackgroundTask connect(
            [&]
            {
                connected = device->Connect(5000);
                ended = mClock->NowMs();
            });
        // The poll and the watchdog both wait on the clock.
        ASSERT_TRUE(mClock->RunUntil([&] { return connect.Done(); }, 20, 2));
    }
    EXPECT_FALSE(connected);
    EXPECT_EQ(ended - start, 5000u);
    EXPECT_EQ(mStack.CountOf("CancelConnection"), 0);

    // The failed Connect did not cancel anything itself. The watchdog keeps running after it and
    // cuts the connection 5000 ms later, ten steps of 500 ms, which makes 10000 ms from the start.
    ASSERT_TRUE(mClock->RunUntil([&] { return mStack.CountOf("CancelConnection") == 1; }, 500, 1));
    const FakeBLEStack::Call cancel = mStack.Calls().back();
    EXPECT_EQ(cancel.what, QStringLiteral("CancelConnection"));
    EXPECT_EQ(cancel.atMs - start, 10000u);
}

TEST_F(SystemBLEScannerTest, SyncAdvertisingCountsADigitUpEvery400Ms)
{
    {
        // DoSyncAdvert returns only after the last digit, so the clock has to be advanced from
        // this thread.
        KavriTest::BackgroundTask advert([&] { mScanner->DoSyncAdvert(QStringLiteral("X")); });
        ASSERT_TRUE(mClock->RunUntil([&] { return advert.Done(); }, 400, 1));
    }
    QStringList names;
    std::vector<uint64_t> starts;
    std::vector<uint64_t> stops;
    for (const FakeBLEStack::Call& call : mStack.Calls())
    {
        if (call.what == QLatin1String("StartAdvertising"))
        {
            names.append(call.text);
            starts.push_back(call.atMs);
        }
        else if (call.what == QLatin1String("StopAdvertising"))
        {
            stops.push_back(call.atMs);
        }
    }
    EXPECT_EQ(names, QStringList({"X0", "X1", "X2", "X3", "X4", "X5", "X6", "X7"}));
    ASSERT_EQ(starts.size(), 8u);
    ASSERT_EQ(stops.size(), 8u);
    // Digit i starts at 400 * i and stops at 400 * (i + 1), the instant at which the next one
    // starts; the last stop is therefore 3200 ms after the first start.
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(starts[i] - starts[0], 400u * i);
        EXPECT_EQ(stops[i] - starts[i], 400u);
    }
}

TEST_F(SystemBLEScannerTest,
       DiscoveryListsTheWantedServicesCharacteristicsAndANotifyWaitEndsAtItsConfirmation)
{
    auto sensor = std::make_shared<SimulatedBLESensor>();
    mStack.AddPeripheral("p1", sensor);
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    const std::shared_ptr<IBLEDevice> device = mScanner->GetBLEDevice("Motion 222-333");
    KavriTest::RecordingBLEListener listener;
    device->SetEventHandler(&listener);
    bool connected = false;
    {
        KavriTest::BackgroundTask connect([&] { connected = device->Connect(5000); });
        ASSERT_TRUE(mClock->RunUntil([&] { return connect.Done(); }, 20, 1));
    }
    ASSERT_TRUE(connected);
    EXPECT_TRUE(device->IsConnected());
    const BLEDeviceInfo info = Devices()[0];
    EXPECT_TRUE(info.mConnected);
    EXPECT_TRUE(info.mInUse);
    EXPECT_EQ(info.mServiceIds.size(), 5);
    EXPECT_TRUE(info.mCharacteristicIds.contains(0x4A000104));
    EXPECT_EQ(info.mCharacteristicIds.size(), 18);

    // The confirmation ends the wait: no time passes on the clock.
    const uint64_t before = mClock->NowMs();
    EXPECT_TRUE(device->EnableNotifications(0x4A000003, true));
    EXPECT_EQ(mClock->NowMs(), before);
    EXPECT_FALSE(device->EnableNotifications(0x4A000009, true));

    EXPECT_TRUE(device->SendData(0x4A000002, "\x15", 1, false));
    // The sensor's answer is queued in the fake stack until it is drained. It arrives as data on
    // the characteristic enabled above, and its third byte repeats the command 0x15.
    mStack.Drain();
    const auto data = listener.Data();
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].first, 0x4A000003);
    EXPECT_EQ(data[0].second.left(3), QByteArray::fromHex("C00015"));
    // Values go through the listener's data and not its events, so the connect remains the single
    // event.
    EXPECT_EQ(listener.Events(), QStringList({"connected"}));
}

TEST_F(SystemBLEScannerTest, FailedReadsWritesAndConnectsReachTheListener)
{
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    const std::shared_ptr<IBLEDevice> device = mScanner->GetBLEDevice("Motion 222-333");
    KavriTest::RecordingBLEListener listener;
    device->SetEventHandler(&listener);
    const QByteArray uuid = SimulatedBLESensor::CharacteristicUuid(0x4A000103);
    mStack.Listener()->OnValueUpdated("p1", uuid, QByteArray(), 5);
    // Status 0 is a successful write and makes no event, so three events are expected from four
    // calls.
    mStack.Listener()->OnValueWritten("p1", uuid, 0);
    mStack.Listener()->OnValueWritten("p1", uuid, 6);
    mStack.Listener()->OnConnect("p1", 9);
    // 1241514243 is 0x4A000103 in decimal. A failed connect concerns no characteristic and is
    // reported with 0 in its place.
    EXPECT_EQ(listener.Events(), QStringList({"error 1241514243 5", "error 1241514243 6", "error 0 9"}));
}

TEST_F(SystemBLEScannerTest, DevicesAreListedByNameAndAppendedToWhatIsThere)
{
    mStack.Advertise("p2", "Motion 222-333>1", 0, -60);
    mStack.Advertise("p1", "Cart 111-222>5A", 0, -60);
    mStack.Advertise("p1", "Cart 111-222>5A", 0, -61);
    // An entry from elsewhere is already in the list. The scanner sorts the whole list and not
    // just its own additions, which puts this entry between the two found devices.
    QVector<BLEDeviceInfo> devices{BLEDeviceInfo{}};
    devices[0].mName = QStringLiteral("Dongle device");
    mScanner->GetAvailableDevices(devices);
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].mName, QStringLiteral("Cart 111-222"));
    EXPECT_EQ(devices[1].mName, QStringLiteral("Dongle device"));
    EXPECT_EQ(devices[2].mName, QStringLiteral("Motion 222-333"));
    EXPECT_EQ(devices[0].mInterfaceType, 1029);
    // The average of -60 and -61 is -60.5, which integer division cuts towards zero. The two
    // advertisements of p1 make one entry.
    EXPECT_EQ(devices[0].mRssi, -60);
    EXPECT_TRUE(devices[0].mStatusFlag == false);
}

TEST_F(SystemBLEScannerTest, UnclaimedDevicesExpireConnectedOnesNeverClaimedOnesStay)
{
    for (const char* name : {"Idle 111-111>1", "Claimed 222-222>1", "Linked 333-333>1"})
        mStack.Advertise(QString::fromLatin1(name), QString::fromLatin1(name), 0, -60);
    const std::shared_ptr<IBLEDevice> claimed = mScanner->GetBLEDevice("Claimed 222-222");
    const std::shared_ptr<IBLEDevice> linked = mScanner->GetBLEDevice("Linked 333-333");
    ASSERT_TRUE(claimed && linked);
    // Fetching a device through GetBLEDevice claims it, which is enough to exempt it from expiry.
    EXPECT_TRUE(claimed->mClaimed);
    // The claim is taken back by hand, so that being connected is the one thing that can keep this
    // device listed.
    linked->mClaimed = false;
    linked->mConnected = true;

    mClock->Advance(int(IBLEDevice::kScannedExpiryMs));
    EXPECT_EQ(Listed().size(), 3) << "expiry needs more than the expiry time";
    mClock->Advance(1);
    EXPECT_EQ(Listed(), QStringList({"Claimed 222-222", "Linked 333-333"}));
    EXPECT_EQ(linked->mLastSeenMs, mClock->NowMs()) << "a connected device is stamped on every pass";
}

TEST_F(SystemBLEScannerTest, ADriverKeepsItsDeviceAfterTheScannerHasDroppedIt)
{
    KavriTest::RecordingBLEListener listener;
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    // This shared pointer keeps the object alive once the scanner has removed its entry.
    std::shared_ptr<IBLEDevice> device = mScanner->GetBLEDevice("Motion 222-333");
    ASSERT_TRUE(device);
    device->SetEventHandler(&listener);

    mStack.Listener()->OnDisconnect("p1", 19);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(listener.Events(), QStringList({"disconnected 19"}));
    EXPECT_FALSE(device->Connect(0)) << "a device off its scanner's list no longer reaches the stack";
    EXPECT_EQ(mStack.CountOf("Connect"), 0);

    mStack.Advertise("p2", "Motion 444-555>1", 0, -60);
    std::shared_ptr<IBLEDevice> other = mScanner->GetBLEDevice("Motion 444-555");
    // The scanner is gone before its device here, and mScanner must not be used any more. TearDown
    // calls FreeInstance again, so that call has to cope with there being no instance.
    IBLEScanner::FreeInstance();
    EXPECT_EQ(other->GetName(), QStringLiteral("Motion 444-555"));
    EXPECT_FALSE(other->Connect(0));
}

TEST_F(SystemBLEScannerTest, ResetTakesTheListenersOfConnectedDevicesOnly)
{
    KavriTest::RecordingBLEListener listener;
    mStack.Advertise("p1", "Motion 222-333>1", 0, -60);
    mStack.Advertise("p2", "Motion 444-555>1", 0, -60);
    const std::shared_ptr<IBLEDevice> connected = mScanner->GetBLEDevice("Motion 222-333");
    const std::shared_ptr<IBLEDevice> idle = mScanner->GetBLEDevice("Motion 444-555");
    connected->SetEventHandler(&listener);
    idle->SetEventHandler(&listener);
    // The connected state and the finished discovery are set by hand in place of a full Connect.
    // The other device has neither, so Reset leaves its listener in place.
    mStack.SetPeripheralState("p1", IBLEStackBackend::Connected);
    connected->mDiscovered = true;
    mScanner->Reset();
    EXPECT_FALSE(connected->HasEventHandler());
    EXPECT_TRUE(idle->HasEventHandler());
}
