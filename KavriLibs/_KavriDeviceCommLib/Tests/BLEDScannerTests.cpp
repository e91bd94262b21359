/*
 * Runs the dongle scanner against a simulated dongle and checks both ends: the command packets
 * that reach the dongle, and the device list, listener events and samples that come out of its
 * answers. Each packet starts with four bytes, the second being the payload length and the last
 * two the message class and number, by which the tests look commands up. The scanner is a
 * singleton, so the fixture frees it after each test. Tests that depend on time install a manual
 * clock and run blocking calls on a background task while they move the clock; elsewhere the tests
 * pump events until a condition holds.
 */
#include "BLEClock.h"
#include "BackgroundTask.h"
#include "BLEDDevice.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "DeviceSettingsSandbox.h"
#include "DongleSimulator.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "KavriBLEDriver.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "RecordingBLEListener.h"
#include "RecordingDriverOwner.h"
#include "SampleStreamEncoder.h"
#include "SerialDeviceDirectory.h"
#include "SimulatedBLESensor.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using KavriTest::DongleSimulator;
using KavriTest::ManualClock;
using KavriTest::SimulatedBLESensor;

namespace
{
const QByteArray kMotion = DongleSimulator::Address(0x11);
const QByteArray kCart = DongleSimulator::Address(0x22);

// Gives each test its own dongle, BLE stack and settings. The scanners are freed in TearDown,
// while these members still exist, and the backend factory is then uninstalled because its lambda
// holds a pointer to this fixture.
class DongleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDongle.IsValid());
        BLEStackBackendFactory::Install([this] { return mStack.CreateBackend(); });
    }
    void TearDown() override
    {
        BLEDScanner::FreeInstance();
        IBLEScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
    }

    BLEDScanner& Scanner() { return *BLEDScanner::GetInstance(); }
    QVector<BLEDeviceInfo> Devices()
    {
        QVector<BLEDeviceInfo> devices;
        Scanner().GetAvailableDevices(devices);
        return devices;
    }
    bool WaitForDevices(int count)
    {
        // The count must match exactly, so a surplus device makes the wait fail just as a missing
        // one does.
        return KavriTest::PumpUntil([&] { return Devices().size() == count; }, 3000);
    }
    // Returns a connected device, or null if it is not listed in time or the connect fails. The
    // peripheral is added before it advertises, so it can answer as soon as the scanner knows it.
    // The name is the display name, without the code after the > sign.
    std::shared_ptr<IBLEDevice> ConnectedDevice(const QByteArray& address, const QString& advertised,
                                                const QString& name)
    {
        mDongle.AddPeripheral(address, std::make_shared<SimulatedBLESensor>());
        mDongle.Advertise(address, advertised, -60);
        if (!KavriTest::PumpUntil([&] { return Scanner().GetBLEDevice(name) != nullptr; }, 3000))
            return nullptr;
        std::shared_ptr<IBLEDevice> device = Scanner().GetBLEDevice(name);
        return device->Connect(0) ? device : nullptr;
    }
    QByteArray LastPacket(int messageClass, int number)
    {
        const auto commands = mDongle.CommandsOf(messageClass, number);
        // With no such command yet the result is empty, so a comparison fails, or a waiting loop
        // goes on, without reading past the list.
        return commands.empty() ? QByteArray() : commands.back().packet;
    }

    KavriTest::DeviceSettingsSandbox mSettings;
    DongleSimulator mDongle;
    KavriTest::FakeBLEStack mStack;
};

} // namespace

TEST_F(DongleTest, StartScanSetsPassiveScanParametersThenDiscovers)
{
    ASSERT_TRUE(Scanner().StartScan());
    EXPECT_TRUE(Scanner().IsScanning());
    const auto commands = mDongle.Commands();
    ASSERT_EQ(commands.size(), 2u);
    // The payload is the five bytes after the header. Its last byte is 0 for a passive scan and 1
    // for an active one, which is what the strap test below waits for.
    EXPECT_EQ(commands[0].packet, QByteArray::fromHex("000506074b00320000"));
    EXPECT_EQ(commands[1].packet, QByteArray::fromHex("0001060201"));
    // A second start while scanning succeeds but sends nothing, so the dongle still has heard two
    // commands.
    EXPECT_TRUE(Scanner().StartScan());
    EXPECT_EQ(mDongle.Commands().size(), 2u);
}

TEST_F(DongleTest, WithoutTheDonglesPortTheScanDoesNotStart)
{
    QTemporaryDir empty;
    // An empty directory in place of the device tree leaves no port to be found, although the
    // simulated dongle itself is there.
    SerialDeviceDirectory::SetSysfsRoot(empty.path());
    EXPECT_FALSE(Scanner().StartScan());
    EXPECT_FALSE(Scanner().IsScanning());
}

TEST_F(DongleTest, ScanResponsesListDevicesWithTheirPowerAndIgnoreOtherCompaniesData)
{
    ASSERT_TRUE(Scanner().StartScan());
    // The other maker's record carries a well-formed name: length 0x10 covers the type byte and
    // the 15 characters. It is sent first, so it has been through the scanner by the time the two
    // later devices are listed.
    mDongle.SendScanResponse(-60, DongleSimulator::Address(0x33), 0,
                             QByteArray::fromHex("03FF4C00") + QByteArray::fromHex("10") +
                                 "\x09Other 333-444>1");
    mDongle.Advertise(kMotion, "Motion 222-333>1", -60, -12);
    mDongle.Advertise(kCart, "Cart 111-222>5A", -70);
    ASSERT_TRUE(WaitForDevices(2));
    const QVector<BLEDeviceInfo> devices = Devices();
    // The cart comes first although it was advertised second, so the list is not in order of
    // arrival.
    EXPECT_EQ(devices[0].mName, QStringLiteral("Cart 111-222"));
    EXPECT_EQ(devices[0].mInterfaceType, 1029);
    EXPECT_EQ(devices[0].mSubType, 1);
    EXPECT_EQ(devices[1].mName, QStringLiteral("Motion 222-333"));
    // Distance is ten to the power of (transmit power - signal strength) / 20. With -12 and -60
    // that is 10^2.4, about 251.
    EXPECT_DOUBLE_EQ(devices[1].mDistance, std::pow(10.0, (-12 + 60) / 20.0));
    EXPECT_EQ(Scanner().FindBLEDevice(kMotion)->GetPeerAddress(), QStringLiteral("AA:BB:CC:DD:EE:11"));
}

TEST_F(DongleTest, ANamelessAdvertisementRefreshesAListedDeviceButMakesNone)
{
    auto clock = std::make_shared<ManualClock>();
    BLEClock::Install(clock);
    ASSERT_TRUE(Scanner().StartScan());
    mDongle.Advertise(kMotion, "Motion 222-333>1", -60, 0);
    mDongle.Advertise(kCart, "Cart 111-222>5A", -60, 0);
    ASSERT_TRUE(WaitForDevices(2));
    // At 4000 ms the motion sensor is heard again and the cart is not. After 2000 ms more they
    // were last heard 2000 and 6000 ms ago, and the cart alone has dropped off the list.
    clock->Advance(4000);
    const QByteArray txOnly = QByteArray::fromHex("020A00");
    mDongle.SendScanResponse(-80, kMotion, 0, txOnly);
    mDongle.SendScanResponse(-80, DongleSimulator::Address(0x44), 0, txOnly);
    // The readings -60 and -80 average to -70, which shows that the nameless packet has reached
    // the listed device. Waiting for it keeps the clock from moving on before the refresh has
    // counted.
    ASSERT_TRUE(
        KavriTest::PumpUntil([&] { return Scanner().FindBLEDevice(kMotion)->GetRSSI() == -70; }, 3000));
    clock->Advance(2000);
    const QVector<BLEDeviceInfo> devices = Devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].mName, QStringLiteral("Motion 222-333"));
}

TEST_F(DongleTest, AStrapSeenByItsMakersDataIsListedAsPolarUntilItsNameComes)
{
    ASSERT_TRUE(Scanner().StartScan());
    const QByteArray strap = DongleSimulator::Address(0x55);
    const QByteArray maker = QByteArray::fromHex("03FF6B00");
    // The maker's record without a name is enough to list the strap, under a placeholder name and
    // with its interface type already set.
    mDongle.SendScanResponse(-60, strap, 0, maker);
    ASSERT_TRUE(WaitForDevices(1));
    EXPECT_EQ(Devices()[0].mName, QStringLiteral("Polar"));
    EXPECT_EQ(Devices()[0].mInterfaceType, 24);
    // Still no name: the scan parameters are now sent again with a last byte of 1, because a name
    // may come only in a scan response.
    mDongle.SendScanResponse(-60, strap, 0, maker);
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&] { return LastPacket(6, 7) == QByteArray::fromHex("000506074b00320001"); }, 3000))
        << "the active scan asks for scan responses";

    mDongle.Advertise(strap, "Polar H7 1234", -60);
    ASSERT_TRUE(
        KavriTest::PumpUntil([&] { return Devices()[0].mName == QLatin1String("Polar H7 1234"); }, 3000));
    // Maker's data and name arrive in one packet here. Length 0x0E is the type byte plus 13
    // characters. This is what brings the scan parameters back to passive.
    mDongle.SendScanResponse(-60, strap, 0, maker + QByteArray::fromHex("0E09") + "Polar H7 1234");
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&] { return LastPacket(6, 7) == QByteArray::fromHex("000506074b00320000"); }, 3000))
        << "with the name known the active scan ends early";
}

TEST_F(DongleTest, ConnectingFindsTheHandlesAndNotificationsAreSwitchedOnAtTheConfiguration)
{
    ASSERT_TRUE(Scanner().StartScan());
    const std::shared_ptr<IBLEDevice> device = ConnectedDevice(kMotion, "Motion 222-333>1", "Motion 222-333");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->IsConnected());
    const BLEDeviceInfo info = Devices()[0];
    EXPECT_TRUE(info.mConnected);
    EXPECT_EQ(info.mServiceIds.size(), 5);
    EXPECT_EQ(info.mCharacteristicIds.size(), 18);
    EXPECT_EQ(LastPacket(6, 2), QByteArray::fromHex("0001060201")) << "the connection stopped the scan";
    // The payload length 0x0F is the six address bytes plus the nine parameter bytes after them.
    EXPECT_EQ(mDongle.CommandsOf(6, 3)[0].packet,
              QByteArray::fromHex("000f0603") + kMotion + QByteArray::fromHex("000a003200f4010000"));

    // Channel 1's sample data: value handle 25, its configuration 26.
    ASSERT_TRUE(device->EnableNotifications(0x4A000104, true));
    // The two literals join into one hex string before it is decoded. Handle 26 is sent as 1A 00,
    // low byte first, then the length 02 and the value 01 00 that switches notifications on.
    EXPECT_EQ(LastPacket(4, 5), QByteArray::fromHex("000604050"
                                                    "01a00020100"));
    EXPECT_TRUE(mDongle.NotifyingHandles().contains(26));
    ASSERT_TRUE(device->EnableNotifications(0x4A000104, false));
    EXPECT_FALSE(mDongle.NotifyingHandles().contains(26));
    EXPECT_FALSE(device->EnableNotifications(0x4A000106, true));

    KavriTest::RecordingBLEListener listener;
    device->SetEventHandler(&listener);
    // The command goes out on 4A000002 and its reply arrives on 4A000003, with the command byte 15
    // repeated as the third byte.
    ASSERT_TRUE(device->SendData(0x4A000002, "\x15", 1, false));
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !listener.Data().empty(); }, 3000));
    EXPECT_EQ(listener.Data()[0].first, 0x4A000003);
    EXPECT_EQ(listener.Data()[0].second.left(3), QByteArray::fromHex("C00015"));
}

// The reason code decides what happens. 0x0213 is a lost link: the device leaves the list and the
// listener gets 531, the same number in decimal. 0x0216 is a close by this host: the device stays
// listed as not connected and the listener gets 0.
TEST_F(DongleTest, ALinkLostDropsTheDeviceOneClosedByThisHostKeepsIt)
{
    ASSERT_TRUE(Scanner().StartScan());
    const std::shared_ptr<IBLEDevice> motion = ConnectedDevice(kMotion, "Motion 222-333>1", "Motion 222-333");
    const std::shared_ptr<IBLEDevice> cart = ConnectedDevice(kCart, "Cart 111-222>5A", "Cart 111-222");
    ASSERT_TRUE(motion && cart);
    KavriTest::RecordingBLEListener motionListener;
    KavriTest::RecordingBLEListener cartListener;
    motion->SetEventHandler(&motionListener);
    cart->SetEventHandler(&cartListener);

    mDongle.DropConnection(kMotion, 0x0213);
    mDongle.DropConnection(kCart, 0x0216);
    ASSERT_TRUE(WaitForDevices(1));
    // The cart's link was dropped second, so once its event is here the motion sensor's has been
    // delivered too and can be checked without a wait of its own.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !cartListener.Events().isEmpty(); }, 3000));
    EXPECT_EQ(Devices()[0].mName, QStringLiteral("Cart 111-222"));
    EXPECT_FALSE(Devices()[0].mConnected);
    EXPECT_EQ(motionListener.Events(), QStringList({"disconnected 531"}));
    EXPECT_EQ(cartListener.Events(), QStringList({"disconnected 0"}));
    EXPECT_FALSE(motion->SendData(0x4A000002, "\x00", 1, false))
        << "a dropped device no longer reaches the dongle";
}

TEST_F(DongleTest, SyncAdvertisingSendsTenPayloadsEndingInTheDigits200MsApart)
{
    auto clock = std::make_shared<ManualClock>();
    BLEClock::Install(clock);
    ASSERT_TRUE(Scanner().StartScan());
    {
        KavriTest::BackgroundTask advert([&] { Scanner().DoSyncAdvert(QStringLiteral("Lab")); });
        // DoSyncAdvert sleeps between payloads, so it runs on a background task. The clock moves
        // by 200 ms only while that task is asleep on it, which makes the send times exact.
        ASSERT_TRUE(clock->RunUntil([&] { return advert.Done(); }, 200, 1, ManualClock::Sleeping));
    }
    const auto payloads = mDongle.CommandsOf(6, 9);
    // One payload is set before the ten with digits, so digit 0 is at index 1.
    ASSERT_EQ(payloads.size(), 11u);
    for (int digit = 0; digit < 10; ++digit)
    {
        const DongleSimulator::Command& command = payloads[size_t(digit + 1)];
        // In the record 05 09, the length 5 counts the type byte, the three letters and the digit;
        // the 06 before it counts the whole record with its length byte. Digit 9 goes out 1800 ms
        // after digit 0.
        EXPECT_EQ(command.payload, QByteArray::fromHex("0006"
                                                       "0509") +
                                       "Lab" + char('0' + digit))
            << digit;
        EXPECT_EQ(command.atMs - payloads[1].atMs, 200u * uint64_t(digit)) << digit;
    }
    EXPECT_EQ(mDongle.CommandsOf(6, 8)[0].payload, QByteArray::fromHex("3200320007"));
    // The mode is set twice: to 04 00 for the advertising and to 00 00 for its end.
    const auto modes = mDongle.CommandsOf(6, 1);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].payload, QByteArray::fromHex("0400"));
    EXPECT_EQ(modes[1].payload, QByteArray::fromHex("0000"));
}

TEST_F(DongleTest, SleepStopsOnlyARunningScanAndResumeRestartsIt)
{
    // With no scan running, Sleep has nothing to stop and Resume must not start a scan of its own,
    // so the dongle hears nothing.
    Scanner().Sleep();
    Scanner().Resume();
    EXPECT_TRUE(mDongle.Commands().empty());
    ASSERT_TRUE(Scanner().StartScan());
    Scanner().Sleep();
    EXPECT_FALSE(Scanner().IsScanning());
    EXPECT_EQ(mDongle.Commands().back().packet, QByteArray::fromHex("00000604"));
    Scanner().Resume();
    EXPECT_TRUE(Scanner().IsScanning());
    EXPECT_EQ(mDongle.Commands().back().packet, QByteArray::fromHex("0001060201"));
}

TEST_F(DongleTest, AMissingResponseEndsTheCommandAfterFiveSecondsAndABootReleasesIt)
{
    auto clock = std::make_shared<ManualClock>();
    BLEClock::Install(clock);
    ASSERT_TRUE(Scanner().StartScan());
    // Answers are switched off after the scan has started, so that the silence meets just the
    // commands below.
    mDongle.SetAnswering(false);
    KavriTest::LogRecorder log;
    // Starts true, so the false checked below must have come from SendCommand.
    std::atomic<bool> answered{true};
    {
        const uint64_t start = clock->NowMs();
        KavriTest::BackgroundTask command(
            [&] { answered = Scanner().SendCommand(QByteArray::fromHex("00000604")); });
        // The clock moves in steps of 5000 ms, so an elapsed time of exactly 5000 means one step
        // was enough to end the wait.
        ASSERT_TRUE(clock->RunUntil([&] { return command.Done(); }, 5000, 1));
        EXPECT_EQ(clock->NowMs() - start, 5000u);
    }
    EXPECT_FALSE(answered);
    EXPECT_TRUE(log.Contains("BLEDScanner::BgLibOutput: Timed out waiting for response"));
    {
        KavriTest::BackgroundTask command(
            [&] { answered = Scanner().SendCommand(QByteArray::fromHex("00000604")); });
        // The boot is sent once the command is waiting; sent earlier, it could pass before there
        // was a wait to release. The clock stands still here, so the time-out cannot be what ends
        // the command.
        ASSERT_TRUE(clock->WaitForWaiters(1));
        mDongle.SendBoot();
    }
    EXPECT_TRUE(answered);
}

TEST_F(DongleTest, AFailingPortDropsEveryDeviceWithDisconnectedMinusOne)
{
    ASSERT_TRUE(Scanner().StartScan());
    const std::shared_ptr<IBLEDevice> device = ConnectedDevice(kMotion, "Motion 222-333>1", "Motion 222-333");
    ASSERT_TRUE(device);
    KavriTest::RecordingBLEListener listener;
    device->SetEventHandler(&listener);
    // Hanging up the port ends the scan and the connection together, without a disconnect packet
    // from the dongle. The listener gets -1 in place of a reason code.
    mDongle.Peer().Hangup();
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !listener.Events().isEmpty(); }, 3000));
    EXPECT_EQ(listener.Events(), QStringList({"disconnected -1"}));
    EXPECT_TRUE(Devices().isEmpty());
    EXPECT_FALSE(Scanner().IsScanning());
    EXPECT_FALSE(device->IsConnected());
}

// The completion of a procedure may overtake waiting notifications and other connections' events,
// but not its own connection's discovery results: whoever waits for it would then go on with
// handles still missing.
TEST(BLEDEventQueue, AProcedureCompletionGoesAheadOfAllButItsOwnConnectionsDiscovery)
{
    // The byte after the four header bytes is the connection, so group1 and group2 differ in that
    // byte alone.
    const QByteArray value1 = QByteArray::fromHex("80050405"
                                                  "0100000000");
    const QByteArray group1 = QByteArray::fromHex("80070402"
                                                  "01010010000100");
    const QByteArray group2 = QByteArray::fromHex("80070402"
                                                  "02010010000100");
    const QByteArray info1 = QByteArray::fromHex("80050404"
                                                 "0103000100");
    const QByteArray done1 = QByteArray::fromHex("80050401"
                                                 "0100000000");
    struct Row
    {
        const char* what;
        std::vector<QByteArray> queued;
        std::vector<QByteArray> expected;
    };
    // In the second row info1 is the last discovery event of connection 1. The completion goes
    // right behind it and still ahead of the final notification.
    const Row rows[] = {
        {"behind notifications", {value1, value1}, {done1, value1, value1}},
        {"behind its own discovery", {group1, value1, info1, value1}, {group1, value1, info1, done1, value1}},
        {"behind another connection's discovery", {group2, value1}, {done1, group2, value1}},
    };
    for (const Row& row : rows)
    {
        std::deque<QByteArray> queue;
        for (const QByteArray& packet : row.queued)
            BLEDScanner::QueueEvent(queue, packet);
        BLEDScanner::QueueEvent(queue, done1);
        EXPECT_EQ(std::vector<QByteArray>(queue.begin(), queue.end()), row.expected) << row.what;
    }
}

TEST_F(DongleTest, EndToEndTheDriverFindsConnectsStartsAndReadsTheSamplesInOrder)
{
    auto sensor = std::make_shared<SimulatedBLESensor>();
    mDongle.AddPeripheral(kMotion, sensor);
    ASSERT_TRUE(Scanner().StartScan());
    mDongle.Advertise(kMotion, "Motion 222-333>1", -60);
    ASSERT_TRUE(WaitForDevices(1));

    KavriTest::RecordingDriverOwner owner;
    KavriBLEDriver driver;
    driver.SetEventHandler(&owner);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Motion 222-333")));
    EXPECT_EQ(mDongle.NotifyingHandles().size(), 9);
    ASSERT_TRUE(driver.SetCompressionParams(0, true, 0));
    const unsigned short period = 10;
    ASSERT_TRUE(driver.StartSampling(&period, 1));
    // The sensor must have heard the start command before it streams, or samples would come before
    // the driver has asked for them.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return sensor->CountOf(KavriBLEDriver::StartSamplingCmd) == 1; }));

    std::vector<int16_t> signal;
    // A sine of amplitude 500 that repeats about every 157 samples, so the 400 values rise, fall
    // and change sign.
    for (int i = 0; i < 400; ++i)
        signal.push_back(int16_t(std::lround(500.0 * std::sin(i / 25.0))));
    KavriTest::SampleStreamEncoder encoder(true);
    // Packet 2 is lost on the way: the acknowledgement after packet 3 asks for it again.
    sensor->StreamSamples(1, encoder.Encode(signal), 19, {2});

    std::vector<int16_t> received;
    // Each pass takes what the driver has ready and adds it to the samples of earlier passes,
    // until as many have come as were sent.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            char buffer[4096];
            int got = 0;
            driver.ReadSampleData(0, buffer, int(sizeof(buffer)), 2, got);
            for (int i = 0; i < got; i += 2)
                received.push_back(int16_t(uchar(buffer[i]) | (uchar(buffer[i + 1]) << 8)));
            return received.size() >= signal.size();
        },
        5000));
    // Equality of the whole list shows that the packet sent again was put back in its place and no
    // sample was doubled.
    EXPECT_EQ(received, signal);
    const auto acks = sensor->Acks(1);
    ASSERT_FALSE(acks.empty());
    EXPECT_EQ(acks[0], QByteArray::fromHex("0400000003"));
    EXPECT_TRUE(owner.Events().isEmpty());
}
