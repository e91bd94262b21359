/*
 * Drives a BalanceInterface from connection to weighing against a simulated balance, reached over
 * a pseudo-terminal or a fake Bluetooth stack. Time comes from a manual clock, so a test moves it
 * forward and then pumps events until the reply has travelled back through the driver and a poll
 * has handed it on. Calls that block run on a background task while the test thread keeps the
 * clock, the stack or the event queue going. Parameterised tests run once per link, and the rest
 * cover naming, reconnection, errors and removal.
 */
#include "BLEClock.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "BackgroundTask.h"
#include "BalanceDriver.h"
#include "BalanceInterface.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "ManualClock.h"
#include "NameValuePairVector.h"
#include "PtyPeer.h"
#include "SensorTestSupport.h"
#include "SimulatedBalance.h"
#include "SystemBLEDevice.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <string>

using namespace KavriSensorTest;

namespace
{
constexpr int kBalanceIfaceWaitMs = 5000;

bool PumpUntilBalance(const std::function<bool()>& done)
{
    return KavriTest::PumpUntil(done, kBalanceIfaceWaitMs);
}

enum class BalanceIfaceLink
{
    Serial,
    Ble
};

// Gives the parameterised tests a readable suffix in place of an index.
std::string BalanceIfaceLinkName(const ::testing::TestParamInfo<BalanceIfaceLink>& info)
{
    return info.param == BalanceIfaceLink::Serial ? "Serial" : "Ble";
}

const char kBalanceIfaceBleName[] = "OHBT_0123";
const char kBalanceIfacePeripheral[] = "balance-peripheral";

// Counts connection events and keeps error codes in the order raised, so a test can tell one event
// from a repeated one.
struct BalanceIfaceEvents : ZEventHandlerHost
{
    std::vector<int> errors;
    int connected = 0;
    int disconnected = 0;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.push_back(args.GetErrorCode()); }
    void OnConnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&) { ++connected; }
    void OnDisconnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs&) { ++disconnected; }
};

// The manager with the shipped catalogue and a balance interface of its own, next to a simulated
// balance on a pseudo-terminal and one behind the fake system Bluetooth stack.
class BalanceIfaceFixture : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        BLEClock::Install(clock);
        ASSERT_TRUE(peer.IsValid());
        // Ports that are not listed are refused, so the pseudo-terminal has to be added to the
        // settings before a test can connect to it.
        settings.SetExtraPortNames({peer.PortName()});
        balance.ServePty(peer);
        // The fake backend goes in before the scanner instance is asked for, and the peripheral is
        // served before it is advertised.
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        IBLEScanner::GetInstance();
        balance.ServeBLE(stack, kBalanceIfacePeripheral);
        stack.Advertise(kBalanceIfacePeripheral, kBalanceIfaceBleName, 0, -60);
        // The delegates are attached before the interface exists, so the counts cover its whole
        // life.
        hardware->Error.AddDelegate(MakeDelegate(&events, &BalanceIfaceEvents::OnError));
        hardware->InterfaceConnected.AddDelegate(MakeDelegate(&events, &BalanceIfaceEvents::OnConnected));
        hardware->InterfaceDisconnected.AddDelegate(
            MakeDelegate(&events, &BalanceIfaceEvents::OnDisconnected));
        iface = static_cast<BalanceInterface*>(
            hardware->CreateInterface(static_cast<ZData::InterfaceType::Enum>(BalanceInterface::kType),
                                      ZData::InterfaceSubType::None, true));
        ASSERT_NE(iface, nullptr);
        hardware->AddInterface(iface);
    }
    void TearDown() override
    {
        // A null pointer here means that setup did not get that far or that the test has already
        // given the interface up. Otherwise the driver is taken off while the port, the stack and
        // the clock it may use still exist.
        if (iface != nullptr)
            iface->SetSerialDriver(nullptr);
        SensorFixture::TearDown();
        // The scanners are freed before the backend factory and the clock are taken away, the
        // reverse of the order in SetUp.
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
    }

    // A Bluetooth connect polls on the clock: time moves only once the stack has answered.
    bool Connect(const QString& name)
    {
        // Declared before the task that writes to it, so it outlives that task. It is atomic
        // because the writer is another thread.
        std::atomic<bool> connected{false};
        KavriTest::BackgroundTask task([&] { connected = iface->ConnectToHardware(name); });
        // ConnectToHardware waits on the clock, which only this thread moves, so calling it
        // directly would never finish. Each round drains the stack first, and running out of
        // rounds counts as a failed connect.
        const bool ended = clock->RunUntil(
            [&]
            {
                stack.Drain();
                return task.Done();
            },
            SystemBLEDevice::kConnectPollMs, 1, KavriTest::ManualClock::Sleeping);
        return ended && connected;
    }
    QString NameOf(BalanceIfaceLink link) const
    {
        return link == BalanceIfaceLink::Serial ? peer.PortName() : QString(kBalanceIfaceBleName);
    }
    // Null while the first channel holds no sensor; the tests use that to see a removal.
    KavriSensor* Sensor() const { return iface->GetChannels()[0]->GetKavriSensor(); }

    std::shared_ptr<KavriTest::ManualClock> clock = std::make_shared<KavriTest::ManualClock>();
    KavriTest::PtyPeer peer;
    KavriTest::SimulatedBalance balance;
    KavriTest::FakeBLEStack stack;
    BalanceIfaceEvents events;
    BalanceInterface* iface = nullptr;
};

class BalanceIfaceTest : public BalanceIfaceFixture, public ::testing::WithParamInterface<BalanceIfaceLink>
{
};
} // namespace

TEST_P(BalanceIfaceTest, AConnectedBalanceWeighsOncePerPeriodInGramsAndAMissIsAGap)
{
    ASSERT_TRUE(Connect(NameOf(GetParam())));
    EXPECT_TRUE(iface->IsConnectedToHardware());
    EXPECT_EQ(iface->GetSerialPortName(), NameOf(GetParam()));
    EXPECT_EQ(iface->GetSerialDriver() != nullptr, GetParam() == BalanceIfaceLink::Serial);
    EXPECT_EQ(events.connected, 1);
    ASSERT_NE(Sensor(), nullptr);
    EXPECT_EQ(Sensor()->GetSensorID(), BalanceInterface::kBalanceSensorID);
    // Connecting already sends one command. Waiting for it here keeps it from taking the first
    // queued reply, and makes it entry 0 in the list checked at the end.
    ASSERT_TRUE(PumpUntilBalance([this] { return !balance.Commands().empty(); }));

    balance.QueueReply("-12.5 oz");
    balance.QueueReply("3.0 lb");
    balance.QueueReply("12.5g");
    StreamRecorder mass(Sensor()->FindMeasurement(0));
    // The sensor takes the period as whole seconds, so 2.9995 becomes 3.0 and each reading is 3000
    // ms apart.
    Sensor()->SetSamplePeriod(2.9995);
    ASSERT_EQ(Sensor()->GetSamplePeriod(true), 3.0);
    ASSERT_TRUE(iface->PreStartSampling());
    // The clock stands still until the loop advances it, so this is exactly the time sampling
    // starts.
    const uint64_t start = clock->NowMs();
    ASSERT_TRUE(iface->StartSampling(0));
    iface->PollForData();
    EXPECT_EQ(mass.blocks, 0) << "nothing queued, nothing handed on";
    for (size_t reading = 1; reading <= 3; ++reading)
    {
        // One period at a time: the next step waits until this reading has arrived, so every
        // command gets its own time stamp.
        clock->Advance(3000);
        ASSERT_TRUE(PumpUntilBalance(
            [&]
            {
                iface->PollForData();
                return mass.points.size() == reading;
            }))
            << reading;
    }
    EXPECT_TRUE(iface->StopSampling());
    const auto heard = balance.Commands();
    // One command from connecting plus three readings. The readings went out at start + 3000, +
    // 6000 and + 9000 ms, the first one a full period after the start.
    ASSERT_EQ(heard.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(heard[i].atMs, start + 3000 * i) << i;
    const std::vector<double> grams = mass.Values();
    // -12.5 oz times 28.3495 is -354.36875 g, and 3.0 lb times 453.5923 is 1360.7769 g. The third
    // reply has no space before its unit and is taken as a miss: it still fills its place, as NaN,
    // so later readings would keep their times.
    EXPECT_NEAR(grams[0], -354.36875, 1e-9);
    EXPECT_NEAR(grams[1], 1360.7769, 1e-9);
    EXPECT_TRUE(std::isnan(grams[2]));
    // Times count from the first reading, not from the start of sampling, hence 0 and not 3.
    EXPECT_EQ(mass.Times(), std::vector<double>({0.0, 3.0, 6.0}));
}

TEST_P(BalanceIfaceTest, ASensorTheUserRemovedIsBackAfterTheNextConnectionPoll)
{
    ASSERT_TRUE(Connect(NameOf(GetParam())));
    ASSERT_NE(Sensor(), nullptr);
    ASSERT_TRUE(iface->RemoveSensor(iface->GetChannels()[0], false, false, nullptr));
    EXPECT_EQ(Sensor(), nullptr);
    // The connection poll fills the empty channel again without a new connect.
    iface->PollForConnections();
    ASSERT_NE(Sensor(), nullptr);
    EXPECT_EQ(Sensor()->GetSensorID(), BalanceInterface::kBalanceSensorID);
}

TEST_P(BalanceIfaceTest, OneValueIsReadStraightFromTheBalance)
{
    ASSERT_TRUE(Connect(NameOf(GetParam())));
    ASSERT_TRUE(PumpUntilBalance([this] { return !balance.Commands().empty(); }));
    balance.QueueReply("3.0 lb");
    // The connect command has just gone out and nothing else moves the clock, so the gap between
    // commands is stepped over by hand before the read.
    clock->Advance(BalanceDriver::kCommandGapMs);
    KavriMeasurement* mass = Sensor()->FindMeasurement(0);
    ASSERT_NE(mass, nullptr);
    Sensor()->StartSampling();
    double value = 0;
    {
        // ReadOneValue blocks until the balance answers, while the answer needs this thread to
        // pump events. The inner scope ends the task before the value is checked.
        KavriTest::BackgroundTask task([&] { value = iface->ReadOneValue(mass); });
        ASSERT_TRUE(PumpUntilBalance([&] { return task.Done(); }));
    }
    EXPECT_NEAR(value, 1360.7769, 1e-9);
    // A null measurement gives 0.0 instead of a reading.
    EXPECT_EQ(iface->ReadOneValue(nullptr), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Links, BalanceIfaceTest,
                         ::testing::Values(BalanceIfaceLink::Serial, BalanceIfaceLink::Ble),
                         BalanceIfaceLinkName);

TEST_F(BalanceIfaceFixture, PeriodsBecomeWholeSecondsOfAtLeastOne)
{
    const struct
    {
        double period;
        double seconds;
    } rows[] = {{2.9995, 3}, {2.5, 2}, {1.0, 1}, {600.0, 600}, {0.5, 1}, {0.0, 1}};
    // 2.9995 goes up to 3 but 2.5 goes down to 2, and anything below one second, zero included, is
    // raised to 1.
    for (const auto& row : rows)
        EXPECT_EQ(iface->ValidateSamplePeriod(nullptr, row.period, false), row.seconds) << row.period;
}

TEST_F(BalanceIfaceFixture, UnconnectedItOffersTheBalanceSensorAndRefusesToSample)
{
    EXPECT_FALSE(iface->IsConnectedToHardware());
    EXPECT_FALSE(iface->KeepDisconnectedInterface());
    EXPECT_TRUE(iface->GetSerialPortName().isEmpty());
    EXPECT_EQ(iface->GetName(), QStringLiteral("Balance"));
    NameValuePairVector offered;
    EXPECT_TRUE(iface->GetPossibleSensors(0, offered));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].value, BalanceInterface::kBalanceSensorID);
    // The sensor is put in place even with no balance connected, so having a sensor does not mean
    // that sampling can start.
    iface->PollForConnections();
    ASSERT_NE(Sensor(), nullptr);
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_FALSE(iface->StartSampling(0));
    EXPECT_FALSE(iface->StopSampling());
}

TEST_F(BalanceIfaceFixture, OnlyListedPortsAndBalanceNamesAreOpened)
{
    // Not a listed port, and not a Bluetooth balance's name.
    EXPECT_FALSE(Connect(QStringLiteral("/dev/null")));
    // One letter away from the advertised name, so the prefix has to match exactly.
    EXPECT_FALSE(Connect(QStringLiteral("OHBX_0123")));
    // A balance's name that nothing advertises.
    EXPECT_FALSE(Connect(QStringLiteral("OHBT_9999")));
    EXPECT_FALSE(iface->IsConnectedToHardware());
    // All three names are turned down before the stack is asked to connect, including the
    // well-formed one that was not found.
    EXPECT_EQ(stack.CountOf("Connect"), 0);
    EXPECT_EQ(events.connected, 0);
}

TEST_F(BalanceIfaceFixture, AReconnectTakesOnlyTheBalanceAtTheAddressFirstConnected)
{
    ASSERT_TRUE(Connect(kBalanceIfaceBleName));
    const QString address = iface->GetPeerAddress();
    EXPECT_FALSE(address.isEmpty());
    // Another device now advertises the same name; the first one is gone.
    KavriTest::SimulatedBalance impostor("1 g");
    impostor.ServeBLE(stack, "impostor-peripheral");
    stack.Advertise("impostor-peripheral", kBalanceIfaceBleName, 0, -40);
    // The first balance drops off and the device list is emptied, which leaves the second device
    // as the only one under this name once it advertises again.
    stack.Listener()->OnDisconnect(kBalanceIfacePeripheral, 8);
    IBLEScanner::GetInstance()->ClearDeviceList(nullptr);
    stack.Advertise("impostor-peripheral", kBalanceIfaceBleName, 0, -40);
    stack.Drain();
    EXPECT_FALSE(Connect(kBalanceIfaceBleName));
    // The refusal comes before anything is sent to the second device, and the remembered address
    // survives the failed attempt.
    EXPECT_TRUE(impostor.Commands().empty());
    EXPECT_EQ(iface->GetPeerAddress(), address);
    // The first balance back: it is taken again.
    stack.Advertise(kBalanceIfacePeripheral, kBalanceIfaceBleName, 0, -60);
    EXPECT_TRUE(Connect(kBalanceIfaceBleName));
    EXPECT_TRUE(impostor.Commands().empty());
}

TEST_F(BalanceIfaceFixture, DriverErrorsAreRaisedByTheNextPollOnTheCallersThread)
{
    ASSERT_TRUE(Connect(kBalanceIfaceBleName));
    stack.Listener()->OnDisconnect(kBalanceIfacePeripheral, 8);
    // The stack has delivered the disconnect by now, but the interface only keeps the error until
    // a poll.
    stack.Drain();
    EXPECT_TRUE(events.errors.empty()) << "not raised on the stack's thread";
    iface->PollForData();
    EXPECT_EQ(events.errors, std::vector<int>({BalanceInterface::kDisconnectedError}));
    iface->PollForConnections();
    // The poll that raised the error also used it up, so a further poll adds nothing.
    EXPECT_EQ(events.errors.size(), 1u);
}

TEST_F(BalanceIfaceFixture, AnEmptyNameTakesTheInterfaceAway)
{
    ASSERT_TRUE(Connect(peer.PortName()));
    ASSERT_NE(Sensor(), nullptr);
    // An empty name returns false although it does its work: the interface disconnects once and
    // leaves the manager's list.
    EXPECT_FALSE(iface->ConnectToHardware(QString()));
    EXPECT_FALSE(iface->IsConnectedToHardware());
    EXPECT_EQ(events.disconnected, 1);
    EXPECT_FALSE(hardware->GetInterfaces().contains(iface));
    // Nobody else holds it: the manager deletes it once the call has returned.
    EXPECT_TRUE(hardware->IsInterfaceAwaitingDeletion(iface));
    // The manager now owns the deletion, so TearDown must not touch this pointer.
    iface = nullptr;
}
