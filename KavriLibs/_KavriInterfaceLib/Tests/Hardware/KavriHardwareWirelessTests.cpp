/*
 * Runs the hardware manager against a scripted USB bus and either a fake Bluetooth stack or
 * scripted wireless services. The tests check discovery states, the adoption and time
 * synchronisation of connected sensors, the offering of classic devices, the pace of the polling
 * thread, and a wireless sensor plugged in by cable. In the wireless fixture, blocking calls run
 * on a background task while the test thread advances the Bluetooth clock, so a reply wait can end
 * without real time passing. Backends have to be installed before the scanner or the manager is
 * started, and the manager is stopped before they are removed.
 */
#include "BLEClock.h"
#include "BLEStackBackendFactory.h"
#include "BackgroundTask.h"
#include "FakeBLEStack.h"
#include "HardwareIdleThread.h"
#include "HardwareTestSupport.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "IBLEStackEvents.h"
#include "KavriBLEDriver.h"
#include "ManualClock.h"
#include "ScannerBLEServices.h"
#include "SensorOnCable.h"
#include "SimulatedBLESensor.h"
#include <QMutex>
#include <QWaitCondition>

using KavriTest::FakeUsbDevice;
using namespace KavriHardwareTest;

namespace
{
// The manager as the application starts it, its wireless side over a scripted system Bluetooth stack.
class HardwareWirelessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMakerVendor);
        UsbBackendFactory::Install([this] { return bus.CreateBackend(); });
        BLEClock::Install(bleClock);
        // The clock asks this peer whether the stack still holds undelivered work before it lets
        // time advance.
        bleClock->AddPeer([this] { return stack.HasDelivered(); });
        // A scanner left by an earlier test would still sit on that test's backend. Freeing it
        // here, before the factory is replaced, makes the GetInstance call below work with this
        // fixture's stack.
        IBLEScanner::FreeInstance();
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        // The system scanner listens from the start, as it does once the application has polled.
        IBLEScanner::GetInstance();
        KavriHardware::Start(true);
        hardware = KavriHardware::Instance();
        // The manager owns the clock object, but the object only refers to the fixture's `clock`
        // state, so a test moves the manager's time by changing `clock.now`.
        hardware->SetClock(std::make_unique<ManualHardwareClock>(clock));
    }
    void TearDown() override
    {
        // The manager goes first, while the bus, the stack and both clocks still exist. The
        // installed factories capture `this`, so they must be gone before the fixture is
        // destroyed.
        KavriHardware::Stop();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
        UsbBackendFactory::Install(nullptr);
        DatasheetManager::FreeInstance();
        ZHWResourceInfo::FreeInstance();
    }

    // A maker's sensor advertising at `peripheral`; connected through the stack when asked.
    std::shared_ptr<KavriTest::SimulatedBLESensor> AddSensor(const QString& peripheral,
                                                             const QString& advertised, bool connect)
    {
        // Advertising comes before connecting because ConnectDevice looks the device up in the
        // scanner by its advertised name. The returned sensor is shared with the stack, so a test
        // can count its commands or emit events later.
        auto sensor = std::make_shared<KavriTest::SimulatedBLESensor>();
        stack.AddPeripheral(peripheral, sensor);
        stack.Advertise(peripheral, advertised, 0, -60);
        if (connect)
            ConnectDevice(peripheral, advertised);
        return sensor;
    }
    // Kept apart from AddSensor because a gtest ASSERT needs a function returning void. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void ConnectDevice(const QString& peripheral, const QString& advertised)
    {
        // The lookup name stops before the '>' suffix: "Motion 222-333>1" has it at index 14 and
        // is looked up as "Motion 222-333". "Polar H10 12345678" has none, so indexOf gives -1 and
        // the whole name is used.
        const int end = advertised.indexOf(QLatin1Char('>'));
        const std::shared_ptr<IBLEDevice> device =
            IBLEScanner::GetInstance()->GetBLEDevice(end < 0 ? advertised : advertised.left(end), peripheral);
        ASSERT_NE(device, nullptr);
        bool connected = false;
        {
            // Connect blocks its caller until the stack answers or the timeout passes on the
            // manual clock, so it needs its own thread while this one drives that clock.
            KavriTest::BackgroundTask task([&] { connected = device->Connect(5000); });
            ASSERT_TRUE(RunClockUntilDone(task));
        }
        ASSERT_TRUE(connected) << peripheral.toStdString();
    }
    // A connection poll on a thread of its own: the drivers it connects wait for replies on the clock.
    void Poll()
    {
        KavriTest::BackgroundTask task([this] { hardware->PollForConnections(); });
        ASSERT_TRUE(RunClockUntilDone(task));
    }
    // Time moves only once the stack has delivered all it holds, so a reply on its way (or a write not
    // yet at the sensor) never loses to a wait's deadline, however late the stack's thread runs.
    bool RunClockUntilDone(KavriTest::BackgroundTask& task)
    {
        // The result is taken before the final drain: false means the task did not finish,
        // whatever the stack delivers afterwards. The drain leaves no event from this step to
        // arrive in the middle of the next one.
        const bool done = bleClock->RunUntil([&] { return task.Done(); }, 20);
        stack.Drain();
        return done;
    }

    // Lists wireless interfaces as type@address, for example "1025@p1", in the manager's own
    // order. Interfaces of other classes fail the cast and are skipped.
    QStringList AdoptedAddresses()
    {
        QStringList addresses;
        for (Vorlan::IInterface* iface : hardware->GetInterfaces())
            if (auto* wireless = dynamic_cast<BLEInterface*>(iface))
                addresses.append(QString::number(wireless->GetType()) + "@" + wireless->GetPeerAddress());
        return addresses;
    }

    KavriTest::DeviceSettingsSandbox settings;
    KavriTest::FakeUsbBus bus;
    std::shared_ptr<KavriTest::ManualClock> bleClock = std::make_shared<KavriTest::ManualClock>();
    KavriTest::FakeBLEStack stack;
    ManualHardwareClock::State clock;
    KavriHardware* hardware = nullptr;
};
} // namespace

TEST_F(HardwareWirelessTest, DiscoveryTellsASearchFromAMissingServiceOrAdapter)
{
    using Vorlan::BluetoothDiscovery;
    // The scanner has been listening since SetUp, yet the state is Stopped: it follows the
    // manager's own start and stop calls, not the scanner's existence.
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::Stopped);
    ASSERT_TRUE(hardware->StartBluetoothDiscovery());
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::Searching);
    stack.Listener()->OnScanFailed(IBLEStackEvents::ServiceMissing);
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::ServiceMissing);
    hardware->StopBluetoothDiscovery();
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::Stopped);

    // The second round starts after a failure. Searching here shows that the earlier
    // ServiceMissing does not stick once discovery has been stopped and started again.
    ASSERT_TRUE(hardware->StartBluetoothDiscovery());
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::Searching);
    stack.Listener()->OnScanFailed(IBLEStackEvents::AdapterUnavailable);
    EXPECT_EQ(hardware->GetBluetoothDiscoveryState(), BluetoothDiscovery::AdapterUnavailable);
    hardware->StopBluetoothDiscovery();
}

TEST_F(HardwareWirelessTest, ConnectedSensorsOfTheSystemStackAreAdoptedByAddressTwoPerPoll)
{
    // The fixture sets no wireless services, so this checks the ones the manager uses by default.
    ASSERT_NE(dynamic_cast<ScannerBLEServices*>(&hardware->BLEServices()), nullptr);
    // Three connected sensors, one only advertising, and a connected heart-rate strap, whose product
    // number is not a wireless interface's.
    AddSensor("p1", "Motion 222-333>1", true);
    AddSensor("p2", "Motion 888-999>2", true);
    AddSensor("p3", "Motion 444-555>1", true);
    AddSensor("p4", "Motion 666-777>1", false);
    AddSensor("p5", "Polar H10 12345678", true);

    QVector<Vorlan::NamedConnection> offered;
    hardware->GetSerialPortStrings(nullptr, offered);
    // The offer covers all five devices, including p4, which only advertises, and the strap.
    // Adoption below is narrower and takes just p1, p2 and p3.
    ASSERT_EQ(offered.size(), 5);
    for (const Vorlan::NamedConnection& connection : offered)
        EXPECT_TRUE(connection.isWirelessBLE);

    // Three sensors qualify and one poll takes at most two, so the counts run 2, 3, 3 over the
    // three polls.
    Poll();
    EXPECT_EQ(AdoptedAddresses().size(), 2);
    Poll();
    QStringList adopted = AdoptedAddresses();
    // Sorting makes the check independent of adoption order. It compares text, so "1025@p3" comes
    // before "1026@p2". The names ending in >1 became type 1025 and the one ending in >2 became
    // 1026.
    adopted.sort();
    EXPECT_EQ(adopted, QStringList({"1025@p1", "1025@p3", "1026@p2"}));
    Poll();
    EXPECT_EQ(AdoptedAddresses().size(), 3) << "an adopted device is not adopted again";
}

namespace
{
// Counts how often the manager announces a synchronisation. It derives from ZEventHandlerHost so
// that its method can be bound as a delegate.
struct WirelessSyncCounter : ZEventHandlerHost
{
    int raised = 0;
    void OnSync(Vorlan::IVorlan&, Vorlan::BLETimeSynceEventArgs&) { ++raised; }
};
} // namespace

TEST_F(HardwareWirelessTest, AnAdoptedSensorIsSynchronisedThroughItsOwnDriver)
{
    const std::shared_ptr<KavriTest::SimulatedBLESensor> sensor = AddSensor("p1", "Motion 222-333>1", true);
    Poll();
    ASSERT_EQ(AdoptedAddresses(), QStringList({"1025@p1"}));
    auto* wireless = dynamic_cast<BLEInterface*>(hardware->GetInterfaces()[0]);
    ASSERT_NE(wireless->GetBLEDriver(), nullptr);
    EXPECT_TRUE(wireless->IsConnectedToHardware());

    WirelessSyncCounter counter;
    hardware->BLETimeSync.AddDelegate(MakeDelegate(&counter, &WirelessSyncCounter::OnSync));
    // A connect backdates the last synchronisation, so the adopting poll already started one.
    const int before = sensor->CountOf(KavriBLEDriver::SyncStartCmd);
    // Moves only the manager's date and time, by 301 seconds, which is enough for the next poll to
    // start another synchronisation. Counting from `before` keeps the one started on adoption out
    // of the result.
    clock.now = clock.now.addSecs(301);
    Poll();
    ASSERT_EQ(sensor->CountOf(KavriBLEDriver::SyncStartCmd), before + 1);
    // Nine bytes: c8 from char(200), then 18 79 00 00, then four zero bytes. Every start command
    // sent so far must carry this payload, including the one from the adopting poll. Comparing hex
    // text keeps a mismatch readable.
    QByteArray expected;
    expected.append(char(200)).append(QByteArray::fromHex("18790000")).append(QByteArray(4, 0));
    for (const KavriTest::SimulatedBLESensor::Command& command : sensor->Commands())
    {
        if (command.code == KavriBLEDriver::SyncStartCmd)
        {
            EXPECT_EQ(command.payload.toHex(), expected.toHex());
        }
    }
    EXPECT_TRUE(wireless->IsTimeSyncInProgress());
    Poll();
    EXPECT_EQ(counter.raised, 0) << "the exchange still runs";

    // The device's last sync event ends the exchange.
    sensor->Emit(KavriTest::SimulatedBLESensor::Id(0, KavriTest::SimulatedBLESensor::kResponseRole),
                 QByteArray::fromHex("81000000a000"));
    // Emit only queues the event for the stack. Without the drain, the next check could run before
    // the driver has seen it.
    stack.Drain();
    EXPECT_FALSE(wireless->IsTimeSyncInProgress());
    // Two polls and a count of one show that a finished exchange is announced once, not again on
    // each later poll.
    Poll();
    Poll();
    EXPECT_EQ(counter.raised, 1);
    // The counter is a local and dies before TearDown stops the manager, so its delegate has to be
    // removed here.
    hardware->BLETimeSync.RemoveDelegate(MakeDelegate(&counter, &WirelessSyncCounter::OnSync));
}

namespace
{
// Scripted classic-Bluetooth devices beside the scripted BLE lists.
class ClassicBLEServices : public IBLEServices
{
public:
    explicit ClassicBLEServices(QVector<BTDeviceInfo> devices) : mDevices(std::move(devices)) {}
    QVector<BTDeviceInfo> GetClassicDevices() override { return mDevices; }

private:
    QVector<BTDeviceInfo> mDevices;
};

// Adds nothing to HardwareFixture; it only gives the classic-device test a suite name of its own.
class HardwareClassicTest : public HardwareFixture
{
};
} // namespace

TEST_F(HardwareClassicTest, ClassicDevicesAreOfferedByNameAndAttachingUnknownPortsAddsNothing)
{
    // Replaces the scripted services installed by the fixture. The first device is offered as
    // wireless type 17; the headset stays in the list but with type None and without the wireless
    // flag.
    hardware->SetBLEServices(std::make_unique<ClassicBLEServices>(
        QVector<BTDeviceInfo>{{"Skyhop 12", 0, true}, {"Headset", 0, false}}));
    QVector<Vorlan::NamedConnection> offered;
    hardware->GetSerialPortStrings(nullptr, offered);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].displayName, QStringLiteral("Skyhop 12"));
    EXPECT_EQ(offered[0].interfaceType, 17);
    EXPECT_TRUE(offered[0].isWirelessBLE);
    EXPECT_FALSE(offered[0].isConnectedOrAssigned);
    EXPECT_EQ(offered[1].interfaceType, ZData::InterfaceType::None);
    EXPECT_FALSE(offered[1].isWirelessBLE);

    hardware->AttachToConnectedBluetoothDevices();
    EXPECT_TRUE(hardware->GetInterfaces().empty());
}

namespace
{
// Delays that block until the test lets one pass, so the polling thread runs one step at a time.
class SteppedHardwareClock : public IHardwareClock
{
public:
    // The readings are constant, so the only trace of the thread's pace is the list of delays it
    // asks for.
    uint64_t TickCountMs() override { return 1000000; }
    QDateTime Now() override { return QDateTime(QDate(2026, 1, 5), QTime(10, 0)); }
    double HighResolutionMs() override { return 0.0; }
    void DelayMs(unsigned int ms) override
    {
        // Called on the polling thread. The delay is recorded and announced before blocking, so a
        // test that sees a new entry knows the work before it is finished. Each permit ends
        // exactly one delay, and the loop also covers spurious wakeups.
        QMutexLocker lock(&mMutex);
        mDelays.append(static_cast<int>(ms));
        mChanged.wakeAll();
        while (!mOpen && mPermits == 0)
            mChanged.wait(&mMutex);
        if (mPermits > 0)
            --mPermits;
    }

    // Lets one delay end and waits until the thread is in its next one; the delays so far.
    QVector<int> Step()
    {
        QMutexLocker lock(&mMutex);
        // The count is read under the same lock that grants the permit, so the thread cannot add
        // its next delay in between. When Step returns normally the thread is blocked again, and
        // the test can read counters or change the interface list without racing it. After five
        // seconds without a wakeup it gives up, and a short list fails the test instead of hanging
        // it.
        const int seen = mDelays.size();
        ++mPermits;
        mChanged.wakeAll();
        while (mDelays.size() == seen)
            if (!mChanged.wait(&mMutex, 5000))
                break;
        return mDelays;
    }
    QVector<int> WaitForFirstDelay()
    {
        QMutexLocker lock(&mMutex);
        while (mDelays.isEmpty())
            if (!mChanged.wait(&mMutex, 5000))
                break;
        return mDelays;
    }
    // Every later delay ends at once.
    void Open()
    {
        QMutexLocker lock(&mMutex);
        mOpen = true;
        mChanged.wakeAll();
    }

private:
    QMutex mMutex;
    QWaitCondition mChanged;
    QVector<int> mDelays;
    int mPermits = 0;
    bool mOpen = false;
};
} // namespace

TEST(HardwareThreadMode, ThePollingThreadPollsConnectionsEverySecondAndDataEvery50MsWhileSampling)
{
    KavriTest::DeviceSettingsSandbox settings;
    KavriTest::FakeUsbBus bus;
    UsbDeviceIDs::SetMakerVendorID(kMakerVendor);
    UsbBackendFactory::Install([&bus] { return bus.CreateBackend(); });
    auto owned = std::make_unique<SteppedHardwareClock>();
    SteppedHardwareClock* stepped = owned.get();
    // The clock is handed over at start because the polling thread asks for its first delay
    // straight away. `stepped` stays usable only while the manager keeps the clock.
    KavriHardware::Start(false, std::move(owned));
    KavriHardware* hardware = KavriHardware::Instance();
    ScriptedBLEServices::State ble;
    hardware->SetBLEServices(std::make_unique<ScriptedBLEServices>(ble));
    // The thread waits its first second before it polls: the list can be set up meanwhile.
    EXPECT_EQ(stepped->WaitForFirstDelay(), QVector<int>({1000}));
    FramedUsbDriver usb(0);
    auto* iface = new ScriptedInterface(hardware, 3, &usb);
    hardware->AddInterface(iface);

    // Ending the first delay gives one connection poll, after which the thread asks for another
    // second.
    EXPECT_EQ(stepped->Step(), QVector<int>({1000, 1000}));
    EXPECT_EQ(iface->connectionPolls, 1);
    EXPECT_EQ(iface->dataPolls, 0);

    EXPECT_EQ(hardware->StartSampling(false), 0);
    // Sampling began while the thread was already in a one-second delay. Once that ends, the pass
    // polls data instead of connections and the next delay shrinks to 50 ms.
    EXPECT_EQ(stepped->Step(), QVector<int>({1000, 1000, 50}));
    EXPECT_EQ(iface->connectionPolls, 1);
    EXPECT_EQ(iface->dataPolls, 1);

    hardware->StopSampling(false, false);
    // The 50 ms delay was already running when sampling stopped. The pass after it polls
    // connections again and goes back to one second.
    EXPECT_EQ(stepped->Step(), QVector<int>({1000, 1000, 50, 1000}));
    EXPECT_EQ(iface->connectionPolls, 2);

    // Opened before Stop so that the polling thread is not left blocked in a delay while the
    // manager shuts down. `usb` and `ble` are locals declared outside the manager and outlive it.
    stepped->Open();
    KavriHardware::Stop();
    UsbBackendFactory::Install(nullptr);
    DatasheetManager::FreeInstance();
    ZHWResourceInfo::FreeInstance();
}

namespace
{
// A wireless sensor on its cable behind the scripted bus, telling whether it is linked over the air.
class HardwareCableTest : public HardwareFixture
{
protected:
    void PlugSensor(bool linkedOverTheAir)
    {
        auto cable = bus.Plug(kMakerVendor, 1025);
        KavriTest::ConnectSensorToCable(*cable, sensor);
        // Only the connection-info query gets a scripted reply, whose first byte is 01 when linked
        // and 00 when not; nullopt scripts nothing for other commands. The flag is captured by
        // value because the script runs after PlugSensor has returned.
        sensor.SetScript(
            [linkedOverTheAir](const KavriTest::SimulatedBLESensor::Command& command)
                -> std::optional<KavriTest::SimulatedBLESensor::Reply>
            {
                if (command.code != KavriBLEDriver::GetBleConnectionInfoCmd)
                    return std::nullopt;
                KavriTest::SimulatedBLESensor::Reply reply;
                reply.payload = QByteArray::fromHex(linkedOverTheAir ? "01000000" : "00000000");
                return reply;
            });
        cables.push_back(cable);
    }

    KavriTest::SimulatedBLESensor sensor;
    std::vector<std::shared_ptr<FakeUsbDevice>> cables;
};
} // namespace

TEST_F(HardwareCableTest, ASensorOnItsCableIsTakenOnlyWhenItIsNotLinkedOverTheAir)
{
    hardware->SetBLEServices(std::make_unique<ScannerBLEServices>());
    for (bool linked : {true, false})
    {
        PlugSensor(linked);
        Rescan();
        // One sensor object serves both rounds, so its count accumulates: 1 after the linked
        // round, 2 after the free one. The query is therefore sent once per plug, and its answer
        // decides whether an interface appears.
        EXPECT_EQ(sensor.CountOf(KavriBLEDriver::GetBleConnectionInfoCmd), linked ? 1 : 2);
        EXPECT_EQ(hardware->GetInterfaces().size(), linked ? 0u : 1u) << linked;
        // Pulling the cable and rescanning lets the manager notice the removal before the next
        // round plugs in a new device.
        bus.Pull(cables.back());
        Rescan();
    }
}
