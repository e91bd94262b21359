// The values a wireless device keeps for the program and the commands passed to its sensors, against the
// simulated device behind the system stack. Expected bytes come from gen_ble_user_cal_records.py.
#include "BLEInterface.h"
#include "BLEStackBackendFactory.h"
#include "BLEUserCalRecords.h"
#include "FakeBLEStack.h"
#include "HardwareTestSupport.h"
#include "IBLEScanner.h"
#include "KavriBLEDriver.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurementMacro.h"
#include "LogRecorder.h"
#include "SimulatedBLESensor.h"
#include "BLEDScanner.h"
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>
#include <cstring>

using KavriTest::SimulatedBLESensor;
using namespace KavriHardwareTest;

namespace
{
// Figures printed by gen_ble_user_cal_records.py.
const QByteArray kRecordsTwoPoint = QByteArray::fromHex("01010000803e0000c03f0000404000802842");
// Tag 02, measurement 1, then -0.75 as a single-precision float, low byte first: six bytes.
const QByteArray kRecordsOffsetZero = QByteArray::fromHex("0201000040bf");
// Tag 01, measurement 7, then four floats. Since 0.1, -2.2 and 0.001 have no exact binary form,
// these bytes pin down the rounding from double.
const QByteArray kRecordsRounded = QByteArray::fromHex("0107cdcccc3dcdcc0cc06f12833a80e07f47");
// Three records in a row: two points for measurement 1 (0.5, 10, 2.5, 30), its offset 0.2, and two
// points for measurement 2 (-1, -5, 1, 5). That is 18 + 6 + 18 = 42 bytes.
const QByteArray kChannelRecords = QByteArray::fromHex(
    "01010000003f00002041000020400000f0410201cdcc4c3e0102000080bf0000a0c00000803f0000a040");
// The number 0.1234 as an eight-byte double, low byte first.
const QByteArray kRecordsConstant = QByteArray::fromHex("f38e53742497bf3f");
// Factory data has no tags or IDs, just groups of four floats: raw 1, calibrated 1, raw 2,
// calibrated 2.
const QByteArray kRecordsFactory =
    QByteArray::fromHex("0000003f00002041000020400000f041000080bf0000a0c00000803f0000a040");
// The first group is good. The second has raw 0.5 at both points, so no line can be drawn through
// them.
const QByteArray kRecordsFactoryEqualRaw =
    QByteArray::fromHex("0000003f00002041000020400000f0410000003f000020410000003f0000f041");
// The raw values 0.5 and 2.5 differ, but both points are calibrated to 10.
const QByteArray kRecordsFactoryEqualCalibrated = QByteArray::fromHex("0000003f000020410000204000002041");
// Signed 16.16 fixed point, low byte first: 0x00010000 is 1.0, 0xFFFF8000 is -0.5, 0x00030000 is
// 3.0 and 0x00640000 is 100.0.
const QByteArray kRecordsFixedPoint = QByteArray::fromHex("000001000080ffff0000030000006400");

// Device types of the test catalogue beyond the special ones.
constexpr int kRecordsPairType = 1040;
// Its one sensor has five calibrated measurements, each with an offset, which is more than a
// channel's record can hold.
constexpr int kRecordsCrowdedType = 1042;
// Has a sensor with selectable ranges but is not one of the types that use their own range codes.
constexpr int kRecordsRangeType = 1043;
// Its sensor carries the constant that is stored on the device.
constexpr int kRecordsOxygenType = 1030;

// Connect reads each interface's channels from here and places the sensor named by SensorID, where
// 0 leaves a port empty. Several tests depend on details: sensor 6004 lists its ranges as name and
// value pairs, 6005 starts with measurement 3 as the visible default and 4 and 5 internal, and
// 6006 declares command 64 with a two-byte answer.
const char* const kRecordsCatalogue = R"(<Datasheets><Interfaces>
  <Interface ID="1024" NameTag="WirelessInterface">
    <Channel ID="0" NameTag="ChannelPort" Ordinal="1" Type="Vantix" SensorID="0"/>
    <Channel ID="1" NameTag="ChannelPort" Ordinal="2" Type="Vantix" SensorID="0"/>
  </Interface>
  <Interface ID="1026" NameTag="WirelessPH"><Channel ID="0" NameTag="ChannelSensor" SensorID="6005"/></Interface>
  <Interface ID="1030" NameTag="WirelessOxygenGas"><Channel ID="0" NameTag="ChannelSensor" SensorID="2033"/></Interface>
  <Interface ID="1032" NameTag="WirelessVoltage"><Channel ID="0" NameTag="ChannelSensor" SensorID="6004"/></Interface>
  <Interface ID="1035" NameTag="WirelessCurrent"><Channel ID="0" NameTag="ChannelSensor" SensorID="6004"/></Interface>
  <Interface ID="1040" NameTag="RecordsPair">
    <Channel ID="0" NameTag="ChannelSensor" SensorID="6001"/>
    <Channel ID="1" NameTag="ChannelSensor" SensorID="6002"/>
  </Interface>
  <Interface ID="1042" NameTag="RecordsCrowded"><Channel ID="0" NameTag="ChannelSensor" SensorID="6003"/></Interface>
  <Interface ID="1043" NameTag="RecordsRanged"><Channel ID="0" NameTag="ChannelSensor" SensorID="6004"/></Interface>
</Interfaces><Sensors>
  <Sensor ID="6001" Tag="CalPair" Name="CalPair" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="5" Internal="1"/>
    <Measurement ID="1" Name="First" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
    <Measurement ID="2" Name="Second" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1"/>
  </Sensor>
  <Sensor ID="6002" Tag="Plain" Name="Plain" DefaultRate="10Hz">
    <Measurement ID="0" Name="Value" Type="RawDigital" DataSize="5" Visible="1"/>
  </Sensor>
  <Sensor ID="6003" Tag="Crowded" Name="Crowded" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="5" Internal="1"/>
    <Measurement ID="1" Name="A" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
    <Measurement ID="2" Name="B" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
    <Measurement ID="3" Name="C" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
    <Measurement ID="4" Name="D" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
    <Measurement ID="5" Name="E" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" OffsetZero="1"/>
  </Sensor>
  <Sensor ID="6004" Tag="Ranged" Name="Ranged" SupportsRange="1" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="5" Internal="1"/>
    <Measurement ID="1" Name="Level" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1"/>
    <Measurement ID="103" Name="Range" Type="Constant" Value="1" Visible="1" Hidden="1" IsRange="1" Values="Low:1:Mid:2:High:5"/>
  </Sensor>
  <Sensor ID="6005" Tag="Electrodes" Name="Electrodes" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="5" Internal="1"/>
    <Measurement ID="3" Name="Ammonium" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" Visible="1" IsISE="1" IsDefaultMeas="1"/>
    <Measurement ID="4" Name="Calcium" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" IsISE="1" Internal="1"/>
    <Measurement ID="5" Name="Nitrate" Type="UserCal" Inputs="0" Params="0,0,1,1" CalFlags="1,1,0,0" IsISE="1" Internal="1"/>
  </Sensor>
  <Sensor ID="2033" Tag="WirelessOxygenGas" Name="Oxygen" DefaultRate="10Hz">
    <Measurement ID="0" Name="Raw" Type="RawDigital" DataSize="5" Internal="1"/>
    <Measurement ID="102" Name="Factor" Type="Constant" Value="1" ConstType="TDSConst" Visible="1" StoreValueOnSensor="1"/>
  </Sensor>
  <Sensor ID="2055" Tag="Gate" Name="Gate" DefaultRate="10Hz">
    <Measurement ID="0" Name="State" Type="RawDigital" DataSize="1" Visible="1"/>
  </Sensor>
  <Sensor ID="1128" Tag="Counter" Name="Counter" DefaultRate="10Hz">
    <Measurement ID="0" Name="State" Type="RawDigital" DataSize="1" Visible="1"/>
  </Sensor>
  <Sensor ID="6006" Tag="Checked" Name="Checked" DefaultRate="10Hz">
    <Measurement ID="0" Name="Value" Type="RawDigital" DataSize="2" Visible="1"/>
    <SupportedCmd ID="64" Size="2"/>
  </Sensor>
</Sensors></Datasheets>)";

// Low byte first, as the device sends its counts and status words: 0x0105 becomes 05 01.
QByteArray RecordsU16(int value)
{
    return QByteArray().append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

// The device's non-volatile records, burst RAM moves and the answers of its sensors; everything else
// the simulated sensor answers itself.
class RecordsDevice
{
public:
    // The script captures this object, so it is taken off again in the destructor. As the
    // simulated device has one script, a new RecordsDevice for the same device may be created only
    // after the old one is gone.
    explicit RecordsDevice(std::shared_ptr<SimulatedBLESensor> sensor) : mSensor(std::move(sensor))
    {
        mSensor->SetScript([this](const SimulatedBLESensor::Command& c) { return Answer(c); });
    }
    ~RecordsDevice() { mSensor->SetScript(nullptr); }

    // Locked because the test thread changes the records while Answer reads them on the stack's
    // thread.
    void SetRecord(int record, const QByteArray& bytes)
    {
        QMutexLocker lock(&mMutex);
        mRecords[record] = bytes;
    }
    // An absent record and an empty one both come back as empty bytes. HasRecord tells them apart.
    QByteArray Record(int record) const
    {
        QMutexLocker lock(&mMutex);
        return mRecords.value(record);
    }
    bool HasRecord(int record) const
    {
        QMutexLocker lock(&mMutex);
        return mRecords.contains(record);
    }
    // What sensors reading through the pass-through get, piece by piece.
    void SetSensorReply(const QByteArray& bytes)
    {
        // Reads consume this from the front, so a reply set once can serve several reads. Setting
        // it again discards what was left.
        QMutexLocker lock(&mMutex);
        mSensorReply = bytes;
    }
    // Every byte written to sensors through the pass-through, in order.
    QByteArray SensorWrites() const
    {
        // The bytes add up over the life of the object and are not cleared by reading them. A test
        // with several commands therefore compares the whole run or looks at its end.
        QMutexLocker lock(&mMutex);
        return mSensorWrites;
    }
    // The photogate accessory's status; negative: it does not answer.
    void SetGateStatus(int status)
    {
        QMutexLocker lock(&mMutex);
        mGateStatus = status;
    }
    void SetOneSample(const QByteArray& sample)
    {
        QMutexLocker lock(&mMutex);
        mOneSample = sample;
    }
    QVector<int> RangeCodes() const
    {
        QMutexLocker lock(&mMutex);
        return mRangeCodes;
    }

private:
    using Reply = SimulatedBLESensor::Reply;

    // Status 0 means the command was carried out. The script uses 1 for a refusal or a missing
    // record.
    static Reply Status(int status, const QByteArray& payload = QByteArray())
    {
        Reply reply;
        reply.status = status;
        reply.payload = payload;
        return reply;
    }

    // Returning nullopt leaves the command to the simulated sensor's own answer. The lock is
    // dropped around each call into that sensor, so a lock taken in there cannot deadlock with
    // this one.
    std::optional<Reply> Answer(const SimulatedBLESensor::Command& c)
    {
        const QByteArray& p = c.payload;
        // Positions past the end of the payload read as 0, and the cast to uchar keeps bytes above
        // 0x7F from turning negative.
        const auto byte = [&p](int i) { return i < p.size() ? int(uchar(p[i])) : 0; };
        QMutexLocker lock(&mMutex);
        switch (c.code)
        {
        case KavriBLEDriver::WriteNVRCmd:
            // The first payload byte is the record number and the rest is its new content, which
            // replaces the old.
            mRecords[byte(0)] = p.mid(1);
            return Status(0);
        case KavriBLEDriver::ReadNVRCmd:
            // The second byte is the most the caller wants, so a longer record is cut to that
            // length. An absent record is refused rather than answered as empty.
            return mRecords.contains(byte(0)) ? Status(0, mRecords[byte(0)].left(byte(1))) : Status(1);
        case KavriBLEDriver::DeleteNVRCmd:
            mRecords.remove(byte(0));
            return Status(0);
        case KavriBLEDriver::XferBurstRamCmd:
        {
            // The top bit of byte 0 selects a read. The record number is in bytes 1 and 2 and the
            // count in bytes 5 and 6, low byte first: 03 0c 00 00 00 2a 00 writes 42 bytes to
            // record 12.
            const bool read = (byte(0) & 0x80) != 0;
            const int record = byte(1) | (byte(2) << 8);
            const int count = byte(5) | (byte(6) << 8);
            if (!read)
            {
                lock.unlock();
                // The content of a write arrived in burst RAM beforehand, so this command just
                // moves the first count bytes into the record.
                const QByteArray written = mSensor->BurstWritten().left(count);
                lock.relock();
                mRecords[record] = written;
                return Status(0);
            }
            if (!mRecords.contains(record))
                return Status(1);
            // Copied while the lock is held, so the data stays valid after the unlock even if the
            // test changes the record.
            const QByteArray data = mRecords[record].left(count);
            lock.unlock();
            mSensor->SetBurstReadData(data);
            // Answers with the number of bytes really there, which is less than the count asked
            // for when the record is shorter.
            return Status(0, RecordsU16(data.size()));
        }
        case KavriBLEDriver::XferSpiDataCmd:
        {
            // The first byte is how many bytes to read back and the rest goes to the sensor. The
            // answer is shorter than asked for when the prepared reply runs out.
            const int wanted = byte(0);
            mSensorWrites.append(p.mid(1));
            const QByteArray answer = mSensorReply.left(wanted);
            mSensorReply.remove(0, answer.size());
            return Status(0, answer);
        }
        case KavriBLEDriver::GlidegateCmd:
            // Just request 1 asks for the status. Other requests are acknowledged without data.
            if (byte(0) != 1)
                return Status(0);
            return mGateStatus < 0 ? Status(1) : Status(0, RecordsU16(mGateStatus));
        case KavriBLEDriver::ReadOneSampleCmd:
            return Status(0, mOneSample);
        case KavriBLEDriver::SetRangeCmd:
            // The range code is the third payload byte. Codes are collected in order, so a test
            // can check the whole sequence.
            mRangeCodes.append(byte(2));
            return Status(0);
        default:
            return std::nullopt;
        }
    }

    std::shared_ptr<SimulatedBLESensor> mSensor;
    // Guards the fields below, which both the test and the stack's thread use. It is mutable so
    // that the const getters can lock it.
    mutable QMutex mMutex;
    QHash<int, QByteArray> mRecords;
    QByteArray mSensorReply;
    QByteArray mSensorWrites;
    int mGateStatus = -1;
    QByteArray mOneSample;
    QVector<int> mRangeCodes;
};

const QString kRecordsDeviceName = QStringLiteral("Motion 222-333");

// A wireless interface of a test-catalogue type whose driver is connected to the simulated device over
// the system stack; the stack answers on its own thread, so the interface's calls simply wait.
class BLERecordsTest : public HardwareFixture
{
protected:
    void SetUp() override
    {
        HardwareFixture::SetUp();
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QByteArray(kRecordsCatalogue)));
        DatasheetManager::instance()->SetDocument(doc);
        DatasheetManager::instance()->SummarizeSensors();
        // The factory has to be installed before the first GetInstance call, so that the scanner
        // is built on the fake stack. The advertisement follows once there is a scanner to hear
        // it.
        BLEStackBackendFactory::Install([this] { return stack.CreateBackend(); });
        stack.AddPeripheral("p1", device);
        IBLEScanner::GetInstance();
        stack.Advertise("p1", kRecordsDeviceName + ">1", 0, -60);
    }
    // Undoes SetUp in reverse: the script goes first, then both scanners, and the factory is
    // removed after nothing built from it is left.
    void TearDown() override
    {
        records.reset();
        IBLEScanner::FreeInstance();
        BLEDScanner::FreeInstance();
        BLEStackBackendFactory::Install(nullptr);
        HardwareFixture::TearDown();
    }

    // The interface of that type, connected, with the catalogue's sensors on its channels.
    BLEInterface* Connect(int type, bool withDriver = true)
    {
        auto* iface = static_cast<BLEInterface*>(hardware->CreateInterface(
            static_cast<ZData::InterfaceType::Enum>(type), ZData::InterfaceSubType::None, true));
        hardware->AddInterface(iface);
        if (withDriver)
        {
            auto driver = std::make_unique<KavriBLEDriver>();
            // The driver is connected before the interface gets it. The check is an EXPECT because
            // a fatal assertion cannot be used in a function that returns a value.
            EXPECT_TRUE(driver->Connect(kRecordsDeviceName));
            iface->SetBLEDriver(std::move(driver));
        }
        QDomElement element;
        EXPECT_TRUE(DatasheetManager::instance()->GetInterfaceDatasheet(type, element));
        // Channels are numbered by their order in the catalogue, not by their ID attribute.
        int channel = 0;
        for (QDomElement c = element.firstChildElement("Channel"); !c.isNull();
             c = c.nextSiblingElement("Channel"))
            Place(iface, channel++, c.attribute("SensorID").toInt());
        return iface;
    }
    // An ID of 0 means an empty port and is skipped. Otherwise the sensor goes in by the same call
    // that reports a detected sensor.
    void Place(BLEInterface* iface, int channel, int sensorID)
    {
        bool queried = false;
        if (sensorID > 0)
            iface->OnAutoDetectSensorAdded(channel, sensorID, queried, true);
    }
    static KavriSensor* SensorOn(BLEInterface* iface, int channel)
    {
        return iface->GetChannels()[size_t(channel)]->GetKavriSensor();
    }
    // Commands of that code the device received.
    std::vector<SimulatedBLESensor::Command> Sent(int code)
    {
        // Drained first so that commands still under way are counted. The list goes back to the
        // creation of the device, so a test that wants one step's share must compare counts before
        // and after it.
        stack.Drain();
        std::vector<SimulatedBLESensor::Command> out;
        for (const SimulatedBLESensor::Command& c : device->Commands())
            if (c.code == code)
                out.push_back(c);
        return out;
    }

    KavriTest::FakeBLEStack stack;
    std::shared_ptr<SimulatedBLESensor> device = std::make_shared<SimulatedBLESensor>();
    // Declared after the device because its initializer uses it, and members are initialized in
    // the order of declaration.
    std::unique_ptr<RecordsDevice> records = std::make_unique<RecordsDevice>(device);
};

// Returns void because the ASSERT macros need it. A failure ends this helper but not the calling
// test.
void SetRecordsPoints(KavriMeasurement* m, double r1, double c1, double r2, double c2)
{
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->SetCalibrationPoint1(r1, c1));
    ASSERT_TRUE(m->SetCalibrationPoint2(r2, c2));
}

// The order is raw 1, calibrated 1, raw 2, calibrated 2, the same as in a two-point record, so
// whole calibrations can be compared at once.
std::vector<double> RecordsPoints(KavriMeasurement* m)
{
    double r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    m->GetCalibrationPoint1(r1, c1);
    m->GetCalibrationPoint2(r2, c2);
    return {r1, c1, r2, c2};
}
} // namespace

TEST(BLEUserCalRecordsTest, RecordsPackByteForByteAsPythonStructDoes)
{
    struct Row
    {
        const char* name;
        std::function<bool(BLEUserCalRecords&)> pack;
        QByteArray expected;
    };
    const std::vector<Row> rows = {
        {"two-point", [](BLEUserCalRecords& r) { return r.AppendTwoPoint(1, 0.25, 1.5, 3.0, 42.125); },
         kRecordsTwoPoint},
        {"offset zero", [](BLEUserCalRecords& r) { return r.AppendOffsetZero(1, -0.75); },
         kRecordsOffsetZero},
        {"rounded to single precision",
         [](BLEUserCalRecords& r) { return r.AppendTwoPoint(7, 0.1, -2.2, 1e-3, 65504.5); }, kRecordsRounded},
    };
    for (const Row& row : rows)
    {
        BLEUserCalRecords records;
        EXPECT_TRUE(row.pack(records)) << row.name;
        EXPECT_EQ(records.Bytes().toHex(), row.expected.toHex()) << row.name;
    }
    // Ties the class's size constants to the expected bytes: 2 + 4 * 4 = 18 for two points and 2 +
    // 4 = 6 for an offset.
    EXPECT_EQ(kRecordsTwoPoint.size(), BLEUserCalRecords::kTwoPointSize);
    EXPECT_EQ(kRecordsOffsetZero.size(), BLEUserCalRecords::kOffsetZeroSize);
}

TEST(BLEUserCalRecordsTest, ParsingStopsAtTheFirstRecordThatIsUnknownOrCutShort)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        BLEUserCalRecords::ParseResult result;
        int handedOn;
        int stoppedAt;
    };
    // The last figure is the offset of the record that could not be used, or the full length on
    // success. After one good six-byte record that is 6, and a two-point record of 17 bytes is cut
    // short by just one.
    const std::vector<Row> rows = {
        {"whole channel", kChannelRecords, BLEUserCalRecords::ParseResult::Complete, 3, 42},
        {"unknown tag", kRecordsOffsetZero + QByteArray::fromHex("0701"),
         BLEUserCalRecords::ParseResult::UnknownTag, 1, 6},
        {"two-point cut short", kRecordsOffsetZero + kRecordsTwoPoint.left(17),
         BLEUserCalRecords::ParseResult::Truncated, 1, 6},
        {"tag alone", QByteArray::fromHex("02"), BLEUserCalRecords::ParseResult::Truncated, 0, 0},
    };
    for (const Row& row : rows)
    {
        // A buffer of exactly the record's size: a read past it is a sanitizer finding.
        std::vector<unsigned char> bytes(row.bytes.begin(), row.bytes.end());
        std::vector<BLEUserCalRecords::Record> seen;
        // Starts at -1, which no row expects, so a parse that does not set it is noticed.
        int stoppedAt = -1;
        const auto result = BLEUserCalRecords::Parse(
            bytes.data(), int(bytes.size()),
            [&seen](const BLEUserCalRecords::Record& r)
            {
                seen.push_back(r);
                // Accepts each record, so in this test the bytes alone decide where parsing ends.
                return true;
            },
            &stoppedAt);
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(int(seen.size()), row.handedOn) << row.name;
        EXPECT_EQ(stoppedAt, row.stoppedAt) << row.name;
    }
}

TEST_F(BLERecordsTest, SavedChannelIsPackedIntoItsRecordThroughBurstRam)
{
    BLEInterface* iface = Connect(kRecordsPairType);
    KavriSensor* sensor = SensorOn(iface, 0);
    SetRecordsPoints(sensor->FindMeasurement(1), 0.5, 10.0, 2.5, 30.0);
    sensor->FindMeasurement(1)->SetOffsetZeroValue(0.2);
    SetRecordsPoints(sensor->FindMeasurement(2), -1.0, -5.0, 1.0, 5.0);

    // Measurements are packed in order, each with its two points and then its offset. Measurement
    // 2 has no OffsetZero in the catalogue, so it adds no offset record, which gives 42 bytes in
    // all.
    ASSERT_TRUE(iface->SaveUserCalForChannel(0));
    EXPECT_EQ(records->Record(BLEInterface::kUserCalRecord).toHex(), kChannelRecords.toHex());
    const auto moves = Sent(KavriBLEDriver::XferBurstRamCmd);
    // All records of the channel must travel in one move, not one move per measurement.
    ASSERT_EQ(moves.size(), 1u);
    // Write, kind 3, record 12, 42 bytes.
    EXPECT_EQ(moves[0].payload.toHex(), QByteArray("030c0000002a00"));
}

TEST_F(BLERecordsTest, RestoredRecordsSetEachMeasurementsCalibration)
{
    BLEInterface* iface = Connect(kRecordsPairType);
    KavriSensor* sensor = SensorOn(iface, 0);
    // The stored first point's raw value is where the second point is now.
    SetRecordsPoints(sensor->FindMeasurement(1), 0.0, 0.0, 0.5, 1.0);
    records->SetRecord(BLEInterface::kUserCalRecord, kChannelRecords);
    // The new first point has raw value 0.5, which is also the current second point's. The restore
    // must get past that passing clash and end with both stored points.
    ASSERT_TRUE(iface->RestoreUserCalForChannel(0));
    EXPECT_EQ(RecordsPoints(sensor->FindMeasurement(1)), (std::vector<double>{0.5, 10.0, 2.5, 30.0}));
    EXPECT_FLOAT_EQ(sensor->FindMeasurement(1)->GetOffsetZeroValue(), 0.2f);
    EXPECT_EQ(RecordsPoints(sensor->FindMeasurement(2)), (std::vector<double>{-1.0, -5.0, 1.0, 5.0}));
}

TEST_F(BLERecordsTest, AChannelWithoutCalibrationsWritesNothingAndAnswersTrue)
{
    BLEInterface* iface = Connect(kRecordsPairType);
    // Channel 1 holds the sensor without user calibrations. Having nothing to store counts as
    // success, and burst RAM is not even started.
    EXPECT_TRUE(iface->SaveUserCalForChannel(1));
    EXPECT_TRUE(Sent(KavriBLEDriver::BurstStartCmd).empty());
    EXPECT_TRUE(Sent(KavriBLEDriver::XferBurstRamCmd).empty());
    // Each channel has its own record, numbered kUserCalRecord plus the channel index.
    EXPECT_FALSE(records->HasRecord(BLEInterface::kUserCalRecord + 1));
}

TEST_F(BLERecordsTest, RecordsBeyondWhatTheDeviceKeepsAreLeftOutAndTheSaveFails)
{
    BLEInterface* iface = Connect(kRecordsCrowdedType);
    KavriSensor* sensor = SensorOn(iface, 0);
    for (int id = 1; id <= 5; ++id)
    {
        SetRecordsPoints(sensor->FindMeasurement(id), 0.0, id, 1.0, 10.0 * id);
        sensor->FindMeasurement(id)->SetOffsetZeroValue(0.5 * id);
    }
    // Four measurements take 96 bytes; the fifth's two-point record would pass 108, its offset fits.
    EXPECT_FALSE(iface->SaveUserCalForChannel(0));
    const QByteArray stored = records->Record(BLEInterface::kUserCalRecord);
    // 96 + 18 = 114 would be too long, but 96 + 6 = 102 fits. A record that does not fit is passed
    // over and the smaller one after it is still stored, although the save as a whole answers
    // false.
    EXPECT_EQ(stored.size(), 102);

    // Measurement 5 is changed so that the restore shows what was stored: its offset returns to
    // 0.5 * 5 = 2.5, while its points keep these new values.
    SetRecordsPoints(sensor->FindMeasurement(5), 0.0, 1.0, 2.0, 3.0);
    sensor->FindMeasurement(5)->SetOffsetZeroValue(0.0);
    EXPECT_TRUE(iface->RestoreUserCalForChannel(0)) << "what was written reads back";
    EXPECT_FLOAT_EQ(sensor->FindMeasurement(5)->GetOffsetZeroValue(), 2.5f);
    EXPECT_EQ(RecordsPoints(sensor->FindMeasurement(5)), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
}

TEST_F(BLERecordsTest, RestoringStopsAtARecordItCannotUseKeepingThoseBefore)
{
    struct Row
    {
        const char* name;
        QByteArray record;
        const char* log;
    };
    // A null log means that the message is not checked for that row. The last row is 19 * 6 = 114
    // bytes, more than a channel may hold, so it fails while being read and not while being
    // parsed.
    const std::vector<Row> rows = {
        {"unknown tag", kRecordsOffsetZero + QByteArray::fromHex("0901"),
         "Warning: Unexpected user cal data restore: chan=0, type=0x09"},
        {"measurement the sensor lacks", kRecordsOffsetZero + QByteArray::fromHex("0209000040bf"),
         "Warning: Unexpected user cal measurement restore ID: chan=0, id=9"},
        {"record cut short", kRecordsOffsetZero + kRecordsTwoPoint.left(10), nullptr},
        {"longer than the device keeps", kRecordsOffsetZero.repeated(19), "Failed to Read burst RAM"},
    };
    BLEInterface* iface = Connect(kRecordsPairType);
    KavriMeasurement* first = SensorOn(iface, 0)->FindMeasurement(1);
    for (const Row& row : rows)
    {
        // Put back to 0 for each row, so that -0.75 afterwards proves that the good record in
        // front was applied.
        first->SetOffsetZeroValue(0.0);
        records->SetRecord(BLEInterface::kUserCalRecord, row.record);
        // Created anew for each row, so a message from the row before cannot satisfy this one.
        KavriTest::LogRecorder log;
        EXPECT_FALSE(iface->RestoreUserCalForChannel(0)) << row.name;
        if (row.log != nullptr)
        {
            EXPECT_TRUE(log.Contains(QString::fromLatin1(row.log))) << row.name;
        }
        // A record within the size limit is applied up to the bad entry. One that is too long is
        // refused whole, so the offset stays 0.
        const bool applied = row.record.size() <= BLEUserCalRecords::kMaxBytes;
        EXPECT_FLOAT_EQ(first->GetOffsetZeroValue(), applied ? -0.75f : 0.0f) << row.name;
    }
}

TEST_F(BLERecordsTest, FactoryCalibrationGroupsWithEqualValuesRejectTheChannel)
{
    struct Row
    {
        const char* name;
        QByteArray record;
        int count;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"two good groups", kRecordsFactory, 2, true},
        {"equal raw values in the second group", kRecordsFactoryEqualRaw, 2, false},
        {"equal calibrated values", kRecordsFactoryEqualCalibrated, 1, false},
    };
    BLEInterface* iface = Connect(kRecordsPairType);
    for (const Row& row : rows)
    {
        // Factory records are numbered by channel as well, hence the + 1 for channel 1.
        records->SetRecord(BLEInterface::kFactoryCalRecord + 1, row.record);
        // The 99 shows that values are appended on success and that a rejected channel leaves the
        // list untouched. In the second row even the good first group must not get through.
        QVector<double> values{99.0};
        EXPECT_EQ(iface->ReadSensorFactoryCalData(1, row.count, values), row.accepted) << row.name;
        EXPECT_EQ(values, row.accepted ? (QVector<double>{99.0, 0.5, 10.0, 2.5, 30.0, -1.0, -5.0, 1.0, 5.0})
                                       : QVector<double>{99.0})
            << row.name;
    }
}

TEST_F(BLERecordsTest, FactoryCalibrationOfAPortSensorIsReadAsFixedPoint)
{
    BLEInterface* iface = Connect(BLEInterface::kPortInterfaceType);
    Place(iface, 1, 6006);
    records->SetSensorReply(kRecordsFixedPoint);
    QVector<double> values;
    ASSERT_TRUE(iface->ReadSensorFactoryCalData(1, 1, values));
    EXPECT_EQ(values, (QVector<double>{1.0, -0.5, 3.0, 100.0}));
    // One group of four 4-byte values is 16 bytes, sent as the length 10 00 behind the command
    // bytes cb 01.
    EXPECT_EQ(records->SensorWrites().toHex(), QByteArray("cb011000"));
    // The device counts channels from 1, so index 1 is sent as channel 2.
    EXPECT_EQ(Sent(KavriBLEDriver::XferSpiDataCmd).front().channel, 2);

    Place(iface, 0, KavriSensor::kGateAdapterNewID);
    // For this sensor the 16 bytes are not a group of four: the first eight are one double and the
    // rest is ignored, so a single value comes back.
    records->SetSensorReply(kRecordsConstant + QByteArray(8, '\0'));
    values.clear();
    ASSERT_TRUE(iface->ReadSensorFactoryCalData(0, 1, values));
    EXPECT_EQ(values, (QVector<double>{0.1234}));
}

TEST_F(BLERecordsTest, RangeIndexIsSentAsTheDevicesRangeCode)
{
    struct Row
    {
        int type;
        QVector<int> codes;
    };
    // Indexes 0, 1 and 2 in turn.
    const std::vector<Row> rows = {
        {BLEInterface::kRangeCodeTypeA, {3, 4, 4}},
        {BLEInterface::kRangeCodeTypeB, {3, 4, 4}},
        {kRecordsRangeType, {1, 2, 3}},
    };
    BLEInterface* iface = Connect(kRecordsRangeType);
    for (const Row& row : rows)
    {
        iface->SetType(static_cast<ZData::InterfaceType::Enum>(row.type));
        // The old object must go first. Assigning straight away would install the new script and
        // then let the old destructor remove it.
        records.reset();
        records = std::make_unique<RecordsDevice>(device);
        for (int index = 0; index < 3; ++index)
            EXPECT_TRUE(iface->SetCurrentRange(0, index)) << row.type;
        // A negative index is refused before anything is sent, which the comparison with exactly
        // three codes confirms.
        EXPECT_FALSE(iface->SetCurrentRange(0, -1)) << row.type;
        EXPECT_EQ(records->RangeCodes(), row.codes) << row.type;
    }
    for (const SimulatedBLESensor::Command& c : Sent(KavriBLEDriver::SetRangeCmd))
        EXPECT_EQ(c.channel, 1);
}

TEST_F(BLERecordsTest, CurrentRangeIsThePositionOfTheRangeConstantInItsValues)
{
    BLEInterface* iface = Connect(kRecordsRangeType);
    // The constant starts at 1, the first value in Low:1:Mid:2:High:5, so the index is 0. The
    // value 5 is third and gives 2, while 4 is not listed and gives -1.
    EXPECT_EQ(iface->GetCurrentRangeIndex(0), 0);
    KavriMeasurement* range = SensorOn(iface, 0)->FindRangeMeasurement();
    range->GetMacro()->SetValue(5.0);
    EXPECT_EQ(iface->GetCurrentRangeIndex(0), 2);
    range->GetMacro()->SetValue(4.0);
    EXPECT_EQ(iface->GetCurrentRangeIndex(0), -1) << "a value outside the list";
    // Connected without a driver, since the answer comes from the sensor's measurements and not
    // from the device.
    BLEInterface* plain = Connect(kRecordsPairType, false);
    EXPECT_EQ(plain->GetCurrentRangeIndex(0), -1) << "a sensor without ranges";
    EXPECT_FALSE(iface->SetCurrentRange(1, 0)) << "no such channel";
}

TEST_F(BLERecordsTest, StoredConstantIsADoubleInItsRecordAndIsRestoredWithoutWritingBack)
{
    BLEInterface* iface = Connect(kRecordsOxygenType);
    ASSERT_TRUE(iface->WriteConstantValueToSensor(0.1234));
    // The record holds the plain eight bytes of the double, so 0.1234 reads back exactly and is
    // compared without a tolerance.
    EXPECT_EQ(records->Record(BLEInterface::kConstantRecord).toHex(), kRecordsConstant.toHex());
    double value = 0.0;
    ASSERT_TRUE(iface->ReadConstantValueFromSensor(value));
    EXPECT_EQ(value, 0.1234);

    // Each burst transfer starts with this command, so the difference in count shows how many
    // there were. Setting the constant during the restore must not trigger a store, which would
    // add a second one.
    const size_t writes = Sent(KavriBLEDriver::BurstStartCmd).size();
    ASSERT_TRUE(iface->RestoreConstantsFromDevice());
    EXPECT_EQ(SensorOn(iface, 0)->FindMeasurement(102)->GetConstantValue(), 0.1234);
    EXPECT_EQ(Sent(KavriBLEDriver::BurstStartCmd).size(), writes + 1) << "one read, no write";

    ASSERT_TRUE(iface->RemoveConstantValueFromSensor());
    EXPECT_FALSE(records->HasRecord(BLEInterface::kConstantRecord));
    // With the record removed the read must fail rather than answer a default value.
    EXPECT_FALSE(iface->ReadConstantValueFromSensor(value));
}

TEST_F(BLERecordsTest, PhotogateValidityBitsFollowTheAccessoryWhileItAnswers)
{
    BLEInterface* iface = Connect(BLEInterface::kPortInterfaceType);
    Place(iface, 0, KavriSensor::kGateAdapterNewID);
    KavriSensor* gate = SensorOn(iface, 0);
    records->SetGateStatus(0x00);
    // The result has 0x0B set whatever the accessory says. Bit 0x10 of its status is passed on as
    // bit 0x04, which turns 0x0B into 0x0F.
    EXPECT_EQ(iface->GetValidityBits(gate), 0x0B);
    records->SetGateStatus(0x10);
    EXPECT_EQ(iface->GetValidityBits(gate), 0x0F);
    records->SetGateStatus(-1);
    // With no answer from the accessory the result is -1, not a set of bits from the last good
    // status.
    EXPECT_EQ(iface->GetValidityBits(gate), -1);
}

TEST_F(BLERecordsTest, ValidityBitsOfOtherSensorsComeFromTheirCommand)
{
    BLEInterface* iface = Connect(BLEInterface::kPortInterfaceType);
    Place(iface, 1, 6006);
    records->SetSensorReply(QByteArray::fromHex("0501"));
    // The sensor's catalogue entry declares command 64, sent as the single byte 40. Its two-byte
    // answer 05 01 is read low byte first as 0x0105.
    EXPECT_EQ(iface->GetValidityBits(SensorOn(iface, 1)), 0x0105);
    EXPECT_EQ(records->SensorWrites().toHex(), QByteArray("40"));
    Place(iface, 0, 1128);
    // This sensor's bits come from a one-sample read instead: the 20 in the fifth byte comes out
    // as 2.
    records->SetOneSample(QByteArray::fromHex("00000000200000"));
    EXPECT_EQ(iface->GetValidityBits(SensorOn(iface, 0)), 2);
    EXPECT_EQ(iface->GetValidityBits(nullptr), -1);
}

TEST_F(BLERecordsTest, RawUserCalibrationOfAPortSensorTravelsBehindItsCommand)
{
    BLEInterface* iface = Connect(BLEInterface::kPortInterfaceType);
    Place(iface, 0, 6006);
    const QByteArray block(20, 'u');
    ASSERT_TRUE(iface->WriteRawUserCalDataToSensor(0, block.size(), block.constData()));
    // The command bytes c3 c5 are followed by the length, 20 as 14 00, and then the block itself.
    EXPECT_EQ(records->SensorWrites(), QByteArray::fromHex("c3c51400") + block);

    records->SetSensorReply(block);
    QByteArray read(block.size(), '\0');
    ASSERT_TRUE(iface->ReadRawUserCalDataFromSensor(0, read.size(), read.data()));
    EXPECT_EQ(read, block);
    // Compared at the end because the earlier write is still in the list. Reading uses cb in place
    // of c3, with the same length behind it.
    EXPECT_TRUE(records->SensorWrites().endsWith(QByteArray::fromHex("cbc51400")));
}

TEST_F(BLERecordsTest, RawUserCalibrationElsewhereAnswersWhatStoringTheChannelDid)
{
    BLEInterface* iface = Connect(kRecordsPairType);
    // On this interface the caller's data is not used, so no bytes and a null pointer will do. The
    // record is built from the sensor's current calibrations: two of 18 bytes and an offset of 6.
    EXPECT_TRUE(iface->WriteRawUserCalDataToSensor(0, 0, nullptr));
    EXPECT_EQ(records->Record(BLEInterface::kUserCalRecord).size(), 2 * 18 + 6);
    EXPECT_TRUE(iface->WriteRawUserCalDataToSensor(1, 0, nullptr)) << "nothing to store";
    EXPECT_FALSE(iface->WriteRawUserCalDataToSensor(2, 0, nullptr)) << "no such channel";
    records->SetRecord(BLEInterface::kUserCalRecord, QByteArray());
    // Takes the place of the script of RecordsDevice, so the records are out of play from here.
    // Burst moves are refused and other commands get the simulated sensor's own answers.
    device->SetScript(
        [](const SimulatedBLESensor::Command& c) -> std::optional<SimulatedBLESensor::Reply>
        {
            if (c.code != KavriBLEDriver::XferBurstRamCmd)
                return std::nullopt;
            SimulatedBLESensor::Reply refused;
            refused.status = 1;
            return refused;
        });
    EXPECT_FALSE(iface->WriteRawUserCalDataToSensor(0, 0, nullptr)) << "the device refused the record";
}

TEST_F(BLERecordsTest, IonSelectiveChoiceIsStoredAndRestored)
{
    BLEInterface* iface = Connect(BLEInterface::kIonSelectiveType);
    KavriSensor* sensor = SensorOn(iface, 0);
    ASSERT_TRUE(iface->SaveUserCalsToDevice());
    // The record is one byte, the ID of the chosen measurement. Without any choice made, that is
    // the catalogue's default, 3.
    EXPECT_EQ(records->Record(BLEInterface::kIonSelectiveRecord).toHex(), QByteArray("03"));

    records->SetRecord(BLEInterface::kIonSelectiveRecord, QByteArray::fromHex("04"));
    ASSERT_TRUE(iface->RestoreUserCalsFromDevice());
    // The choice has to move as a whole: measurement 4 becomes visible, streams data and is the
    // default, and the other two lose all three properties.
    for (int id : {3, 4, 5})
    {
        KavriMeasurement* m = sensor->FindMeasurement(id);
        const bool chosen = id == 4;
        EXPECT_EQ(m->IsInternal(), !chosen) << id;
        EXPECT_EQ(m->IsDataStreamEnabled(), chosen) << id;
        EXPECT_EQ(m->IsDefaultMeasurement(), chosen) << id;
    }
    // The stored byte is overwritten first, so that the 04 found afterwards must have been written
    // by the update.
    records->SetRecord(BLEInterface::kIonSelectiveRecord, QByteArray::fromHex("00"));
    ASSERT_TRUE(iface->UpdateStoredSensorProperties());
    EXPECT_EQ(records->Record(BLEInterface::kIonSelectiveRecord).toHex(), QByteArray("04"));
}

namespace
{
// Answers the manager's query with false for one measurement ID and leaves the answer for other
// measurements as it came.
struct RecordsMeasurementVeto : ZEventHandlerHost
{
    int vetoed = 0;
    void OnQuery(Vorlan::IVorlan&, Vorlan::MeasurementQueryEventArgs& args)
    {
        if (args.GetMeasurement()->GetMeasurementID() == vetoed)
            args.SetAnswer(false);
    }
};
} // namespace

TEST_F(BLERecordsTest, AMeasurementThatMayNotBeRemovedStaysEnabled)
{
    BLEInterface* iface = Connect(BLEInterface::kIonSelectiveType);
    RecordsMeasurementVeto veto;
    veto.vetoed = 3;
    hardware->CanRemoveMeasurement.AddDelegate(MakeDelegate(&veto, &RecordsMeasurementVeto::OnQuery));
    // The device asks for measurement 5, which would normally make 3 internal. The veto stops that
    // part, while 5 is still brought in.
    records->SetRecord(BLEInterface::kIonSelectiveRecord, QByteArray::fromHex("05"));
    ASSERT_TRUE(iface->RestoreUserCalsFromDevice());
    KavriSensor* sensor = SensorOn(iface, 0);
    // The vetoed measurement stays out of the internal ones, but its data stream is off.
    EXPECT_FALSE(sensor->FindMeasurement(3)->IsInternal());
    EXPECT_FALSE(sensor->FindMeasurement(3)->IsDataStreamEnabled());
    EXPECT_TRUE(sensor->FindMeasurement(4)->IsInternal());
    EXPECT_FALSE(sensor->FindMeasurement(5)->IsInternal());
}

TEST_F(BLERecordsTest, PassThroughCommandsReachTheSensorsPort)
{
    BLEInterface* iface = Connect(BLEInterface::kPortInterfaceType);
    Place(iface, 1, 6006);
    ASSERT_TRUE(iface->TareSensor(1));
    unsigned char sample[2] = {};
    records->SetSensorReply(QByteArray::fromHex("beef"));
    ASSERT_TRUE(iface->ReadOneSpiSampleFromSensor(1, 2, sample));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(sample), 2).toHex(), QByteArray("beef"));
    ASSERT_TRUE(iface->SetDigitalAdapterMode(SensorOn(iface, 1), 0x0302, 1));
    // The mode 0x0302 goes out behind 09, low byte first. Length 1 sends 02 and length 9 is held
    // to the two bytes there are, 02 03.
    ASSERT_TRUE(iface->SetDigitalAdapterMode(SensorOn(iface, 1), 0x0302, 9));
    // The tare command gives 0e 21. The sample read between them adds nothing here, because it
    // reads without sending a command.
    EXPECT_EQ(records->SensorWrites().toHex(), QByteArray("0e21"
                                                          "0902"
                                                          "090203"));
    for (const SimulatedBLESensor::Command& c : Sent(KavriBLEDriver::XferSpiDataCmd))
        EXPECT_EQ(c.channel, 2);
}

TEST_F(BLERecordsTest, WithoutADriverEveryDeviceOperationFails)
{
    // The sensor is still placed on its channel, so the failures below come from the lack of a
    // driver and not from an empty channel.
    BLEInterface* iface = Connect(kRecordsPairType, false);
    KavriSensor* sensor = SensorOn(iface, 0);
    ASSERT_NE(sensor, nullptr);
    double value = 0.0;
    QVector<double> values;
    unsigned char buffer[4] = {};
    EXPECT_FALSE(iface->SaveUserCalForChannel(0));
    EXPECT_FALSE(iface->RestoreUserCalForChannel(0));
    EXPECT_FALSE(iface->SaveUserCalsToDevice());
    EXPECT_FALSE(iface->RestoreUserCalsFromDevice());
    EXPECT_FALSE(iface->RestoreConstantsFromDevice());
    EXPECT_FALSE(iface->UpdateStoredSensorProperties());
    EXPECT_FALSE(iface->RemoveUserCalForChannel(0));
    EXPECT_FALSE(iface->ReadSensorFactoryCalData(0, 1, values));
    EXPECT_FALSE(iface->TareSensor(0));
    EXPECT_FALSE(iface->ReadRawUserCalDataFromSensor(0, 4, buffer));
    EXPECT_FALSE(iface->WriteRawUserCalDataToSensor(0, 4, buffer));
    EXPECT_FALSE(iface->ReadSpiDataFromSensor(0, 4, buffer));
    EXPECT_FALSE(iface->WriteSpiDataToSensor(0, 4, buffer));
    EXPECT_FALSE(iface->ReadOneSpiSampleFromSensor(0, 4, buffer));
    EXPECT_FALSE(iface->ReadConstantValueFromSensor(value));
    EXPECT_FALSE(iface->WriteConstantValueToSensor(1.0));
    EXPECT_FALSE(iface->RemoveConstantValueFromSensor());
    EXPECT_FALSE(iface->SetCurrentRange(0, 0));
    EXPECT_FALSE(iface->SetDigitalAdapterMode(sensor, 1, 1));
    EXPECT_EQ(iface->GetValidityBits(sensor), -1);
    // The failed factory read must not have added values to the caller's list.
    EXPECT_TRUE(values.isEmpty());
}
