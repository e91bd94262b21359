/*
 * Checks how the Bluetooth LE interface prepares, starts, polls and refuses sampling, and how it
 * downloads a logged measurement, all against a simulated device. The fixture puts a new interface
 * on the hardware and connects a driver to the device through a fake system stack; a test then
 * calls the interface and compares the commands the device recorded, byte for byte, with the
 * expected payloads. Where the device must answer something particular, a script set on it
 * supplies the reply. Preparation has to come before a start, and the fake stack has to be drained
 * before the recorded commands are read.
 */
#include "BLEDScanner.h"
#include "BLEInterface.h"
#include "BLEStackBackendFactory.h"
#include "EventPump.h"
#include "FakeBLEStack.h"
#include "IBLEScanner.h"
#include "KavriBLEDriver.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "KavriTriggerState.h"
#include "SensorTestSupport.h"
#include "SampleStreamEncoder.h"
#include "SimulatedBLESensor.h"

#include <QDomDocument>

using KavriTest::SimulatedBLESensor;

namespace
{
// The wireless interface with two ports, and a one-piece sensor whose sensor can run triggered bursts.
const char* const kWirelessSamplingCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="1024" NameTag="WirelessInterface" SupportsLogging="1">
    <Channel ID="0" NameTag="ChannelPort" Type="Vantix" SensorID="0"/>
    <Channel ID="1" NameTag="ChannelPort" Type="Vantix" SensorID="0"/>
  </Interface>
  <Interface ID="1028" NameTag="WirelessMotionDetector" SupportsLogging="1">
    <Channel ID="0" NameTag="ChannelSensor" SensorID="7001"/>
  </Interface>
</Interfaces><Sensors>
  <Sensor ID="7001" Tag="Burst" Name="Burst" SupportsTrigger="1" MaxBurstRate="1000000Hz" DefaultRate="20Hz" MaxRate="1000Hz" MinRate="3600s">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="7002" Tag="Plain" Name="Plain" DefaultRate="20Hz" MaxRate="1000Hz" MinRate="3600s">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// The device advertises this name with ">1" appended, while the driver connects by the bare name,
// so both sides must keep using this one constant.
const QString kSamplingDeviceName = QStringLiteral("Motion 222-333");

// A wireless interface of the manager with a catalogue sensor on a channel, its driver connected to a
// simulated device through the scripted system stack.
class BLESamplingTest : public KavriSensorTest::SensorFixture
{
protected:
    // The backend factory goes in before the scanner is first asked for, so that the scanner finds
    // the fake stack instead of a real radio. The peripheral is registered before it is
    // advertised, because the advertisement refers to it by its key "p1".
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseCatalogue(kWirelessSamplingCatalogue);
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        stack.AddPeripheral("p1", device);
        IBLEScanner::GetInstance();
        stack.Advertise("p1", kSamplingDeviceName + ">1", 0, -60);
    }
    // The base fixture is torn down first, while the scanner and the stack still exist. The
    // factory is cleared at the end because the installed lambda captures this fixture, and a
    // later call would reach a destroyed object.
    void TearDown() override
    {
        SensorFixture::TearDown();
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
    }

    // A new interface of that type, without a driver, with the sensor on channel `channel`.
    KavriSensor* Place(int type, int sensorID, int channel = 0)
    {
        // Each call replaces iface, so a test that places several interfaces in turn keeps a
        // pointer to the latest one. The fixture never deletes them itself; they are handed to the
        // hardware on the next line.
        iface = new BLEInterface(hardware, static_cast<ZData::InterfaceType::Enum>(type),
                                 ZData::InterfaceSubType::None);
        hardware->AddInterface(iface);
        // A channel number past the end yields null, but the interface stays added and iface stays
        // set. One test uses this on purpose to get a connected interface that has no sensor.
        if (iface->GetChannels().size() <= size_t(channel))
            return nullptr;
        KavriInterface* base = iface;
        return base->AddSensor(iface->GetChannels()[size_t(channel)], sensorID, false);
    }
    // The same, connected over the air.
    KavriSensor* Connect(int type, int sensorID, int channel = 0)
    {
        // The result may be null, and the driver is connected all the same, so callers that need
        // the sensor check it themselves.
        KavriSensor* sensor = Place(type, sensorID, channel);
        auto driver = std::make_unique<KavriBLEDriver>();
        // EXPECT is used here because a fatal ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(driver->Connect(kSamplingDeviceName));
        iface->SetBLEDriver(std::move(driver));
        return sensor;
    }
    // Returns copies of the recorded commands with this code, in the order sent, since the device
    // was created. The history isn't cleared between calls, so tests either compare counts before
    // and after a step or look at the last entry.
    std::vector<SimulatedBLESensor::Command> Sent(int code)
    {
        // Commands still queued in the fake stack have not reached the device yet; without this
        // drain they would be missing from the result.
        stack.Drain();
        std::vector<SimulatedBLESensor::Command> found;
        for (const SimulatedBLESensor::Command& command : device->Commands())
            if (command.code == code)
                found.push_back(command);
        return found;
    }

    // Shared with the fake stack, so a test can script the device and read its commands while the
    // stack is serving it.
    std::shared_ptr<SimulatedBLESensor> device = std::make_shared<SimulatedBLESensor>();
    KavriTest::FakeBLEStack stack;
    BLEInterface* iface = nullptr;
};

// Gives lower-case hex without separators, in the order the bytes are sent. Multi-byte numbers are
// little-endian, so 1000 in 32 bits reads "e8030000".
QString SamplingHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

// Periods are cut down to a whole step, not rounded: type 1024 works in steps of 1 ms, so 0.0155 s
// becomes 0.015 s, and type 1028 in steps of 0.1 ms, so 0.01234 s becomes 0.0123 s. A positive
// period below one step is raised to that step, while zero stays zero.
TEST_F(BLESamplingTest, PeriodsAreCutToTheDeviceStepsWithTheirFloor)
{
    struct Case
    {
        int type;
        int sensorID;
        double requested;
        bool triggered;
        double expected;
    };
    const Case cases[] = {
        {1024, 7002, 0.0155, false, 0.015},
        {1024, 7002, 0.0004, false, 0.001},
        {1024, 7002, 0.0, false, 0.0},
        {1028, 7001, 0.00004, false, 0.0001},
        {1028, 7001, 0.01234, false, 0.0123},
        {1028, 7001, 0.0, false, 0.0},
        // Over the air a triggered request takes the ordinary steps.
        {1028, 7001, 0.000003, true, 0.0001},
    };
    for (const Case& c : cases)
    {
        // No driver is connected here, since checking a period needs just the interface and a
        // sensor placed on it.
        KavriSensor* sensor = Place(c.type, c.sensorID);
        ASSERT_NE(sensor, nullptr);
        EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(sensor, c.requested, c.triggered), c.expected)
            << c.type << " " << c.requested;
    }
    KavriSensor* sensor = Place(1028, 7001);
    // This sensor has the same catalogue number but isn't on the interface. It must get 0, as null
    // does, and the last check shows that the same 0.5 s is accepted for the interface's own
    // sensor, so the zero isn't due to the period.
    std::unique_ptr<KavriSensor> elsewhere = Build(7001);
    EXPECT_EQ(iface->ValidateSamplePeriod(elsewhere.get(), 0.5, false), 0.0);
    EXPECT_EQ(iface->ValidateSamplePeriod(nullptr, 0.5, false), 0.0);
    EXPECT_GT(iface->ValidateSamplePeriod(sensor, 0.5, false), 0.0);
}

// A period above the ten-second limit is sampled every 10 s and thinned out afterwards by a
// decimation factor; shorter periods are sent as they are with factor 0. For 120 s the factor is
// 12, and 65 s, which is 6.5 steps, gives 7.
TEST_F(BLESamplingTest, LongPeriodsSampleEveryTenSecondsAndShortOnesAreCompressed)
{
    struct Case
    {
        double period;
        // The first four bytes are the period, lowest byte first: "80969800" is 0x00989680, or
        // 10000000 microseconds, and "90d00300" is 250000. The size byte 02 matches the two-byte
        // measurement of sensor 7001.
        const char* config;
        int decimation;
        // Null means that no compression command may be sent at all, which differs from "0000",
        // where one is sent to switch compression off.
        const char* compression;
    };
    // Configuration: 32-bit microseconds, size, flag; compression: on/off and its shift.
    const Case cases[] = {
        {120.0,
         "8096980002"
         "00",
         12, nullptr},
        {65.0,
         "8096980002"
         "00",
         7, nullptr},
        {0.25,
         "90d0030002"
         "00",
         0, "0000"},
        {0.05,
         "50c3000002"
         "00",
         0, "0100"},
    };
    KavriSensor* sensor = Connect(1028, 7001);
    ASSERT_NE(sensor, nullptr);
    for (const Case& c : cases)
    {
        sensor->SetStoredSamplePeriods(c.period);
        // The same device serves all the cases, so its history grows. Counting first lets the
        // checks below prove that this one preparation sent exactly one configuration.
        const size_t configs = Sent(KavriBLEDriver::SetSampleConfigCmd).size();
        const size_t compressions = Sent(KavriBLEDriver::SetCompressionParamsCmd).size();
        ASSERT_TRUE(iface->PreStartSampling()) << c.period;
        const auto sentConfigs = Sent(KavriBLEDriver::SetSampleConfigCmd);
        ASSERT_EQ(sentConfigs.size(), configs + 1) << c.period;
        // The sensor sits on channel index 0, but the command carries channel 1.
        EXPECT_EQ(sentConfigs.back().channel, 1);
        EXPECT_EQ(SamplingHex(sentConfigs.back().payload), QString(c.config)) << c.period;
        EXPECT_EQ(sensor->GetDecimationFactor(), c.decimation) << c.period;
        const auto sentCompressions = Sent(KavriBLEDriver::SetCompressionParamsCmd);
        if (c.compression == nullptr)
        {
            EXPECT_EQ(sentCompressions.size(), compressions) << c.period;
        }
        else
        {
            ASSERT_EQ(sentCompressions.size(), compressions + 1) << c.period;
            EXPECT_EQ(SamplingHex(sentCompressions.back().payload), QString(c.compression)) << c.period;
        }
    }
}

// The pre-trigger part is served first and the post-trigger part gets what is left of 512. With
// 600 and 100 samples the block holds 512 and 0; with 300 and 300 it holds 300 and 212.
TEST_F(BLESamplingTest, APortSensorsTriggerBlockKeepsAtMost512Samples)
{
    struct Case
    {
        double pre;
        double post;
        // Five 16-bit words, lowest byte first. The second is the pre-trigger count and the third
        // the post-trigger count: "0002" is 512, "2c01" is 300 and "d400" is 212.
        const char* block;
    };
    // Period 0.25 s: 150 s and 25 s are 600 and 100 samples, 75 s and 75 s are 300 and 300.
    const Case cases[] = {
        {150.0, 25.0,
         "0000"
         "0002"
         "0000"
         "ffff"
         "3000"},
        {75.0, 75.0,
         "0000"
         "2c01"
         "d400"
         "ffff"
         "3000"},
    };
    KavriSensor* sensor = Connect(1024, 7001);
    ASSERT_NE(sensor, nullptr);
    // The trigger window is given in seconds, so the period must be stored before preparation for
    // the sample counts to come out: 150 s at 0.25 s is 600 samples.
    sensor->SetStoredSamplePeriods(0.25);
    KavriMeasurement* raw = sensor->FindMeasurement(0);
    ASSERT_NE(raw, nullptr);
    for (const Case& c : cases)
    {
        hardware->GetTriggerState().SetMode(ZData::TriggerMode::PositiveEdge, raw, false, 0.0, c.pre, c.post);
        ASSERT_TRUE(iface->PreStartSampling());
        // Other transfers to the sensor may come before the trigger block, which is why the last
        // one is compared.
        const auto transfers = Sent(KavriBLEDriver::XferSpiDataCmd);
        ASSERT_FALSE(transfers.empty());
        // Nothing read back, command 10 and the block.
        EXPECT_EQ(SamplingHex(transfers.back().payload), "000a" + QString(c.block)) << c.pre;
        EXPECT_TRUE(hardware->GetTriggerState().IsUsingHardwareTrigger());
        // The triggered port streams one byte a millisecond, flagged for a reset.
        EXPECT_EQ(SamplingHex(Sent(KavriBLEDriver::SetSampleConfigCmd).back().payload), "e80300000101");
    }
}

TEST_F(BLESamplingTest, BeforeAnySynchronisationARadioDeviceStartsAtOnce)
{
    KavriSensor* sensor = Connect(1028, 7001);
    ASSERT_NE(sensor, nullptr);
    // Starting before preparation reports success yet sends nothing, so a true result alone
    // doesn't mean that the device is running.
    EXPECT_TRUE(iface->StartSampling(100)) << "nothing configured yet";
    EXPECT_TRUE(Sent(KavriBLEDriver::StartSamplingCmd).empty());

    ASSERT_TRUE(iface->PreStartSampling());
    // An offset of -1 stands for a device whose clock has not been matched yet, which is the state
    // the rest of this test depends on.
    EXPECT_EQ(iface->GetDeviceTimeOffset(), -1);
    sensor->SetStartOffset(0.5);
    EXPECT_TRUE(iface->StartSampling(100));
    const auto starts = Sent(KavriBLEDriver::StartSamplingCmd);
    ASSERT_EQ(starts.size(), 1u);
    // Neither the requested 100 nor the start offset of 0.5 s shows up in the command. The device
    // receives 0xFFFE, lowest byte first, and no synchronisation is begun.
    EXPECT_EQ(SamplingHex(starts.back().payload), "feff");
    EXPECT_FALSE(iface->IsTimeSyncInProgress());
}

TEST_F(BLESamplingTest, WithoutADriverOrASensorSamplingIsRefused)
{
    Place(1028, 7001);
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_FALSE(iface->StartSampling(0));
    EXPECT_FALSE(iface->StopSampling());
    EXPECT_FALSE(iface->DetermineTimeOffset());

    // Type 1024 has two channels, so index 5 adds no sensor while the driver still connects. This
    // separates a refusal for want of a sensor from the refusals above for want of a driver.
    Connect(1024, 0, 5);
    EXPECT_FALSE(iface->StartSampling(0xFFFE)) << "no sensor on channel 0";
}

namespace
{
struct SamplingTriggerCounter : ZEventHandlerHost
{
    int raised = 0;
    void OnTriggered(Vorlan::IVorlan&, int) { ++raised; }
};
} // namespace

// The device claims far more burst data than was sent, and the interface must not hand on more
// samples than the 20 that really arrived.
TEST_F(BLESamplingTest, AFiredPortTriggerProcessesNoMoreThanThePollReceived)
{
    KavriSensor* sensor = Connect(1024, 7001);
    ASSERT_NE(sensor, nullptr);
    KavriSensorTest::StreamRecorder stream(sensor->FindMeasurement(0));
    // At 0.25 s the window of 150 s and 25 s asks for 600 samples before the trigger and 100 after
    // it; the trigger time checked at the end relies on the 100.
    sensor->SetStoredSamplePeriods(0.25);
    hardware->GetTriggerState().SetMode(ZData::TriggerMode::PositiveEdge, sensor->FindMeasurement(0), false,
                                        0.0, 150.0, 25.0);
    // The burst's sample index, then a count far beyond the window and the bytes that arrived.
    device->SetScript(
        [](const SimulatedBLESensor::Command& command) -> std::optional<SimulatedBLESensor::Reply>
        {
            if (command.code != KavriBLEDriver::XferSpiDataCmd)
                return std::nullopt;
            // The payload's first byte is the number of bytes to read back and the second the
            // command, so 0c asks for 12 bytes and the reply has 12. The sample index is the four
            // bytes from offset 6: "e8030000" is 1000.
            if (SamplingHex(command.payload) == "0c0b")
                return SimulatedBLESensor::Reply{true, 0,
                                                 QByteArray::fromHex("000000000000e8030000"
                                                                     "0000")};
            // Four bytes are asked for and returned; the last two, "ffff", are the count of 65535
            // that can't be taken at its word.
            if (SamplingHex(command.payload) == "040c")
                return SimulatedBLESensor::Reply{true, 0, QByteArray::fromHex("0000ffff")};
            return std::nullopt;
        });
    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_TRUE(iface->StartSampling(0xFFFE));
    SamplingTriggerCounter triggered;
    hardware->HardwareTriggered.AddDelegate(MakeDelegate(&triggered, &SamplingTriggerCounter::OnTriggered));

    // The triggered port streams one-byte flags, and a flag of 1 is what makes the interface see
    // the trigger as fired.
    const std::vector<int16_t> flags(20, 1);
    device->StreamSamples(1, KavriTest::SampleStreamEncoder(false).Encode(flags), 19);
    // Each pass drains the stack first, so that the streamed packets have been delivered when the
    // interface polls. More than one pass may be needed before the event is raised.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            stack.Drain();
            iface->PollForData();
            return triggered.raised > 0;
        }));
    EXPECT_TRUE(hardware->GetTriggerState().IsTriggered());
    // Index 1000 marks the end of the burst, so the 100 samples after the trigger are taken off:
    // 900 samples of 0.25 s give 225 s.
    EXPECT_DOUBLE_EQ(hardware->GetTriggerState().GetTriggerTime(), 0.25 * (1000 - 100));
    EXPECT_LE(stream.Values().size(), flags.size());
    EXPECT_FALSE(stream.Values().empty());
    EXPECT_TRUE(sensor->IsBurstDone());
    // The counter is a local object and the hardware outlives it, so the delegate has to go before
    // the test returns.
    hardware->HardwareTriggered.RemoveDelegate(
        MakeDelegate(&triggered, &SamplingTriggerCounter::OnTriggered));
}

namespace
{
// Writes the lowest `count` bytes of the value, lowest byte first, and drops anything above them:
// 250 in four bytes becomes fa 00 00 00. The shift limits `count` to 8.
QByteArray LogBytes(uint64_t value, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A log block is a tag byte, a length byte and the payload. The length byte can't hold 256, so
// that size is written as 0; payloads must therefore have 1 to 256 bytes, since an empty one would
// read as a full one.
QByteArray LoggedBlock(int tag, const QByteArray& payload)
{
    return QByteArray(1, char(tag)) + QByteArray(1, char(payload.size() == 256 ? 0 : payload.size())) +
           payload;
}

// A device whose log memory holds `log`: the log status reports `count` bytes of `capacityKiB`, and every
// move of log memory to burst RAM serves that part of the log.
class BLELogTest : public BLESamplingTest
{
protected:
    // `count` is passed apart from the log so that a test can report a size that doesn't match the
    // bytes held. The script keeps its own copy of the log because it runs long after this call
    // has returned.
    void HoldLog(const QByteArray& log, int count, int capacityKiB)
    {
        device->SetScript(
            [this, log, count, capacityKiB](
                const SimulatedBLESensor::Command& command) -> std::optional<SimulatedBLESensor::Reply>
            {
                if (command.code == KavriBLEDriver::GetLogStatusCmd)
                    return SimulatedBLESensor::Reply{true, 0,
                                                     LogBytes(0, 1) + LogBytes(uint64_t(count), 3) +
                                                         LogBytes(uint64_t(capacityKiB), 2)};
                // The address takes bytes 1 to 4 and the length bytes 5 and 6, so a shorter
                // payload can't be decoded and is left unanswered by the script.
                if (command.code == KavriBLEDriver::XferBurstRamCmd && command.payload.size() >= 7)
                {
                    const uint32_t address = uchar(command.payload[1]) | uchar(command.payload[2]) << 8 |
                                             uchar(command.payload[3]) << 16 |
                                             uint32_t(uchar(command.payload[4])) << 24;
                    const int length = uchar(command.payload[5]) | uchar(command.payload[6]) << 8;
                    // The data must be in place before the reply announces it, as the driver
                    // fetches it afterwards. A request that runs past the end of the log gets the
                    // bytes that remain, though the reply repeats the requested length.
                    device->SetBurstReadData(log.mid(int(address), length));
                    return SimulatedBLESensor::Reply{true, 0, LogBytes(uint64_t(length), 2)};
                }
                return std::nullopt;
            });
    }
};
} // namespace

TEST_F(BLELogTest, ALogOfTwoBytesOrBeyondTheCapacityIsNotDownloaded)
{
    struct Case
    {
        int count;
        int capacityKiB;
    };
    // The second count is 131073 bytes, one more than the 131072 that 128 KiB can hold. In both
    // cases the export still reports success, and the absence of any memory transfer shows that
    // nothing was read.
    const Case cases[] = {{2, 128}, {128 * 1024 + 1, 128}};
    KavriSensor* sensor = Connect(1028, 7001);
    ASSERT_NE(sensor, nullptr);
    for (const Case& c : cases)
    {
        HoldLog(QByteArray(16, '\x01'), c.count, c.capacityKiB);
        EXPECT_TRUE(iface->ExportLoggedData(true)) << c.count;
    }
    EXPECT_TRUE(Sent(KavriBLEDriver::XferBurstRamCmd).empty());
}

TEST_F(BLELogTest, AHeaderOnlyDownloadReadsOnePieceAndStopsAtTheFirstData)
{
    KavriSensor* sensor = Connect(1028, 7001);
    ASSERT_NE(sensor, nullptr);
    // Switched off beforehand so that the final check proves the log's channel entry switched it
    // on again.
    sensor->SetSensorTurnedOn(false);
    // Tag 2 holds the start time in milliseconds and tag 5 an offset added to it, giving
    // 1751400000250. Tag 4 names channel 0 and its period of 50000 microseconds, or 0.05 s.
    const QByteArray header = LoggedBlock(2, LogBytes(1751400000000ull, 8)) +
                              LoggedBlock(5, LogBytes(250, 4)) +
                              LoggedBlock(4, LogBytes(0, 1) + LogBytes(50000, 4));
    const QByteArray log =
        header + LoggedBlock(64, QByteArray(256, '\x02')) + LoggedBlock(64, QByteArray(256, '\x03'));
    HoldLog(log, log.size(), 128);

    EXPECT_TRUE(iface->ExportLoggedData(true));
    const auto moves = Sent(KavriBLEDriver::XferBurstRamCmd);
    ASSERT_EQ(moves.size(), 1u) << "one piece of the log";
    // In the first byte the low seven bits are the kind of memory, here 4, and the top bit marks a
    // read, which makes 0x84.
    EXPECT_EQ(SamplingHex(moves.front().payload.left(5)), "8400000000") << "read log memory from address 0";
    EXPECT_EQ(iface->GetLoggingTimeStamp(), 1751400000250ll);
    EXPECT_DOUBLE_EQ(sensor->GetSamplePeriod(true), 0.05);
    EXPECT_EQ(sensor->GetDecimationFactor(), 1);
    EXPECT_TRUE(sensor->IsSensorTurnedOn());
    EXPECT_EQ(sensor->GetSampleCount(), 0) << "a header-only download hands on no samples";
}

namespace
{
struct SamplingErrorCounter : ZEventHandlerHost
{
    std::vector<int> codes;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
};
} // namespace

// Reported codes are translated before they are raised: 3 stays 3, 5 becomes 2 and 0x1E240 becomes
// 6. After the first two the driver is kept, whereas the third costs the interface its driver.
TEST_F(BLESamplingTest, ADataPollRaisesAPendingErrorOnceAndResetsButForLinkAndOverflow)
{
    struct Case
    {
        bool twoCodes;
        int reported;
        int raised;
        bool keepsDriver;
    };
    const Case cases[] = {
        {true, 3, 3, true},        // overflow
        {false, 5, 2, true},       // link
        {false, 0x1E240, 6, false} // driver failure: the interface is reset
    };
    for (const Case& c : cases)
    {
        // Each case needs an interface of its own, because the driver failure leaves the last one
        // without a driver.
        Connect(1028, 7001);
        SamplingErrorCounter errors;
        hardware->Error.AddDelegate(MakeDelegate(&errors, &SamplingErrorCounter::OnError));
        // The error is reported through the interface's driver-events side, as a driver would do
        // it, so no fault has to be provoked in the simulated device.
        auto* events = static_cast<IKavriBLEDriverEvents*>(iface);
        if (c.twoCodes)
            events->OnError(0, c.reported);
        else
            events->OnError(c.reported);
        // The report itself just leaves the error pending; the first poll raises it. The second
        // poll must add nothing, even when the first has already reset the interface.
        iface->PollForData();
        iface->PollForData();
        EXPECT_EQ(errors.codes, std::vector<int>({c.raised}));
        EXPECT_FALSE(iface->IsErrorPending());
        EXPECT_EQ(iface->GetBLEDriver() != nullptr, c.keepsDriver) << c.reported;
        hardware->Error.RemoveDelegate(MakeDelegate(&errors, &SamplingErrorCounter::OnError));
    }
}

namespace
{
// Writes down every progress announcement; cancels the one numbered `cancelAt` (from 0) when set.
struct HarvestProgressRecorder : ZEventHandlerHost
{
    std::vector<int> progress;
    std::vector<bool> done;
    int cancelAt = -1;
    void OnProgress(Vorlan::IVorlan&, Vorlan::HarvestDataProgressEventArgs& args)
    {
        // The comparison comes before the new entry is stored, so 0 cancels the very first
        // announcement. The default of -1 matches no size and never cancels.
        if (int(progress.size()) == cancelAt)
            args.SetCancel(true);
        progress.push_back(args.GetProgress());
        done.push_back(args.GetDone());
    }
};
} // namespace

TEST_F(BLELogTest, AFullDownloadCarriesABlocksRemainderToTheChannelsNextBlock)
{
    KavriSensor* sensor = Connect(1024, 7002);
    ASSERT_NE(sensor, nullptr);
    KavriSensorTest::StreamRecorder stream(sensor->FindMeasurement(0));
    HarvestProgressRecorder announced;
    hardware->HarvestDataProgress.AddDelegate(MakeDelegate(&announced, &HarvestProgressRecorder::OnProgress));
    // Four-byte samples: 6 bytes, then a block of length byte 0 (256 bytes): 65 samples and 2 bytes left.
    QByteArray first;
    for (int i = 0; i < 6; ++i)
        first.append(char(i));
    const QByteArray log = LoggedBlock(4, LogBytes(0, 1) + LogBytes(100000, 4)) + LoggedBlock(64, first) +
                           LoggedBlock(64, QByteArray(256, '\x07'));
    HoldLog(log, log.size(), 128);

    EXPECT_TRUE(iface->ExportLoggedData(false));
    EXPECT_EQ(stream.Values().size(), 65u);
    // Three or more announcements are expected: one of -1 at the start, at least one in between,
    // and a final 100 that alone is checked for the done flag.
    ASSERT_GE(announced.progress.size(), 3u);
    EXPECT_EQ(announced.progress.front(), -1);
    EXPECT_EQ(announced.progress.back(), 100);
    EXPECT_TRUE(announced.done.back());
    hardware->HarvestDataProgress.RemoveDelegate(
        MakeDelegate(&announced, &HarvestProgressRecorder::OnProgress));
}

// Cancelling makes the export return false and leaves an error pending. The reset is not done
// inside the download but by the next data poll, which clears the error and drops the driver.
TEST_F(BLELogTest, ACancelledDownloadEndsAndTheNextDataPollResets)
{
    KavriSensor* sensor = Connect(1028, 7001);
    ASSERT_NE(sensor, nullptr);
    HarvestProgressRecorder announced;
    // Cancels at the first announcement, before any log memory has been read.
    announced.cancelAt = 0;
    hardware->HarvestDataProgress.AddDelegate(MakeDelegate(&announced, &HarvestProgressRecorder::OnProgress));
    const QByteArray log = LoggedBlock(64, QByteArray(200, '\x01'));
    HoldLog(log, log.size(), 128);

    EXPECT_FALSE(iface->ExportLoggedData(false));
    // Restoring the calibrations reads records; no read of the log memory (kind 4) follows the cancel.
    for (const SimulatedBLESensor::Command& command : Sent(KavriBLEDriver::XferBurstRamCmd))
        EXPECT_NE(uchar(command.payload.at(0)) & 0x7F, 4) << SamplingHex(command.payload).toStdString();
    EXPECT_TRUE(iface->IsErrorPending());
    iface->PollForData();
    EXPECT_FALSE(iface->IsErrorPending());
    EXPECT_EQ(iface->GetBLEDriver(), nullptr) << "the interface was reset";
    hardware->HarvestDataProgress.RemoveDelegate(
        MakeDelegate(&announced, &HarvestProgressRecorder::OnProgress));
}

TEST_F(BLESamplingTest, TheDataPollKeepsTheLinkAliveEvery15Seconds)
{
    Connect(1028, 7001);
    // Connecting may already have sent such commands, so the checks count from here.
    const size_t before = Sent(KavriBLEDriver::NopCmd).size();
    iface->PollForData();
    EXPECT_EQ(Sent(KavriBLEDriver::NopCmd).size(), before + 1);
    // The first poll sent one and set the next deadline 15000 ms ahead. Exactly at the deadline
    // nothing goes out; one tick later a poll sends the second, and another poll at the same tick
    // sends none, which shows that the deadline moved on.
    clock.ticks += 15000;
    iface->PollForData();
    EXPECT_EQ(Sent(KavriBLEDriver::NopCmd).size(), before + 1) << "15000 ms is not past the deadline";
    clock.ticks += 1;
    iface->PollForData();
    iface->PollForData();
    EXPECT_EQ(Sent(KavriBLEDriver::NopCmd).size(), before + 2);
}
