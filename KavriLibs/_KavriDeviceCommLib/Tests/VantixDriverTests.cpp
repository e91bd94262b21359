/*
 * Exercises the driver of a digital-sensor interface against a simulated device, over the cable
 * and behind a wireless link. Commands travel as signed blocks on bulk endpoints if the device
 * names them, otherwise as plain control requests, and the tests compare the recorded fields.
 * Sample data runs the other way: a thread, or the test itself, feeds the stream to the driver,
 * which sorts it into port queues emptied with GetSampleData. The device must be set and the
 * command endpoints queried before the queues are created and sampling starts.
 */
#include "DataSheet.h"
#include "DeviceSettingsSandbox.h"
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "FakeVantixDevice.h"
#include "LibUsbDriverMgr.h"
#include "LogRecorder.h"
#include "RawDataSheetHook.h"
#include "RecordingUsbHandler.h"
#include "SkyhopLinkSimulator.h"
#include "SkyhopUsbDriver.h"
#include "UsbDeviceIDs.h"
#include "VantixDriver.h"
#include "SensorIDConfirmation.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using KavriTest::FakeVantixDevice;
using Reply = KavriTest::FakeVantixDevice::Reply;

namespace
{
constexpr int kVantixTestProduct = 5;

// Takes ints so that tests can mix numbers and characters; the mask keeps the low byte of each.
QByteArray VantixBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v & 0xFF));
    return bytes;
}

// Gives the ID as the device sends it, low byte first: 19999 is 0x4E1F and becomes 1F 4E.
QByteArray VantixId(int id)
{
    return VantixBytes({id & 0xFF, id >> 8});
}

// A valid data sheet of sensor 19999, 144 bytes with its 8-byte header.
QByteArray VantixSheet()
{
    static const unsigned char kSheet[] = {
        0x1F, 0x4E, 0x00, 0x01, 0x90, 0x00, 0x00, 0x00, 0x03, 0x00, 0x32, 0x2E, 0x30, 0x31, 0x54, 0x53,
        0x54, 0x2D, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
        0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
        0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x54, 0x65, 0x73, 0x74, 0x20, 0x53,
        0x65, 0x6E, 0x73, 0x6F, 0x72, 0x00, 0x05, 0x00, 0x00, 0x80, 0x64, 0x00, 0x00, 0x00, 0x14, 0x00,
        0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x4D, 0x31, 0x00, 0x6D,
        0x00, 0x03, 0x0A, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0xC0, 0xFD, 0xFF, 0x00, 0x20, 0x00,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x0F, 0x00, 0x80, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0xF6, 0xFF,
        0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xFB, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x06, 0xEC, 0xFF, 0xFF};
    return QByteArray(reinterpret_cast<const char*>(kSheet), int(sizeof kSheet));
}

// A digital-sensor interface on the fake bus, opened by the cable manager, and its driver.
class VantixDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        mMgr = std::make_unique<LibUsbDriverMgr>(mBus.CreateBackend());
    }
    void TearDown() override
    {
        // The driver uses a device opened by the manager, so it is destroyed before the manager.
        mDriver.reset();
        mMgr.reset();
    }

    // The owner's order: device, command endpoints, port queues.
    void Open(int ports, bool thread = false, bool endpoints = true)
    {
        mDevice = std::make_unique<FakeVantixDevice>(mBus, kVantixTestProduct, ports);
        // This has to be settled before GetCmdEndpoints asks the device below.
        mDevice->SetNamesEndpoints(endpoints);
        mMgr->SetRescanBudget(1);
        // A failing ASSERT here leaves Open but not the calling test, which would then go on
        // without a driver.
        ASSERT_TRUE(mMgr->CheckDevices(&mHandler));
        ASSERT_NE(mHandler.LastAdded(), nullptr);
        mDriver = std::make_unique<VantixDriver>(thread);
        mDriver->SetDevice(mHandler.LastAdded());
        // Waits are recorded instead of slept, which keeps the retry tests fast and lets them
        // compare the exact pauses.
        mDriver->SetSleeper([this](int ms) { mWaits.push_back(ms); });
        EXPECT_EQ(mDriver->GetCmdEndpoints(), endpoints);
        ASSERT_TRUE(mDriver->CreateSampleQueues(ports));
    }

    // Removes up to size bytes from the port's queue and returns those that were there, possibly
    // none. The result of GetSampleData is ignored, so tests that care about it call the driver
    // directly.
    QByteArray Take(int port, long size = 4096)
    {
        QByteArray bytes(int(size), '\0');
        long count = 0;
        mDriver->GetSampleData(port, bytes.data(), size, 1, &count);
        return bytes.left(int(count));
    }

    KavriTest::FakeUsbBus mBus;
    KavriTest::RecordingUsbHandler mHandler;
    std::unique_ptr<LibUsbDriverMgr> mMgr;
    std::unique_ptr<FakeVantixDevice> mDevice;
    std::unique_ptr<VantixDriver> mDriver;
    std::vector<int> mWaits;
};
} // namespace

TEST_F(VantixDriverTest, CommandsTravelAsBlocksOnTheNamedEndpoints)
{
    Open(2);
    EXPECT_EQ(mDriver->GetCommandOutEndpoint(), FakeVantixDevice::kCommandOutEndpoint);
    EXPECT_EQ(mDriver->GetCommandInEndpoint(), FakeVantixDevice::kCommandInEndpoint);

    // Transfers are counted from here, so whatever Open sent does not matter.
    const std::vector<QByteArray> before = mDevice->Usb()->BulkOut();
    ASSERT_TRUE(mDriver->WriteBuffer(3, VantixDriver::kUserCalibrationBuffer, "abc", 3));
    mDevice->QueueReplies(VantixDriver::kBufferRequest, {Reply::Data("xy")});
    char buffer[8] = {};
    int actual = 0;
    ASSERT_TRUE(mDriver->ReadBuffer(3, 1, buffer, 8, &actual));
    EXPECT_EQ(QByteArray(buffer, actual), QByteArray("xy"));

    const std::vector<QByteArray> sent = mDevice->Usb()->BulkOut();
    // Three transfers are new: the block and the data of the write, then the block of the read,
    // whose answer comes in on the other endpoint.
    ASSERT_EQ(sent.size(), before.size() + 3);
    const QByteArray outBlock = sent[before.size()];
    const QByteArray inBlock = sent[before.size() + 2];
    EXPECT_EQ(outBlock.mid(0, 2), VantixBytes({0x57, 0x13}));
    // After the signature and two bytes left unchecked come the direction, the request, and value,
    // index and length as 16-bit numbers, low byte first. Here that is out, 0xC3, buffer 197, port
    // 3 and 3 bytes.
    EXPECT_EQ(outBlock.mid(4), VantixBytes({0x00, 0xC3, 197, 0, 3, 0, 3, 0}));
    EXPECT_EQ(sent[before.size() + 1], QByteArray("abc"));
    // The read has the direction 0x80 and asks for the full buffer of 8 bytes, although 2 arrive.
    EXPECT_EQ(inBlock.mid(4), VantixBytes({0x80, 0xC3, 1, 0, 3, 0, 8, 0}));
    EXPECT_TRUE(mDevice->Usb()->Controls().size() == 1) << "only the endpoint query is a control transfer";
}

TEST_F(VantixDriverTest, WithoutNamedEndpointsRequestsStayPlain)
{
    Open(1, false, false);
    mDevice->QueueReplies(VantixDriver::kFirmwareVersionRequest,
                          {Reply::Data(VantixBytes({2, 7, 'v', '1'}))});
    long major = 0;
    long minor = 0;
    char text[8] = {};
    ASSERT_TRUE(mDriver->GetFirmwareVersion(major, minor, text, sizeof text));
    // The first two bytes of the answer are the major and minor number, and the rest is the text.
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 7);
    EXPECT_STREQ(text, "v1");
    EXPECT_TRUE(mDevice->Usb()->BulkOut().empty());
    // In the USB standard 0xC2 is a vendor request from the device, addressed to an endpoint.
    EXPECT_EQ(mDevice->Usb()->Controls().back().requestType, 0xC2);
}

TEST_F(VantixDriverTest, StatusBlocksDecideTheAnswer)
{
    Open(2);
    // Nine bytes are announced for a buffer of eight, which has to fail instead of being cut
    // short.
    Reply moreThanAsked = Reply::Data(QByteArray(9, 'x'));
    moreThanAsked.overrun = true;
    Reply badSignature = Reply::Data("ab");
    badSignature.signature = 0x1234;
    Reply badStatus = Reply::Data("ab");
    badStatus.statusWord = 1;
    const struct
    {
        const char* what;
        Reply reply;
        bool answer;
        int actual;
    } rows[] = {
        {"two bytes", Reply::Data("ab"), true, 2},
        {"nothing announced sets the count to 0", Reply::Data(QByteArray()), true, 0},
        {"more announced than asked", moreThanAsked, false, 99},
        {"wrong signature", badSignature, false, 99},
        {"status word not 0", badStatus, false, 99},
        {"no status", Reply::Failure(), false, 99},
    };
    for (const auto& row : rows)
    {
        mDevice->QueueReplies(VantixDriver::kOneSampleRequest, {row.reply});
        char buffer[8] = {};
        // 99 tells a count that was left alone from one that was set: the failing rows must not
        // touch it, while an empty answer sets it to 0.
        int actual = 99;
        EXPECT_EQ(mDriver->VendorRequestIn(VantixDriver::kOneSampleRequest, 0, 1, buffer, 8, &actual),
                  row.answer)
            << row.what;
        EXPECT_EQ(actual, row.actual) << row.what;
    }

    Reply announcedOnOut;
    // The first command gets a plain status and succeeds; the second gets one that announces a
    // byte, which makes no sense for a command that sends.
    announcedOnOut.announced = 1;
    mDevice->QueueReplies(VantixDriver::kSensorCommandRequest, {Reply(), announcedOnOut});
    EXPECT_TRUE(mDriver->SendCommand(1, VantixDriver::kTareCommand));
    EXPECT_FALSE(mDriver->SendCommand(1, VantixDriver::kTareCommand))
        << "an OUT status must announce nothing";
}

TEST_F(VantixDriverTest, TheSensorIDIsTakenAfterFourEqualReads)
{
    const QByteArray shortAnswer = VantixBytes({7});
    // Each row gives the replies, the resulting ID, the number of reads and the waits between
    // them. In the first, 5 starts a run and 7 replaces it, so the fourth equal read is the fifth
    // in all. Good reads are followed by 50 ms and bad ones by 100 ms, the third failure in a row
    // by 1000 ms. In the last, 9 is counted at reads 1, 3, 5 and 6, as the bad reads between do
    // not reset the run.
    const struct
    {
        const char* what;
        std::vector<Reply> replies;
        int id;
        int reads;
        std::vector<int> waits;
    } rows[] = {
        {"5, 7, 7, 7, 7",
         {Reply::Data(VantixId(5)), Reply::Data(VantixId(7)), Reply::Data(VantixId(7)),
          Reply::Data(VantixId(7)), Reply::Data(VantixId(7))},
         7,
         5,
         {50, 50, 50, 50}},
        {"four failures", std::vector<Reply>(4, Reply::Failure()), 0, 4, {100, 100, 1000}},
        {"a failure or a short answer keeps the run",
         {Reply::Data(VantixId(9)), Reply::Failure(), Reply::Data(VantixId(9)), Reply::Data(shortAnswer),
          Reply::Data(VantixId(9)), Reply::Data(VantixId(9))},
         9,
         6,
         {50, 100, 50, 100, 50}},
    };
    Open(2);
    for (const auto& row : rows)
    {
        // The waits add up across calls, so they are cleared for each row.
        mWaits.clear();
        const int before = mDevice->Count(VantixDriver::kSensorIdRequest);
        mDevice->QueueReplies(VantixDriver::kSensorIdRequest, row.replies);
        EXPECT_EQ(mDriver->GetSensorID(1), row.id) << row.what;
        EXPECT_EQ(mDevice->Count(VantixDriver::kSensorIdRequest) - before, row.reads) << row.what;
        EXPECT_EQ(mWaits, row.waits) << row.what;
    }

    // The answers 1, 2, 1, 2 and so on never form a run of two, so the read limit ends the attempt
    // and the ID is 0.
    std::vector<Reply> alternating;
    for (int i = 0; i < 12; ++i)
        alternating.push_back(Reply::Data(VantixId(i % 2 + 1)));
    mDevice->QueueReplies(VantixDriver::kSensorIdRequest, alternating);
    const int before = mDevice->Count(VantixDriver::kSensorIdRequest);
    EXPECT_EQ(mDriver->GetSensorID(1), 0);
    EXPECT_EQ(mDevice->Count(VantixDriver::kSensorIdRequest) - before, SensorIDConfirmation::kMaxReads);
}

TEST_F(VantixDriverTest, InvalidDataSheetHeadersAreReadAgain)
{
    // The hook is global and is taken out again at the end of the test; without it the sheet could
    // not be turned into attributes.
    DataSheet::InstallCatalogueHook();
    const QByteArray good = VantixSheet().left(8);
    // A header is four 16-bit numbers, low byte first: ID, maximum, size and extended size. 28,673
    // is 0x7001 and stands as 01 70; 8,193 is 0x2001 and stands as 01 20. Each row spoils one
    // field and keeps the others valid.
    const struct
    {
        const char* what;
        QByteArray header;
    } bad[] = {
        {"ID 0", VantixBytes({0, 0, 0, 1, 0x90, 0, 0, 0})},
        {"ID 28,673", VantixBytes({0x01, 0x70, 0, 1, 0x90, 0, 0, 0})},
        {"maximum 3", VantixBytes({0x1F, 0x4E, 3, 0, 0x90, 0, 0, 0})},
        {"maximum 8,193", VantixBytes({0x1F, 0x4E, 0x01, 0x20, 0x90, 0, 0, 0})},
        {"size 8,193", VantixBytes({0x1F, 0x4E, 0, 1, 0x01, 0x20, 0, 0})},
        {"extended size 8,193", VantixBytes({0x1F, 0x4E, 0, 1, 0x90, 0, 0x01, 0x20})},
    };
    Open(2);
    mDevice->SetDataSheet(2, VantixSheet());
    for (const auto& row : bad)
    {
        const int before = mDevice->Count(VantixDriver::kSensorIdRequest);
        // Only the first answer is spoiled; later reads fall back on the valid sheet set above.
        mDevice->QueueReplies(VantixDriver::kSensorIdRequest, {Reply::Data(row.header)});
        QDomDocument document;
        QDomElement sensor = document.createElement("Sensor");
        EXPECT_TRUE(mDriver->GetSensorDataSheet(2, sensor)) << row.what;
        EXPECT_EQ(sensor.attribute("ID"), "19999") << row.what;
        const auto commands = mDevice->Commands();
        // The three reads are the bad header, the good header and the whole sheet. Header and
        // sheet share one request and differ in the length asked for.
        EXPECT_EQ(mDevice->Count(VantixDriver::kSensorIdRequest) - before, 3) << row.what;
        EXPECT_EQ(commands.back().length, 144) << row.what;
    }

    // Five bad headers, or five sheets that do not parse, give up.
    mDevice->QueueReplies(VantixDriver::kSensorIdRequest, std::vector<Reply>(5, Reply::Data(bad[0].header)));
    QDomDocument document;
    QDomElement sensor = document.createElement("Sensor");
    EXPECT_FALSE(mDriver->GetSensorDataSheet(2, sensor));
    QByteArray broken = VantixSheet();
    // Byte 140 lies behind the 8-byte header, so the header still passes and the failure comes
    // from parsing the sheet.
    broken[140] = char(broken[140] ^ 0x55);
    mDevice->SetDataSheet(2, broken);
    const int before = mDevice->Count(VantixDriver::kSensorIdRequest);
    EXPECT_FALSE(mDriver->GetSensorDataSheet(2, sensor));
    // The good header is read once, and then only the sheet is asked for again until the attempts
    // run out.
    EXPECT_EQ(mDevice->Count(VantixDriver::kSensorIdRequest) - before, 1 + VantixDriver::kDataSheetAttempts);
    EXPECT_FALSE(sensor.hasAttribute("ID"));
    RawDataSheetHook::Install(nullptr);
}

TEST_F(VantixDriverTest, StartCodesGoOutAsOneRequest)
{
    Open(3);
    // 0xFFFF marks a port that is not to be started. With no port left, starting succeeds without
    // a request and sampling stays off.
    const unsigned short none[] = {0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_TRUE(mDriver->StartSampling(none));
    EXPECT_EQ(mDevice->Count(VantixDriver::kStartSamplingRequest), 0);
    EXPECT_FALSE(mDriver->IsSampling());
    EXPECT_FALSE(mDriver->StartSampling(nullptr));

    const unsigned short codes[] = {0xFFFE, 0xFFFF, 0x0123};
    ASSERT_TRUE(mDriver->StartSampling(codes));
    EXPECT_TRUE(mDriver->IsSampling());
    const auto start = mDevice->Commands().back();
    EXPECT_EQ(start.request, VantixDriver::kStartSamplingRequest);
    EXPECT_EQ(start.value, 0);
    // With several ports the codes travel as data, one 16-bit number per port with the low byte
    // first, and the ports left out keep their 0xFFFF.
    EXPECT_EQ(start.data, VantixBytes({0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01}));
    // The earlier call that started no port did not clear the stream endpoint, so this is the
    // first time.
    EXPECT_EQ(mDevice->Usb()->ClearHaltCount(VantixDriver::kStreamEndpoint), 1);

    // 0x5 is a bit mask for ports 0 and 2, the two started above. The second argument is limited
    // to 11 bits, so 0x1FFF goes out as 0x7FF.
    ASSERT_TRUE(mDriver->StopSampling(0x5, 0x1FFF));
    const auto stop = mDevice->Commands().back();
    EXPECT_EQ(stop.value, 0x7FF);
    EXPECT_EQ(stop.index, 0x5);
    EXPECT_TRUE(stop.data.isEmpty());
}

TEST_F(VantixDriverTest, OnePortStartsWithItsCodeAsValue)
{
    Open(1);
    const unsigned short code[] = {0x0042};
    ASSERT_TRUE(mDriver->StartSampling(code));
    const auto start = mDevice->Commands().back();
    // With a single port the code fits in the request's value, so no data follows.
    EXPECT_EQ(start.value, 0x42);
    EXPECT_TRUE(start.data.isEmpty());
}

TEST_F(VantixDriverTest, StreamFaultsStopSamplingWithTheirError)
{
    // A block is 0xC3, the port, a 16-bit length with the low byte first, and the samples. The
    // pair 0xC3 0xF0 stands in the place of a block and reports an overflow in the device. The
    // ports are 0 to 2, so port 3 is unknown. Samples ahead of a fault are kept, and whatever
    // follows it is dropped, like 'b' in the overflow row.
    const struct
    {
        const char* what;
        QByteArray stream;
        long error;
        QByteArray port1;
    } rows[] = {
        {"two blocks", VantixBytes({0xC3, 1, 2, 0, 'a', 'b', 0xC3, 1, 1, 0, 'c'}), 0, "abc"},
        {"empty block", VantixBytes({0xC3, 1, 0, 0, 0xC3, 1, 1, 0, 'z'}), 0, "z"},
        {"device FIFO overflow", VantixBytes({0xC3, 1, 1, 0, 'a', 0xC3, 0xF0, 0xC3, 1, 1, 0, 'b'}), 2, "a"},
        {"unknown port", VantixBytes({0xC3, 3, 1, 0, 'a'}), 4, ""},
        {"bad signature", VantixBytes({0xC3, 1, 1, 0, 'a', 0x00, 1, 1, 0, 'b'}), 4, "a"},
    };
    Open(3);
    const unsigned short codes[] = {0xFFFE, 0xFFFE, 0xFFFE};
    for (const auto& row : rows)
    {
        // The first two rows leave sampling on, so starting again has to work in that state as
        // well.
        ASSERT_TRUE(mDriver->StartSampling(codes)) << row.what;
        // No thread runs here; the test hands over the stream itself, so the outcome can be
        // checked at once.
        mDriver->QueueMultichannelData(reinterpret_cast<const unsigned char*>(row.stream.constData()),
                                       row.stream.size());
        EXPECT_EQ(mDriver->GetLastSampleError(), row.error) << row.what;
        EXPECT_EQ(mDriver->IsSampling(), row.error == 0) << row.what;
        EXPECT_EQ(Take(1), row.port1) << row.what;
        long count = 0;
        char byte = 0;
        // Take has emptied the queue by now. An empty queue answers true while sampling goes on
        // and false once a fault has stopped it.
        EXPECT_EQ(mDriver->GetSampleData(1, &byte, 1, 1, &count), row.error == 0) << row.what;
    }
}

TEST_F(VantixDriverTest, TheSampleThreadSortsBlocksSplitAcrossReads)
{
    Open(3, true);
    const unsigned short codes[] = {0xFFFF, 0xFFFE, 0xFFFE};
    ASSERT_TRUE(mDriver->StartSampling(codes));
    // The block for port 2 promises 6 bytes and brings 2. The next read completes it and breaks
    // off inside the header for port 1, before the high byte of the length. The sorter must
    // therefore carry its state from one read to the next, within samples and within headers.
    mDevice->PushStream(VantixBytes({0xC3, 2, 6, 0, 'a', 'b'}));
    mDevice->PushStream(VantixBytes({'c', 'd', 'e', 'f', 0xC3, 1, 2}));
    mDevice->PushStream(VantixBytes({0, 'x', 'y'}));
    QByteArray port1;
    QByteArray port2;
    // The samples may arrive in parts, so both ports are collected over several rounds until the
    // expected sizes are reached.
    EXPECT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            port1 += Take(1);
            port2 += Take(2);
            return port1.size() == 2 && port2.size() == 6;
        }));
    EXPECT_EQ(port2, QByteArray("abcdef"));
    EXPECT_EQ(port1, QByteArray("xy"));
    long count = 0;
    char byte = 0;
    EXPECT_TRUE(mDriver->GetSampleData(2, &byte, 1, 1, &count)) << "an empty queue while sampling";
    EXPECT_EQ(count, 0);

    ASSERT_TRUE(mDriver->StopSampling(0x6, 0));
    // The thread ends sampling in its own time after the request, so the test waits instead of
    // checking at once.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return !mDriver->IsSampling(); }));
    EXPECT_FALSE(mDriver->GetSampleData(2, &byte, 1, 1, &count));
    // A stop that was asked for is no error, though reading the empty queue now answers false.
    EXPECT_EQ(mDriver->GetLastSampleError(), 0);
}

TEST_F(VantixDriverTest, AStreamChunkLongerThanOneReadArrivesWhole)
{
    Open(3, true);
    const unsigned short codes[] = {0xFFFF, 0xFFFF, 0xFFFE};
    ASSERT_TRUE(mDriver->StartSampling(codes));
    QByteArray samples;
    for (int i = 0; i < 5000; ++i)
        samples.append(char('a' + i % 26));
    // 5000 is 0x1388, so the length goes out as 88 13.
    mDevice->PushStream(VantixBytes({0xC3, 2, 5000 & 0xFF, 5000 >> 8}) + samples);
    QByteArray port2;
    // Take returns at most 4096 bytes, so at least two rounds are needed for the 5000.
    EXPECT_TRUE(KavriTest::PumpUntil([&] { return (port2 += Take(2)).size() >= samples.size(); }));
    EXPECT_EQ(port2, samples);
    EXPECT_EQ(mDriver->GetLastSampleError(), 0);
}

TEST_F(VantixDriverTest, AStreamReadErrorAsksThePortsStatus)
{
    // The port's status decides the error: 0 leaves it at 1, a plain read error, and 2 makes it 2,
    // the same error as an overflow reported in the stream.
    const struct
    {
        int status;
        long error;
    } rows[] = {{0, 1}, {2, 2}};
    Open(1, true);
    for (const auto& row : rows)
    {
        KavriTest::LogRecorder log;
        mDevice->SetPortStatus(0, row.status);
        const unsigned short code[] = {0xFFFE};
        ASSERT_TRUE(mDriver->StartSampling(code));
        // With one port the stream has no block headers, and its bytes go straight to port 0.
        mDevice->PushStream("12");
        QByteArray data;
        EXPECT_TRUE(KavriTest::PumpUntil([&] { return (data += Take(0)) == "12"; }));
        // Starting has cleared the endpoint too, so the count is taken after it and before the
        // failure.
        const int halts = mDevice->Usb()->ClearHaltCount(VantixDriver::kStreamEndpoint);
        mDevice->FailNextStreamRead();
        EXPECT_TRUE(KavriTest::PumpUntil([&] { return !mDriver->IsSampling(); }));
        EXPECT_EQ(mDriver->GetLastSampleError(), row.error);
        // The status request is the last command sent, so the driver does not send a stop of its
        // own after the error.
        EXPECT_EQ(mDevice->Commands().back().request, VantixDriver::kPortStatusRequest);
        EXPECT_EQ(mDevice->Usb()->ClearHaltCount(VantixDriver::kStreamEndpoint), halts + 1);
        EXPECT_TRUE(log.Contains("Vantix stream read error"));
    }
}

TEST_F(VantixDriverTest, DestructionEndsTheSampleThreadAtOnce)
{
    // The thread has to end promptly both while it idles and while it is reading the stream.
    const bool sampling[] = {false, true};
    for (bool on : sampling)
    {
        Open(2, true);
        if (on)
        {
            const unsigned short codes[] = {0xFFFE, 0xFFFE};
            ASSERT_TRUE(mDriver->StartSampling(codes));
            mDevice->PushStream(VantixBytes({0xC3, 0, 1, 0, 'a'}));
        }
        QElapsedTimer timer;
        timer.start();
        mDriver.reset();
        EXPECT_LT(timer.elapsed(), 1000) << (on ? "sampling" : "idle");
        // The old device is pulled and its removal noticed, so that the next Open finds just the
        // new one.
        mBus.Pull(mDevice->Usb());
        mMgr->SetRescanBudget(1);
        mMgr->CheckDevices(&mHandler);
    }
}

TEST_F(VantixDriverTest, PortCommandsCarryTheirFields)
{
    Open(4, false, false);
    long size = 0;
    int level = 0;
    bool first = false;
    bool second = false;
    _FSFileInfo info{};
    // Each row makes one call and gives the fields its command must carry. The three-code command
    // packs them as 3 * 256 + 4 = 772 in the value and 2 * 256 + 1 = 513 in the index. For the
    // flash address 0x123456 the value takes the low 16 bits, 0x3456, and the low byte of the
    // index takes the rest, 0x12. In the sample configuration 0x1FF is cut to its low byte, 0xFF.
    const struct
    {
        const char* what;
        std::vector<Reply> replies;
        std::function<bool()> call;
        bool answer;
        bool in;
        int request;
        int value;
        int index;
        QByteArray data;
    } rows[] = {
        {"sample configuration",
         {},
         [&] { return mDriver->SetSampleConfig(2, 0x1234, 6, 1, 2, 3, 0x1FF); },
         true,
         false,
         0x81,
         0,
         2,
         VantixBytes({0x34, 0x12, 6, 0, 1, 2, 3, 0xFF})},
        {"write command with three codes",
         {},
         [&] { return mDriver->SendWrCommand(1, 2, 3, 4, "q", 1); },
         true,
         false,
         0xC6,
         3 * 256 + 4,
         2 * 256 + 1,
         "q"},
        {"flash write at a 24-bit address",
         {},
         [&] { return mDriver->WriteFlash("z", 0x123456, 1); },
         true,
         false,
         0xFB,
         0x3456,
         0x0512,
         "z"},
        {"log file size",
         {Reply::Data(VantixBytes({1, 2, 3, 0}))},
         [&] { return mDriver->GetLogFileSize(7, &size); },
         true,
         true,
         0x86,
         7,
         0,
         QByteArray()},
        {"battery level needs all ten bytes",
         {Reply::Data(QByteArray(9, '\0'))},
         [&] { return mDriver->ReadBatteryLevel(level, first, second); },
         false,
         true,
         0xFB,
         0,
         0x2500,
         QByteArray()},
        {"file information shorter than 30 bytes",
         {Reply::Data(QByteArray(29, 'i'))},
         [&] { return mDriver->FSGetFileInfo(9, &info, true, false); },
         false,
         true,
         0x90,
         18,
         9,
         QByteArray()},
        {"file information of 30 bytes",
         {Reply::Data(QByteArray(30, 'i'))},
         [&] { return mDriver->FSGetFileInfo(9, &info, false, true); },
         true,
         true,
         0x90,
         19,
         9,
         QByteArray()},
        {"file delete",
         {},
         [&] { return mDriver->FSDelete("a"); },
         true,
         false,
         0x90,
         15,
         0,
         VantixBytes({'a', 0, 0, 0})},
    };
    for (const auto& row : rows)
    {
        // Rows without replies rely on the simulated device accepting a command by default.
        if (!row.replies.empty())
            mDevice->QueueReplies(row.request, row.replies);
        EXPECT_EQ(row.call(), row.answer) << row.what;
        const auto command = mDevice->Commands().back();
        EXPECT_EQ(command.in, row.in) << row.what;
        EXPECT_EQ(command.request, row.request) << row.what;
        EXPECT_EQ(command.value, row.value) << row.what;
        EXPECT_EQ(command.index, row.index) << row.what;
        EXPECT_EQ(command.data, row.data) << row.what;
    }
    // The size was filled in by its row inside the loop, from the bytes 1, 2, 3, 0 with the lowest
    // first.
    EXPECT_EQ(size, 0x030201);

    // Opening a file takes two requests: the first sends the record, and the second fetches the
    // handle, here 34 12 for 0x1234.
    mDevice->QueueReplies(0x90, {Reply(), Reply::Data(VantixBytes({0x34, 0x12}))});
    EXPECT_EQ(mDriver->FSOpen("ab", 1, 2, 3), 0x1234);
    const auto commands = mDevice->Commands();
    const auto open = commands[commands.size() - 2];
    EXPECT_EQ(open.value, VantixDriver::kFSOpen);
    // The record is 28 bytes of fields, then the path with 2 bytes per character and a 2-byte
    // terminator: 28 + 4 + 2 = 34.
    EXPECT_EQ(open.data.size(), 2 * 2 + 30);
    EXPECT_EQ(open.data.mid(0, 4), VantixBytes({1, 0, 0, 0}));
    EXPECT_EQ(open.data.mid(16, 4), VantixBytes({3, 0, 0, 0}));
    EXPECT_EQ(open.data.mid(28), VantixBytes({'a', 0, 'b', 0, 0, 0}));
    EXPECT_NE(open.index, 0);
    // Both requests carry the same index, not 0, which ties the handle to the open it belongs to.
    EXPECT_EQ(commands.back().index, open.index);
    EXPECT_EQ(commands.back().value, VantixDriver::kFSOpenedHandle);
    // The refusal is a handle of 0, so 0 cannot be taken for an open file.
    EXPECT_EQ(mDriver->FSOpen(QString(300, 'p'), 0, 0, 0), 0) << "a path longer than the record";
}

TEST_F(VantixDriverTest, JtagBitsGoInPiecesOf128)
{
    Open(1, false, false);
    std::vector<unsigned char> tms(20, 0xA5);
    std::vector<unsigned char> tdi(20, 0x3C);
    std::vector<unsigned char> tdo(20, 0);
    // 137 bits make a piece of 128, answered with 16 bytes, and one of 9, answered with 2.
    mDevice->QueueReplies(VantixDriver::kJtagBitsInRequest,
                          {Reply::Data(QByteArray(16, char(0xFF))), Reply::Data(VantixBytes({0x05, 0x01}))});
    ASSERT_TRUE(mDriver->SendJTAGBits(137, tms.data(), tdi.data(), tdo.data()));
    std::vector<FakeVantixDevice::Command> out;
    for (const auto& c : mDevice->Commands())
        if (c.request == VantixDriver::kJtagBitsOutRequest)
            out.push_back(c);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].value, 128);
    EXPECT_EQ(out[1].value, 9);
    // A piece has a fixed size of 32 bytes: 16 for tms, then 16 for tdi. The 9 remaining bits take
    // 2 bytes of each, and the rest is filled with zeros.
    EXPECT_EQ(out[1].data, VantixBytes({0xA5, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0x3C, 0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(tdo[15], 0xFF);
    // The second answer continues at byte 16, directly behind the 128 bits of the first.
    EXPECT_EQ(tdo[16], 0x05);
    EXPECT_EQ(tdo[17], 0x01);
    EXPECT_FALSE(mDriver->SendJTAGBits(0, tms.data(), tdi.data(), tdo.data()));
}

namespace
{
// Puts the same simulated device behind a wireless link: the link simulator passes each request to
// mDevice and returns its answer. The settings sandbox lists the simulator's port under the name
// Link-V, which the test then connects to. mLink is declared after mDevice, so it is destroyed
// first and its script cannot reach a device that is gone.
class VantixLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(KavriTest::kMaker);
        SkyhopUsbDriver::ResetSequenceNumbers();
        ASSERT_TRUE(mLink.IsValid());
        mLink.SetScript([this](const KavriTest::SkyhopLinkSimulator::Request& r)
                        { return mDevice.LinkAnswer(r); });
        mSettings.SetExtraPortNames({mLink.PortName()});
        mSettings.AddBluetoothPort(mLink.PortName(), QStringLiteral("Link-V"));
    }
    KavriTest::DeviceSettingsSandbox mSettings;
    FakeVantixDevice mDevice{kVantixTestProduct, 2};
    KavriTest::SkyhopLinkSimulator mLink;
};
} // namespace

TEST_F(VantixLinkTest, BehindTheWirelessLinkRequestsArePlainAndTheStreamIsSorted)
{
    SkyhopUsbDriver link(300);
    ASSERT_TRUE(link.Connect(QStringLiteral("Link-V")));
    VantixDriver driver(true);
    driver.SetDevice(&link);
    // The link offers no command endpoints, so false is the normal answer and the driver goes on
    // with plain requests.
    EXPECT_FALSE(driver.GetCmdEndpoints());
    ASSERT_TRUE(driver.CreateSampleQueues(2));
    // Four equal answers are needed, as the ID is confirmed over the link in the same way as on
    // the cable.
    mDevice.QueueReplies(VantixDriver::kSensorIdRequest, std::vector<Reply>(4, Reply::Data(VantixId(4100))));
    EXPECT_EQ(driver.GetSensorID(1), 4100);

    const unsigned short codes[] = {0xFFFE, 0xFFFE};
    ASSERT_TRUE(driver.StartSampling(codes));
    EXPECT_TRUE(mDevice.IsSampling());
    // One block of 3 samples is split over two pushes, so sorting must continue across reads here
    // too.
    mLink.PushStream(VantixBytes({0xC3, 1, 3, 0, 'a'}));
    mLink.PushStream(VantixBytes({'b', 'c'}));
    QByteArray port1;
    EXPECT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            char buffer[8] = {};
            long count = 0;
            driver.GetSampleData(1, buffer, 8, 1, &count);
            port1 += QByteArray(buffer, int(count));
            return port1.size() >= 3;
        }));
    EXPECT_EQ(port1, QByteArray("abc"));
    EXPECT_TRUE(driver.StopSampling(3, 0));
}
