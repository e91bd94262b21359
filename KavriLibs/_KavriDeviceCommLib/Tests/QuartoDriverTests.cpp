/*
 * Checks the bytes and transfers that two drivers for the same command set produce, one over a
 * serial port and one over USB. Each fixture joins a driver to a fake device, and the tests send
 * six-byte command blocks and compare what the device received or what the driver handed back.
 * Sampling has state: a start command opens it, and a stop command or a full queue ends it, after
 * which asking for samples fails.
 */
#include "DeviceSettingsSandbox.h"
#include "FakeQuartoSerialDevice.h"
#include "FakeQuartoUsbDevice.h"
#include "LogRecorder.h"
#include "QuartoSerialDriver.h"
#include "QuartoUSBDriver.h"
#include "SerialPort.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using KavriTest::FakeQuartoSerialDevice;
using KavriTest::FakeQuartoUsbDevice;

namespace
{
// The device is declared before the driver, so the driver is destroyed first, while the USB driver
// it was given still exists.
class QuartoUsbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(mDevice.Driver(), nullptr);
        mDriver.SetUsbDriver(mDevice.Driver());
    }

    // Sends a command without data in either direction, so the result depends on the command block
    // alone.
    bool Send(std::initializer_list<unsigned char> bytes)
    {
        const std::vector<unsigned char> cdb(bytes);
        return mDriver.SendQuartonRequest(cdb.data(), true, nullptr, 0, nullptr, 0);
    }

    FakeQuartoUsbDevice mDevice;
    QuartoUSBDriver mDriver;
};

// Member order matters: the driver keeps a pointer to the port, so it is declared last and
// destroyed first. The port name has to be in the settings before OpenPort, which refuses names
// outside the port list.
class QuartoSerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDevice.Peer().IsValid());
        mSettings.SetExtraPortNames({mDevice.Peer().PortName()});
        ASSERT_TRUE(mPort.OpenPort(mDevice.Peer().PortName()));
    }

    KavriTest::DeviceSettingsSandbox mSettings;
    FakeQuartoSerialDevice mDevice;
    SerialPort mPort;
    QuartoSerialDriver mDriver{&mPort};
};

// Appends byte by byte because command blocks contain zeros, at which a conversion from a C string
// would stop.
QByteArray Bytes(std::initializer_list<unsigned char> bytes)
{
    QByteArray out;
    for (unsigned char byte : bytes)
        out.append(char(byte));
    return out;
}
} // namespace

TEST_F(QuartoSerialTest, GeneratorCommandsGoOutAsTheirCommandBlocks)
{
    struct Row
    {
        const char* name;
        std::function<bool(QuartoDriver&)> send;
        QByteArray cdb;
    };
    // The numbers show the scaling. 1.5 Hz goes out as 0x05DC, which is 1500, so the unit is a
    // thousandth of a hertz, high byte first. DC voltage is sent with its sign reversed: 5.0 V
    // gives 0x8001, which is -32767 as a signed 16-bit value. -6.0 V gives 0x7FFF, which is 32767,
    // the same size as for five volts, so larger voltages are limited there and do not wrap.
    const Row rows[] = {
        {"1.5 Hz", [](QuartoDriver& d) { return d.SetOutputFrequency(1.5); },
         Bytes({0x0D, 0, 0, 0x05, 0xDC, 0})},
        {"6.0 V AC", [](QuartoDriver& d) { return d.SetOutputACAmplitude(6.0); },
         Bytes({0x0E, 0x0F, 0xFF, 0, 0, 0})},
        {"5.0 V DC", [](QuartoDriver& d) { return d.SetOutputDCVoltage(5.0); },
         Bytes({0x11, 0x80, 0x01, 0, 0, 0})},
        {"-6.0 V DC", [](QuartoDriver& d) { return d.SetOutputDCVoltage(-6.0); },
         Bytes({0x11, 0x7F, 0xFF, 0, 0, 0})},
        {"waveform", [](QuartoDriver& d) { return d.SetOutputWaveform(QuartoWaveType(3)); },
         Bytes({0x0F, 3, 0, 0, 0, 0})},
        {"off", [](QuartoDriver& d) { return d.SetOutputOff(); }, Bytes({0x10, 0, 0, 0, 0, 0})},
    };
    // The device keeps all it has received, so the expected bytes grow with each row. Comparing
    // the whole stream also catches stray bytes between two commands.
    QByteArray expected;
    for (const Row& row : rows)
    {
        EXPECT_TRUE(row.send(mDriver)) << row.name;
        expected += row.cdb;
        ASSERT_TRUE(mDevice.WaitForReceived(expected.size())) << row.name;
        EXPECT_EQ(mDevice.Received(), expected) << row.name;
    }
}

TEST_F(QuartoSerialTest, ConnectSendsTheOneByteInquiryAndNeedsAKnownRevision)
{
    EXPECT_TRUE(mDriver.Connect());
    EXPECT_EQ(mDevice.Received(), Bytes({1}));

    mDevice.SetInquiryAnswer(FakeQuartoUsbDevice::InquiryAnswer("MAKER", "QUARTO", "X1.0"));
    EXPECT_FALSE(mDriver.Connect());
    // The revision is an accepted one again, so it is the cut to 33 bytes that makes this answer
    // fail.
    mDevice.SetInquiryAnswer(FakeQuartoUsbDevice::InquiryAnswer("MAKER", "QUARTO", "U1.0").left(33));
    EXPECT_FALSE(mDriver.Connect());
    EXPECT_FALSE(QuartoSerialDriver(nullptr).Connect());
}

TEST_F(QuartoSerialTest, DataOfAnOutCommandIsAcceptedOnlyWithAZeroStatus)
{
    KavriTest::LogRecorder log;
    const unsigned char cdb[6] = {0x03, 0, 0, 0, 4, 0};
    unsigned char data[4] = {9, 8, 7, 6};
    // Tells the fake that command 0x03 is followed by four data bytes and which status to answer.
    // The length 4 also stands in the fifth byte of the command block.
    mDevice.ExpectData(0x03, 4, 0);
    EXPECT_TRUE(mDriver.SendQuartonRequest(cdb, true, data, 4, nullptr, 500));
    mDevice.ExpectData(0x03, 4, 2);
    EXPECT_FALSE(mDriver.SendQuartonRequest(cdb, true, data, 4, nullptr, 500));
    EXPECT_EQ(
        log.Lines().filter(QStringLiteral("Failed to read Quarton cmd status: CDB=0x03, status=2")).size(),
        1);
    // Both rounds appear in full, ten bytes each: the status comes only after the data, so a
    // refused command has still sent its data.
    EXPECT_EQ(mDevice.Received(), Bytes({3, 0, 0, 0, 4, 0, 9, 8, 7, 6, 3, 0, 0, 0, 4, 0, 9, 8, 7, 6}));
}

TEST_F(QuartoSerialTest, SamplesAreReadFromThePortWhileSampling)
{
    const unsigned char start[6] = {QuartoDriver::kCommandStart, 0, 0, 0, 0, 0};
    const unsigned char stop[6] = {QuartoDriver::kCommandStop, 0, 0, 0, 0, 0};
    ASSERT_TRUE(mDriver.SendQuartonRequest(start, true, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(mDevice.Peer().Write(QByteArray("\x21\x22\x23", 3)));
    QByteArray got;
    QDeadlineTimer deadline(2000);
    // A read may succeed with a count of zero or with only some of the bytes, so the pieces are
    // gathered until all three are there or the time is up.
    while (got.size() < 3 && !deadline.hasExpired())
    {
        char buffer[16];
        long count = 0;
        ASSERT_TRUE(mDriver.GetSampleData(buffer, sizeof(buffer), &count));
        got.append(buffer, int(count));
    }
    EXPECT_EQ(got, QByteArray("\x21\x22\x23", 3));
    ASSERT_TRUE(mDriver.SendQuartonRequest(stop, true, nullptr, 0, nullptr, 0));
    char buffer[4];
    long count = 0;
    // Once sampling has stopped, a read answers false, which sets it apart from a read that merely
    // found nothing yet.
    EXPECT_FALSE(mDriver.GetSampleData(buffer, sizeof(buffer), &count));
}

TEST_F(QuartoUsbTest, TheInquiryIsAVendorRequestWithTheLengthInTheIndex)
{
    QString vendor;
    QString product;
    QString revision;
    EXPECT_TRUE(mDriver.Inquiry(vendor, product, revision));
    EXPECT_EQ(vendor, QStringLiteral("MAKER"));
    EXPECT_EQ(product, QStringLiteral("QUARTO"));
    EXPECT_EQ(revision, QStringLiteral("U1.0"));
    const auto controls = mDevice.Device().Controls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].request, 0x12);
    EXPECT_EQ(controls[0].value, 0);
    // The high byte 0x24 is 36, the same number as the length of the transfer; the low byte stays
    // zero.
    EXPECT_EQ(controls[0].index, 0x2400);
    EXPECT_EQ(controls[0].length, 36);

    mDevice.SetInquiryAnswer(FakeQuartoUsbDevice::InquiryAnswer("MAKER", "QUARTO", "X1.0"));
    EXPECT_FALSE(mDriver.Inquiry(vendor, product, revision));
    // A refused answer leaves the caller's strings alone: the revision is still that of the first
    // inquiry, not X1.0.
    EXPECT_EQ(revision, QStringLiteral("U1.0"));
}

TEST_F(QuartoUsbTest, AnOverflowLeavesTheDataAndFifteenMarkerBytes)
{
    ASSERT_TRUE(Send({QuartoDriver::kCommandStart, 1, 0, 0, 0, 0}));
    // Starting clears a halt on the sample endpoint exactly once, before the blocks below are
    // queued.
    EXPECT_EQ(mDevice.Device().ClearHaltCount(QuartoUSBDriver::kSampleEndpoint), 1);
    // As many blocks as the queue has room for on paper. The last one is not stored, so the reads
    // below expect one block less, followed by the marker bytes.
    const int blocks = int(QuartoUSBDriver::kQueueCapacity / QuartoUSBDriver::kReadBlockSize);
    for (int i = 0; i < blocks; ++i)
        mDevice.Device().QueueBulkIn(QByteArray(QuartoUSBDriver::kReadBlockSize, '\x11'));
    QDeadlineTimer deadline(5000);
    // Nobody sends a stop here: the overflow itself must end sampling.
    while (mDriver.IsSampling() && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(mDriver.HasOverflow());

    // The read-data command is answered from the queue.
    const unsigned char read[6] = {QuartoDriver::kCommandReadData, 0, 0, 0, 0, 0};
    std::vector<char> all(QuartoUSBDriver::kQueueCapacity);
    int got = 0;
    EXPECT_TRUE(mDriver.SendQuartonRequest(read, false, all.data(), int(all.size()), &got, 0));
    const int data = (blocks - 1) * QuartoUSBDriver::kReadBlockSize;
    ASSERT_EQ(got, data + 15);
    EXPECT_EQ(QByteArray(all.data(), data), QByteArray(data, '\x11'));
    EXPECT_EQ(QByteArray(all.data() + data, 15), QByteArray(15, '\x62'));
    long count = 0;
    // The command above emptied the queue and sampling is over, so even a request for one byte
    // fails.
    EXPECT_FALSE(mDriver.GetSampleData(all.data(), 1, &count));
}

TEST_F(QuartoUsbTest, TheStopCommandEndsSampling)
{
    ASSERT_TRUE(Send({QuartoDriver::kCommandStart, 0, 0, 0, 0, 0}));
    mDevice.Device().QueueBulkIn(QByteArray("sample"));
    ASSERT_TRUE(Send({QuartoDriver::kCommandStop, 0, 0, 0, 0, 0}));
    QDeadlineTimer deadline(5000);
    // Sampling may end a little after the stop command returns, so the state is polled with a
    // limit.
    while (mDriver.IsSampling() && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_FALSE(mDriver.IsSampling());
    // A requested stop must not be taken for a failed read.
    EXPECT_FALSE(mDriver.HasReadError());
    // A driver that was never given a USB driver refuses the command. The temporary vector lives
    // until the end of the whole expression, so its pointer stays valid during the call.
    EXPECT_FALSE(QuartoUSBDriver().SendQuartonRequest(std::vector<unsigned char>(6).data(), true, nullptr, 0,
                                                      nullptr, 0));
}
