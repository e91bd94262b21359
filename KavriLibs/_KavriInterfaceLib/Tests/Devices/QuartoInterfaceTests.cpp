/*
 * Tests the Quarto interface against a simulated device at the far end of a pseudo-terminal.
 * Placed sensors are turned into a 32-byte setup block by PreStartSampling, and the tests read
 * that block back from the device. In the other direction, records reach the sensors either
 * through the terminal and PollForData or directly through TakeRecords, which needs no timing. The
 * device handles its line on a thread of its own, so checks of arriving commands wait with a
 * deadline. Sensors have to be placed before PreStartSampling, since it fixes the entry list by
 * which records are decoded.
 */
#include "DeviceSettingsSandbox.h"
#include "DigitalEventArgs.h"
#include "ErrorEventArgs.h"
#include "FakeQuartoSerialDevice.h"
#include "FakeQuartoUsbDevice.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "KavriOutput.h"
#include "KavriTriggerState.h"
#include "LogRecorder.h"
#include "QuartoDriver.h"
#include "QuartoInterface.h"
#include "SensorTestSupport.h"
#include "SerialPort.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace KavriSensorTest;
using KavriTest::FakeQuartoSerialDevice;

namespace
{
constexpr int kQtVoltage = 20100;
constexpr int kQtMotion = 1130;
constexpr int kQtRotary = 1131;
constexpr int kQtGate = 21001;
// Setup blocks travel as the data of this command, so the device is told to expect them under it
// and they are looked up by it.
constexpr int kQtSetupCommand = QuartoDriver::kCommandFlushFirst;

QByteArray QtHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

struct QtEventLog : ZEventHandlerHost
{
    std::vector<int> errors;
    std::vector<DigitalEventRecord> edges;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.push_back(args.GetErrorCode()); }
    void OnDigital(Vorlan::IVorlan&, Vorlan::DigitalEventArgs& args) { edges.push_back(args.GetRecord()); }
};

// The larger older interface on a pseudo-terminal whose far end is the simulated device.
class QuartoInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        UseShippedCatalogue();
        ASSERT_TRUE(device.Peer().IsValid());
        settings.SetExtraPortNames({device.Peer().PortName()});
        ASSERT_TRUE(port.OpenPort(device.Peer().PortName()));
        // The last argument is the device's answer to the block: 0 accepts it, and the refusal
        // test passes 1.
        device.ExpectData(kQtSetupCommand, QuartoSetupData::kSize, 0);
        iface = std::make_unique<QuartoInterface>(hardware);
        iface->SetSerialDriver(&port);
        hardware->Error.AddDelegate(MakeDelegate(&events, &QtEventLog::OnError));
        hardware->DigitalEvent.AddDelegate(MakeDelegate(&events, &QtEventLog::OnDigital));
    }
    void TearDown() override
    {
        // The interface uses the port and the hardware manager, so it is destroyed while both
        // still exist.
        iface.reset();
        SensorFixture::TearDown();
    }

    // Puts a sensor on a channel and gives it its sample period in seconds. A null result means
    // the interface didn't take the sensor, and callers check for it where they go on to use the
    // pointer.
    KavriSensor* Place(int channel, int sensorID, double period = 0.001)
    {
        KavriSensor* sensor = iface->AddSensor(iface->GetChannels()[size_t(channel)], sensorID, true);
        if (sensor != nullptr)
            sensor->SetStoredSamplePeriods(period);
        return sensor;
    }

    // A sensor in place and a run started; null when either failed.
    KavriSensor* Running(int channel, int sensorID, double period = 0.001)
    {
        KavriSensor* sensor = Place(channel, sensorID, period);
        // The order matters: the setup block must be accepted before sampling starts, and the
        // chain stops at the first step that fails.
        const bool started = sensor != nullptr && iface->PreStartSampling() && iface->StartSampling(0);
        return started ? sensor : nullptr;
    }

    QByteArray LastSetupSent() const
    {
        const QList<QByteArray> blocks = device.DataOf(kQtSetupCommand);
        // Empty when no block has arrived, so a comparison with expected hex fails cleanly.
        return blocks.isEmpty() ? QByteArray() : blocks.last();
    }

    // Polls until the check holds or two seconds of real time passed.
    template <class Check> bool PollUntil(Check check)
    {
        QDeadlineTimer deadline(2000);
        // The check comes before the first poll, so a condition that already holds consumes no
        // further data.
        while (!check())
        {
            if (deadline.hasExpired())
                return false;
            iface->PollForData();
            QThread::msleep(1);
        }
        return true;
    }

    // The device reads the line on its own thread: waits up to two seconds for the command to arrive.
    bool DeviceHeardLast(int command)
    {
        QDeadlineTimer deadline(2000);
        while (!device.Commands().endsWith(char(command)))
        {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        return true;
    }

    // Waits up to two seconds for the device to have received `count` bytes in all.
    bool DeviceReceived(int count)
    {
        QDeadlineTimer deadline(2000);
        while (device.Received().size() < count)
        {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        return true;
    }

    static double Value(KavriSensor* sensor, int measurementID)
    {
        KavriMeasurement* m = sensor->FindMeasurement(measurementID);
        // The odd figure marks a missing measurement or value. It lies far from the expected
        // readings, so the comparison fails rather than passing by chance.
        return m != nullptr && m->GetMacro() != nullptr ? m->GetMacro()->GetValue() : -12345.0;
    }

    KavriTest::DeviceSettingsSandbox settings;
    FakeQuartoSerialDevice device;
    SerialPort port;
    std::unique_ptr<QuartoInterface> iface;
    QtEventLog events;
};

TEST_F(QuartoInterfaceTest, SetupBlocksMatchThePackedOracle)
{
    // Figures from gen_quarto_setup_blocks.py.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> sensors;
        double period;
        const char* hex;
    };
    const Case cases[] = {
        {"two analog channels",
         {{0, kQtVoltage}, {2, kQtVoltage}},
         0.001,
         "001002000000000003e800000001000100000000000000000000000000000000"},
        {"two motion detectors",
         {{5, kQtMotion}, {6, kQtMotion}},
         0.05,
         "000000000001000000640000000000fb0000000000000000000000000000009f"},
        {"lone motion detector",
         {{7, kQtMotion}},
         0.1,
         "000000000004000000640000000001f5000000000000000000000000000000a1"},
    };
    for (const Case& c : cases)
    {
        // A fresh interface for each case, because sensors placed for the previous one would
        // otherwise enter the next block.
        iface = std::make_unique<QuartoInterface>(hardware);
        iface->SetSerialDriver(&port);
        for (const auto& placed : c.sensors)
            ASSERT_NE(Place(placed.first, placed.second, c.period), nullptr) << c.name;
        ASSERT_TRUE(iface->PreStartSampling()) << c.name;
        const QByteArray sent = LastSetupSent();
        EXPECT_EQ(sent.toHex(), QByteArray(c.hex)) << c.name;
        unsigned sum = 0;
        for (int i = 0; i < QuartoSetupData::kChecksum; ++i)
            sum += static_cast<unsigned char>(sent[i]);
        EXPECT_EQ(static_cast<unsigned char>(sent[QuartoSetupData::kChecksum]), ~sum & 0xFF) << c.name;
    }
}

TEST_F(QuartoInterfaceTest, GainRotaryAndGateInputsFillTheirBits)
{
    KavriSensor* analog = Place(1, kQtVoltage, 0.01);
    ASSERT_NE(analog, nullptr);
    // A channel has two gain bits in the block, and those of channel 1 start at bit 2: code 2
    // gives 08 in the fourth byte, while code 1 gives 04 in the single-value test.
    analog->SetGainCode(2);
    KavriSensor* rotary = Place(7, 23013, 0.01);
    ASSERT_NE(rotary, nullptr);
    rotary->SetResolution(1440);
    ASSERT_NE(Place(8, kQtGate, 0.01), nullptr);
    ASSERT_TRUE(iface->PreStartSampling());
    EXPECT_EQ(LastSetupSent().toHex(),
              QByteArray("00010108480000000064000000640001440000000000000000000000000000a0"));
    // Digital inputs are numbered from channel 5, so channel 7 is input 2 and channel 8 is input
    // 3. The resolution of 1440 selects the high rotary mode.
    EXPECT_EQ(iface->GetInputMode(2), QuartoSetupData::kModeRotaryHigh);
    EXPECT_EQ(iface->GetInputMode(3), QuartoSetupData::kModeEdgeTiming);
}

TEST_F(QuartoInterfaceTest, SampleRecordsReachTheSensorsByEntry)
{
    KavriSensor* amplifier = Place(0, QuartoInterface::kPowerAmplifier);
    KavriSensor* voltage = Place(1, kQtVoltage);
    KavriSensor* beyond = Place(2, kQtVoltage);
    ASSERT_TRUE(amplifier && voltage && beyond);
    voltage->SetGainCode(1);
    ASSERT_TRUE(iface->PreStartSampling());
    // The amplifier ends the list after channel 2 and comes first as code 5 with its channel's code.
    ASSERT_EQ(iface->GetAnalogEntryCount(), 4);
    EXPECT_EQ(iface->GetEntryCode(0), QuartoInterface::kExtraCode);
    EXPECT_EQ(iface->GetEntryCode(1), 0u);
    EXPECT_EQ(iface->GetEntryCode(2), 1u);
    EXPECT_EQ(iface->GetEntryCode(3), 2u);
    // After the code byte come four signed 16-bit values, high byte first, one for each entry:
    // 1999 is 6553, F334 is -3276, 7FFF is 32767 and the last is 0. One volt is 3276.8 counts.
    const unsigned char record[] = {0x10, 0x19, 0x99, 0xF3, 0x34, 0x7F, 0xFF, 0x00, 0x00};
    iface->TakeRecords(record, sizeof record);
    // Entry 0, the extra code, feeds measurement 0 and is doubled, while entry 1 from the
    // amplifier's own channel feeds measurement 1. The other sensor's gain code 1 means a division
    // by ten.
    EXPECT_NEAR(Value(amplifier, 0), 2 * 6553.0 / 3276.8, 1e-12);
    EXPECT_NEAR(Value(amplifier, 1), -3276.0 / 3276.8, 1e-12);
    EXPECT_NEAR(Value(voltage, 1), 32767.0 / 3276.8 / 10.0, 1e-12);
}

TEST_F(QuartoInterfaceTest, ARecordSplitAcrossPollsCompletes)
{
    KavriSensor* sensor = Running(0, kQtVoltage);
    ASSERT_NE(sensor, nullptr);
    StreamRecorder recorder(sensor->FindMeasurement(1));
    // Holds one whole record, 10 0ccd for 3277, and the first two bytes of the next. The interface
    // must keep those two until the final 00 completes 1000 hex, which is 4096.
    ASSERT_TRUE(device.Peer().Write(QtHex("100ccd1010")));
    ASSERT_TRUE(PollUntil([&] { return recorder.points.size() == 1; }));
    ASSERT_TRUE(device.Peer().Write(QtHex("00")));
    ASSERT_TRUE(PollUntil([&] { return recorder.points.size() == 2; }));
    EXPECT_NEAR(recorder.points[0].y, 3277.0 / 3276.8, 1e-12);
    EXPECT_NEAR(recorder.points[1].y, 4096.0 / 3276.8, 1e-12);
}

TEST_F(QuartoInterfaceTest, EdgesRaiseEventsOnlyOnTimingInputs)
{
    struct Case
    {
        int sensorID;
        int mode;
    };
    // Four kinds of sensor on the same channel give input 0 four different modes, and the
    // identical edge records mean an event in just one of them.
    const Case cases[] = {{kQtGate, QuartoSetupData::kModeEdgeTiming},
                          {21030, QuartoSetupData::kModeCounter},
                          {kQtMotion, QuartoSetupData::kModeMotion},
                          {kQtRotary, QuartoSetupData::kModeRotaryLow}};
    for (const Case& c : cases)
    {
        iface = std::make_unique<QuartoInterface>(hardware);
        iface->SetSerialDriver(&port);
        ASSERT_NE(Running(5, c.sensorID, 0.01), nullptr) << c.sensorID;
        ASSERT_EQ(iface->GetInputMode(0), c.mode);
        // The log is shared by the cases, so edges from the previous one are dropped first.
        events.edges.clear();
        // Input 0 drops at 1.5 s, then rises again.
        const unsigned char records[] = {0x2E, 0, 0, 0x3A, 0x98, 0x2F, 0, 0, 0x3A, 0x99};
        iface->TakeRecords(records, sizeof records);
        if (c.mode != QuartoSetupData::kModeEdgeTiming)
        {
            EXPECT_TRUE(events.edges.empty()) << c.sensorID;
            continue;
        }
        ASSERT_EQ(events.edges.size(), 2u);
        EXPECT_DOUBLE_EQ(events.edges[0].time, 1.5);
        EXPECT_EQ(events.edges[0].kind, DigitalEventRecord::Blocked);
        EXPECT_EQ(events.edges[0].channel, iface->GetChannels()[5]);
        EXPECT_EQ(events.edges[1].kind, DigitalEventRecord::Unblocked);
    }
}

TEST_F(QuartoInterfaceTest, MotionRecordsGoToTheHighestFlaggedInput)
{
    KavriSensor* first = Place(5, kQtMotion, 0.05);
    KavriSensor* second = Place(6, kQtMotion, 0.05);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(iface->PreStartSampling());
    // The echo time is twice the raw count.
    const unsigned char records[] = {0x53, 0x01, 0x00, 9, 9, 9, 9, 0x51, 0x00, 0x20, 0, 0, 0, 0};
    iface->TakeRecords(records, sizeof records);
    EXPECT_EQ(Value(second, 4), 512.0);
    EXPECT_EQ(Value(first, 4), 64.0);
}

TEST_F(QuartoInterfaceTest, AnOverflowWithoutTriggerStopsAndReportsIt)
{
    KavriSensor* sensor = Running(0, kQtVoltage);
    ASSERT_NE(sensor, nullptr);
    StreamRecorder recorder(sensor->FindMeasurement(1));
    KavriTest::LogRecorder log;
    // Code 62 is the overflow, placed between two good samples. The sample before it is delivered,
    // and the one after it is dropped because the run has ended.
    const unsigned char records[] = {0x10, 0x00, 0x01, 0x62, 0x10, 0x00, 0x02};
    iface->TakeRecords(records, sizeof records);
    EXPECT_TRUE(log.Contains("Quarto hardware overflow error"));
    EXPECT_EQ(events.errors, std::vector<int>{QuartoInterface::kOverflowError});
    EXPECT_EQ(recorder.points.size(), 1u);
    // The stop command passes through the terminal to the device's thread, so it can't be checked
    // at once.
    EXPECT_TRUE(DeviceHeardLast(QuartoDriver::kCommandStop));
}

TEST_F(QuartoInterfaceTest, AnOverflowDuringATriggeredBurstEndsTheBurst)
{
    KavriSensor* sensor = Place(0, kQtVoltage, 0.0001);
    ASSERT_NE(sensor, nullptr);
    hardware->GetTriggerState().SetMode(ZData::TriggerMode::PositiveEdge, sensor->FindMeasurement(1), false,
                                        1.0, 0.0, 0.0);
    ASSERT_TRUE(iface->PreStartSampling());
    EXPECT_TRUE(hardware->GetTriggerState().IsUsingHardwareTrigger());
    const QByteArray sent = LastSetupSent();
    // Entries are counted from one here, so the first analog entry appears as 1.
    EXPECT_EQ(sent[QuartoSetupData::kTriggerEntry], 1);
    EXPECT_EQ(sent[QuartoSetupData::kTriggerRising], 1);
    // The level of 1.0 V is 3276.8 counts, cut to 3276, which is 0ccc in hex.
    EXPECT_EQ(sent.mid(QuartoSetupData::kTriggerLevel, 2).toHex(), QByteArray("0ccc"));
    const unsigned char overflow[] = {0x62};
    iface->TakeRecords(overflow, sizeof overflow);
    // With a hardware trigger the same overflow code is the normal end of a burst, so the sensor
    // is marked done and no error is raised.
    EXPECT_TRUE(sensor->IsBurstDone());
    EXPECT_TRUE(events.errors.empty());
    // The trigger state was given this sensor's measurement, so it is reset before the fixture
    // removes the sensor.
    hardware->GetTriggerState().SetMode(ZData::TriggerMode::None, nullptr, false, 0.0, 0.0, 0.0);
}

TEST_F(QuartoInterfaceTest, UnknownBytesAreSkippedOneAtATime)
{
    KavriSensor* sensor = Place(0, kQtVoltage);
    ASSERT_TRUE(iface->PreStartSampling());
    StreamRecorder recorder(sensor->FindMeasurement(1));
    // Seven bytes that start no known record come before a good sample. Skipping them singly
    // brings the parser to the code 10 exactly, while discarding the rest of the buffer would lose
    // the sample.
    const unsigned char records[] = {0x00, 0x33, 0xF1, 1, 2, 3, 4, 0x10, 0x00, 0x05};
    iface->TakeRecords(records, sizeof records);
    ASSERT_EQ(recorder.points.size(), 1u);
    EXPECT_NEAR(recorder.points[0].y, 5.0 / 3276.8, 1e-12);
}

TEST_F(QuartoInterfaceTest, SamplePeriodsKeepTheInterfaceLimits)
{
    KavriSensor* one = Place(0, kQtVoltage);
    // A single analog sensor may go down to 4 microseconds. The same request is raised to 10
    // microseconds further down, once a second one is in place, so the order of the placements
    // matters.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(one, 0.000002, false), 0.000004);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(one, 5000.0, false), 3600.0);
    // Periods are cut, not rounded, to whole microseconds: 1234.5678 becomes 1234.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(one, 0.0012345678, false), 0.001234);
    Place(1, kQtVoltage);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(one, 0.000002, false), 0.00001);
    KavriSensor* motion = Place(5, QuartoInterface::kMotionDetector);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(motion, 0.01, false), 0.01);
    Place(7, QuartoInterface::kMotionDetector);
    // Two motion detectors raise the shortest period to 25 ms, though 10 ms was accepted for one.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(motion, 0.01, false), 0.025);
    std::unique_ptr<KavriSensor> elsewhere = Build(kQtVoltage);
    // A sensor that isn't on this interface gets 0, which is no valid period.
    EXPECT_EQ(iface->ValidateSamplePeriod(elsewhere.get(), 0.01, false), 0.0);
}

TEST_F(QuartoInterfaceTest, AnalogSensorsShareTheirRate)
{
    KavriSensor* a = Place(0, kQtVoltage);
    KavriSensor* b = Place(2, kQtVoltage);
    KavriSensor* monitor = Place(3, QuartoInterface::kGeneratorMonitor);
    KavriSensor* gate = Place(8, kQtGate);
    const Vorlan::SensorCollection tied = iface->GetSensorsWithAssociatedSampleRates(a);
    // The sensor asked about isn't in its own list, and the gate on a digital channel isn't tied
    // to the analog ones.
    EXPECT_EQ(tied, (Vorlan::SensorCollection{b, monitor}));
    EXPECT_TRUE(iface->GetSensorsWithAssociatedSampleRates(gate).isEmpty());
    NameValuePairVector offered;
    EXPECT_TRUE(iface->GetPossibleSensors(3, offered));
    ASSERT_EQ(offered.size(), 1u);
}

TEST_F(QuartoInterfaceTest, ASetupRefusedThreeTimesFailsThePreStart)
{
    // Replaces the accepting answer set in SetUp. The refused block is sent again until
    // kSetupAttempts is reached, and then the start fails.
    device.ExpectData(kQtSetupCommand, QuartoSetupData::kSize, 1);
    Place(0, kQtVoltage);
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_EQ(device.DataOf(kQtSetupCommand).size(), QuartoInterface::kSetupAttempts);
}

TEST_F(QuartoInterfaceTest, OneValueReadsAReplyOfTheReadCommand)
{
    KavriSensor* sensor = Place(1, kQtVoltage);
    sensor->SetGainCode(1);
    // The reply is filled with zeros to 32 bytes, and the one record at its front is what counts:
    // 1999 hex is 6553 counts.
    device.SetReadAnswer(QtHex("101999") + QByteArray(29, '\0'));
    EXPECT_NEAR(iface->ReadOneValue(sensor->FindMeasurement(1)), 6553.0 / 3276.8, 1e-12);
    const QByteArray setup = LastSetupSent();
    EXPECT_EQ(setup.left(4).toHex(), QByteArray("00010104"));
    // A single reading uses a fixed setup, here a base period of 2710 hex, 10000 microseconds, and
    // a count of 1, whatever period the sensor has.
    EXPECT_EQ(setup.mid(QuartoSetupData::kBasePeriod, 8).toHex(), QByteArray("0000271000000001"));
    EXPECT_TRUE(DeviceHeardLast(QuartoDriver::kCommandReadData));

    KavriSensor* motion = Place(6, QuartoInterface::kMotionDetector);
    device.SetReadAnswer(QtHex("520123") + QByteArray(29, '\0'));
    iface->ReadOneValue(motion->FindMeasurement(1));
    // Channel 6 is digital input 1, so its flag is bit 1, value 2.
    EXPECT_EQ(LastSetupSent().at(QuartoSetupData::kMotionBits), 2);
    EXPECT_EQ(LastSetupSent().mid(QuartoSetupData::kMotionPeriod, 2).toHex(), QByteArray("2710"));
    // A reply that starts with no known record gives 0 instead of the value read earlier.
    device.SetReadAnswer(QtHex("7f") + QByteArray(31, '\0'));
    EXPECT_EQ(iface->ReadOneValue(sensor->FindMeasurement(1)), 0.0);
}

TEST_F(QuartoInterfaceTest, TheGeneratorFollowsTheOutputOnChannelNine)
{
    KavriOutput* output = iface->GetChannels()[QuartoInterface::kOutputChannel]->GetKavriOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(iface->GetOutputChannel(output), iface->GetChannels()[QuartoInterface::kOutputChannel]);
    output->SetOutputEnabled(false);
    ASSERT_TRUE(DeviceHeardLast(QuartoDriver::kCommandOutputOff));
    // The next command is the same off command, so looking at the last one heard couldn't tell
    // them apart. Counting from here shows that exactly one more arrived.
    const int before = device.Commands().size();
    EXPECT_TRUE(iface->SetOutputEnabled(output));
    QDeadlineTimer deadline(2000);
    while (device.Commands().size() == before && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_EQ(device.Commands().mid(before), QByteArray(1, char(QuartoDriver::kCommandOutputOff)));
    // The output is still off, so a new voltage isn't applied and the call reports that.
    EXPECT_FALSE(iface->SetOutputVoltage(output));
    iface->SetSerialDriver(nullptr);
    EXPECT_FALSE(iface->SetOutputEnabled(output));
    // Starts at a value the call must overwrite. Status is answered even though the driver was
    // removed just above.
    double status = -1.0;
    EXPECT_TRUE(iface->GetOutputStatusValue(output, static_cast<Vorlan::OutputStatus::Enum>(0), status));
    EXPECT_EQ(status, 1.0);
}

TEST_F(QuartoInterfaceTest, AnEnabledGeneratorSendsAmplitudeFrequencyAndWaveform)
{
    KavriOutput* output = iface->GetChannels()[QuartoInterface::kOutputChannel]->GetKavriOutput();
    ASSERT_NE(output, nullptr);
    output->SetOutputVoltageLimit(5.0);
    output->SetOutputWaveform(Vorlan::OutputWaveType::Triangle);
    output->SetOutputFrequency(12.5);
    output->SetOutputVoltage(2.0);
    const int before = device.Received().size();
    ASSERT_TRUE(output->SetOutputEnabled(true));
    ASSERT_TRUE(DeviceReceived(before + 3 * QuartoDriver::kCdbSize));
    // Three commands of six bytes in this order: amplitude 0666 hex is 1638, 2.0 V at 819.2 counts
    // per volt and cut, frequency 30d4 hex is 12500 thousandths of a hertz, and 02 selects the
    // triangle.
    EXPECT_EQ(device.Received().mid(before).toHex(), QByteArray("0e0666000000"
                                                                "0d000030d400"
                                                                "0f0200000000"));
    // A power amplifier doubles the generator, so half the amplitude is sent.
    ASSERT_NE(Place(0, QuartoInterface::kPowerAmplifier), nullptr);
    const int sent = device.Received().size();
    EXPECT_TRUE(iface->SetOutputVoltage(output));
    ASSERT_TRUE(DeviceReceived(sent + QuartoDriver::kCdbSize));
    // Half of 2.0 V is 1.0 V, 819.2 counts cut to 819, which is 0333 in hex.
    EXPECT_EQ(device.Received().right(QuartoDriver::kCdbSize).toHex(), QByteArray("0e0333000000"));
}

TEST_F(QuartoInterfaceTest, TransportsFollowTheAttachedDevice)
{
    EXPECT_EQ(iface->GetSerialDriver(), &port);
    EXPECT_EQ(iface->GetUsbDriver(), nullptr);
    EXPECT_TRUE(iface->ConnectToHardware(QString()));
    EXPECT_TRUE(iface->IsConnectedToHardware());
    KavriTest::FakeQuartoUsbDevice usb;
    iface->SetUsbDriver(usb.Driver());
    // Attaching a USB driver lets go of the serial one, so the interface has one transport at a
    // time.
    EXPECT_EQ(iface->GetSerialDriver(), nullptr);
    EXPECT_EQ(iface->GetUsbDriver(), usb.Driver());
    // The simulated USB device ends with this test body, before TearDown destroys the interface,
    // so it is detached here. With no transport left, connecting and preparing a run both fail.
    iface->SetUsbDriver(nullptr);
    EXPECT_FALSE(iface->ConnectToHardware(QString()));
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_TRUE(iface->KeepDisconnectedInterface());
}
} // namespace
