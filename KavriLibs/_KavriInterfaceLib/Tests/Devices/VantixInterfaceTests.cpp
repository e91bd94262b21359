/*
 * Tests the Vantix interface from sensor detection to recorded samples against a fake USB device,
 * with no real hardware and no reader thread. Attach puts a FakeVantixDevice on the bus, lets the
 * manager rescan, and polls the new interface so that it identifies the plugged sensors. A test
 * then prepares and starts sampling, pushes raw stream bytes into the driver with Feed, and calls
 * PollForData, which is when samples, trigger events and errors appear. What the interface sent is
 * checked in the fake's command list, so replies have to be queued before the call that consumes
 * them.
 */
#include "DigitalEventDetector.h"
#include "ErrorEventArgs.h"
#include "FakeVantixDevice.h"
#include "ICustomTimer.h"
#include "KavriDigitalInterface.h"
#include "KavriMeasurementMacro.h"
#include "KavriTriggerState.h"
#include "LogRecorder.h"
#include "RepositoryRunFixture.h"
#include "SensorTestSupport.h"
#include "VantixDigitalInterface.h"
#include "VantixDriver.h"
#include "VantixInterface.h"
#include "ZDataSet.h"
#include "ZDataValue.h"
#include "ZSensorMeasurement.h"
#include <algorithm>
#include <map>

using namespace KavriSensorTest;
using KavriTest::FakeVantixDevice;
using VxReply = KavriTest::FakeVantixDevice::Reply;

namespace
{
// Product numbers are handed to FakeVantixDevice. Product 2 is expected to come up as a link
// interface that is asked for its firmware version, and product 3 as the two-port logger that
// Attach mostly uses.
constexpr int kVxLinkProduct = 2;
constexpr int kVxPoweredLinkProduct = 5;
constexpr int kVxLoggerProduct = 3;
// 5020 and 5021 exist only in kVxCatalogue below, so a test using them must call UseCatalogue
// first. The other sensor IDs are used with the shipped catalogue.
constexpr int kVxTriggerSensor = 5020;
constexpr int kVxPlainSensor = 5021;
constexpr int kVxMotionSensor = 1130;
constexpr int kVxTimedAdapter = 1129;
constexpr int kVxTimeStampSensor = 21130;

// A small catalogue whose numbers the expectations depend on. DefaultRate 10Hz gives the 100 ms
// period in the sample configuration, and DataSize 4 and 2 give the bytes per raw sample.
// SupportsTrigger is set on sensor 5020 alone, and interface 6 has the eight channels that the
// handheld test counts.
const char* const kVxCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="4" NameTag="Voltaro">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1"/>
  </Interface>
  <Interface ID="5" NameTag="Roamex">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1"/>
    <Channel ID="1" NameTag="ChannelPort" Ordinal="2" Type="Vantix" PlugDetect="1"/>
  </Interface>
  <Interface ID="6" NameTag="Helvix">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" PlugDetect="1"/>
    <Channel ID="1" NameTag="ChannelPort" Ordinal="2" Type="Vantix" PlugDetect="1"/>
    <Channel ID="2" NameTag="ChannelPort" Ordinal="3" Type="Vantix" PlugDetect="1"/>
    <Channel ID="3" NameTag="ChannelPort" Ordinal="4" Type="Vantix" PlugDetect="1"/>
    <Channel ID="4" NameTag="ChannelPort" Ordinal="5" Type="Vantix" PlugDetect="1"/>
    <Channel ID="5" NameTag="ChannelPort" Ordinal="6" Type="Vantix" PlugDetect="1"/>
    <Channel ID="6" NameTag="ChannelPort" Ordinal="7" Type="Vantix" PlugDetect="1"/>
    <Channel ID="7" NameTag="ChannelPort" Ordinal="8" Type="Vantix" PlugDetect="1"/>
  </Interface>
</Interfaces><Sensors>
  <Sensor ID="2001" Tag="HeldA" DefaultRate="10Hz"/>
  <Sensor ID="2003" Tag="HeldC" DefaultRate="10Hz"/>
  <Sensor ID="5020" Tag="Trig" Name="Trig" DefaultRate="10Hz" MaxRate="10000Hz" SupportsTrigger="1">
    <Measurement ID="1" Name="Level" Type="RawDigital" DataSize="4" Visible="1"/>
  </Sensor>
  <Sensor ID="5021" Tag="Plain" Name="Plain" DefaultRate="10Hz" MaxRate="100Hz">
    <Measurement ID="1" Name="Short" Type="RawDigital" DataSize="2" Visible="1"/>
  </Sensor>
</Sensors></Datasheets>)";

// Keeps the low eight bits of each value, so larger or negative numbers are cut down: 0x1C3
// becomes C3 and -1 becomes FF.
QByteArray VxBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v & 0xFF));
    return bytes;
}

// Writes each value as a 16-bit little-endian word: 350 (0x015E) becomes 5E 01 and -24 becomes E8
// FF. Bits above the sixteenth are dropped, so wider values need VxInt32.
QByteArray VxWords(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return bytes;
}

// Sends the low word first, which makes the four bytes little-endian, and keeps the sign: -32768
// becomes 00 80 FF FF.
QByteArray VxInt32(int value)
{
    return VxWords({value & 0xFFFF, (value >> 16) & 0xFFFF});
}

// A block of the device's sample stream for one port.
QByteArray VxStreamBlock(int port, const QByteArray& data)
{
    // The header is the marker 0xC3, the port, then the data length with its low byte first.
    // Twelve bytes for port 0 start with C3 00 0C 00. The length has two bytes, so a block can
    // hold at most 65535 bytes.
    return VxBytes({0xC3, port, data.size() & 0xFF, data.size() >> 8}) + data;
}

// Keeps the codes and trigger values in the order they arrive, so a test can compare the whole
// history and notice a repeated report as well as a missing one.
struct VxEventLog : ZEventHandlerHost
{
    std::vector<int> errors;
    std::vector<int> triggers;
    void OnError(Vorlan::IVorlan&, Vorlan::ErrorEventArgs& args) { errors.push_back(args.GetErrorCode()); }
    void OnTriggered(Vorlan::IVorlan&, int value) { triggers.push_back(value); }
};

// The manager on the fake bus with one digital-sensor device whose driver runs no sample thread:
// the test feeds the stream itself.
class VantixInterfaceTest : public SensorFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first because it provides the manager whose events are
        // hooked below. The driver factory must be in place before Attach, since the rescan there
        // is what creates the interface and its driver.
        SensorFixture::SetUp();
        VantixInterface::SetDriverFactory(
            []
            {
                auto driver = std::make_unique<VantixDriver>(false);
                // The driver's waits go through this empty function, so the tests do not spend
                // real time on them.
                driver->SetSleeper([](int) {});
                return driver;
            });
        hardware->Error.AddDelegate(MakeDelegate(&events, &VxEventLog::OnError));
        hardware->HardwareTriggered.AddDelegate(MakeDelegate(&events, &VxEventLog::OnTriggered));
    }
    void TearDown() override
    {
        // The manager is taken down while the factory is still set. The factory is static and
        // would outlive the fixture, so it is cleared to keep later tests from getting this
        // threadless driver.
        SensorFixture::TearDown();
        VantixInterface::SetDriverFactory(nullptr);
    }

    // Plugs the device with a sensor of each listed ID on the ports in order (0: empty) and lets the
    // interface find them.
    // The sensors' factory calibration memories are given by port.
    VantixInterface* Attach(int product, int ports, const std::vector<int>& sensors,
                            const std::map<int, QByteArray>& factoryMemory = {})
    {
        // Assigning here destroys the fake from an earlier call, so a test that attaches
        // repeatedly pulls the old device off the bus and rescans first.
        device = std::make_unique<FakeVantixDevice>(bus, product, ports);
        for (size_t port = 0; port < sensors.size(); ++port)
        {
            // The data sheet starts with the sensor ID as a little-endian word: 5021 (0x139D) is
            // stored as 9D 13. An ID of 0 marks the port as empty. Ports past the end of the list
            // keep the fake's own defaults.
            device->SetSensorPresent(int(port), sensors[port] != 0);
            device->SetDataSheet(int(port), VxWords({sensors[port]}));
        }
        // Has to be filled before PollForConnections, because a sensor's factory calibration is
        // read while it is being connected.
        for (const auto& memory : factoryMemory)
            device->SetFactoryCalibration(memory.first, memory.second);
        Rescan();
        // Takes the first Vantix interface in the manager's list, skipping interfaces of other
        // classes. The result is null when the rescan produced none, so callers assert on it
        // before going on.
        for (Vorlan::IInterface* listed : hardware->GetInterfaces())
            if (auto* iface = dynamic_cast<VantixInterface*>(listed))
            {
                iface->PollForConnections();
                return iface;
            }
        return nullptr;
    }

    // What the sensor on the port was sent with request 0xC6 and the code.
    std::vector<FakeVantixDevice::Command> SensorCommands(int port, int code) const
    {
        // Matches on request, code and port but not on direction, so a read and a write with the
        // same code would both be listed. The order is the order of sending, which lets tests
        // index the first and later setups.
        std::vector<FakeVantixDevice::Command> out;
        for (const auto& command : device->Commands())
            if (command.request == VantixDriver::kSensorCommandRequest && command.value == code &&
                command.index == port)
                out.push_back(command);
        return out;
    }

    QByteArray LastOut(int request) const
    {
        // Each match overwrites the one before, leaving the latest. The result is empty when no
        // outgoing command used the request.
        QByteArray data;
        for (const auto& command : device->Commands())
            if (command.request == request && !command.in)
                data = command.data;
        return data;
    }

    void Feed(VantixInterface* iface, const QByteArray& stream)
    {
        // Stands in for the sample thread: the bytes only wait in the driver's queue, and the
        // sensors see nothing until the next PollForData. A block may end in the middle of a
        // record.
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
    }

    std::unique_ptr<FakeVantixDevice> device;
    VxEventLog events;
};
} // namespace

TEST(VantixInterfacePeriods, PeriodsBecomeTheDeviceFieldUnitsAndDivisor)
{
    const struct
    {
        // From 60 s the period is counted in steps of 10 s: 120 s is field 10000 in milliseconds
        // with divisor 12. Just below, 59.9 s still fits as 59900 ms with divisor 0. Under a
        // millisecond the field is in microseconds, so 0.0005 s gives 500 with the milliseconds
        // flag at 0.
        double period;
        int field;
        int milliseconds;
        int divisor;
    } rows[] = {
        {60.0, 10000, 1, 6}, {120.0, 10000, 1, 12}, {59.9, 59900, 1, 0},
        {0.0005, 500, 0, 0}, {0.001, 1, 1, 0},      {0.05, 50, 1, 0},
    };
    for (const auto& row : rows)
    {
        const VantixInterface::PeriodConfig config = VantixInterface::ConfigForPeriod(row.period);
        EXPECT_EQ(config.field, row.field) << row.period;
        EXPECT_EQ(config.milliseconds, row.milliseconds) << row.period;
        EXPECT_EQ(config.divisor, row.divisor) << row.period;
    }
}

TEST(VantixInterfacePeriods, TriggerSamplesAndBurstBytesStayWithinTheDeviceLimits)
{
    const struct
    {
        // Samples before and after the trigger share 512 places, and those before it are served
        // first. 300/300 leaves 512 - 300 = 212 for the rest, and 600/40 is cut to 512 with
        // nothing after the trigger.
        int pre;
        int post;
        int expectedPre;
        int expectedPost;
    } rows[] = {{600, 40, 512, 0}, {300, 300, 300, 212}, {100, 50, 100, 50}, {512, 1, 512, 0}};
    for (const auto& row : rows)
    {
        // LimitTriggerSamples changes its arguments in place, so the row's values are copied and
        // stay available for the failure message.
        int pre = row.pre;
        int post = row.post;
        VantixInterface::LimitTriggerSamples(pre, post);
        EXPECT_EQ(pre, row.expectedPre) << row.pre << "/" << row.post;
        EXPECT_EQ(post, row.expectedPost) << row.pre << "/" << row.post;
    }
    // Whole raw samples: 512 samples of 4 bytes, and as many 12-byte samples as the buffer holds.
    EXPECT_EQ(VantixInterface::BurstBytes(600, 4), 2048);
    // 4096 / 12 is 341.3, so 341 whole samples make 4092 bytes. Filling all 4096 would end in a
    // broken sample.
    EXPECT_EQ(VantixInterface::BurstBytes(512, 12), 4092);
    EXPECT_EQ(VantixInterface::BurstBytes(10, 1), 10);
}

TEST_F(VantixInterfaceTest, StartCodesCarryTheStartTimeOnSampledPortsOnly)
{
    UseCatalogue(kVxCatalogue);
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxPlainSensor, 0});
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->GetChannels()[0]->GetKavriSensor(), nullptr);
    EXPECT_EQ(iface->GetChannels()[1]->GetKavriSensor(), nullptr);
    ASSERT_TRUE(iface->PreStartSampling());
    // The first word is the period field and the second the sample size in bytes. The default rate
    // of 10 Hz is 100 ms.
    EXPECT_EQ(LastOut(VantixDriver::kSampleConfigRequest), VxWords({100, 2}) + VxBytes({0, 0, 1, 0}))
        << "10 Hz in milliseconds, 2-byte samples";

    ASSERT_TRUE(iface->StartSampling(2048));
    // One word goes out per port, in port order. The empty port 1 gets 0xFFFF. Port 0 gets the
    // start time modulo 2048, so exactly 2048 wraps to 0.
    EXPECT_EQ(LastOut(VantixDriver::kStartSamplingRequest), VxWords({0, 0xFFFF})) << "2048 ms in 11 bits";
    ASSERT_TRUE(iface->StartSampling(VantixInterface::kStartAtOnce));
    // An immediate start has its own code, 0xFFFE, which lies outside the 11-bit range of start
    // times and so cannot be confused with one.
    EXPECT_EQ(LastOut(VantixDriver::kStartSamplingRequest), VxWords({0xFFFE, 0xFFFF}));
    // The offset is in seconds and the start code in milliseconds: 0.25 s adds 250 to 100 and
    // gives 350.
    iface->GetChannels()[0]->GetKavriSensor()->SetStartOffset(0.25);
    ASSERT_TRUE(iface->StartSampling(100));
    EXPECT_EQ(LastOut(VantixDriver::kStartSamplingRequest), VxWords({350, 0xFFFF})) << "start delay added";
}

TEST_F(VantixInterfaceTest, ReadErrorsOfOnePollAreReportedOnce)
{
    UseCatalogue(kVxCatalogue);
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxPlainSensor, kVxPlainSensor});
    ASSERT_NE(iface, nullptr);
    ASSERT_TRUE(iface->PreStartSampling());
    ASSERT_TRUE(iface->StartSampling(VantixInterface::kStartAtOnce));
    // Four bytes at two bytes per sample make the two samples expected on port 1.
    Feed(iface, VxStreamBlock(1, VxWords({7, 8})));
    iface->PollForData();
    EXPECT_EQ(iface->GetChannels()[1]->GetKavriSensor()->GetSampleCount(), 2);
    EXPECT_TRUE(events.errors.empty());

    // Not a block: the driver stops sampling on it and both ports fail.
    Feed(iface, VxBytes({0x55}));
    // The second poll shows that the error is not repeated while the same run stays failed. With
    // two failing ports and two polls, a single entry is still expected.
    iface->PollForData();
    iface->PollForData();
    EXPECT_EQ(events.errors, std::vector<int>({VantixInterface::kReadError}));

    // Starting again rearms the reporting. In the next feed 0xF0 stands where a port number would
    // be, and it is read as the device's overflow notice, not as a malformed block.
    ASSERT_TRUE(iface->StartSampling(VantixInterface::kStartAtOnce));
    Feed(iface, VxBytes({0xC3, 0xF0}));
    iface->PollForData();
    EXPECT_EQ(events.errors, std::vector<int>({VantixInterface::kReadError, VantixInterface::kOverflowError}))
        << "a new run reports again; a device overflow is code 3";
}

TEST_F(VantixInterfaceTest, FactoryCalibrationIsReadAsFixedPointOrOneDouble)
{
    UseCatalogue(kVxCatalogue);
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxPlainSensor, 0});
    ASSERT_NE(iface, nullptr);
    QByteArray words;
    // Raw values are 16.16 fixed point, so dividing by 65536 gives i - 0.5; for i = 2, 98304 /
    // 65536 = 1.5. The negative first value, -0.5, checks that the sign survives.
    for (int i = 0; i < 8; ++i)
        words += VxInt32(i * 65536 - 32768);
    device->QueueReplies(VantixDriver::kBufferRequest, {VxReply::Data(words)});
    QVector<double> values;
    ASSERT_TRUE(iface->ReadSensorFactoryCalData(0, 2, values));
    ASSERT_EQ(values.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(values[i], i - 0.5);
    const FakeVantixDevice::Command read = device->Commands().back();
    EXPECT_EQ(read.value, VantixDriver::kFactoryCalibrationBuffer);
    // Two calibrations were asked for, each of four 4-byte values, which makes 32 bytes.
    EXPECT_EQ(read.length, 32);

    const double spacing = 0.015;
    QByteArray asDouble(reinterpret_cast<const char*>(&spacing), sizeof spacing);
    // For these two adapter IDs the same 32 bytes are read differently: the first eight are one
    // double and the rest is ignored. The 0x7F filler would show up as extra values if it were
    // decoded as fixed point.
    for (int id : {VantixInterface::kGateAdapter, VantixInterface::kGateAdapterB})
    {
        KavriSensor gate(hardware, id);
        iface->GetChannels()[1]->SetSensor(&gate);
        device->QueueReplies(VantixDriver::kBufferRequest,
                             {VxReply::Data(asDouble + QByteArray(24, '\x7F'))});
        // The vector still holds the values of the previous read, so it is emptied to compare only
        // what this read delivers.
        values.clear();
        EXPECT_TRUE(iface->ReadSensorFactoryCalData(1, 2, values));
        EXPECT_EQ(values, QVector<double>({spacing})) << id;
        // The gate sensor is local to this loop pass, so the channel must let go of it before it
        // is destroyed.
        iface->GetChannels()[1]->SetSensor(nullptr);
    }

    device->QueueReplies(VantixDriver::kBufferRequest, {VxReply::Failure()});
    EXPECT_FALSE(iface->ReadSensorFactoryCalData(0, 2, values));
}

TEST_F(VantixInterfaceTest, APluggedSensorTakesTheFactoryCalibrationsItsMemoryHolds)
{
    UseShippedCatalogue();
    constexpr int kForceSensor = 2028;
    // x1, y1, x2, y2 in 16.16 fixed point.
    const QByteArray memory =
        VxInt32(0) + VxInt32(-2 * 65536 - 32768) + VxInt32(1000 * 65536) + VxInt32(47 * 65536 + 32768);
    // The recorder has to exist before Attach, because the calibration is read, and any failure
    // logged, during that call.
    KavriTest::LogRecorder log;
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kForceSensor, 0}, {{0, memory}});
    ASSERT_NE(iface, nullptr);
    KavriSensor* force = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(force, nullptr);
    ASSERT_EQ(force->GetNumFactoryCalibrations(), 1);
    const KavriMeasurementMacro* cal = force->FindMeasurement(1)->GetMacro();
    // Parameters 0 to 3 follow the order in memory. For y1, -2 * 65536 - 32768 = -163840, and
    // divided by 65536 that is -2.5.
    const double expected[] = {0.0, -2.5, 1000.0, 47.5};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(cal->GetParameter(k), expected[k]) << k;
    const std::vector<FakeVantixDevice::Command> commands = device->Commands();
    const auto read = std::find_if(commands.begin(), commands.end(),
                                   [](const FakeVantixDevice::Command& c)
                                   { return c.request == VantixDriver::kBufferRequest; });
    ASSERT_NE(read, commands.end());
    EXPECT_EQ(read->value, VantixDriver::kFactoryCalibrationBuffer);
    // One calibration is four values of four bytes, so the length follows the sensor's number of
    // calibrations and is not a fixed block size.
    EXPECT_EQ(read->length, 16);
    EXPECT_FALSE(log.Contains("Failed to read factory calibration data from the sensor\n"));
}

TEST_F(VantixInterfaceTest, AFactoryCalibrationThatCannotBeReadIsLoggedAndTheCatalogueValuesStay)
{
    UseShippedCatalogue();
    KavriTest::LogRecorder log;
    // Half of the sixteen bytes: the read comes back short.
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {2028, 0}, {{0, VxInt32(1) + VxInt32(2)}});
    ASSERT_NE(iface, nullptr);
    KavriSensor* force = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(log.Count("Failed to read factory calibration data from the sensor\n"), 1)
        << log.Lines().join('|').toStdString();
    const KavriMeasurementMacro* cal = force->FindMeasurement(1)->GetMacro();
    // The untouched line runs through (0, 0) and (1, 1). The eight bytes that did arrive must not
    // be used, or a half-updated calibration would result.
    const double catalogue[] = {0.0, 0.0, 1.0, 1.0};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(cal->GetParameter(k), catalogue[k]) << k;
}

// A document holds a photogate timer on the adapter host and its adapter, not yet connected; the
// adapter's own memory holds the spacing of its gates.
TEST_F(VantixInterfaceTest, APhotogateAdapterPluggedInGivesItsTimersTheGateSpacingItStores)
{
    UseShippedCatalogue();
    constexpr int kGateAdapter = 266;
    constexpr int kGateTimer = 21001;
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<Hardware Version=\"1\"><UnconnectedSensor>"
        "<Sensor ID=\"266\" EUID=\"{aaaaaaaa-0000-0000-0000-000000000266}\"/></UnconnectedSensor>"
        "<Interface Type=\"1\"><Channel Index=\"0\"><Sensor ID=\"21001\"/></Channel>"
        "<Adapter EUID=\"{aaaaaaaa-0000-0000-0000-000000000266}\" Index=\"0\" Size=\"4\"/></Interface>"
        "</Hardware>")));
    QDomElement element = doc.documentElement();
    // The document is opened before the device is plugged in, so the sensor found later can be
    // matched to the unconnected one already there. The Adapter element refers to that sensor by
    // its EUID.
    ASSERT_TRUE(hardware->Open(element));
    KavriSensor* timer = hardware->GetVantixDigitalInterface(false)->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(timer->GetSensorID(), kGateTimer);
    KavriMeasurement* spacing = timer->FindMeasurement(10);
    ASSERT_NE(spacing, nullptr);
    ASSERT_TRUE(spacing->IsPhotogateSpacing());
    // The value before the adapter is connected, kept here so that the change to 0.0162 at the end
    // is visible.
    EXPECT_DOUBLE_EQ(spacing->GetConstantValue(), 0.015);

    const double stored = 0.0162;
    // Eight bytes hold the spacing as a double and eight more pad the memory to the sixteen bytes
    // of one calibration. With less, the read would come back short.
    const QByteArray memory =
        QByteArray(reinterpret_cast<const char*>(&stored), sizeof stored) + QByteArray(8, '\0');
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kGateAdapter, 0}, {{0, memory}});
    ASSERT_NE(iface, nullptr);
    KavriSensor* adapter = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(hardware->GetVantixDigitalInterface(false)->GetAdapterIndex(adapter), 0)
        << "the document's adapter is the one plugged in";
    // The spacing belongs to the timer, not to the adapter, so connecting the adapter has to pass
    // the value on to the timers on its inputs.
    EXPECT_DOUBLE_EQ(spacing->GetConstantValue(), stored);
}

TEST_F(VantixInterfaceTest, TriggeredPeriodsComeFromTheTableAndOthersFromWholeMilliseconds)
{
    UseCatalogue(kVxCatalogue);
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxTriggerSensor, kVxPlainSensor});
    ASSERT_NE(iface, nullptr);
    KavriSensor* triggered = iface->GetChannels()[0]->GetKavriSensor();
    KavriSensor* plain = iface->GetChannels()[1]->GetKavriSensor();
    ASSERT_NE(triggered, nullptr);
    // A triggered period is moved to one the table has: 0.3 ms becomes 0.4 ms, and 0.2 s is held
    // to the longest, 0.1 s.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(triggered, 0.0003, true), 0.0004);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(triggered, 0.2, true), 0.1);
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(triggered, 0.00001, true), 0.0001) << "the fastest period";
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(plain, 0.0003, true), 0.001) << "no trigger support";
    // Untriggered periods lose their fraction of a millisecond instead of being rounded: 25.7 ms
    // becomes 25 ms.
    EXPECT_DOUBLE_EQ(iface->ValidateSamplePeriod(plain, 0.0257, false), 0.025);
    KavriSensor stranger(hardware, kVxPlainSensor);
    // A sensor that sits on none of this interface's ports gets 0, even though its ID is the same
    // as that of a connected one.
    EXPECT_EQ(iface->ValidateSamplePeriod(&stranger, 0.1, false), 0.0);
}

TEST_F(VantixInterfaceTest, AFiredTriggerFetchesTheBurstInWholeSamples)
{
    UseCatalogue(kVxCatalogue);
    VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxTriggerSensor, 0});
    ASSERT_NE(iface, nullptr);
    KavriSensor* sensor = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(sensor, nullptr);
    // The stored period is what turns the trigger times into sample counts: at 0.002 s, 0.008 s
    // before the trigger is 4 samples and 0.004 s after it is 2.
    sensor->SetStoredSamplePeriods(0.002);
    KavriTriggerState& trigger = hardware->GetTriggerState();

    // Without a trigger mode the cleared block goes out twice.
    ASSERT_TRUE(iface->PreStartSampling());
    const QByteArray cleared = VxBytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0});
    std::vector<FakeVantixDevice::Command> setups = SensorCommands(0, VantixInterface::kTriggerSetupCommand);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].data, cleared);
    EXPECT_EQ(setups[1].data, cleared);
    EXPECT_FALSE(trigger.IsUsingHardwareTrigger());

    trigger.SetMode(ZData::TriggerMode::PositiveEdge, sensor->FindMeasurement(1), false, 100.0, 0.008, 0.004);
    // The mode is turned into device commands by PreStartSampling, so it has to run again after
    // SetMode. It clears the old setup first and then sends the new one, which brings the total to
    // four.
    ASSERT_TRUE(iface->PreStartSampling());
    setups = SensorCommands(0, VantixInterface::kTriggerSetupCommand);
    ASSERT_EQ(setups.size(), 4u);
    EXPECT_EQ(setups[2].data, cleared);
    // The words begin with the level 100, then 4 samples before and 2 after the trigger.
    EXPECT_EQ(setups[3].data, VxWords({100, 4, 2, 0xFFFF, 0x30}));
    // While a trigger is armed the port streams one status byte every millisecond in place of its
    // 4-byte samples. The samples come later in the burst.
    EXPECT_EQ(LastOut(VantixDriver::kSampleConfigRequest), VxWords({1, 1}) + VxBytes({0, 1, 1, 0}));
    EXPECT_TRUE(trigger.IsUsingHardwareTrigger());
    ASSERT_TRUE(iface->StartSampling(VantixInterface::kStartAtOnce));

    QByteArray burst;
    for (int i = 0; i < 6; ++i)
        burst += VxInt32(1000 + i);
    // The three replies answer, in turn, the index query, the fetch command and the read of the
    // burst. They are queued only now because the trigger setups above use the same request. The
    // index is a 32-bit number at byte 6 of the first reply.
    device->QueueReplies(VantixDriver::kSensorCommandRequest,
                         {VxReply::Data(QByteArray(6, '\0') + VxInt32(100) + QByteArray(2, '\0')), VxReply(),
                          VxReply::Data(burst)});
    // Only bit 0 of a status byte means fired, so the value 2 must not count. In the next block
    // the 1 stands between zeros, which shows that every byte of a block is examined.
    Feed(iface, VxStreamBlock(0, VxBytes({0, 0, 2})));
    iface->PollForData();
    EXPECT_TRUE(events.triggers.empty()) << "no byte with bit 0";
    Feed(iface, VxStreamBlock(0, VxBytes({0, 1, 0})));
    iface->PollForData();

    EXPECT_EQ(events.triggers, std::vector<int>({0}));
    EXPECT_TRUE(trigger.IsTriggered());
    // The index 100 marks the end of the burst. Six samples back is 94, the first one, and the 4
    // samples before the trigger put the trigger itself at 98.
    EXPECT_NEAR(trigger.GetTriggerTime(), 98 * 0.002, 1e-12);
    ASSERT_EQ(SensorCommands(0, VantixInterface::kTriggerIndexCommand).size(), 1u);
    const std::vector<FakeVantixDevice::Command> fetch =
        SensorCommands(0, VantixInterface::kBurstFetchCommand);
    ASSERT_EQ(fetch.size(), 1u);
    // The first word is the offset back from the index in bytes and the second the length: 6 * 4 =
    // 24.
    EXPECT_EQ(fetch[0].data, VxWords({-24, 24})) << "six samples of four bytes, not six bytes";
    const FakeVantixDevice::Command read = device->Commands().back();
    EXPECT_EQ(read.length, 24);
    EXPECT_TRUE(sensor->IsBurstDone());
    // Numbering continues from the burst's position in the run: 94 places before the first sample
    // plus the 6 received.
    EXPECT_EQ(sensor->GetSampleCount(), 100) << "the first sample sits six samples before the trigger index";
    EXPECT_FALSE(device->IsSampling());
}

TEST_F(VantixInterfaceTest, ABurstOfWideSamplesIsFetchedWholeUpToThePollBuffer)
{
    UseCatalogue(kVxCatalogue);
    const struct
    {
        // At 0.002 s per sample the first row asks for 2 + 4 samples. The second asks for 400 +
        // 200, which is cut to 512, and then by size: 4096 / 17 gives 240 whole samples, or 4080
        // bytes.
        int sampleSize;
        double preTime;
        double postTime;
        int bytes;
    } rows[] = {
        {16, 0.004, 0.008, 6 * 16}, // all six samples
        {17, 0.8, 0.4, 240 * 17},   // 512 samples would be 8704 bytes: as many as 4096 bytes hold
    };
    for (const auto& row : rows)
    {
        VantixInterface* iface = Attach(kVxLoggerProduct, 2, {kVxTriggerSensor, 0});
        ASSERT_NE(iface, nullptr);
        KavriSensor* sensor = iface->GetChannels()[0]->GetKavriSensor();
        ASSERT_NE(sensor, nullptr);
        sensor->SetStoredSamplePeriods(0.002);
        // Replaces the catalogue's 4 bytes per sample, and must come before PreStartSampling and
        // the fetch that depend on it.
        sensor->SetRecordLength(row.sampleSize);
        hardware->GetTriggerState().SetMode(ZData::TriggerMode::PositiveEdge, sensor->FindMeasurement(1),
                                            false, 100.0, row.preTime, row.postTime);
        ASSERT_TRUE(iface->PreStartSampling());
        ASSERT_TRUE(iface->StartSampling(VantixInterface::kStartAtOnce));
        // The index 1000 is larger than either burst, so no burst would begin before the first
        // sample of the run.
        device->QueueReplies(VantixDriver::kSensorCommandRequest,
                             {VxReply::Data(QByteArray(6, '\0') + VxInt32(1000) + QByteArray(2, '\0')),
                              VxReply(), VxReply::Data(QByteArray(row.bytes, '\x01'))});
        Feed(iface, VxStreamBlock(0, VxBytes({1})));
        iface->PollForData();

        const std::vector<FakeVantixDevice::Command> fetch =
            SensorCommands(0, VantixInterface::kBurstFetchCommand);
        ASSERT_EQ(fetch.size(), 1u) << row.sampleSize;
        EXPECT_EQ(fetch[0].data, VxWords({-row.bytes, row.bytes})) << row.sampleSize;
        EXPECT_EQ(device->Commands().back().length, row.bytes) << row.sampleSize;
        EXPECT_TRUE(sensor->IsBurstDone()) << row.sampleSize;
        // Removes this row's interface so that the next Attach cannot return it. From here on the
        // iface and sensor pointers must not be used.
        bus.Pull(device->Usb());
        Rescan();
        // The trigger state belongs to the manager and outlasts the pulled device, so the mode is
        // cleared before the next row.
        hardware->GetTriggerState().SetMode(ZData::TriggerMode::None, nullptr, false, 0.0, 0.0, 0.0);
    }
}

namespace
{
// The data logger with the motion sensor on port 0 and the timed two-input adapter on port 1.
class VantixAdapterStreamTest : public VantixInterfaceTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion below ends SetUp, and the test framework then skips the test body, so
        // the tests can use the three pointers without checking them.
        VantixInterfaceTest::SetUp();
        UseShippedCatalogue();
        iface = Attach(kVxLoggerProduct, 2, {kVxMotionSensor, kVxTimedAdapter});
        ASSERT_NE(iface, nullptr);
        adapter = iface->GetChannels()[1]->GetKavriSensor();
        ASSERT_NE(adapter, nullptr);
        ASSERT_EQ(adapter->GetSensorID(), kVxTimedAdapter);
        adapters = hardware->GetVantixDigitalInterface(false);
        ASSERT_EQ(adapters->GetAdapterIndex(adapter), 0);
    }
    // One adapter record: time in 2 µs units, then the input bits and both counts.
    static QByteArray Record(int32_t time, int bits) { return VxInt32(time) + VxBytes({bits, 0, 0}); }
    KavriInterfaceChannel* Input(int input) const
    {
        // Inputs count from 0, so Input(1) is what the edge test calls input 2. The result is null
        // if the channel is of another class.
        return dynamic_cast<KavriInterfaceChannel*>(adapters->GetInputChannel(adapter, input));
    }

    // Filled by SetUp and not owned here; the manager's interfaces and channels supply them, so
    // they are only good while the device stays plugged.
    VantixInterface* iface = nullptr;
    KavriSensor* adapter = nullptr;
    VantixDigitalInterface* adapters = nullptr;
};
} // namespace

TEST_F(VantixAdapterStreamTest, ThePollHandsTheAdapterWholeRecordsBesideThePortsOwnSamples)
{
    KavriSensor* motion = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(motion, nullptr);
    // This sensor takes each record's time stamp as one sample of its own.
    KavriSensor* stamped = Build(kVxTimeStampSensor).release();
    Input(0)->SetSensor(stamped);
    ASSERT_EQ(hardware->StartSampling(false), 0);

    // A record is 4 + 3 = 7 bytes. The first 13 of these 14 bytes hold one record and six bytes of
    // the next, and the last byte, fed later, completes it. The adapter has to keep the remainder
    // between polls, or the second record would be lost.
    const QByteArray records = Record(100, 0) + Record(200, 0);
    Feed(iface, VxStreamBlock(1, records.left(13)) + VxStreamBlock(0, VxInt32(5000)));
    iface->PollForData();
    EXPECT_EQ(stamped->GetSampleCount(), 1) << "13 bytes are one record; the rest waits";
    EXPECT_EQ(motion->GetSampleCount(), 1);
    Feed(iface, VxStreamBlock(1, records.mid(13)));
    iface->PollForData();
    EXPECT_EQ(stamped->GetSampleCount(), 2);
    EXPECT_EQ(adapter->GetSampleCount(), 0) << "adapter bytes are not the adapter's own samples";
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(VantixAdapterStreamTest, AdapterEdgesReachTheTimersAtTheirSignedTwoMicrosecondTimes)
{
    KavriDigitalInterface* timers = hardware->GetKavriDigitalInterface();
    Vorlan::ICustomTimer* timer = timers->CreateCustomTimer("");
    // The two events make the timer measure from input 2 being blocked to its being unblocked
    // again.
    ASSERT_TRUE(timer->AppendEvent(Input(1), Vorlan::DigitalTimer::Blocked));
    ASSERT_TRUE(timer->AppendEvent(Input(1), Vorlan::DigitalTimer::Unblocked));
    ASSERT_EQ(hardware->StartSampling(false), 0);
    timers->GetTimerSensor()->StartSampling();

    // Input 2 opens at -0.5 s and closes at 1 s.
    Feed(iface, VxStreamBlock(1, Record(0, 3) + Record(-250000, 1) + Record(500000, 3)));
    iface->PollForData();
    auto* measurement = static_cast<KavriMeasurement*>(timer->GetMeasurement());
    const DigitalEventDetector* detector = measurement->GetMacro()->GetTimerTest();
    ASSERT_EQ(detector->GetResultCount(), 1);
    EXPECT_DOUBLE_EQ(detector->GetDelta(), 1.5);
}

namespace
{
const ExperimentUID kVxRunSet =
    ExperimentUID::FromString(QStringLiteral("{cccccccc-0000-0000-0000-000000000331}"));

// Combines the device helpers, such as Feed and LastOut, with a repository in which a
// measurement's recorded column can be looked up.
class VantixLinkRunTest : public RepositoryRunFixture<VantixInterfaceTest>
{
};
} // namespace

TEST_F(VantixLinkRunTest, TheMotionSensorOnTheLinkIsIdentifiedConfiguredAndRecorded)
{
    UseShippedCatalogue();
    device = nullptr;
    auto firmware = std::make_unique<FakeVantixDevice>(bus, kVxLinkProduct, 1);
    // The version is requested during the rescan, so the reply must be waiting by then; that is
    // why the device is built by hand here and not through Attach. Version 1.8 is the lowest in
    // these tests that gets no firmware loaded.
    firmware->QueueReplies(VantixDriver::kFirmwareVersionRequest, {VxReply::Data(VxBytes({1, 8}))});
    firmware->SetSensorPresent(0, true);
    firmware->SetDataSheet(0, VxWords({kVxMotionSensor}));
    device = std::move(firmware);
    Rescan();
    ASSERT_EQ(hardware->GetInterfaces().size(), 1);
    auto* iface = dynamic_cast<VantixInterface*>(hardware->GetInterfaces().front());
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->IsLinkInterface());
    EXPECT_EQ(device->Count(VantixDriver::kFirmwareVersionRequest), 1);
    iface->PollForConnections();
    KavriSensor* sensor = iface->GetChannels()[0]->GetKavriSensor();
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetSensorID(), kVxMotionSensor);

    KavriMeasurement* position = sensor->FindMeasurement(1);
    const double speedOfSound = sensor->FindMeasurement(100)->GetConstantValue();
    auto* column = dynamic_cast<ZSensorMeasurement*>(repo->FindDataSource(position->GetEUID()));
    ASSERT_NE(column, nullptr);
    // Collecting is switched on before the hardware starts, so that the column is ready for the
    // first sample.
    column->StartCollectingData(kVxRunSet, ZData::DataParameter::DataGroup::Run, 1,
                                ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue, true);
    ASSERT_EQ(hardware->StartSampling(false), 0);
    // Only the first two words, period and sample size, are compared: 20 Hz is 50 ms.
    EXPECT_EQ(LastOut(VantixDriver::kSampleConfigRequest).left(4), VxWords({50, sensor->GetRecordLength()}))
        << "20 Hz in milliseconds";
    EXPECT_TRUE(device->IsSampling());

    const int raw = 5000;
    QByteArray records;
    for (int i = 0; i < 6; ++i)
        records += VxInt32(raw);
    // Six 4-byte records are split after the third, so the run has to continue correctly across
    // two polls.
    Feed(iface, VxStreamBlock(0, records.left(12)));
    hardware->PollForData();
    Feed(iface, VxStreamBlock(0, records.mid(12)));
    hardware->PollForData();
    hardware->StopSampling(false, false);
    EXPECT_FALSE(device->IsSampling());

    // Raw 5000 gives 0.005 times the speed of sound; at 343 m/s that would be 1.715 m. The speed
    // is read from the sensor's own constant, so the expectation follows the catalogue.
    const double expected = 2.0 * raw * speedOfSound / 2000000.0;
    ZDataSet* positions = column->GetCollectingDataSet();
    ASSERT_NE(positions, nullptr);
    // Six samples are fed and five rows are expected in the set, starting at time 0 and 0.05 s
    // apart, so the last is at 0.2 s.
    ASSERT_EQ(positions->GetDataSizeFullAccess(), 5u);
    for (unsigned int i = 0; i < 5; ++i)
    {
        ZDataValue x;
        ZDataValue y;
        ASSERT_EQ(positions->GetIndependentValueAtIndexFullAccess(i, x), 0u);
        ASSERT_EQ(positions->GetDataAtIndexFullAccess(i, y), 0u);
        EXPECT_NEAR(x.GetValue(), 0.05 * i, 1e-9) << i;
        EXPECT_NEAR(y.GetValue(), expected, 1e-9) << i;
    }
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(VantixInterfaceTest, TheLinkGetsItsFirmwareLoadedBelowVersionOnePointEight)
{
    UseCatalogue(kVxCatalogue);
    QByteArray image(UsbDriver::kTethraFirmwareSize, '\0');
    // A changing pattern fills the image at its exact required size. The image is static in
    // UsbDriver, so it is taken out again at the end of the test.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7 + 3) & 0xFF);
    ASSERT_TRUE(UsbDriver::SetTethraFirmwareImage(image));
    const struct
    {
        // Two separate limits are checked: firmware is loaded for 1.7 but not for 1.8, while the
        // extra configuration before a single sample is still needed at 1.8 and gone at 2.0.
        int major;
        int minor;
        bool loads;
        bool configuresOneSample;
    } rows[] = {{1, 7, true, true}, {1, 8, false, true}, {2, 0, false, false}};
    for (const auto& row : rows)
    {
        device = std::make_unique<FakeVantixDevice>(bus, kVxLinkProduct, 1);
        device->QueueReplies(VantixDriver::kFirmwareVersionRequest,
                             {VxReply::Data(VxBytes({row.major, row.minor}))});
        Rescan();
        ASSERT_EQ(hardware->GetInterfaces().size(), 1);
        auto* iface = dynamic_cast<VantixInterface*>(hardware->GetInterfaces().front());
        ASSERT_NE(iface, nullptr);
        // The image goes in pieces between holding and releasing the controller.
        const int pieces = (UsbDriver::kTethraFirmwareSize + UsbDriver::kFirmwarePieceSize - 1) /
                           UsbDriver::kFirmwarePieceSize;
        // The piece count is rounded up, so a last partial piece counts as one; 10 bytes in pieces
        // of 4 would be 3. The two extra requests hold the controller before the pieces and
        // release it after them.
        EXPECT_EQ(device->Count(UsbDriver::kFirmwareLoadRequest), row.loads ? pieces + 2 : 0)
            << row.major << "." << row.minor;

        char sample[2] = {};
        // Taken before the read so that only configuration requests caused by the single-sample
        // read are counted.
        const int configured = device->Count(VantixDriver::kSampleConfigRequest);
        iface->ReadOneSpiSampleFromSensor(0, 2, sample);
        EXPECT_EQ(device->Count(VantixDriver::kSampleConfigRequest) - configured,
                  row.configuresOneSample ? 1 : 0)
            << row.major << "." << row.minor;
        // The list must be empty before the next row, because each row expects exactly one
        // interface and takes the first.
        bus.Pull(device->Usb());
        Rescan();
        ASSERT_TRUE(hardware->GetInterfaces().isEmpty());
    }
    UsbDriver::SetTethraFirmwareImage(QByteArray());
}

TEST_F(VantixInterfaceTest, TheHandheldLoggerOffersItsOwnSensorsOnItsLastPorts)
{
    // Supplies the display names: the sensor tag HeldA is looked up here and offered as "Held A".
    ZHWResourceInfo::Instance()->ReadStringFile(QByteArray("[SensorStrings]\nHeldA=Held A\nHeldC=Held C\n"));
    UseCatalogue(kVxCatalogue);
    // Built directly on the manager with no device attached, since the offered sensors depend only
    // on the interface type and the catalogue.
    VantixInterface held(hardware, static_cast<ZData::InterfaceType::Enum>(VantixInterface::kHandheldType));
    ASSERT_EQ(held.GetChannels().size(), 8u);
    NameValuePairVector offered;
    EXPECT_TRUE(held.GetPossibleSensors(7, offered));
    ASSERT_EQ(offered.size(), 2);
    // The order of the offer matters and is not by ID: 2003 comes before 2001.
    EXPECT_EQ(offered[0].value, 2003);
    EXPECT_EQ(offered[1].value, 2001);
    EXPECT_EQ(offered[1].name, "Held A");
    // Emptied so that the next check sees only what port 8 adds. That call still returns true, so
    // an empty offer is a valid answer and not a failure.
    offered.clear();
    EXPECT_TRUE(held.GetPossibleSensors(8, offered));
    EXPECT_TRUE(offered.isEmpty());
}
