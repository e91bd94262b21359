/*
 * Runs VelkaInterface against a simulated USB device, from source lists and sample periods to
 * set-up, start, polling, single readings and calibration. Make builds the interface for one model
 * and by default binds it to the device, so answers needed while binding must be set before it.
 * Place puts a catalogue sensor on a channel and announces it, which brings the source list up to
 * date. PreStartSampling then turns sensors and trigger into device parameters, which tests read
 * back with Param and Requests. Waits are recorded and not slept, so retries cost no time.
 */
#include "ExpansionPortActivatedEventArgs.h"
#include "DataSheet.h"
#include "ErrorEventArgs.h"
#include "EventPump.h"
#include "FakeVelkaDevice.h"
#include "GeneratedDataSheets.h"
#include "KavriMeasurement.h"
#include "KavriOutput.h"
#include "KavriTriggerState.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "LogRecorder.h"
#include "RawDataSheetHook.h"
#include "SensorTestSupport.h"
#include "VelkaDriver.h"
#include "VelkaInterface.h"

#include <QDomDocument>

using namespace KavriSensorTest;
using KavriTest::FakeVelkaDevice;

namespace
{
constexpr auto kVkLarger = static_cast<ZData::InterfaceType::Enum>(VelkaInterface::kLargerType);
constexpr auto kVkSmaller = static_cast<ZData::InterfaceType::Enum>(VelkaInterface::kSmallerType);
constexpr int kVkAnalogSensor = 20300;
constexpr int kVkTriggerSensor = 5090;
constexpr int kVkVoltsSensor = 5092;

// A digital-bus sensor that triggers inside itself, added to the shipped catalogue.
const char* const kVkExtraSensors = R"(
  <Sensor ID="5090" Tag="VkTrig" Name="VkTrig" DefaultRate="10Hz" MaxRate="10000Hz" SupportsTrigger="1">
    <Measurement ID="1" Name="Level" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
  <Sensor ID="5092" Tag="VkVolts" Name="VkVolts" DefaultRate="1000Hz" MaxRate="1000000Hz">
    <Measurement ID="1" Name="Volts" Type="RawDigital" DataSize="8" Visible="1"/>
  </Sensor>
)";

// Counts the two events apart, since switching the port off raises one of them and not the other.
struct VkExpansionLog : ZEventHandlerHost
{
    int changed = 0;
    int activated = 0;
    void OnChanged(Vorlan::IVorlan&, Vorlan::ExpansionPortActivatedEventArgs&) { ++changed; }
    void OnActivated(Vorlan::IVorlan&, Vorlan::ExpansionPortActivatedEventArgs&) { ++activated; }
};

// A universal interface of either model bound to the simulated device, the manager running.
class VelkaInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        SensorFixture::SetUp();
        QFile file(KavriTest::SourcePath("Resources/Sensors/datasheets.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        // The test sensors go in ahead of the closing tag, so the shipped ones stay usable beside
        // them.
        text.replace("</Sensors>", QByteArray(kVkExtraSensors) + "</Sensors>");
        UseCatalogue(text);
    }
    void TearDown() override
    {
        iface.reset();
        SensorFixture::TearDown();
    }

    VelkaInterface& Make(ZData::InterfaceType::Enum type, bool bind = true)
    {
        iface = std::make_unique<VelkaInterface>(hardware, type);
        // Set before the driver is bound, so waits during binding are recorded too. Tests that
        // check the waits clear the list first.
        iface->SetSleepFunction([this](int ms) { sleeps.push_back(ms); });
        if (bind)
            iface->SetUsbDriver(device.Driver());
        return *iface;
    }

    // Returns null if the interface refuses the sensor. The period is stored ahead of
    // OnSensorAddedOrRemoved, so whatever that call works out can use it.
    KavriSensor* Place(int channel, int sensorID, double period = 0.001)
    {
        KavriSensor* sensor = iface->AddSensor(iface->GetChannels()[size_t(channel)], sensorID, true);
        if (sensor != nullptr)
            sensor->SetStoredSamplePeriods(period);
        iface->OnSensorAddedOrRemoved();
        return sensor;
    }

    std::vector<int> Sources() const
    {
        return {iface->AnalogSources().begin(), iface->AnalogSources().end()};
    }

    // Transfers with this request code in the order sent, so back() is the latest; the list is
    // empty if there were none.
    std::vector<KavriTest::FakeUsbDevice::Control> Requests(int request) const
    {
        std::vector<KavriTest::FakeUsbDevice::Control> out;
        for (const auto& control : device.Device().Controls())
            if (control.request == request)
                out.push_back(control);
        return out;
    }

    // The value the device got for this channel and parameter, or 0xDEAD if none was sent.
    uint32_t Param(int channel, int parameter) const
    {
        const auto params = device.Params();
        const auto at = params.find({channel, parameter});
        return at != params.end() ? at->second : 0xDEADu;
    }

    FakeVelkaDevice device;
    std::unique_ptr<VelkaInterface> iface;
    std::vector<int> sleeps;
};

// On the larger model the list runs in pairs, one place for each converter, and 22 fills a place
// that no sensor uses. Channel 11 brings 14 along. Channels 9 and 10 both need the second place
// and so take two pairs, while 12 and 13 share one. The smaller model lists single channels in
// rising order, and its mirror 12 is read through 4.
TEST_F(VelkaInterfaceTest, SourceListsPairConvertersAndFollowMirrors)
{
    struct Case
    {
        ZData::InterfaceType::Enum type;
        std::vector<int> channels;
        std::vector<int> sources;
    };
    const Case cases[] = {
        {kVkLarger, {11}, {11, 14}},
        {kVkLarger, {11, 8}, {11, 14, 8, 22}},
        {kVkLarger, {9, 10}, {22, 9, 22, 10}},
        {kVkLarger, {4, 12, 13}, {12, 13, 4, 22}},
        {kVkSmaller, {12}, {4}},
        {kVkSmaller, {3, 2}, {2, 3}},
    };
    for (const Case& c : cases)
    {
        Make(c.type, false);
        for (int channel : c.channels)
            ASSERT_NE(Place(channel, channel > 9 && c.type == kVkSmaller ? 20304 : kVkAnalogSensor), nullptr);
        EXPECT_EQ(Sources(), c.sources) << c.channels.front();
    }
}

// The argument is the voltage at the converter and the result is the channel's real value.
// Channels 11 and 51 use the factors that block decoding applies to the generator's voltage and
// current, 1.5 and 1 / 3.413. A digital channel such as 23 passes its value on unchanged.
TEST_F(VelkaInterfaceTest, ConversionsFollowTheChannelAndItsMirror)
{
    Make(kVkLarger, false);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(1.0, 4), 2.0);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(1.0, 11), 1.5);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(3.413, 51), 1.0);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(1.0, 45), 1.0);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(7.0, 23), 7.0);
    Make(kVkSmaller, false);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(1.0, 2), 1.0);
    EXPECT_DOUBLE_EQ(iface->GetActualVexoVoltage(25.0, 13), 1.0);
}

TEST_F(VelkaInterfaceTest, APlugBitIdentifiesTheFirstAnalogChannelAfterAWait)
{
    Make(kVkLarger);
    device.QueueSensorIDs({kVkAnalogSensor, kVkAnalogSensor, kVkAnalogSensor, kVkAnalogSensor,
                           kVkAnalogSensor, kVkAnalogSensor});
    // Waits from binding are dropped, so the first one left belongs to the identification.
    sleeps.clear();
    device.SetDetectedChannels(1u << 4);
    iface->PollForConnections();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), VelkaInterface::kIdentifyWaitMs);
    EXPECT_GE(device.SensorIDReads(), 1);
    KavriSensor* sensor = iface->GetChannels()[4]->GetKavriSensor();
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetSensorID(), kVkAnalogSensor);

    // Identification follows a change in the detection word. Bit 4 is still set, so the second
    // poll reads no ID.
    const int reads = device.SensorIDReads();
    iface->PollForConnections();
    EXPECT_EQ(device.SensorIDReads(), reads) << "an unchanged word identifies nothing";
}

TEST_F(VelkaInterfaceTest, ADataSheetHeaderOutsideTheMemoryIsRefusedFiveTimes)
{
    Make(kVkLarger);
    // The last two header words add up to 8 + 1 = 9 and 8 + 8185 = 8193. Both are refused, while a
    // sum of 10 is accepted further down.
    for (int second : {1, 8185})
    {
        device.SetDataSheet(0, LittleEndianWriter().U16(5090).U16(0).U16(8).U16(second).Get());
        sleeps.clear();
        KavriTest::LogRecorder log;
        QDomDocument document;
        QDomElement element = document.createElement("Sensor");
        EXPECT_FALSE(iface->ReadSensorDatasheet(0, element));
        EXPECT_EQ(log.Count("Invalid DS header info"), VelkaInterface::kDataSheetAttempts);
        // The waits lie between the attempts, so there is one fewer and none after the last.
        EXPECT_EQ(sleeps,
                  std::vector<int>(VelkaInterface::kDataSheetAttempts - 1, VelkaInterface::kIdentifyWaitMs));
    }
    // The second row adds up to 4096 + 65535 = 69631. Cut to 16 bits that would be 4095 and could
    // pass for a size, so it has to give 0. Seven bytes are too few for a header and also give 0.
    const unsigned char edges[][8] = {{0, 0, 0, 0, 10, 0, 0, 0}, {0, 0, 0, 0, 0, 0x10, 0xFF, 0xFF}};
    EXPECT_EQ(VelkaInterface::DataSheetSize(edges[0], 8), 10);
    EXPECT_EQ(VelkaInterface::DataSheetSize(edges[1], 8), 0);
    EXPECT_EQ(VelkaInterface::DataSheetSize(edges[0], 7), 0);
}

TEST_F(VelkaInterfaceTest, ConverterRuleOfTheLargerModel)
{
    Make(kVkLarger, false);
    struct Case
    {
        double period;
        int pairs;
        double result;
        int s;
        int c;
    };
    // For 0.01 s and 2 pairs the numbers handed back make 2000 * 2 * 2500 ns = 10 ms. Three pairs
    // get a clock of 250 ns and use 750 of the 1000 ns. A period of 50 ns is raised to 100 ns,
    // zero pairs count as one, and 120 s comes back unchanged although 10000 ns does not cover it.
    const Case cases[] = {
        {1e-6, 1, 1e-6, 1, 1000}, {50e-9, 1, 100e-9, 1, 100}, {0.01, 2, 0.01, 2000, 2500},
        {1e-6, 3, 1e-6, 1, 250},  {1e-6, 0, 1e-6, 1, 1000},   {120.0, 1, 120.0, 1, 10000},
    };
    for (const Case& c : cases)
    {
        int s = 0;
        int clock = 0;
        EXPECT_NEAR(iface->GetValidVexoSamplePeriod(c.period, c.pairs, false, &s, &clock), c.result, 1e-12)
            << c.period << " " << c.pairs;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(clock, c.c);
    }
    // A period of zero is handed back as zero, and both output pointers may be null.
    EXPECT_EQ(iface->GetValidVexoSamplePeriod(0.0, 1, false, nullptr, nullptr), 0.0);
}

TEST_F(VelkaInterfaceTest, ConverterRuleOfTheSmallerModelDependsOnItsSources)
{
    struct Case
    {
        std::vector<int> channels;
        double period;
        bool up;
        double result;
    };
    // The channels matter as well as their number: asked for 1.5 us, sources 2 and 3 get 1 us, but
    // 2 and 4 get 2 us. This is not plain rounding either, since 26 us becomes 40 although 20 is
    // nearer. With the flag set, 5 us goes up to 6 and not down to 4.
    const Case cases[] = {
        {{2}, 0.4e-6, false, 0.5e-6}, {{2, 3}, 1.5e-6, false, 1e-6}, {{2, 4}, 1.5e-6, false, 2e-6},
        {{2}, 24e-6, false, 20e-6},   {{2}, 26e-6, false, 40e-6},    {{2}, 5e-6, true, 6e-6},
        {{2}, 5e-6, false, 4e-6},     {{2}, 1.5e-6, false, 1e-6},
    };
    for (const Case& c : cases)
    {
        Make(kVkSmaller, false);
        for (int channel : c.channels)
            Place(channel, kVkAnalogSensor);
        EXPECT_NEAR(iface->GetValidVexoSamplePeriod(c.period, 0, c.up, nullptr, nullptr), c.result, 1e-12)
            << c.period;
    }
}

TEST_F(VelkaInterfaceTest, ATriggerableBusSensorBurstsOnlyWhenTriggered)
{
    Make(kVkLarger, false);
    KavriSensor* sensor = Place(0, kVkTriggerSensor);
    ASSERT_NE(sensor, nullptr);
    // The flag stands for a triggered run: it moves 0.0003 s up to 0.0004, while a period as long
    // as 0.15 s stays as it is.
    EXPECT_NEAR(iface->ValidateSamplePeriod(sensor, 0.0003, true), 0.0004, 1e-12);
    EXPECT_NEAR(iface->ValidateSamplePeriod(sensor, 0.0003, false), 0.0003, 1e-12);
    EXPECT_NEAR(iface->ValidateSamplePeriod(sensor, 0.15, true), 0.15, 1e-12);
    // Channel 14 by itself adds no source, so the list is empty and the converter rule runs with
    // zero pairs.
    KavriSensor* alone = Place(14, kVkAnalogSensor);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(Sources().empty());
    EXPECT_NEAR(iface->ValidateSamplePeriod(alone, 1e-6, false), 1e-6, 1e-12) << "no pair counts as one";
}

TEST_F(VelkaInterfaceTest, PreStartResetsThenSendsOneBatchAndTheSources)
{
    Make(kVkLarger);
    Place(11, 20302, 1e-6);
    KavriSensor* slow = Place(12, kVkAnalogSensor, 120.0);
    ASSERT_NE(slow, nullptr);
    slow->SetStoredSamplePeriods(120.0);
    // Transfers sent before this point are left out of the order checked below.
    const size_t before = device.Device().Controls().size();
    ASSERT_TRUE(iface->PreStartSampling());
    std::vector<int> order;
    const auto controls = device.Device().Controls();
    for (size_t i = before; i < controls.size(); ++i)
        if (controls[i].request == VelkaDriver::kRequestResetParams ||
            controls[i].request == VelkaDriver::kRequestFlushParams)
            order.push_back(controls[i].request);
    EXPECT_EQ(order, (std::vector<int>{VelkaDriver::kRequestResetParams, VelkaDriver::kRequestFlushParams}));
    const auto flush = Requests(VelkaDriver::kRequestFlushParams).back();
    // The batch is a run of words. The first has the channel in its low half and the parameter in
    // its high half, and with its value an entry takes 8 bytes.
    LittleEndianReader words(flush.data);
    ASSERT_GE(words.Remaining(), 8);
    const uint32_t first = words.U32();
    EXPECT_LT(int(first & 0xFFFF), 52);
    EXPECT_GT(int(first >> 16), 0);
    EXPECT_EQ(Requests(VelkaDriver::kRequestAnalogSources).back().data, QByteArray("\x0B\x0E\x0C\x16", 4));
    // The period of 120 s is split: the device samples every 1000 ms and the sensor decimates by
    // 120.
    EXPECT_EQ(Param(12, VelkaDriver::SamplePeriodMs), 1000u);
    EXPECT_EQ(slow->GetDecimationFactor(), 120);
    EXPECT_EQ(iface->GetVelkaDriver()->GetPollPeriodMs(), VelkaInterface::kUntriggeredReadMs);
    // Batch mode has to be off again, or later parameters would be collected and not sent.
    EXPECT_FALSE(iface->GetVelkaDriver()->GetBatchParams());
}

TEST_F(VelkaInterfaceTest, StartAndStopFrameTheDeviceSampling)
{
    Make(kVkLarger);
    EXPECT_TRUE(iface->StartSampling(7));
    EXPECT_TRUE(iface->IsSampling());
    ASSERT_FALSE(Requests(VelkaDriver::kRequestStart).empty());
    EXPECT_EQ(Requests(VelkaDriver::kRequestStart).back().value, 7);
    // Set-up may have sent stops already, so they are counted from here; stopping must add exactly
    // one.
    const size_t stops = Requests(VelkaDriver::kRequestStop).size();
    EXPECT_TRUE(iface->StopSampling());
    EXPECT_FALSE(iface->IsSampling());
    EXPECT_EQ(Requests(VelkaDriver::kRequestStop).size(), stops + 1);
}

TEST_F(VelkaInterfaceTest, OnePairAtOneMicrosecondClocksTheConvertersInPicoseconds)
{
    Make(kVkLarger);
    Place(8, kVkAnalogSensor, 1e-6);
    ASSERT_TRUE(iface->PreStartSampling());
    // 1 us is 1000000 ps. The clock goes to channel 0 and the sub-sample size to channel 4,
    // although the sensor sits on channel 8, as they set up the converters and not one input.
    EXPECT_EQ(Param(0, VelkaDriver::ADCClkPeriodPs), 1000000u);
    EXPECT_EQ(Param(4, VelkaDriver::SubSampleSize), 1u);
    EXPECT_DOUBLE_EQ(iface->GetAdcClockStep(), 1e-6);
}

TEST_F(VelkaInterfaceTest, DigitalChannelsGetTheModeOfTheirSensor)
{
    Make(kVkLarger);
    KavriSensor* timing = Place(23, 1130, 0.05);
    ASSERT_NE(timing, nullptr);
    timing->SetStartOffset(0.001);
    ASSERT_NE(Place(25, 21030, 0.01), nullptr);
    ASSERT_TRUE(iface->PreStartSampling());
    EXPECT_EQ(Param(23, VelkaDriver::DigitalMode), uint32_t(VelkaInterface::kTimingFirstMode));
    // One sensor on channel 23 sets up two inputs. Its start offset of 0.001 s becomes a pulse
    // beginning at 1000 us and ending 200 us later, and channel 24 gets the other timing mode with
    // the period of 0.05 s in nanoseconds.
    EXPECT_EQ(Param(23, VelkaDriver::DigitalPulseBegin), 1000u);
    EXPECT_EQ(Param(23, VelkaDriver::DigitalPulseEnd), 1200u);
    EXPECT_EQ(Param(24, VelkaDriver::DigitalMode), uint32_t(VelkaInterface::kTimingSecondMode));
    EXPECT_EQ(Param(24, VelkaDriver::SamplePeriodNs), 50000000u);
    EXPECT_EQ(Param(25, VelkaDriver::DigitalMode), uint32_t(VelkaInterface::kCountingMode));
    EXPECT_EQ(Param(26, VelkaDriver::DigitalMode), 0xDEADu)
        << "an empty input without custom timers is left alone";
}

TEST_F(VelkaInterfaceTest, OnlyMirrorsInhibitTheFirstAnalogChannelAndRunAtTheFastestPeriod)
{
    Make(kVkLarger);
    ASSERT_NE(Place(45, 20304, 0.1), nullptr);
    ASSERT_TRUE(iface->PreStartSampling());
    // Channel 45 mirrors input 8, so 8 is sampled although no sensor sits there. Its plain
    // readings have no taker, so data is inhibited through channel 4, which also carries the
    // analog period. The mirror keeps its own period of 0.1 s.
    EXPECT_EQ(Sources(), (std::vector<int>{8, 22}));
    EXPECT_EQ(Param(4, VelkaDriver::InhibitData), 1u);
    EXPECT_EQ(Param(4, VelkaDriver::SamplePeriodNs), 1000u);
    EXPECT_EQ(Param(45, VelkaDriver::SamplePeriodNs), 100000000u);
    EXPECT_DOUBLE_EQ(iface->GetAnalogPeriod(), VelkaInterface::kLargerFastestPeriod);
}

TEST_F(VelkaInterfaceTest, AnAnalogTriggerCapsItsWindowAndReadsEveryMillisecond)
{
    Make(kVkLarger);
    KavriSensor* sensor = Place(12, kVkAnalogSensor, 0.001);
    ASSERT_NE(sensor, nullptr);
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetSource(sensor->FindMeasurement(1));
    trigger.SetMode(ZData::TriggerMode::PositiveEdge);
    trigger.SetTriggerSize(10.0, 0.002);
    ASSERT_TRUE(iface->PreStartSampling());
    // 10 s at 1 ms would be 10000 samples before the trigger, and the count is capped at 4080. The
    // 0.002 s after it make 2 periods and are sent as 3.
    EXPECT_EQ(Param(0, VelkaDriver::PreTriggerCount), 4080u);
    EXPECT_EQ(Param(0, VelkaDriver::PostTriggerCount), 3u);
    EXPECT_EQ(Param(0, VelkaDriver::TriggerMode), 2u);
    EXPECT_EQ(Param(12, VelkaDriver::TriggerChannel), 0u);
    EXPECT_EQ(iface->GetVelkaDriver()->GetPollPeriodMs(), VelkaInterface::kTriggeredReadMs);
    EXPECT_TRUE(trigger.IsUsingHardwareTrigger());
}

TEST_F(VelkaInterfaceTest, AnInSensorTriggerLimitsItsBurstAndAFailedWriteStillFlushes)
{
    Make(kVkLarger);
    KavriSensor* sensor = Place(0, kVkTriggerSensor, 0.0004);
    ASSERT_NE(sensor, nullptr);
    iface->GetChannels()[0]->SetSensorDetected(true);
    KavriTriggerState& trigger = hardware->GetTriggerState();
    trigger.SetSource(sensor->FindMeasurement(1));
    trigger.SetMode(ZData::TriggerMode::PositiveEdge);
    // 600 periods, with a nanosecond added so that floating-point rounding cannot leave 599.
    trigger.SetTriggerSize(600 * 0.0004 + 1e-9, 0.0);
    ASSERT_TRUE(iface->PreStartSampling());
    QByteArray block;
    // The trigger block is told apart as the 10-byte write to channel 0; if there are several, the
    // last one counts.
    for (const auto& control : Requests(VelkaDriver::kRequestSpi))
        if (control.value == 0 && control.data.size() == 10)
            block = control.data;
    LittleEndianReader fields(block);
    fields.U16();
    // 600 samples are asked for, and the burst is limited to 512.
    EXPECT_EQ(fields.U16(), 512);
    EXPECT_EQ(fields.U16(), 0);
    EXPECT_EQ(fields.U16(), 0xFFFF);
    EXPECT_EQ(fields.U16(), 0x10 | 0x20);
    EXPECT_EQ(Param(0, VelkaDriver::SampleSize), 1u);

    // Writes of 10 bytes now fail, which hits the trigger block. PreStartSampling reports the
    // failure, yet the batch already begun must still be flushed and ended, or the driver would be
    // left in batch mode.
    device.SetFailedSensorWriteLength(10);
    const size_t flushes = Requests(VelkaDriver::kRequestFlushParams).size();
    EXPECT_FALSE(iface->PreStartSampling());
    EXPECT_EQ(Requests(VelkaDriver::kRequestFlushParams).size(), flushes + 1);
    EXPECT_FALSE(iface->GetVelkaDriver()->GetBatchParams());
}

TEST_F(VelkaInterfaceTest, CalibrationOfBothModels)
{
    {
        // The second word is 1024 lower; divided by 1000 readings that is 1.024 codes of 20 /
        // 16384 V, or 1.25 mV.
        QByteArray record = LittleEndianWriter().U32(8192000).U32(8190976).Get();
        record.append(QByteArray(_AnalogCalData::kSize - record.size(), '\0'));
        device.SetAnalogCalAnswer(record);
        // The calibration is read and logged while binding, so the recorder has to exist before
        // Make.
        KavriTest::LogRecorder log;
        Make(kVkLarger);
        EXPECT_DOUBLE_EQ(iface->GetAdcOffset(0), 0.0);
        EXPECT_NEAR(iface->GetAdcOffset(1), 0.00125, 1e-12);
        EXPECT_TRUE(log.Contains("ADC1 Calibration: 1.250 mv"));
    }
    {
        // This record is refused as a whole: both converters stay at offset 0.
        device.SetFlashCalAnswer(
            FakeVelkaDevice::FlashCalRecord(MinkaFlashCalData::kMarker, 48, 0.01, 0.2, 0, 0));
        KavriTest::LogRecorder log;
        Make(kVkSmaller);
        EXPECT_TRUE(log.Contains("Invalid Minkan calibration data"));
        EXPECT_EQ(iface->GetAdcOffset(0), 0.0);
        EXPECT_EQ(iface->GetAdcOffset(1), 0.0);
    }
    // The value 0.00390625 reaches channel 8 in millionths, as 3906, while 0.004 is kept as the
    // output current offset.
    device.SetFlashCalAnswer(
        FakeVelkaDevice::FlashCalRecord(MinkaFlashCalData::kMarker, 48, 0.01, -0.02, 0.00390625, 0.004));
    Make(kVkSmaller);
    EXPECT_DOUBLE_EQ(iface->GetAdcOffset(1), -0.02);
    EXPECT_DOUBLE_EQ(iface->GetOutputCurrentOffset(), 0.004);
    EXPECT_EQ(Param(8, VelkaDriver::CalOffset), 3906u);
}

TEST_F(VelkaInterfaceTest, OpenWithoutTheAttributeSwitchesThePortOffOnce)
{
    Make(kVkLarger, false);
    VkExpansionLog events;
    hardware->ExpansionPortActiveChanged.AddDelegate(MakeDelegate(&events, &VkExpansionLog::OnChanged));
    hardware->ExpansionPortActivated.AddDelegate(MakeDelegate(&events, &VkExpansionLog::OnActivated));
    iface->SetExpansionPortActive(true);
    // Switching on has raised the changed event already, so the count is cleared to leave the one
    // from Open. The activated count is kept: its 1 comes from switching on, and switching off
    // adds none.
    events.changed = 0;
    QDomDocument document;
    QDomElement element = document.createElement("Interface");
    iface->Open(element);
    EXPECT_FALSE(iface->IsExpansionPortActive());
    EXPECT_EQ(events.changed, 1);
    EXPECT_EQ(events.activated, 1);
    iface->Save(element);
    EXPECT_EQ(element.attribute("ExpansionPortIsActive"), "FALSE");
}

TEST_F(VelkaInterfaceTest, TheCurrentLimitGoesOnlyToTheFirstOutput)
{
    Make(kVkLarger);
    KavriOutput* first = iface->GetChannels()[35]->GetKavriOutput();
    KavriOutput* second = iface->GetChannels()[36]->GetKavriOutput();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Limit type 2 is sent as 1500 on the output's own channel; the same request for the second
    // output returns false.
    first->SetOutputCurrentLimitType(static_cast<Vorlan::OutputCurrentLimitType::Enum>(2));
    EXPECT_TRUE(iface->SetOutputCurrentLimitType(first));
    EXPECT_EQ(Param(35, VelkaDriver::OutputCurrentLimit), 1500u);
    EXPECT_FALSE(iface->SetOutputCurrentLimitType(second));
}

QByteArray VkWord(uint32_t word)
{
    return LittleEndianWriter().U32(word).Get();
}

struct VkErrorLog : ZEventHandlerHost
{
    std::vector<int> codes;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { codes.push_back(args.GetErrorCode()); }
};

TEST_F(VelkaInterfaceTest, ReadOneValueReadsOneSampleByTheKindOfChannel)
{
    struct Case
    {
        ZData::InterfaceType::Enum type;
        int channel;
        int sensorID;
        int measurement;
        QByteArray sample;
        double value;
        int paramChannel;
        int param;
        uint32_t paramValue;
    };
    // Code 4096 is 5 V, which channel 4 doubles to 10. The smaller model answers with a sum:
    // 4096000 / 1000 = 4096, or 5 V on channel 2. Channel 23 takes off 329 us, so 1329 gives 1000,
    // and 300 stops at 0. A reply of one byte is too short, and a mirror such as 45 has no single
    // reading, so both give 0.
    const Case cases[] = {
        {kVkLarger, 4, kVkVoltsSensor, 1, LittleEndianWriter().U16(4096).Get(), 10.0, -1, 0, 0},
        // The smaller model averages 1000 readings.
        {kVkSmaller, 2, kVkVoltsSensor, 1, VkWord(4096000), 5.0, 4, VelkaDriver::AverageSize, 1000},
        {kVkSmaller, 2, kVkVoltsSensor, 1, VkWord(4096000), 5.0, 4, VelkaDriver::SubSampleSize, 1000},
        // A bus port reads its sensor's record size.
        {kVkLarger, 0, kVkTriggerSensor, 1, LittleEndianWriter().U16(300).Get(), 300.0, 0,
         VelkaDriver::SampleSize, 2},
        {kVkLarger, 23, 21130, 0, VkWord(1329), 1000.0, -1, 0, 0},
        {kVkLarger, 23, 21130, 0, VkWord(300), 0.0, -1, 0, 0},
        {kVkLarger, 4, kVkVoltsSensor, 1, QByteArray(1, '\x10'), 0.0, -1, 0, 0},
        {kVkLarger, 45, 20304, 1, LittleEndianWriter().U16(4096).Get(), 0.0, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        Make(c.type);
        KavriSensor* sensor = Place(c.channel, c.sensorID);
        ASSERT_NE(sensor, nullptr) << c.sensorID;
        device.SetOneSample(c.channel, c.sample);
        EXPECT_DOUBLE_EQ(iface->ReadOneValue(sensor->FindMeasurement(c.measurement)), c.value)
            << c.channel << " " << c.sample.toHex().constData();
        // A negative channel marks a row with no parameter to check.
        if (c.paramChannel >= 0)
        {
            EXPECT_EQ(Param(c.paramChannel, c.param), c.paramValue) << c.param;
        }
    }
    EXPECT_EQ(iface->ReadOneValue(nullptr), 0.0);
}

TEST_F(VelkaInterfaceTest, BlocksTheDeviceStreamsReachTheSensorsThroughThePoll)
{
    Make(kVkLarger);
    KavriSensor* first = Place(8, kVkVoltsSensor, 0.001);
    KavriSensor* second = Place(9, kVkVoltsSensor, 0.001);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    StreamRecorder firstValues(first->FindMeasurement(1));
    StreamRecorder secondValues(second->FindMeasurement(1));
    VkErrorLog errors;
    hardware->Error.AddDelegate(MakeDelegate(&errors, &VkErrorLog::OnError));
    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_EQ(Sources(), (std::vector<int>{8, 9}));
    ASSERT_TRUE(iface->StartSampling(0));
    VelkaDriver* driver = iface->GetVelkaDriver();
    driver->SetPollPeriodMs(1);

    // Two samples of each source, the block split across bulk packets and polls.
    const QByteArray block =
        VkWord(0xC3u | 4u << 8 | 8u << 16) + LittleEndianWriter().U16(0).U16(16384).U16(8192).U16(4096).Get();
    // Six bytes are the header and the first code. The poll takes the header and leaves 2 bytes;
    // the block's other 6 and the 4 of the stray word bring the queue to 12.
    device.Device().QueueBulkIn(block.left(6));
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return driver->GetQueuedCount() == 6; }));
    iface->PollForData();
    EXPECT_EQ(firstValues.Values().size(), 0u);
    device.Device().QueueBulkIn(block.mid(6) + VkWord(0x12345655));
    // The first poll took the header; the two bytes after it wait with the rest.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return driver->GetQueuedCount() == 12; }));
    iface->PollForData();
    // The codes go to the two sensors in turn: 0 and 8192 are 10 and 0 V, 16384 and 4096 are -10
    // and 5 V.
    EXPECT_EQ(firstValues.Values(), (std::vector<double>{10.0, 0.0}));
    EXPECT_EQ(secondValues.Values(), (std::vector<double>{-10.0, 5.0}));
    // The stray word has 55 and not C3 in its low byte, so it is an invalid header, reported with
    // the same code as an overflow. Interface and driver both stop, and the values decoded before
    // it stand.
    EXPECT_EQ(errors.codes, std::vector<int>{VelkaInterface::kOverflowError})
        << "the stray word ends the run";
    EXPECT_FALSE(iface->IsSampling());
    EXPECT_FALSE(driver->IsSampling());
}

TEST_F(VelkaInterfaceTest, AValidDataSheetIsReadIntoTheSensorElement)
{
    DataSheet::InstallCatalogueHook();
    Make(kVkLarger);
    device.SetDataSheet(1, KavriTest::GeneratedDataSheet("full_v2"));
    sleeps.clear();
    QDomDocument document;
    QDomElement element = document.createElement("Sensor");
    ASSERT_TRUE(iface->ReadSensorDatasheet(1, element));
    EXPECT_EQ(element.attribute("ID"), "5000");
    EXPECT_FALSE(element.firstChildElement("Measurement").isNull());
    EXPECT_TRUE(sleeps.empty()) << "read at the first try";
    // The hook is global, so it is taken out again for the tests that follow.
    RawDataSheetHook::Install(nullptr);
}
} // namespace
