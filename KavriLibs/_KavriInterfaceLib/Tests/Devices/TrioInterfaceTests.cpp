/*
 * Tests check how an interface turns placed sensors into set-up commands and turns the bytes
 * coming back into values and digital events. Some run over a pseudo-terminal with a simulated
 * device that records the commands it hears; the others need no device, calling PrepareSampleState
 * and feeding records straight to AcceptBytes. Sensors have to be placed before the sample state
 * is prepared, because its entries decide how later records are split among them. Device traffic
 * arrives with a delay, so tests on the pseudo-terminal poll until a condition holds.
 */
#include "DeviceSettingsSandbox.h"
#include "DigitalEventRecord.h"
#include "ErrorEventArgs.h"
#include "ISerialPort.h"
#include "KavriMeasurement.h"
#include "LogRecorder.h"
#include "PtyPeer.h"
#include "SensorTestSupport.h"
#include "SerialPort.h"
#include "SimulatedTrio.h"
#include "TrioDriver.h"
#include "TrioInterface.h"

#include <QElapsedTimer>

using namespace KavriSensorTest;
using KavriTest::SimulatedTrio;

namespace
{
constexpr int kTrioVoltage = 20100;
constexpr int kTrioCounter = 21030;
constexpr int kTrioMotion = 21130;
constexpr int kTrioRotary = 21131;
constexpr int kTrioGate = 5190;
constexpr int kTrioCount = 5191;
constexpr int kTrioEcho = 5192;
// A limit in real time, needed because bytes cross the pseudo-terminal with a delay that the test
// does not control.
constexpr int kTrioWaitMs = 5000;

// A gate without counting, and the two-input rotary sensor counting, added to the shipped catalogue.
const char* const kTrioExtraSensors = R"(
  <Sensor ID="5190" Tag="TrioGate" Name="TrioGate" DefaultRate="10Hz">
    <Measurement ID="1" Name="State" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="5192" Tag="TrioEcho" Name="TrioEcho" DefaultRate="20Hz">
    <Measurement ID="1" Name="Echo" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
  <Sensor ID="5191" Tag="TrioCount" Name="TrioCount" DefaultRate="1000Hz" MaxRate="10000Hz" IsDigitalCounter="1">
    <Measurement ID="1" Name="Count" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
)";

// Figures printed by gen_trio_records.py.
const QByteArray kTrioAnalogPair = QByteArray::fromHex("104000e000");
// Two signed counts, high byte first: 0x012C is 300 and 0xFFE7 is -25. The rotary sensor reports
// the first minus the second, 325.
const QByteArray kTrioRotaryRecord = QByteArray::fromHex("10012cffe7");
// The last four bytes are the time: 0x00003039 is 12345, in units of 0.1 ms, so the event is at
// 1.2345 s.
const QByteArray kTrioEdgeInput1Low = QByteArray::fromHex("2d00003039");
// The value is the unsigned word after the first byte: 0xBEEF is 48879.
const QByteArray kTrioReading = QByteArray::fromHex("50beef00000000");

struct TrioErrorLog : ZEventHandlerHost
{
    std::vector<int> codes;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
};

// Keeps the digital events the interface hands on.
class TrioRecordingInterface : public TrioInterface
{
public:
    using TrioInterface::TrioInterface;
    std::vector<DigitalEventRecord> events;

protected:
    // The base class is not called, so an event ends in this list and goes no further.
    void DeliverDigitalEvent(DigitalEventRecord& event) override { events.push_back(event); }
};

// A port whose reads fail, as after the device went away mid-run.
class TrioFailingPort : public ISerialPort
{
public:
    // The count is set to zero as well, so the caller sees a failed read that brought no bytes.
    // The pointer may be null.
    bool ReadData(void*, int, int* count, int) override
    {
        if (count != nullptr)
            *count = 0;
        return false;
    }
    bool WriteData(const void* data, int length) override
    {
        // Writes still succeed and pile up, which lets a test see the stop command sent after a
        // failed read.
        written.append(static_cast<const char*>(data), length);
        return true;
    }
    QByteArray written;
};

class TrioInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        // The extra sensors go in just before the closing tag, so the shipped definitions stay as
        // they are.
        text.replace("</Sensors>", QByteArray(kTrioExtraSensors) + "</Sensors>");
        // This turns the rotary sensor into a counter. It depends on the exact attribute text in
        // the data sheet: if that changes, nothing is replaced, no error is raised here, and the
        // rotary test is the one affected.
        text.replace(R"(Tag="RotaryMotionDigital" IconID="3")",
                     R"(Tag="RotaryMotionDigital" IconID="3" IsDigitalCounter="1")");
        UseCatalogue(text);
        iface = std::make_unique<TrioRecordingInterface>(hardware);
        // Waits go through the fixture, so a test can check their length and hold the interface
        // until the device has answered.
        iface->SetSleepFunction([this](int ms) { OnSleep(ms); });
    }
    void TearDown() override
    {
        // The interface goes first, while the device, the port and the manager it was built on
        // still exist.
        iface.reset();
        device.reset();
        SensorFixture::TearDown();
    }

    // The interface on a pseudo-terminal with the device running its working program.
    void Attach()
    {
        ASSERT_TRUE(peer.IsValid());
        settings.SetExtraPortNames({peer.PortName()});
        ASSERT_TRUE(port.OpenPort(peer.PortName()));
        // The device must be serving the line before the connect, and the driver must be set too,
        // since ConnectToHardware returns false without one. Unlike a named device, this one
        // connects with an empty name.
        device = std::make_unique<SimulatedTrio>(SimulatedTrio::Ram);
        device->ServePty(peer);
        ASSERT_TRUE(iface->SetSerialDriver(&port));
        ASSERT_TRUE(iface->ConnectToHardware(QString()));
    }

    // The channel must be 0 to 4, as the interface has five. The result is null when the sensor is
    // not accepted, and the period is then left alone.
    KavriSensor* Place(int channel, int sensorID, double period = 0.001)
    {
        KavriSensor* sensor = iface->AddSensor(iface->GetChannels()[size_t(channel)], sensorID, true);
        if (sensor != nullptr)
            sensor->SetStoredSamplePeriods(period);
        return sensor;
    }

    // Set-up and sampling commands heard so far, those of the given code.
    std::vector<QByteArray> Heard(int code) const
    {
        // Usable only after Attach, which creates the device. The first byte of a command is its
        // code; the cast to uchar keeps codes above 0x7F from comparing as negative numbers.
        std::vector<QByteArray> out;
        for (const QByteArray& command : device->Commands())
            if (uchar(command[0]) == code)
                out.push_back(command);
        return out;
    }

    bool WaitFor(const std::function<bool()>& done)
    {
        // The condition is tested before the first poll, so one that already holds returns without
        // reading the port.
        QElapsedTimer timer;
        timer.start();
        while (!done())
        {
            if (timer.elapsed() > kTrioWaitMs)
                return false;
            iface->PollForData();
        }
        return true;
    }

    void OnSleep(int ms)
    {
        // The wait is recorded before anything else, so a test sees the requested length and not
        // the time really spent.
        sleeps.push_back(ms);
        // The single reading's wait lasts until the device's answer is on the line and readable here: a
        // pseudo-terminal hands written bytes to the reading side a moment later.
        if (device)
        {
            QElapsedTimer timer;
            timer.start();
            // Both conditions are needed: a new answer shows that the device has replied, and
            // waiting bytes show that the reply has crossed to this side. answersBefore must be
            // set just before the reading, or an older answer would end the wait early.
            while ((device->Answers() <= answersBefore || port.BytesAvailable() == 0) &&
                   timer.elapsed() < kTrioWaitMs)
                QThread::yieldCurrentThread();
        }
    }

    KavriTest::PtyPeer peer;
    KavriTest::DeviceSettingsSandbox settings;
    SerialPort port;
    std::unique_ptr<SimulatedTrio> device;
    std::unique_ptr<TrioRecordingInterface> iface;
    std::vector<int> sleeps;
    int answersBefore = 0;
};
} // namespace

TEST_F(TrioInterfaceTest, IsTypeTenNamedTrioAndOffersTheCatalogueGroups)
{
    EXPECT_EQ(iface->GetType(), ZData::InterfaceType::Trio);
    EXPECT_EQ(iface->GetName(), "Trio");
    EXPECT_EQ(iface->GetChannels().size(), 5u);
    EXPECT_TRUE(iface->KeepDisconnectedInterface());
    // Without a serial driver, connecting, preparing, starting and stopping all return false.
    EXPECT_FALSE(iface->ConnectToHardware(QString())) << "no driver";
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_FALSE(iface->StartSampling(0));
    EXPECT_FALSE(iface->StopSampling());

    struct Row
    {
        int channel;
        int offered;
        int notOffered;
    };
    // Channels 0 and 2 offer the voltage sensor but not the motion sensor; channel 3 is the other
    // way round.
    const Row rows[] = {
        {0, kTrioVoltage, kTrioMotion}, {2, kTrioVoltage, kTrioMotion}, {3, kTrioMotion, kTrioVoltage}};
    for (const Row& row : rows)
    {
        NameValuePairVector list;
        EXPECT_TRUE(iface->GetPossibleSensors(row.channel, list));
        bool offered = false;
        bool other = false;
        for (const auto& item : list)
        {
            offered = offered || item.value == row.offered;
            other = other || item.value == row.notOffered;
        }
        EXPECT_TRUE(offered) << row.channel;
        EXPECT_FALSE(other) << row.channel;
    }
    NameValuePairVector none;
    // Channel 5 is one past the last. The call still succeeds and simply offers nothing.
    EXPECT_TRUE(iface->GetPossibleSensors(5, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(TrioInterfaceTest, GainIndexSelectsTheInputAndTheRangeFollowsTheGainSelected)
{
    struct Row
    {
        int channel;
        int gainIndex;
        int select;
        double range;
        int gainAfter;
    };
    // Channels 0 and 1 have two select bits each, one per gain, at 2 x channel + gain: channel 1
    // with gain 1 gives bit 3. Channel 2 has the single bit 4 and stays at range 1.
    const Row rows[] = {
        {1, 1, 1 << 3, 10.0, 1},
        {1, 0, 1 << 2, 1.0, 0},
        // Gains the device does not have: channels 0 and 1 take gain 10 and read at range 10.
        {0, 3, 1 << 1, 10.0, 1},
        {1, 2, 1 << 3, 10.0, 1},
        {2, 2, 1 << 4, 1.0, 0},
    };
    for (const Row& row : rows)
    {
        // A new interface for each row, so that sensors of earlier rows add no analog entries and
        // entry 0 is the sensor just placed.
        iface = std::make_unique<TrioRecordingInterface>(hardware);
        KavriSensor* sensor = Place(row.channel, kTrioVoltage);
        ASSERT_NE(sensor, nullptr);
        sensor->SetGainCode(row.gainIndex);
        const TrioInterface::SampleState state = iface->PrepareSampleState();
        EXPECT_EQ(state.analogSelect, row.select) << row.channel << "/" << row.gainIndex;
        ASSERT_EQ(iface->AnalogEntryCount(), 1);
        EXPECT_EQ(iface->EntryRange(0), row.range) << row.channel << "/" << row.gainIndex;
        // Preparing the state writes the gain really used back to the sensor, so gain code 3 on
        // channel 0 becomes 1.
        EXPECT_EQ(sensor->GetGainCode(), row.gainAfter);
    }
}

TEST_F(TrioInterfaceTest, SamplePeriodsAreLimitedByTheAnalogInputsInUse)
{
    KavriSensor* first = Place(0, kTrioVoltage);
    KavriSensor stray{hardware};
    // A sensor that is not on the interface gets zero instead of a limited period.
    EXPECT_EQ(iface->ValidateSamplePeriod(&stray, 0.1, false), 0.0);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(first, 0.00002, false), 0.00005);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(first, 5000.0, false), 3600.0);
    // Periods are cut to whole microseconds, not rounded: 1234.5678 becomes 1234.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(first, 0.0012345678, false), 0.001234);
    // One analog input allows 50 microseconds; with this second one in use, the shortest period
    // for the first sensor doubles to 100.
    Place(2, kTrioVoltage);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(first, 0.00002, false), 0.0001);
}

TEST_F(TrioInterfaceTest, TimingFollowsEdgeInputsMotionAndEntries)
{
    struct Row
    {
        std::vector<std::pair<int, int>> sensors; // channel, sensor
        double period;
        int mask;
        unsigned base;
        unsigned divider;
        unsigned motion;
    };
    // Base periods are in microseconds. Motion on its own has no entries, so its divider is 0;
    // with an analog entry beside it, 100 x 500 = 50000 microseconds gives the 0.05 s. The motion
    // period counts steps of 100 microseconds less one: 500 - 1 = 499. Without edge inputs or
    // motion the base is the period itself, as in 300 x 1 for 0.0003 s.
    const Row rows[] = {
        {{{3, kTrioMotion}}, 0.05, 0x80, 100, 0, 499},
        {{{0, kTrioVoltage}, {3, kTrioMotion}}, 0.05, 0x80, 100, 500, 499},
        {{{0, kTrioVoltage}}, 0.0003, 0, 300, 1, 0},
        {{{4, kTrioGate}}, 0.01, 1 << 3, 100, 0, 0},
        {{{3, kTrioCounter}}, 0.002, 1 << 4, 2000, 1, 0},
        {{}, 0.1, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        iface = std::make_unique<TrioRecordingInterface>(hardware);
        for (const auto& placed : row.sensors)
            ASSERT_NE(Place(placed.first, placed.second, row.period), nullptr);
        const TrioInterface::SampleState state = iface->PrepareSampleState();
        EXPECT_EQ(state.digitalMask, row.mask) << row.period;
        EXPECT_EQ(state.basePeriod, row.base) << row.period;
        EXPECT_EQ(state.divider, row.divider) << row.period;
        EXPECT_EQ(state.motionPeriod, row.motion) << row.period;
    }
}

TEST_F(TrioInterfaceTest, AssociatedRatesTieAnalogSensorsAndCounters)
{
    KavriSensor* analog = Place(0, kTrioVoltage);
    KavriSensor* counter = Place(3, kTrioCounter);
    KavriSensor* gate = Place(4, kTrioGate);
    // The analog sensor itself is not in its own result: the one entry is the counter. The gate,
    // which does not count, is tied to nothing.
    const Vorlan::SensorCollection tied = iface->GetSensorsWithAssociatedSampleRates(analog);
    EXPECT_EQ(tied.size(), 1);
    EXPECT_TRUE(tied.contains(counter));
    EXPECT_TRUE(iface->GetSensorsWithAssociatedSampleRates(gate).isEmpty());
}

TEST_F(TrioInterfaceTest, ARunSendsTheSetUpCommandsAndDeliversRecordsOnThePort)
{
    Attach();
    KavriSensor* high = Place(1, kTrioVoltage, 0.001);
    KavriSensor* low = Place(2, kTrioVoltage, 0.001);
    high->SetGainCode(1);
    // The recorders are attached before the run starts, so both samples of the stream are caught.
    StreamRecorder highValues(high->FindMeasurement(1));
    StreamRecorder lowValues(low->FindMeasurement(1));
    device->SetStream(kTrioAnalogPair + kTrioAnalogPair);

    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_TRUE(iface->StartSampling(0));
    ASSERT_TRUE(WaitFor([&] { return lowValues.points.size() == 2; }));
    // 0x4000 is 16384, half of 32768, and reads 0.5 at range 10. 0xE000 is -8192, a quarter of
    // full scale below zero, and reads -2.5 at range 1.
    EXPECT_EQ(highValues.Values(), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(lowValues.Values(), (std::vector<double>{-2.5, -2.5}));

    // The select byte 0x18 is bit 3 for channel 1 with gain 1 plus bit 4 for channel 2. The timing
    // command carries 0x3E8, which is 1000 microseconds, with divider 1 and no motion. The trigger
    // is cleared first and 0x21 starts the run last.
    const std::vector<QByteArray> expected = {
        QByteArray::fromHex("1300000000"),
        QByteArray::fromHex("11"
                            "18"
                            "00"),
        QByteArray::fromHex("12"
                            "000003e8"
                            "00000001"
                            "0000"
                            "00"),
        QByteArray::fromHex("1400"),
        QByteArray::fromHex("21"),
    };
    // The complete list is compared, so the order counts, and connecting must not have added a
    // command of its own.
    EXPECT_EQ(device->Commands(), expected);
    EXPECT_TRUE(iface->StopSampling());
    // The stop command reaches the device a moment after StopSampling returns, so the check has to
    // wait for it.
    EXPECT_TRUE(WaitFor([&] { return Heard(0x22).size() == 1u; }));
}

TEST_F(TrioInterfaceTest, RecordsSplitAcrossPollsCompleteAndEachKindReachesItsSensor)
{
    // The rotary sensor takes channels 3 and 4 together, which is why one sensor makes two counter
    // entries.
    KavriSensor* rotary =
        iface->AddSensor(Vorlan::InterfaceChannelCollection{iface->GetChannels()[3], iface->GetChannels()[4]},
                         kTrioRotary, false, true);
    ASSERT_NE(rotary, nullptr);
    rotary->SetStoredSamplePeriods(0.01);
    iface->PrepareSampleState();
    ASSERT_EQ(iface->CounterEntryCount(), 2);
    StreamRecorder counts(rotary->FindMeasurement(11));
    rotary->StartSampling();

    const QByteArray bytes = kTrioRotaryRecord + QByteArray::fromHex("f1020304057701") + kTrioEdgeInput1Low;
    // Pieces of three bytes cut the five-byte first record after its third byte, so its start has
    // to be kept until the next call. The middle record adds neither a count nor an event to the
    // results below.
    for (int i = 0; i < bytes.size(); i += 3)
    {
        const QByteArray piece = bytes.mid(i, 3);
        iface->AcceptBytes(reinterpret_cast<const unsigned char*>(piece.constData()), piece.size());
    }
    // Nothing is left over, so each record was consumed at its full length.
    EXPECT_EQ(iface->BufferedCount(), 0);
    EXPECT_EQ(counts.Values(), (std::vector<double>{325.0}));
    // Input 1 went low, input 0 stayed high: one event, without custom timers as well.
    ASSERT_EQ(iface->events.size(), 1u);
    EXPECT_DOUBLE_EQ(iface->events[0].time, 1.2345);
    EXPECT_EQ(iface->events[0].channel, iface->GetChannels()[4]);
    EXPECT_EQ(iface->events[0].kind, DigitalEventRecord::Blocked);
}

TEST_F(TrioInterfaceTest, OneValueIsASingleReadingOfTheOneSampleRecord)
{
    Attach();
    KavriSensor* sensor = Place(1, kTrioVoltage);
    sensor->SetGainCode(1);
    sensor->StartSampling();
    device->SetOneSample(QByteArray::fromHex("104000"));
    // Taken right before the reading, so that OnSleep waits for the answer to this request and not
    // for an earlier one.
    answersBefore = device->Answers();
    EXPECT_DOUBLE_EQ(iface->ReadOneValue(sensor->FindMeasurement(1)), 0.5);
    // Exactly one wait is recorded, which also shows that connecting did not sleep.
    EXPECT_EQ(sleeps, std::vector<int>{TrioInterface::kOneValueWaitMs});
    EXPECT_EQ(Heard(0x27).size(), 1u);
    EXPECT_EQ(iface->ReadOneValue(nullptr), 0.0);
}

TEST_F(TrioInterfaceTest, OverflowAndReadFailuresReportErrorThreeAndStop)
{
    TrioErrorLog errors;
    hardware->Error.AddDelegate(MakeDelegate(&errors, &TrioErrorLog::OnError));
    TrioFailingPort failing;
    iface->SetSerialDriver(&failing);
    {
        KavriTest::LogRecorder log;
        // The failed read alone is enough: it is logged, reported as error 3 and answered with the
        // stop command 0x22.
        iface->PollForData();
        EXPECT_TRUE(log.Contains("Trio driver overflow error"));
    }
    EXPECT_EQ(errors.codes, std::vector<int>{3});
    EXPECT_EQ(failing.written, QByteArray::fromHex("22"));

    Place(0, kTrioVoltage);
    iface->PrepareSampleState();
    // The overflow record comes first, followed by two more bytes that must not be read as data.
    const QByteArray bytes = QByteArray::fromHex("620010");
    {
        KavriTest::LogRecorder log;
        iface->AcceptBytes(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        EXPECT_TRUE(log.Contains("Trio hardware overflow error"));
    }
    EXPECT_EQ(errors.codes, (std::vector<int>{3, 3}));
    EXPECT_EQ(iface->BufferedCount(), 0) << "the rest of the buffer is dropped";
    // The port keeps its earlier write, so two stop bytes mean that the second overflow sent one
    // more.
    EXPECT_EQ(failing.written, QByteArray::fromHex("2222"));
}

TEST_F(TrioInterfaceTest, AFastDigitalSensorCarriesTheHardwareTrigger)
{
    struct Row
    {
        ZData::TriggerMode::Enum mode;
        double level;
        double period;
        QByteArray trigger;
    };
    // Only an edge trigger on a sensor with a short enough period is sent: 1 ms qualifies, 2 ms
    // does not, and IsAbove is no edge. The third byte is 1 for a rising and 0 for a falling edge.
    // For -1.0 the level is -204.7, cut toward zero to -204, which is 0xFF34.
    const Row rows[] = {
        // Entry 1 follows the analog entry; 2.5 x 204.7 = 511.75 is sent as 511.
        {ZData::TriggerMode::PositiveEdge, 2.5, 0.001, QByteArray::fromHex("13010101ff")},
        {ZData::TriggerMode::NegativeEdge, -1.0, 0.0005, QByteArray::fromHex("130100ff34")},
        {ZData::TriggerMode::PositiveEdge, 2.5, 0.002, QByteArray()},
        {ZData::TriggerMode::IsAbove, 2.5, 0.001, QByteArray()},
    };
    Attach();
    Place(0, kTrioVoltage, 0.001);
    for (const Row& row : rows)
    {
        KavriSensor* counter = Place(3, kTrioCount, row.period);
        ASSERT_NE(counter, nullptr);
        hardware->GetTriggerState().SetMode(row.mode, counter->FindMeasurement(1), false, row.level, 0.0,
                                            0.0);
        // The device keeps all earlier commands, so each row counts from here. A row without a
        // trigger adds only the command that switches it off.
        const size_t before = Heard(0x13).size();
        ASSERT_TRUE(iface->SendSampleState());
        const size_t sent = row.trigger.isEmpty() ? 1 : 2;
        ASSERT_TRUE(WaitFor([&] { return Heard(0x13).size() == before + sent; })) << row.level;
        const std::vector<QByteArray> heard = Heard(0x13);
        EXPECT_EQ(heard[before], QByteArray::fromHex("1300000000")) << "the trigger is switched off first";
        if (!row.trigger.isEmpty())
        {
            EXPECT_EQ(heard.back(), row.trigger) << row.level;
        }
        EXPECT_FALSE(hardware->GetTriggerState().IsUsingHardwareTrigger());
        // The trigger refers to a measurement of this sensor, so it is cleared before the sensor
        // is removed. The analog sensor stays, which keeps the counter at entry 1 in the next row.
        hardware->GetTriggerState().SetMode(ZData::TriggerMode::None, nullptr, false, 0.0, 0.0, 0.0);
        iface->RemoveSensor(iface->GetChannels()[3], false, false, nullptr);
    }
}

TEST_F(TrioInterfaceTest, AReadingRecordGoesToTheSensorOnInputZero)
{
    KavriSensor* echo = Place(3, kTrioEcho, 0.05);
    ASSERT_NE(echo, nullptr);
    StreamRecorder values(echo->FindMeasurement(1));
    echo->StartSampling();
    // The state is prepared after the sensor is placed, so that the record finds its receiver; no
    // port is needed, as the bytes are fed in directly.
    iface->PrepareSampleState();
    iface->AcceptBytes(reinterpret_cast<const unsigned char*>(kTrioReading.constData()), kTrioReading.size());
    EXPECT_EQ(values.Values(), (std::vector<double>{48879.0}));
    EXPECT_EQ(iface->BufferedCount(), 0);
}
