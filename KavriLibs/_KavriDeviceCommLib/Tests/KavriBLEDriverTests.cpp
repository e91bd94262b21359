/*
 * Drives the BLE driver against a simulated sensor behind a scripted system stack, then checks the
 * bytes the sensor received, the values the driver returned, the log and the events passed to its
 * owner. A command travels from the driver through the stack to the sensor, which records it and
 * answers by itself or from a test's script; the answer comes back as a notification. The fixture
 * installs process-wide objects, namely the backend factory, the scanners and in some tests a
 * clock, so it must undo them in order. The event test needs no connection and hands bytes
 * straight to the driver.
 */
#include "BLEClock.h"
#include "BackgroundTask.h"
#include "BLEDScanner.h"
#include "BLEStackBackendFactory.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "KavriBLEDriver.h"
#include "LogRecorder.h"
#include "ManualClock.h"
#include "RecordingDriverOwner.h"
#include "SimulatedBLESensor.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using KavriTest::FakeBLEStack;
using KavriTest::SimulatedBLESensor;
using SensorReply = SimulatedBLESensor::Reply;

namespace
{
const QString kName = QStringLiteral("Motion 222-333");
// The advertised text is the device name followed by ">1"; Connect is given the name without that
// ending, and the port name comes back without it too.
const QString kAdvertised = QStringLiteral("Motion 222-333>1");

// The driver connected to a simulated sensor through the scripted system stack, which answers as a
// working stack would.
class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory goes in before the scanner is first asked for, so that the backend it
        // obtains is the scripted one. The sensor is advertised last, once there is a scanner to
        // hear it.
        BLEStackBackendFactory::Install([this] { return mStack.CreateBackend(); });
        mStack.AddPeripheral("p1", mSensor);
        IBLEScanner::GetInstance();
        mStack.Advertise("p1", kAdvertised, 0, -60);
    }
    void TearDown() override
    {
        // The driver goes first, while the scanner and its devices still exist. The factory's
        // function holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        mDriver.reset();
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        BLEClock::Install(nullptr);
    }

    void Connect()
    {
        // The owner is set before connecting, so events that arrive from the connection onwards
        // are recorded. A failed assertion leaves this helper only; the calling test goes on.
        mDriver->SetEventHandler(&mOwner);
        ASSERT_TRUE(mDriver->Connect(kName));
    }
    // Writes without response reach the sensor on the stack's thread.
    SimulatedBLESensor::Command LastCommand()
    {
        mStack.Drain();
        // This needs at least one recorded command, which Connect provides.
        return mSensor->Commands().back();
    }
    SimulatedBLESensor::Command LastOf(int code)
    {
        // Pending writes are let through first; then the list is searched from the newest entry
        // back. If the code was never sent, the result carries -1 as its channel and code, which
        // no real command has.
        mStack.Drain();
        // A local copy keeps both iterators on the same list.
        const auto commands = mSensor->Commands();
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        {
            if (it->code == code)
                return *it;
        }
        return SimulatedBLESensor::Command{-1, -1, QByteArray()};
    }
    // Answers one command code from the script, the others as the sensor does.
    void Script(int code, std::function<SensorReply(const SimulatedBLESensor::Command&)> answer)
    {
        // The code and the answer function are copied into the script because it outlives this
        // call. Locals that an answer captures by reference must still exist whenever the sensor
        // runs it. A test that needs answers for two codes sets its own script instead.
        mSensor->SetScript(
            [code, answer](const SimulatedBLESensor::Command& command) -> std::optional<SensorReply>
            {
                if (command.code != code)
                    return std::nullopt;
                return answer(command);
            });
    }

    // The sensor is shared with the stack, where it is registered as a peripheral. The driver is
    // declared last, so it is also destroyed before the owner and the stack it uses.
    std::shared_ptr<SimulatedBLESensor> mSensor = std::make_shared<SimulatedBLESensor>();
    FakeBLEStack mStack;
    KavriTest::RecordingDriverOwner mOwner;
    std::unique_ptr<KavriBLEDriver> mDriver = std::make_unique<KavriBLEDriver>();
};

QString Hex(const QByteArray& bytes)
{
    // The digits come out in lower case without separators, so expected strings must be written
    // that way.
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

TEST_F(DriverTest, ConnectSwitchesOnResponsesThenEachChannelsSamplesAndResponsesAndTakesTheLimits)
{
    // The first number limits what the driver receives and the second what it sends, as the two
    // limits checked below show.
    mSensor->SetConnectionInfo(40, 60);
    Connect();
    QStringList enabled;
    for (const FakeBLEStack::Call& call : mStack.Calls())
    {
        // Bytes 3 to 5 of the characteristic are enough to tell the channels apart. The main
        // channel's responses (000003) must come first, then for each of channels 1 to 4 the
        // samples (04) before the responses (03), nine in all.
        if (call.what == QLatin1String("SetNotifyValue"))
            enabled.append(Hex(call.characteristic.mid(3, 3)));
    }
    EXPECT_EQ(enabled, QStringList({"000003", "010004", "010003", "020004", "020003", "030004", "030003",
                                    "040004", "040003"}));
    EXPECT_EQ(mDriver->GetMaxSendPacket(), 60);
    EXPECT_EQ(mDriver->GetMaxRecvPacket(), 40);
    EXPECT_EQ(mDriver->GetInterfaceID(), 1025);
    EXPECT_EQ(mDriver->GetPortName(), kName);
}

TEST_F(DriverTest, UnknownNamesAndFailedConnectsLeaveTheDriverWithoutADevice)
{
    KavriTest::LogRecorder log;
    EXPECT_FALSE(mDriver->Connect(QString()));
    EXPECT_FALSE(mDriver->Connect(QStringLiteral("Nobody 000-000")));
    EXPECT_TRUE(log.Contains("KavriBLEDriver failed to find BLE device for Nobody 000-000"));
    // This peripheral is advertised but was never added to the stack, so the lookup by name
    // succeeds and the connect itself fails, with a different message from the one above.
    mStack.Advertise("p9", "Ghost 999-999>1", 0, -60);
    EXPECT_FALSE(mDriver->Connect(QStringLiteral("Ghost 999-999")))
        << "the stack does not know the peripheral";
    EXPECT_TRUE(log.Contains("KavriBLEDriver failed to connect to Ghost 999-999"));
    // The scanner still holds the device after the failed connect, so the driver must not stay
    // registered as its handler.
    EXPECT_FALSE(IBLEScanner::GetInstance()->GetBLEDevice("Ghost 999-999")->HasEventHandler());
    EXPECT_FALSE(mDriver->SendNop());
}

TEST_F(DriverTest, AReconnectByNameTakesOnlyThePeerItWasConnectedTo)
{
    // The second sensor uses the same advertised name as the first, so a name match alone cannot
    // tell them apart.
    auto impostor = std::make_shared<SimulatedBLESensor>();
    mStack.AddPeripheral("p2", impostor);
    Connect();
    mStack.Listener()->OnDisconnect("p1", 8);
    EXPECT_EQ(mOwner.Events(), QStringList({"disconnected 8"}));
    mStack.Advertise("p2", kAdvertised, 0, -50);
    EXPECT_FALSE(mDriver->Connect(kName));
    // The refusal happens before any exchange: the other sensor was not even asked for its
    // connection information.
    EXPECT_EQ(impostor->CountOf(KavriBLEDriver::GetBleConnectionInfoCmd), 0);

    mStack.SetPeripheralState("p1", IBLEStackBackend::Disconnected);
    mStack.Advertise("p1", kAdvertised, 0, -60);
    ASSERT_TRUE(mDriver->Connect(kName));
    // One request for each of the two successful connects; the refused one in between added none.
    EXPECT_EQ(mSensor->CountOf(KavriBLEDriver::GetBleConnectionInfoCmd), 2);
}

TEST_F(DriverTest, CommandsGoToTheirChannelWithTheirPayload)
{
    Connect();
    // The rows' functions write into these locals by reference, so they must live until the loop
    // below has finished.
    unsigned char buffer[16] = {};
    int got = 0;
    int moved = 0;
    const unsigned short startValues[] = {1, 2};
    struct Row
    {
        const char* what;
        // The result of each call is turned into a bool, so calls that return a value compare it
        // with what the unscripted sensor leads to, such as an empty name, -1 or 0.
        std::function<bool()> run;
        int channel;
        int code;
        const char* payload;
    };
    // Channel 0 serves the device as a whole, and a sensor index n uses channel n + 1, so the
    // sample configuration of sensor 1 goes to channel 2. Numbers are sent low byte first: 100000
    // is 0x000186A0 and becomes a0860100, and -2 as a 64-bit number becomes fe followed by seven
    // ff. In the burst request the flag is joined to the first byte: 0x80 with 3 gives 83. The
    // three calls with code 0x37 differ only in their payload.
    const Row rows[] = {
        {"nop", [&] { return mDriver->SendNop(); }, 0, 0x00, ""},
        {"sample config", [&] { return mDriver->SetSampleConfig(1, 100000, 2, true); }, 2, 0x01,
         "a08601000201"},
        {"sample size", [&] { return mDriver->SetSampleSize(0, 0x1234); }, 1, 0x02, "3412"},
        {"device name", [&] { return mDriver->GetDeviceName(2).isEmpty(); }, 0, 0x04, "02"},
        {"one sample", [&] { return mDriver->ReadOneSample(1, buffer, 4); }, 2, 0x05, "04"},
        {"start sampling", [&] { return mDriver->StartSampling(startValues, 2); }, 0, 0x06, "01000200"},
        {"stop sampling", [&] { return mDriver->StopSampling(); }, 0, 0x07, ""},
        {"sensor id", [&] { return mDriver->RequestSensorID(3); }, 4, 0x08, ""},
        {"erase", [&] { return mDriver->EraseFlash(0x01020304, 0x0506, 7); }, 0, 0x0D, "04030201060507"},
        {"burst ram", [&] { return mDriver->XferBurstRam(true, 3, 0x10, 0x20, &moved); }, 0, 0x0E,
         "83100000002000"},
        {"spi", [&] { return mDriver->XferSingleVantixSpiData(0, "xy", 2, buffer, 3); }, 1, 0x0F, "037879"},
        {"install", [&] { return mDriver->InstallFirmware(5); }, 0, 0x10, "05000000"},
        {"battery", [&] { return mDriver->RequestBatteryInfo(); }, 0, 0x18, ""},
        {"start logging", [&] { return mDriver->StartLogging(-2, true); }, 0, 0x19, "feffffffffffffff01"},
        {"stop logging", [&] { return mDriver->StopLogging(); }, 0, 0x20, ""},
        {"write record", [&] { return mDriver->WriteNVR(4, "ab", 2); }, 0, 0x24, "046162"},
        {"read record", [&] { return mDriver->ReadNVR(4, buffer, 2, got); }, 0, 0x25, "0402"},
        {"delete record", [&] { return mDriver->DeleteNVR(4); }, 0, 0x26, "04"},
        {"range", [&] { return mDriver->SetRange(0, 3); }, 1, 0x28, "000003"},
        {"trigger", [&] { return mDriver->SetTriggerMode(1, 1, 2, 3, 4); }, 2, 0x29, "0100020003000400"},
        {"accessory port", [&] { return mDriver->SetAccessoryPort(2) == -1; }, 0, 0x2B, "02"},
        {"sync", [&] { return mDriver->SyncStartSyncEvents(200, 31000, 0); }, 0, 0x30, "c81879000000000000"},
        {"co2 zero", [&] { return mDriver->CO2ProbeCalZero(); }, 0, 0x35, "00ff018700000000007800"},
        {"gate status", [&] { return mDriver->GetGlidegateStatus() == 0; }, 0, 0x37, "01"},
        {"gate mode", [&] { return mDriver->SetGlidegateMode(0x0102); }, 0, 0x37, "020201"},
        {"led", [&] { return mDriver->SetRMSLEDOffWhileNotSampling(true); }, 0, 0x37, "0101"},
        {"compression", [&] { return mDriver->SetCompressionParams(2, true, 3); }, 3, 0x3A, "0103"},
    };
    for (const Row& row : rows)
    {
        EXPECT_TRUE(row.run()) << row.what;
        // Each row is checked right after its own call, since the last recorded command is the one
        // compared.
        const SimulatedBLESensor::Command command = LastCommand();
        EXPECT_EQ(command.channel, row.channel) << row.what;
        EXPECT_EQ(command.code, row.code) << row.what;
        EXPECT_EQ(Hex(command.payload), QLatin1String(row.payload)) << row.what;
    }
}

TEST_F(DriverTest, APayloadIsCutToTheDevicesLargestPacket)
{
    struct Row
    {
        int limit;
        int sent;
    };
    // One byte of the packet goes to the command code. A limit of 20 therefore leaves 19 bytes of
    // payload, while 40 leaves 39, enough for all 25.
    for (const Row& row : {Row{20, 19}, Row{40, 25}})
    {
        // The driver takes its limits while connecting, so each row sets them first and then
        // connects again.
        mSensor->SetConnectionInfo(row.limit, row.limit);
        Connect();
        unsigned char buffer[25] = {};
        EXPECT_TRUE(mDriver->XferAccessoryCmd(buffer, 25)) << row.limit;
        EXPECT_EQ(LastCommand().payload.size(), row.sent) << row.limit;
    }
}

TEST_F(DriverTest, ResponsesCarryTheirPayloadOnlyWithinTheResponseArea)
{
    Connect();
    unsigned char buffer[16] = {};
    // Starting at -1 shows that a count of 0 was really written by the read.
    int got = -1;
    struct Row
    {
        int payloadSize;
        int got;
    };
    // An empty answer gives 0 bytes, and 140 bytes are cut to the 16 asked for. With 147 bytes the
    // payload does not fit the response area and is dropped whole, yet the command still succeeds.
    for (const Row& row : {Row{0, 0}, Row{140, 16}, Row{147, 0}})
    {
        Script(KavriBLEDriver::ReadNVRCmd,
               [&](const SimulatedBLESensor::Command&) {
                   return SensorReply{true, 0, QByteArray(row.payloadSize, 'r')};
               });
        EXPECT_TRUE(mDriver->ReadNVR(1, buffer, 16, got)) << row.payloadSize;
        EXPECT_EQ(got, row.got) << row.payloadSize;
    }
}

TEST_F(DriverTest, OnlyTheAwaitedCommandsResponseCounts)
{
    Connect();
    Script(KavriBLEDriver::GetFirmwareVersionCmd,
           [&](const SimulatedBLESensor::Command&)
           {
               // A response to a different command arrives while the driver waits. Had it been
               // accepted, major and minor would both be 'z', that is 122, instead of 2 and 3.
               mSensor->Emit(0x4A000003, QByteArray::fromHex("C00016") + "zz");
               return SensorReply{true, 0, QByteArray::fromHex("0203") + "b7"};
           });
    int major = 0;
    int minor = 0;
    QString build;
    ASSERT_TRUE(mDriver->GetFirmwareVersion(major, minor, &build));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(build, QStringLiteral("b7"));
}

TEST_F(DriverTest, AFailingStatusAShortAnswerOrNoAnswerFailsTheCommandWithItsMessage)
{
    Connect();
    // Time on this clock moves when the test advances it, so the timeout can be measured exactly
    // and without real waiting.
    auto clock = std::make_shared<KavriTest::ManualClock>();
    BLEClock::Install(clock);
    KavriTest::LogRecorder log;
    int major = 0;
    int minor = 0;

    Script(KavriBLEDriver::WriteNVRCmd,
           [](const SimulatedBLESensor::Command&) {
               return SensorReply{true, 5, {}};
           });
    EXPECT_FALSE(mDriver->WriteNVR(1, "x", 1));
    EXPECT_TRUE(log.Contains("Error 5 while writing NVR"));

    Script(KavriBLEDriver::GetFirmwareVersionCmd,
           [](const SimulatedBLESensor::Command&) {
               // The status is 0, but one byte cannot hold both major and minor. The command fails
               // all the same, and its message carries that status 0.
               return SensorReply{true, 0, QByteArray(1, '\1')};
           });
    EXPECT_FALSE(mDriver->GetFirmwareVersion(major, minor, nullptr));
    EXPECT_TRUE(log.Contains("Error 0 while getting firmware version"));

    Script(KavriBLEDriver::GetFirmwareVersionCmd,
           [](const SimulatedBLESensor::Command&) {
               return SensorReply{false, 0, QByteArray()};
           });
    // It starts as true so that the false checked below must come from the command. It is atomic
    // because another thread writes it.
    std::atomic<bool> answered{true};
    const uint64_t start = clock->NowMs();
    {
        // The command blocks until it is answered or times out, so it runs on another thread while
        // this one moves the clock.
        KavriTest::BackgroundTask command([&]
                                          { answered = mDriver->GetFirmwareVersion(major, minor, nullptr); });
        ASSERT_TRUE(clock->RunUntil([&] { return command.Done(); }, KavriBLEDriver::kShortWaitMs, 1));
    }
    EXPECT_FALSE(answered);
    EXPECT_EQ(clock->NowMs() - start, 1000u);
    // -1 stands in the message where a status would be, because no response arrived to supply one.
    EXPECT_TRUE(log.Contains("Error -1 while getting firmware version"));
}

TEST_F(DriverTest, RecordCountsOutsideOneToSixteenAreRefusedUnsent)
{
    Connect();
    KavriTest::LogRecorder log;
    // 17 real bytes back the refused write, so the count alone is what makes it invalid.
    const QByteArray data(17, 'd');
    int got = 0;
    EXPECT_FALSE(mDriver->WriteNVR(1, data.constData(), 0));
    EXPECT_FALSE(mDriver->WriteNVR(1, data.constData(), 17));
    // The null buffer is never reached, because the count is refused first.
    EXPECT_FALSE(mDriver->ReadNVR(1, nullptr, 17, got));
    EXPECT_EQ(log.Lines(),
              QStringList({"Invalid count 0 while writing NVR", "Invalid count 17 while writing NVR",
                           "Invalid count 17 while reading NVR"}));
    // Neither command reached the sensor, so the counts are checked before anything is sent.
    EXPECT_EQ(mSensor->CountOf(KavriBLEDriver::WriteNVRCmd) + mSensor->CountOf(KavriBLEDriver::ReadNVRCmd),
              0);
}

TEST_F(DriverTest, AnAccessoryCommandGetsBackAtMostWhatTheResponseCarried)
{
    Connect();
    Script(KavriBLEDriver::XferAccessoryCmdCmd,
           [](const SimulatedBLESensor::Command&) {
               return SensorReply{true, 0, QByteArray("xy")};
           });
    // The same buffer carries the request out and the answer back. Two bytes of answer overwrite A
    // and B, and the other six keep what was sent.
    unsigned char buffer[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    ASSERT_TRUE(mDriver->XferAccessoryCmd(buffer, 8));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 8), QByteArray("xyCDEFGH"));
}

TEST_F(DriverTest, TheLogStatusComesFromRecord31AndTheStatusCommand)
{
    Connect();
    mSensor->SetScript(
        [](const SimulatedBLESensor::Command& command) -> std::optional<SensorReply>
        {
            if (command.code == KavriBLEDriver::ReadNVRCmd)
                return SensorReply{true, 0, QByteArray(1, '\1')};
            if (command.code == KavriBLEDriver::GetLogStatusCmd)
                return SensorReply{true, 0, QByteArray::fromHex("011000004000")};
            return std::nullopt;
        });
    bool logging = false;
    bool configured = false;
    int count = 0;
    int capacity = 0;
    ASSERT_TRUE(mDriver->GetLogStatus(logging, configured, count, capacity));
    EXPECT_TRUE(logging);
    EXPECT_TRUE(configured);
    // The count 16 is the 0x10 of the scripted answer. The capacity comes from its 0x40, which is
    // 64 in units of 1024.
    EXPECT_EQ(count, 16);
    EXPECT_EQ(capacity, 64 * 1024);
    // The command before the last is the record read: 1f is record 31 and 01 a length of one byte.
    // So the record is read first and the status is asked for second.
    EXPECT_EQ(Hex(mSensor->Commands()[mSensor->Commands().size() - 2].payload), QStringLiteral("1f01"));
}

TEST_F(DriverTest, TheRecommendedBurstFollowsTheLimitsOfExtendedPackets)
{
    struct Row
    {
        int recv;
        int send;
        bool extended;
        int read;
        int write;
    };
    // Neighbouring limits enclose each step: 33 gives 256, 34 and 65 give 512, and 66 gives 1024.
    // In the last row the 100s are not sent to the sensor; its short answer means no extended
    // packets, which gives 256 both ways. That row must stay last, because its script remains set
    // and would answer for later rows too.
    for (const Row& row :
         {Row{66, 34, true, 1024, 512}, Row{33, 65, true, 256, 512}, Row{100, 100, false, 256, 256}})
    {
        if (row.extended)
            mSensor->SetConnectionInfo(row.recv, row.send);
        else
            Script(KavriBLEDriver::GetBleConnectionInfoCmd,
                   [](const SimulatedBLESensor::Command&) {
                       return SensorReply{true, 0, QByteArray::fromHex("01000000")};
                   });
        Connect();
        EXPECT_EQ(mDriver->GetRecommendedBurstSize(true), row.read) << row.recv;
        EXPECT_EQ(mDriver->GetRecommendedBurstSize(false), row.write) << row.send;
    }
}

TEST_F(DriverTest, ABurstWriteResendsOnlyTheMissingPacketsAndChecksTheSum)
{
    Connect();
    KavriTest::LogRecorder log;
    QByteArray data(64, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    // 64 bytes make four packets of 16, so the full mask is 0x0f, and losing packets 2 and 3
    // leaves 0x0c missing.
    mSensor->DropBurstPackets(1, {2, 3});
    ASSERT_TRUE(mDriver->DoBurstWriteTransfer(data.constData(), data.size()));
    // Lost packets are listed too, so 2 and 3 appear twice, once for each pass, while 0 and 1 are
    // not sent again.
    EXPECT_EQ(mSensor->BurstPacketsReceived(), QVector<int>({0, 1, 2, 3, 2, 3}));
    EXPECT_EQ(mSensor->BurstWritten(), data);
    EXPECT_TRUE(log.Contains("Not all burst packets made it to the device.  Retrying: 0x0000000c/0000000f"));
    // The start command holds the size 64 as 4000, low byte first, and ends with the packet size
    // 16 as 10.
    EXPECT_EQ(Hex(LastOf(KavriBLEDriver::BurstStartCmd).payload), QStringLiteral("00400010"));
}

TEST_F(DriverTest, ABurstWriteFailsOnAChecksumMismatchAndRefusesMoreThan31Packets)
{
    Connect();
    KavriTest::LogRecorder log;
    Script(KavriBLEDriver::BurstStatusCmd,
           [&](const SimulatedBLESensor::Command&)
           {
               // The script sends the burst status itself and suppresses the ordinary response.
               // The last two bytes, 34 12, read as the checksum 0x1234.
               mSensor->Emit(0x4A000003, QByteArray::fromHex("0B000000003412"));
               return SensorReply{false, 0, QByteArray()};
           });
    const QByteArray data(20, 'w');
    EXPECT_FALSE(mDriver->DoBurstWriteTransfer(data.constData(), data.size()));
    // The expected checksum is the inverted sum of the bytes, cut to 16 bits: 20 times 119 is 2380
    // or 0x094c, whose inverse is 0xf6b3.
    EXPECT_TRUE(log.Contains(QStringLiteral("Failed write burst transfer due to checksum failure: 1234/%1")
                                 .arg(~(20 * int('w')) & 0xFFFF, 4, 16, QLatin1Char('0'))));

    const int starts = mSensor->CountOf(KavriBLEDriver::BurstStartCmd);
    const QByteArray large(KavriBLEDriver::kMaxBurstSize, 'l');
    EXPECT_FALSE(mDriver->DoBurstWriteTransfer(large.constData(), large.size())) << "64 packets of 16";
    // The transfer was refused before the start command, so the sensor was not left waiting for
    // packets.
    EXPECT_EQ(mSensor->CountOf(KavriBLEDriver::BurstStartCmd), starts);
    EXPECT_FALSE(mDriver->DoBurstWriteTransfer(data.constData(), 0));
}

TEST_F(DriverTest, ABurstReadAsksAgainForMissingPacketsAndGivesUpAfterFivePasses)
{
    Connect();
    QByteArray data(100, '\0');
    // All 100 bytes differ, so a packet stored at the wrong offset would show in the comparison.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(255 - i);
    mSensor->SetBurstReadData(data);
    mSensor->DropBurstPackets(1, {3});
    QByteArray buffer(100, '\0');
    ASSERT_TRUE(mDriver->DoBurstReadTransfer(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, data);

    KavriTest::LogRecorder log;
    // 100 bytes need seven packets of 16, the last with 4 bytes. Packet 6 is that last one, so the
    // mask of missing packets is 0x40 out of 0x7f in every pass.
    for (int pass = 1; pass <= 5; ++pass)
        mSensor->DropBurstPackets(pass, {6});
    QByteArray second(100, '\0');
    const int requests = mSensor->CountOf(KavriBLEDriver::BurstStatusCmd);
    EXPECT_FALSE(mDriver->DoBurstReadTransfer(second.data(), second.size()));
    EXPECT_EQ(log.Count("Not all burst packets made it from the device.  Retrying: 0x00000040/0000007f"), 5);
    // The first pass needs no repeat request, and after the fifth the driver gives up, so five
    // passes cost four requests.
    EXPECT_EQ(mSensor->CountOf(KavriBLEDriver::BurstStatusCmd) - requests, 4);

    // Data after the transfer has ended no longer reaches the buffer.
    const QByteArray before = second;
    mSensor->Emit(0x4A000003, QByteArray::fromHex("0A06") + QByteArray(4, 'z'));
    mStack.Drain();
    EXPECT_EQ(second, before);
}

TEST(DriverEvents, EventsReachTheOwnerWhenWholeAndOnTheirChannel)
{
    KavriTest::RecordingDriverOwner owner;
    KavriBLEDriver driver;
    driver.SetEventHandler(&owner);
    struct Row
    {
        int id;
        const char* bytes;
        const char* event; // empty: dropped
    };
    // The second-lowest byte of the ID is the channel, so 0x0203 is channel 2 and reports sensor
    // 1. The same bytes on channel 0 are dropped, as is a battery event on channel 1 or one byte
    // too short. The battery's first value is 100e, low byte first: 0x0e10 is 3600. The last two
    // rows repeat a valid error event under IDs that do not carry events.
    const Row rows[] = {
        {0x4A000203, "823412", "sensor 1 0x1234"},
        {0x4A000003, "823412", ""},
        {0x4A000003, "85100e640003", "battery 3600 100 110"},
        {0x4A000003, "85100e6400", ""},
        {0x4A000103, "85100e640003", ""},
        {0x4A000003, "8801", "accessory 1"},
        {0x4A000003, "8307", "error 0x0 7"},
        {0x4A000003, "8401", ""},
        {0x4B000003, "8307", ""},
        {0x4A000004, "8307", ""},
    };
    for (const Row& row : rows)
    {
        const QByteArray bytes = QByteArray::fromHex(row.bytes);
        // The owner keeps its events across rows, so the ones from this row are those after the
        // earlier count.
        const int before = owner.Events().size();
        driver.OnRecvData(row.id, bytes.constData(), bytes.size());
        const QStringList events = owner.Events().mid(before);
        EXPECT_EQ(events, *row.event ? QStringList({row.event}) : QStringList()) << row.bytes;
    }
}

TEST_F(DriverTest, TimeSynchronisationKeepsTheLargestOffsetOfEachSeries)
{
    Connect();
    auto clock = std::make_shared<KavriTest::ManualClock>();
    clock->SetWallTimeMs(5000);
    BLEClock::Install(clock);
    auto event = [&](bool more, int offsetMs)
    {
        // The device counts 100 units to the millisecond. With the wall clock held at 5000 ms, an
        // offset of 100 gives 510000, sent low byte first as 30 c8 07 00.
        const uint32_t deviceTime = uint32_t(5000 + offsetMs) * 100u;
        QByteArray bytes = QByteArray::fromHex("81");
        bytes.append(char(more ? 1 : 0));
        for (int i = 0; i < 4; ++i)
            bytes.append(char((deviceTime >> (8 * i)) & 0xFF));
        mDriver->OnRecvData(0x4A000003, bytes.constData(), bytes.size());
    };
    ASSERT_TRUE(mDriver->SyncStartSyncEvents(200, 31000, 0));
    // -1 means that no offset has been measured since the start.
    EXPECT_EQ(mDriver->GetSyncOffset(), -1);
    event(true, 100);
    event(true, 300);
    // This event is one byte short of its time stamp and must be ignored. Its second byte is 0, so
    // if it counted it would end the series and add another "sync done".
    mDriver->OnRecvData(0x4A000003, "\x81\x00\x01\x02\x03", 5);
    event(false, 200);
    // The series held 100, 300 and 200; the largest is kept, not the last.
    EXPECT_EQ(mDriver->GetSyncOffset(), 300);
    // A new start discards the 300; otherwise the smaller 50 could not be reported.
    ASSERT_TRUE(mDriver->SyncStartSyncEvents(200, 31000, 0));
    event(false, 50);
    EXPECT_EQ(mDriver->GetSyncOffset(), 50);
    event(false, -1);
    // A device time 1 ms behind the clock is not reported as a negative offset. It reads as 2047,
    // which equals the low eleven bits of -1.
    EXPECT_EQ(mDriver->GetSyncOffset(), 2047);
    EXPECT_EQ(mOwner.Events(), QStringList({"sync done", "sync done", "sync done"}));
}
