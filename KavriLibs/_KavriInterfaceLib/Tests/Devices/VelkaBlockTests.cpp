/*
 * Checks how VelkaInterface decodes the blocks in the device's sample queue and what then reaches
 * the sensors, the trigger state and the events. A test builds bytes with VbBlock, Read appends
 * them to a queue in memory, and ReadBlocks takes what is complete. Values are read back through
 * recorders or from the sensors themselves. Raw codes come in the order of the source list, so
 * SetBlockSetup runs before blocks of kinds 4 and 9 are read.
 */
#include "DigitalEventArgs.h"
#include "ErrorEventArgs.h"
#include "FakeVelkaDevice.h"
#include "LogRecorder.h"
#include "SensorTestSupport.h"
#include "VelkaInterface.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "VelkaDriver.h"
#include "_AnalogCalData.h"

#include <QDomDocument>
#include <cstring>

using namespace KavriSensorTest;

namespace
{
constexpr int kVbLargerType = 13;
constexpr int kVbSmallerType = 22;

// A sensor taking one double a sample, as the analog channels and the records deliver them.
const char* const kVbVoltsSensor = R"(<Sensor ID="5090" Tag="Volts" Name="Volts" DefaultRate="1000Hz"
    MaxRate="1000000Hz"><Measurement ID="1" Name="Raw" Type="RawDigital" DataSize="8" Visible="1"/></Sensor>)";

// Low byte first. A negative argument wraps to its two's complement, so -1250 travels as FFFFFB1E.
QByteArray VbWord(uint32_t word)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((word >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray VbHalves(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
    return bytes;
}

// A block as the device sends it: header word, payload, padding to whole words.
QByteArray VbBlock(int kind, const QByteArray& payload)
{
    // The low byte C3 marks a header, bits 8 to 15 hold the kind and the upper half the payload's
    // byte count. Kind 10 with 8 bytes gives 00080AC3. The count leaves out the padding.
    QByteArray block = VbWord(0xC3u | uint32_t(kind) << 8 | uint32_t(payload.size()) << 16) + payload;
    while (block.size() % 4 != 0)
        block.append('\0');
    return block;
}

// The bytes of the driver's sample queue.
class VelkaQueuedBytes : public VelkaInterface::BlockSource
{
public:
    long Available() override { return bytes.size() - taken; }
    bool Take(unsigned char* buffer, int length) override
    {
        // All or nothing: a short queue gives up no bytes, so a block that has partly arrived can
        // wait for a later poll.
        if (length > Available())
            return false;
        std::memcpy(buffer, bytes.constData() + taken, static_cast<size_t>(length));
        taken += length;
        return true;
    }
    bool HasOverflow() const override { return overflow; }
    bool HasReadError() const override { return readError; }

    QByteArray bytes;
    int taken = 0;
    bool overflow = false;
    bool readError = false;
};

struct VelkaBlockLog : ZEventHandlerHost
{
    std::vector<int> errors;
    std::vector<DigitalEventRecord> events;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.push_back(args.GetErrorCode()); }
    void OnDigital(Vorlan::IVorlan&, Vorlan::DigitalEventArgs& args) { events.push_back(args.GetRecord()); }
};

class VelkaBlockTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        hardware->Error.AddDelegate(MakeDelegate(&log, &VelkaBlockLog::OnError));
        hardware->DigitalEvent.AddDelegate(MakeDelegate(&log, &VelkaBlockLog::OnDigital));
        Model(kVbLargerType);
    }
    void TearDown() override
    {
        // The recorders follow sensors that the interface owns, so they must go before it.
        recorders.clear();
        iface.reset();
        SensorFixture::TearDown();
    }
    // The model, on the simulated device when its converter calibration matters.
    void Model(int type, bool attached = false)
    {
        recorders.clear();
        iface = std::make_unique<VelkaInterface>(hardware, static_cast<ZData::InterfaceType::Enum>(type));
        iface->SetTickFunction([] { return uint64_t(0); });
        if (attached)
            iface->SetUsbDriver(device.Driver());
    }
    // A sampling sensor on the channel, which the interface owns, whose values the test reads back.
    StreamRecorder& Place(int channel)
    {
        QDomDocument doc;
        doc.setContent(QByteArray(kVbVoltsSensor));
        QDomElement element = doc.documentElement();
        auto* sensor = new KavriSensor(hardware);
        sensor->BuildFromDatasheet(element);
        iface->GetChannels()[static_cast<size_t>(channel)]->SetSensor(sensor);
        // The recorder is attached before sampling starts, so it misses no value. It lives on the
        // heap, which keeps the returned reference valid when a later Place grows the vector.
        recorders.push_back(std::make_unique<StreamRecorder>(sensor->FindMeasurement(1)));
        sensor->StartSampling();
        return *recorders.back();
    }
    KavriSensor* SensorAt(int channel) const
    {
        return iface->GetChannels()[static_cast<size_t>(channel)]->GetKavriSensor();
    }
    // A catalogue sensor the interface places, sampling.
    void Add(int channel, int sensorID)
    {
        KavriSensor* sensor =
            iface->AddSensor(iface->GetChannels()[static_cast<size_t>(channel)], sensorID, true);
        ASSERT_NE(sensor, nullptr) << sensorID;
        sensor->StartSampling();
    }
    void Read(const QByteArray& bytes)
    {
        // New bytes join whatever the last poll left behind; an empty array polls again with
        // nothing new.
        queue.bytes += bytes;
        iface->ReadBlocks(queue);
    }

    KavriTest::FakeVelkaDevice device;
    std::unique_ptr<VelkaInterface> iface;
    std::vector<std::unique_ptr<StreamRecorder>> recorders;
    VelkaQueuedBytes queue;
    VelkaBlockLog log;
};

double VbVolts(int raw)
{
    // The scale falls: code 0 is 10 V, 8192 is 0 V and 16384 is -10 V.
    return 10.0 - 20.0 * raw / 16384.0;
}
} // namespace

TEST_F(VelkaBlockTest, IncompleteBlocksWaitAndUnknownKindsAreSkipped)
{
    StreamRecorder& values = Place(8);
    KavriTest::LogRecorder lines;
    Read(VbBlock(10, VbWord(8) + VbWord(2500)).left(3));
    EXPECT_EQ(queue.Available(), 3) << "three bytes are no header";
    Read(QByteArray());
    EXPECT_EQ(queue.Available(), 3);

    // The rest of the header arrives with half the record: the header waits for its payload.
    Read(VbBlock(10, VbWord(8) + VbWord(2500)).mid(3, 5));
    EXPECT_TRUE(values.Values().empty());
    // These four bytes complete the first record: channel 8, then 2500 thousandths. The empty
    // block of kind 13 is stepped over by its header alone.
    Read(VbBlock(10, VbWord(8) + VbWord(2500)).mid(8) + VbBlock(13, QByteArray()) +
         VbBlock(10, VbWord(8) + VbWord(-1250)));
    EXPECT_EQ(values.Values(), (std::vector<double>{2.5, -1.25})) << "polling goes on after kind 13";
    EXPECT_TRUE(lines.Contains("Unsupported data request: 00000dc3"));
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(VelkaBlockTest, AnInvalidHeaderOrAFailedQueueStopsSamplingWithItsError)
{
    // A value block follows each failure: the poll must end before it.
    const QByteArray next = VbBlock(10, VbWord(8) + VbWord(1000));
    const QByteArray partial = next.left(6);
    // An overflow outranks a read error: both flags give 3, a read error alone gives 2. A bad
    // header is reported once, with its own line, even when both flags are set. Rows without a
    // line leave the log unchecked.
    const struct
    {
        QByteArray bytes;
        bool overflow;
        bool readError;
        int error;
        const char* line;
    } rows[] = {
        {VbWord(0x12345655) + next, false, false, 3, "Invalid Velka block header 12345655\n"},
        {VbWord(0x12345655) + next, true, true, 3, "Invalid Velka block header 12345655\n"},
        {partial, true, true, 3, nullptr},
        {partial, false, true, 2, "Velka driver read error"},
        {VbBlock(8, QByteArray()) + next, false, false, 3, nullptr},
        {VbBlock(12, VbWord(5)) + next, false, false, 2, "Velka sensor disconnect error: src=5"},
    };
    for (const auto& row : rows)
    {
        // A failure ends sampling, so each row gets a new interface, and an empty queue so that no
        // bytes of the row before are read first.
        Model(kVbLargerType);
        StreamRecorder& values = Place(8);
        queue = VelkaQueuedBytes();
        queue.overflow = row.overflow;
        queue.readError = row.readError;
        log.errors.clear();
        KavriTest::LogRecorder lines;
        Read(row.bytes);
        EXPECT_EQ(log.errors, std::vector<int>{row.error}) << row.bytes.toHex().constData();
        EXPECT_TRUE(values.Values().empty()) << row.bytes.toHex().constData();
        if (row.line != nullptr)
        {
            EXPECT_TRUE(lines.Contains(row.line)) << row.line;
        }
    }
}

TEST_F(VelkaBlockTest, SixteenBitBlocksGiveEachSourceItsShareOfSamples)
{
    // The second converter reads 1.25 mV high.
    QByteArray calibration = VbWord(8192000) + VbWord(8190976);
    // The two words are codes times 1000: 8192 codes are 0 V, and 8190.976 codes give 10 - 20 *
    // 8190.976 / 16384 = 0.00125 V.
    calibration.append(QByteArray(_AnalogCalData::kSize - calibration.size(), '\0'));
    device.SetAnalogCalAnswer(calibration);
    // The calibration is read when the driver is bound, so the answer has to be set first.
    Model(kVbLargerType, true);
    ASSERT_NEAR(iface->GetAdcOffset(1), 0.00125, 1e-12);
    StreamRecorder& first = Place(8);
    StreamRecorder& second = Place(9);
    // The six codes below fall to channels 8 and 9 in turn. A step of zero leaves out the skew
    // correction.
    iface->SetBlockSetup({8, 9}, 0.001, 0.0);
    Read(VbBlock(4, VbHalves({0, 16384, 8192, 4096, 16000, 1})));
    EXPECT_EQ(first.Values(), (std::vector<double>{VbVolts(0), VbVolts(8192), VbVolts(16000)}));
    const std::vector<double> got = second.Values();
    const int raw[] = {16384, 4096, 1};
    ASSERT_EQ(got.size(), 3u);
    for (size_t j = 0; j < 3; ++j)
        EXPECT_DOUBLE_EQ(got[j], VbVolts(raw[j]) - 0.00125) << j;
}

// Sources 11 and 14 are joined into one stream of voltage and current. The pair 8 and 22 is
// converted one step later, so its values are drawn back towards the sample before, with a weight
// of 1 - 2.5 / 10 = 0.75 for the new reading.
TEST_F(VelkaBlockTest, TheGeneratorGetsPairsAndLaterConverterPairsLoseTheirSkew)
{
    StreamRecorder& generator = Place(11);
    StreamRecorder& input = Place(8);
    const double period = 0.00001;
    const double step = 0.0000025;
    const double w = 1.0 - step / period;
    iface->SetBlockSetup({11, 14, 8, 22}, period, step);
    // Two samples of 11, 14, 8, 22, then one more in a second block.
    Read(VbBlock(4, VbHalves({4096, 8192, 0, 0, 6144, 10240, 16384, 0})) +
         VbBlock(4, VbHalves({4096, 8192, 8192, 0})));

    const std::vector<double> pairs = generator.Values();
    ASSERT_EQ(pairs.size(), 6u);
    const int voltage[] = {4096, 6144, 4096};
    const int current[] = {8192, 10240, 8192};
    for (size_t j = 0; j < 3; ++j)
    {
        // Code 4096 is 5 V and comes out as 7.5. The first pair has no skew, so neither value is
        // interpolated.
        EXPECT_DOUBLE_EQ(pairs[2 * j], 1.5 * VbVolts(voltage[j])) << j;
        EXPECT_DOUBLE_EQ(pairs[2 * j + 1], VbVolts(current[j]) / 3.413) << j;
    }
    // The first sample after the set-up has no earlier value to lean on.
    const double v0 = VbVolts(0);
    const double v1 = VbVolts(16384);
    const double v2 = VbVolts(8192);
    // With 10, -10 and 0 V the values are 10, 10 - 20 * 0.75 = -5 and -10 + 10 * 0.75 = -2.5. The
    // last one needs the reading kept from the first block.
    const std::vector<double> expected = {v0, v0 + (v1 - v0) * w, v1 + (v2 - v1) * w};
    const std::vector<double> got = input.Values();
    ASSERT_EQ(got.size(), 3u);
    for (size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(got[j], expected[j], 1e-12) << j;
}

TEST_F(VelkaBlockTest, EdgesAreDatedFromTheMinuteMarks)
{
    // An event word holds a code in its top two bits, an input offset in the next four and
    // microseconds in the lower 26. Those 26 bits reach just past 67 s, so whole minutes come as
    // marks with offset 15.
    const uint32_t minute = 15u << 26;
    const uint32_t blocked = 1u << 30;
    Read(VbBlock(5, VbWord(minute) + VbWord(minute) + VbWord(blocked | 2u << 26 | 30000000u) +
                        VbWord(0u << 30 | 12u << 26 | 5u)));
    ASSERT_EQ(log.events.size(), 1u) << "an offset past the digital channels is ignored";
    // Two marks make 120 s, and 30000000 us add 30 s. Offset 2 counts from channel 23.
    EXPECT_DOUBLE_EQ(log.events[0].time, 150.0);
    EXPECT_EQ(log.events[0].kind, DigitalEventRecord::Blocked);
    EXPECT_EQ(log.events[0].channel, iface->GetChannels()[25]);
}

TEST_F(VelkaBlockTest, SumsAndDifferencesWithoutReadingsAreDroppedAndSamplingGoesOn)
{
    StreamRecorder& mirror = Place(45);
    StreamRecorder& input = Place(8);
    iface->SetBlockSetup({8, 22}, 0.001, 0.0);
    KavriTest::LogRecorder lines;
    const QByteArray difference = VbWord(45) + VbWord(100) + VbWord(16484);
    // The count is signed and serves as a divisor, so 0 and -3 are dropped before any division.
    // Good blocks come after bad ones in the same read; the last gives 8192 / 2 = 4096, which is 5
    // V.
    Read(VbBlock(9, VbWord(0) + VbWord(100) + VbWord(0)) +
         VbBlock(9, VbWord(uint32_t(-3)) + VbWord(1) + VbWord(0)) + VbBlock(11, VbWord(0) + difference) +
         VbBlock(11, VbWord(1) + difference) + VbBlock(9, VbWord(2) + VbWord(8192) + VbWord(0)));
    EXPECT_EQ(mirror.Values(), std::vector<double>{10.0}) << "(16484 - 100) / 1 codes of the mirror's input";
    EXPECT_EQ(input.Values(), std::vector<double>{VbVolts(4096)}) << "a sum over 2 readings";
    EXPECT_EQ(lines.Count("Velka analog sums with 0 readings dropped"), 1);
    EXPECT_EQ(lines.Count("Velka analog sums with -3 readings dropped"), 1);
    EXPECT_EQ(lines.Count("Velka difference records with 0 readings dropped"), 1);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(VelkaBlockTest, ATriggerPositionDatesEveryAnalogSensorAndTheDoneBlockEndsTheCapture)
{
    Place(8);
    Place(12);
    KavriSensor* fast = SensorAt(8);
    KavriSensor* source = SensorAt(12);
    fast->SetStoredSamplePeriods(1.0 / 1024);
    source->SetStoredSamplePeriods(1.0 / 512);
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetSource(source->FindMeasurement(1));
    trigger.SetTriggerSize(0.25, 0.125);
    // Index 512 at 1/512 s is 1.0 s, and the capture starts 0.25 s earlier. Each sensor's count is
    // set to that moment in its own periods: 0.75 * 512 = 384 and 0.75 * 1024 = 768.
    Read(VbBlock(6, VbWord(512)));
    EXPECT_DOUBLE_EQ(trigger.GetTriggerTime(), 1.0) << "the index counts periods of the source's sensor";
    EXPECT_EQ(source->GetSampleCount(), 384);
    EXPECT_EQ(fast->GetSampleCount(), 768);
    EXPECT_FALSE(trigger.IsTriggered());
    EXPECT_FALSE(fast->IsBurstDone());

    // The position dates the capture but does not finish it; that takes this empty block of kind
    // 7.
    Read(VbBlock(7, QByteArray()));
    EXPECT_TRUE(trigger.IsTriggered());
    EXPECT_TRUE(fast->IsBurstDone());
    EXPECT_TRUE(source->IsBurstDone());
}

TEST_F(VelkaBlockTest, ATriggeredBusSensorFetchesItsCaptureAfterTheMark)
{
    Model(kVbLargerType, true);
    StreamRecorder& values = Place(0);
    KavriSensor* sensor = SensorAt(0);
    const double p = 1.0 / 1024;
    sensor->SetStoredSamplePeriods(p);
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetSource(sensor->FindMeasurement(1));
    trigger.SetTriggerSize(0.25, 0.125);
    trigger.SetUsingHardwareTrigger(true);

    // (256 + 128) samples of 8 bytes, fetched after the status reply names sample 1000.
    const int count = 384;
    QByteArray burst;
    for (int i = 0; i < count; ++i)
    {
        const double v = i;
        burst.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Replies are handed out in the order queued: the status, with its sample number at byte 6,
    // then the capture.
    device.QueueSensorRead(0, QByteArray(6, '\0') + VbWord(1000) + QByteArray(2, '\0'));
    device.QueueSensorRead(0, burst);

    // The length is passed because the first byte is zero and would end a plain string. The next
    // block differs just in the lowest bit of its last byte, and that sets off the fetch.
    Read(VbBlock(0, QByteArray("\x00\x02\x04", 3)));
    EXPECT_FALSE(trigger.IsTriggered()) << "no status byte has its mark";
    EXPECT_TRUE(values.Values().empty());

    const size_t before = device.Device().Controls().size();
    Read(VbBlock(0, QByteArray("\x00\x02\x05", 3)));
    EXPECT_TRUE(trigger.IsTriggered());
    // Sample 1000 ends the capture, so the trigger lies 128 samples before it, at 872, and the
    // first sample fetched is 616.
    EXPECT_DOUBLE_EQ(trigger.GetTriggerTime(), (1000 - 128) * p);
    ASSERT_EQ(values.Values().size(), size_t(count));
    EXPECT_EQ(values.Values().back(), count - 1.0);
    EXPECT_EQ(sensor->GetSampleCount(), 1000 - count + count) << "dated from sample 1000 - 384";
    EXPECT_TRUE(sensor->IsBurstDone());

    std::vector<std::pair<int, QByteArray>> sent;
    const auto controls = device.Device().Controls();
    for (size_t i = before; i < controls.size(); ++i)
        if (controls[i].request == VelkaDriver::kRequestStop ||
            controls[i].request == VelkaDriver::kRequestSpi)
            sent.emplace_back(controls[i].request, controls[i].data);
    // 384 * 8 = 3072 bytes. The command holds -3072 and then 3072 as 16-bit numbers, low byte
    // first: 00 F4 00 0C.
    const int bytes = count * 8;
    const QByteArray fetch = QByteArray(1, char(-bytes & 0xFF)) + char((-bytes >> 8) & 0xFF) +
                             char(bytes & 0xFF) + char(bytes >> 8);
    const std::vector<std::pair<int, QByteArray>> expected = {
        {VelkaDriver::kRequestStop, QByteArray()}, {VelkaDriver::kRequestSpi, QByteArray("\x0B", 1)},
        {VelkaDriver::kRequestSpi, QByteArray()},  {VelkaDriver::kRequestSpi, QByteArray("\x0C", 1)},
        {VelkaDriver::kRequestSpi, fetch},         {VelkaDriver::kRequestSpi, QByteArray()}};
    EXPECT_EQ(sent, expected);
}

TEST_F(VelkaBlockTest, CounterAndTimedWordsReachTheirSensors)
{
    // Code 2 carries a count and code 3 a time in microseconds; offsets count from channel 23.
    const auto word = [](int code, int offset, int value)
    { return VbWord(uint32_t(code) << 30 | uint32_t(offset) << 26 | uint32_t(value)); };
    const auto raw = [this](int channel)
    { return SensorAt(channel)->FindMeasurement(0)->GetMacro()->GetValue(); };
    // A rotary sensor spans the first two inputs: its first channel's count is kept across blocks.
    Add(23, 21131);
    Add(25, 21130);
    SensorAt(25)->SetStartOffset(0.001);
    // The difference is delivered when the second input's word arrives: 100 - 30 = 70. After that,
    // the 10 of one block waits for the 40 of the next and gives -30.
    Read(VbBlock(5, word(2, 0, 100) + word(2, 1, 30)));
    EXPECT_EQ(raw(23), 70.0);
    Read(VbBlock(5, word(2, 0, 10)));
    Read(VbBlock(5, word(2, 1, 40)));
    EXPECT_EQ(raw(23), -30.0);
    EXPECT_EQ(SensorAt(23)->GetSampleCount(), 2) << "the first channel's count delivers nothing";
    // The start offset of 0.001 s takes off 1000 us: 5000 - 1000 - 329 = 3671. The later reading
    // of 1000 would turn negative and is held at 0.
    Read(VbBlock(5, word(3, 2, 5000)));
    EXPECT_EQ(raw(25), 5000.0 - 1329) << "less the offset and 329 us";
    Read(VbBlock(5, word(3, 2, 1000)));
    EXPECT_EQ(raw(25), 0.0);

    // A new interface frees channel 23 for a sensor of another kind.
    Model(kVbLargerType);
    Add(23, 2027);
    Read(VbBlock(5, word(2, 0, 0x12345)));
    EXPECT_EQ(raw(23), double(0x2345)) << "other sensors take the low 16 bits";
}
