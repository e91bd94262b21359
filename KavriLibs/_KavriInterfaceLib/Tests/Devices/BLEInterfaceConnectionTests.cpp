/*
 * Takes a wireless interface through connecting, failing, sensor and accessory reports and
 * deletion, with a simulated sensor at the other end. Most tests connect through ConnectOverAir or
 * ConnectOnCable, then call the interface's own report methods or make the sensor emit bytes, and
 * call Poll before they look at the result, because reports take effect at a poll. What the
 * manager raises meanwhile is counted by one event host, subscribed in SetUp, so the counts run
 * from the start of a test and add up across its polls. Single calls into the interface go through
 * Run.
 */
#include "BLEInterfaceTestSupport.h"
#include "ErrorEventArgs.h"
#include "InterfaceEventArgs.h"
#include "InterfaceSubtypeChangedEventArgs.h"
#include "KavriOutput.h"
#include "OutputChangedEventArgs.h"
#include "OutputQueryEventArgs.h"

using namespace KavriHardwareTest;
using KavriTest::SimulatedBLESensor;

namespace
{
// Counts what the manager raises about one wireless interface.
struct BLEConnectionEvents : ZEventHandlerHost
{
    // Error codes in the order raised, so comparing the whole list also shows that no error was
    // reported twice.
    QVector<int> errors;
    int disconnected = 0;
    int subtypeChanges = 0;
    int outputsAdded = 0;
    int outputsConnected = 0;
    int outputsRemoved = 0;
    // While set, each query about removing an output is answered with false. When clear, the
    // handler leaves the answer as it came, so the manager's default applies.
    bool vetoOutputRemoval = false;

    void Subscribe(KavriHardware* hardware)
    {
        hardware->Error.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnError));
        hardware->InterfaceDisconnected.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnDisconnected));
        hardware->InterfaceSubtypeChanged.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnSubtype));
        hardware->OutputAdded.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnOutputAdded));
        hardware->OutputConnected.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnOutputConnected));
        hardware->OutputRemoved.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnOutputRemoved));
        hardware->CanRemoveOutput.AddDelegate(MakeDelegate(this, &BLEConnectionEvents::OnCanRemoveOutput));
    }
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.append(args.GetErrorCode()); }
    void OnDisconnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&) { ++disconnected; }
    void OnSubtype(Vorlan::IVorlan&, Vorlan::InterfaceSubtypeChangedEventArgs&) { ++subtypeChanges; }
    void OnOutputAdded(Vorlan::IOutput&, Vorlan::OutputChangedEventArgs&) { ++outputsAdded; }
    void OnOutputConnected(Vorlan::IOutput&, Vorlan::OutputChangedEventArgs&) { ++outputsConnected; }
    void OnOutputRemoved(Vorlan::IOutput&, Vorlan::OutputChangedEventArgs&) { ++outputsRemoved; }
    void OnCanRemoveOutput(Vorlan::IVorlan&, Vorlan::OutputQueryEventArgs& args)
    {
        if (vetoOutputRemoval)
            args.SetAnswer(false);
    }
};

// A wireless interface that tells when it is deleted.
class WatchedBLEInterface : public BLEInterface
{
public:
    // The flag is shared with the test rather than owned here, so it can still be read once the
    // interface is gone.
    WatchedBLEInterface(IInterfaceHardware* hardware, int type, std::shared_ptr<bool> deleted)
        : BLEInterface(hardware, static_cast<ZData::InterfaceType::Enum>(type),
                       ZData::InterfaceSubType::None),
          mDeleted(std::move(deleted))
    {
    }
    ~WatchedBLEInterface() override { *mDeleted = true; }

private:
    std::shared_ptr<bool> mDeleted;
};

class BLEConnectionTest : public BLEInterfaceFixture
{
protected:
    // The base set-up goes first because Subscribe dereferences the manager pointer that the base
    // fixture holds.
    void SetUp() override
    {
        BLEInterfaceFixture::SetUp();
        events.Subscribe(hardware);
    }
    // The channel index is not checked, so it must lie within the channel list. The result is null
    // when the channel has no sensor, which callers test before using it.
    KavriSensor* SensorOn(int channel) const { return iface->GetChannels()[channel]->GetKavriSensor(); }

    BLEConnectionEvents events;
};
} // namespace

TEST_F(BLEConnectionTest, AnOverflowIsReportedAtTheNextPollWithoutAResetAndOtherErrorsReset)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    ASSERT_TRUE(iface->IsConnected());
    iface->OnRecvBatteryInfo(0, 0, false, false, false);

    // The second argument comes back unchanged as the error code, 3. GetErrorCode has it at once,
    // while the event is looked for after the poll.
    iface->OnError(0, 3);
    EXPECT_EQ(iface->GetErrorCode(), 3);
    Poll();
    EXPECT_EQ(events.errors, QVector<int>({3}));
    EXPECT_NE(iface->GetBLEDriver(), nullptr) << "an overflow keeps the driver";
    EXPECT_FALSE(iface->IsErrorPending());

    // With a single argument the value is translated: 0x1E240 becomes code 6. This one costs the
    // driver, unlike code 3 above.
    iface->OnError(0x1E240);
    EXPECT_EQ(iface->GetErrorCode(), 6);
    Poll();
    // The 3 is still there just once, so the earlier poll used it up and this one reported the new
    // error alone.
    EXPECT_EQ(events.errors, QVector<int>({3, 6}));
    EXPECT_EQ(iface->GetBLEDriver(), nullptr);
    EXPECT_FALSE(iface->IsConnected());
    EXPECT_EQ(events.disconnected, 1);
}

TEST_F(BLEConnectionTest, ALinkErrorResetsAtTheNextPoll)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    // Here the second argument is translated too: 7 is reported as 2, whereas 3 in the test above
    // kept its value.
    iface->OnError(0, 7);
    Poll();
    EXPECT_EQ(events.errors, QVector<int>({2}));
    EXPECT_EQ(iface->GetBLEDriver(), nullptr);
}

TEST_F(BLEConnectionTest, APortReportingNoSensorLosesItAndTheSameIDBringsItBack)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    KavriSensor* motion = SensorOn(0);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->GetSensorID(), 2048);

    // ID 0 stands for a port with no sensor. The pointer taken earlier must not be used after the
    // poll, since the sensor may have been dropped, so the channel is asked again.
    iface->OnRecvSensorID(0, 0);
    Poll();
    KavriSensor* after = SensorOn(0);
    // Both outcomes count as lost: the sensor has left the channel, or it is still listed there
    // but marked as disconnected.
    EXPECT_TRUE(after == nullptr || after->IsSensorMarkedAsDisconnected());

    iface->OnRecvSensorID(0, 2048);
    Poll();
    ASSERT_NE(SensorOn(0), nullptr);
    EXPECT_EQ(SensorOn(0)->GetSensorID(), 2048);
    EXPECT_FALSE(SensorOn(0)->IsSensorMarkedAsDisconnected());
}

TEST_F(BLEConnectionTest, SensorIDsOutsideTheChannelListAreIgnored)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    const QVector<int> before = iface->GetChannelSensorIDs();
    // These are the two nearest indexes outside the valid range of 0 to size - 1. The whole ID
    // list is compared afterwards, so a write to a neighbouring channel would show as well.
    iface->OnRecvSensorID(-1, 5);
    iface->OnRecvSensorID(before.size(), 5);
    EXPECT_EQ(iface->GetChannelSensorIDs(), before);
}

TEST_F(BLEConnectionTest, ThePlaceholderChannelTakesTheIDOfAGroupFourSensor)
{
    AddInterface(1024);
    // Channel 2 reports 221 before a sensor is placed on it. The check fixes the starting value,
    // so the later 20101 must come from the placed sensor.
    ASSERT_EQ(iface->GetChannelSensorID(2), 221);
    KavriSensor* placed =
        iface->AddSensor(Vorlan::InterfaceChannelCollection({iface->GetChannels()[2]}), 20101, false, true);
    ASSERT_NE(placed, nullptr);
    // The driver is handed over without being connected, so the new channel ID cannot have come
    // from a device report.
    Run([this] { iface->SetBLEDriver(std::make_unique<KavriBLEDriver>()); });
    Poll();
    EXPECT_EQ(iface->GetChannelSensorID(2), 20101);
    ASSERT_NE(SensorOn(2), nullptr);
    EXPECT_EQ(SensorOn(2)->GetSensorID(), 20101);
}

TEST_F(BLEConnectionTest, ARedColourRecordMakesTheCartRedOnce)
{
    // The record has to be in the device before the connect, because the connect is where the
    // colour is read: 01 turns the blue cart red.
    sensor->SetRecord(10, QByteArray::fromHex("01"));
    ASSERT_NE(ConnectOverAir(1029, ZData::InterfaceSubType::BlueGlidecart), nullptr);
    EXPECT_EQ(iface->GetSubType(), ZData::InterfaceSubType::RedGlidecart);
    EXPECT_EQ(events.subtypeChanges, 1);
    // Changing the USB driver must not raise the subtype event again for a cart that is already
    // red, so the count stays at 1.
    Run([this] { iface->SetUsbDriver(nullptr); });
    EXPECT_EQ(events.subtypeChanges, 1);
}

TEST_F(BLEConnectionTest, AZeroOrMissingColourRecordLeavesTheSubtype)
{
    // The interface is added by hand so that it can connect twice: first with no record 10 in the
    // device, then with one that holds 00. Neither may alter the subtype or raise an event.
    AddInterface(1029, ZData::InterfaceSubType::BlueGlidecart);
    bool connected = false;
    Run([&] { connected = iface->ConnectToHardware(kShortName); });
    ASSERT_TRUE(connected) << "no colour record";
    EXPECT_EQ(iface->GetSubType(), ZData::InterfaceSubType::BlueGlidecart);
    sensor->SetRecord(10, QByteArray::fromHex("00"));
    Run([&] { connected = iface->ConnectToHardware(kShortName); });
    ASSERT_TRUE(connected);
    EXPECT_EQ(iface->GetSubType(), ZData::InterfaceSubType::BlueGlidecart);
    EXPECT_EQ(events.subtypeChanges, 0);
}

TEST_F(BLEConnectionTest, TheFanIsAddedOnceConnectedEachPollAndAVetoedRemovalKeepsItsChannel)
{
    sensor->SetAccessoryPortAnswer(0);
    sensor->SetFanPresent(true);
    ASSERT_NE(ConnectOverAir(1029), nullptr);
    EXPECT_TRUE(iface->IsAccessoryDetected());
    // Counted with the fan already present, so the fan's channel is included. It was appended
    // last, which makes its index channels - 1.
    const int channels = static_cast<int>(iface->GetChannels().size());
    EXPECT_EQ(events.outputsAdded, 1);
    Poll();
    EXPECT_EQ(events.outputsAdded, 1);
    // One connected event came during the connect and one from the extra poll, while the added
    // event was raised once.
    EXPECT_EQ(events.outputsConnected, 2);
    EXPECT_EQ(iface->GetFanOutputChannel(), channels - 1);
    EXPECT_EQ(iface->Outputs().size(), 1);

    events.vetoOutputRemoval = true;
    iface->OnAccessoryDetected(false);
    Poll();
    // An index of -1 means that there is no fan channel at present, even though the vetoed removal
    // leaves the channel itself in the list.
    EXPECT_EQ(iface->GetFanOutputChannel(), -1);
    EXPECT_EQ(static_cast<int>(iface->GetChannels().size()), channels) << "the veto keeps the channel";
    EXPECT_EQ(events.outputsRemoved, 0);

    iface->OnAccessoryDetected(true);
    Poll();
    EXPECT_EQ(events.outputsAdded, 1) << "the kept output is reused";
    EXPECT_EQ(iface->GetFanOutputChannel(), channels - 1);

    // With the veto lifted, the same report removes the output and its channel, so the list
    // shrinks by one.
    events.vetoOutputRemoval = false;
    iface->OnAccessoryDetected(false);
    Poll();
    EXPECT_EQ(events.outputsRemoved, 1);
    EXPECT_EQ(static_cast<int>(iface->GetChannels().size()), channels - 1);
    EXPECT_TRUE(iface->Outputs().isEmpty());
}

namespace
{
// The motion interface whose sensor can burst at 1 us when triggered.
const char* const kCableBurstCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="1028" NameTag="WirelessMotionDetector" SupportsLogging="1">
    <Channel ID="0" NameTag="ChannelSensor" SensorID="2048"/>
  </Interface>
</Interfaces><Sensors>
  <Sensor ID="2048" Tag="Burst" SupportsTrigger="1" MaxBurstRate="1000000Hz" DefaultRate="20Hz" MaxRate="50Hz" MinRate="10s">
    <Measurement ID="0" NameTag="Raw" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";
} // namespace

TEST_F(BLEConnectionTest, OnTheCableATriggeredPeriodTakesTheBurstSteps)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QByteArray(kCableBurstCatalogue)));
    // The replacement catalogue must be in place before the connect, since the sensor's burst
    // limit and rates are taken from it.
    DatasheetManager::instance()->SetDocument(doc);
    DatasheetManager::instance()->SummarizeSensors();
    ASSERT_NE(ConnectOnCable(1028), nullptr);
    ASSERT_NE(iface->GetUsbDriver(), nullptr);
    KavriSensor* burst = SensorOn(0);
    ASSERT_NE(burst, nullptr);
    struct Case
    {
        double requested;
        double expected;
    };
    // Triggered requests land on burst steps: 3 us goes up to 4 us, 0.5 us is raised to 1 us, the
    // period of the catalogue's 1000000 Hz burst rate, and 0.5 s is cut to 0.1 s.
    const Case cases[] = {{0.000003, 0.000004}, {0.0000005, 0.000001}, {0.5, 0.1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(burst, c.requested, true), c.expected) << c.requested;
    // Without the trigger the same sensor drops the last 40 us of 12.34 ms and gets 12.3 ms.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(burst, 0.01234, false), 0.0123)
        << "untriggered: ordinary steps";
}

TEST_F(BLEConnectionTest, TheCartOnItsCableTakesItsColourOnce)
{
    sensor->SetRecord(10, QByteArray::fromHex("01"));
    ASSERT_NE(ConnectOnCable(1029), nullptr);
    ASSERT_NE(iface->GetUsbDriver(), nullptr);
    EXPECT_EQ(iface->GetSubType(), ZData::InterfaceSubType::RedGlidecart);
    ASSERT_NE(SensorOn(0), nullptr);
    ASSERT_NE(SensorOn(1), nullptr);
    EXPECT_EQ(SensorOn(0)->GetSensorID(), 2027);
    EXPECT_EQ(SensorOn(1)->GetSensorID(), 2028);
    // The colour was applied during the connect. A further poll must not raise the event a second
    // time.
    Poll();
    EXPECT_EQ(events.subtypeChanges, 1);
}

TEST_F(BLEConnectionTest, KeepAliveGoesOutOnlyWhileConnected)
{
    AddInterface(1028);
    // There is no connection yet, so nothing may reach the sensor. The counts in this test are
    // totals, so the final 1 belongs to the last call alone.
    Run([this] { iface->KeepAlive(); });
    EXPECT_EQ(sensor->CountOf(KavriBLEDriver::NopCmd), 0);
    bool connected = false;
    Run([&] { connected = iface->ConnectToHardware(kShortName); });
    ASSERT_TRUE(connected);
    Run([this] { iface->KeepAlive(); });
    EXPECT_EQ(sensor->CountOf(KavriBLEDriver::NopCmd), 0) << "not connected until the next poll";
    Poll();
    Run([this] { iface->KeepAlive(); });
    EXPECT_EQ(sensor->CountOf(KavriBLEDriver::NopCmd), 1);
}

TEST_F(BLEConnectionTest, TheConnectionTextShowsPacketSizesIntervalAndHeap)
{
    sensor->SetConnectionInfo(40, 60);
    AddInterface(1028);
    EXPECT_EQ(iface->GetConnectionDebugInfo(), QString());
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    QString text;
    Run([&] { text = iface->GetConnectionDebugInfo(); });
    EXPECT_EQ(text, QStringLiteral("tx/rx=60/40 interval=40ms heap=4096"));
    EXPECT_EQ(iface->GetQualifiedName(), QString::fromLatin1(kLongName));
}

TEST_F(BLEConnectionTest, ANameConnectsOnlyToTheRememberedPeer)
{
    AddInterface(1028);
    // Another peripheral advertises the same name; the interface remembers a peer that is absent.
    auto impostor = std::make_shared<SimulatedBLESensor>();
    stack.AddPeripheral("p2", impostor);
    stack.Advertise("p2", QStringLiteral("%1>4").arg(kShortName), 0, -60);
    // The interface looks for p9, which does not exist. It must fail rather than settle for p2,
    // although p2 advertises the right name.
    iface->SetPeerAddress("p9");
    // Starts as true so that the check below fails if the connect does not report its failure.
    bool connected = true;
    Run([&] { connected = iface->ConnectToHardware(kShortName); });
    EXPECT_FALSE(connected);
    EXPECT_EQ(impostor->Commands().size(), 0u);

    // With the peer that does exist the same name connects, and the impostor has still received no
    // command.
    iface->SetPeerAddress("p1");
    Run([&] { connected = iface->ConnectToHardware(kShortName); });
    EXPECT_TRUE(connected);
    EXPECT_EQ(impostor->Commands().size(), 0u);
}

TEST_F(BLEConnectionTest, AnInterfaceWhoseConnectFailsLeavesTheListAndIsDeletedAfterTheNextPoll)
{
    const auto deleted = std::make_shared<bool>(false);
    // Created with a plain new because the manager takes it over in AddInterface and later deletes
    // it.
    auto* watched = new WatchedBLEInterface(hardware, 1028, deleted);
    hardware->AddInterface(watched);
    sensor->PresentAs(1028);
    stack.AddPeripheral(kPeripheral, sensor);
    stack.Advertise(kPeripheral, QStringLiteral("%1>%2").arg(kShortName).arg(TypeCode(1028)), 0, -60);
    // The peer it remembers is gone: the connect fails and the interface takes itself away.
    watched->SetPeerAddress("p9");
    bool connected = true;
    Run([&] { connected = watched->ConnectToHardware(kShortName); });
    EXPECT_FALSE(connected);
    EXPECT_FALSE(hardware->GetInterfaces().contains(watched));
    EXPECT_FALSE(*deleted) << "not while its own call may still run";
    EXPECT_TRUE(hardware->IsInterfaceAwaitingDeletion(watched));

    // The deletion put off above happens in this rescan, by which time the interface's own call
    // has returned.
    Run([this] { Rescan(); });
    EXPECT_TRUE(*deleted);
}

TEST_F(BLEConnectionTest, DestroyingAConnectedInterfaceRaisesNothingAndLeavesTheManagerAlone)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    // Takes the interface out of the manager's list without deleting it, so that the test can
    // delete it itself. The list is counted after this, so an equal count later shows that the
    // destructor left the list alone.
    static_cast<Vorlan::IVorlan*>(hardware)->RemoveInterface(iface, false, false);
    const int listed = hardware->GetInterfaces().size();
    Run([this] { delete iface; });
    // Cleared so that nothing later in the fixture reaches the deleted object.
    iface = nullptr;
    EXPECT_EQ(events.disconnected, 0);
    EXPECT_EQ(hardware->GetInterfaces().size(), listed);
}

TEST_F(BLEConnectionTest, SensorIDsArrivingOnTheReceiveThreadDuringPollsAreTakenWhole)
{
    ASSERT_NE(ConnectOverAir(1028), nullptr);
    // Declared before the task that reads it by reference, so it is destroyed after that task.
    std::atomic<bool> stop{false};
    KavriTest::BackgroundTask reports(
        [&]
        {
            // The last two bytes are the sensor ID, low byte first: 00 08 is 0x0800, or 2048, and
            // 00 00 is no sensor. Alternating them makes the sensor come and go while the polls
            // run.
            for (int i = 0; i < 200 && !stop; ++i)
                sensor->Emit(SimulatedBLESensor::Id(1, SimulatedBLESensor::kResponseRole),
                             QByteArray::fromHex(i % 2 == 0 ? "820008" : "820000"));
        });
    for (int i = 0; i < 5; ++i)
        Poll();
    stop = true;
    Run([] {});
    // The closing report names 2048, and Drain runs before the poll so that the poll finds it.
    // Whatever the alternation left behind, the channel must end with its sensor.
    sensor->Emit(SimulatedBLESensor::Id(1, SimulatedBLESensor::kResponseRole), QByteArray::fromHex("820008"));
    stack.Drain();
    Poll();
    EXPECT_EQ(iface->GetChannelSensorID(0), 2048);
    ASSERT_NE(SensorOn(0), nullptr);
    EXPECT_FALSE(SensorOn(0)->IsSensorMarkedAsDisconnected());
}
