/*
 * Tests a driver that carries USB vendor requests in packets over a serial link, together with its
 * packet parser and the manager that keeps one driver per link name. Simulated devices answer
 * through a script that a test can replace, and they log each request they get. Connecting asks
 * for the product first, so that query heads the log and later requests follow it. The manager
 * tests then follow links through connecting, resetting and losing their port, and count the added
 * and removed events at a handler.
 */
#include "DeviceTestIDs.h"
#include "DeviceSettingsSandbox.h"
#include "EventPump.h"
#include "IBTScanner.h"
#include "RecordingUsbHandler.h"
#include "SkyhopLinkSimulator.h"
#include "SkyhopPacketCollector.h"
#include "SkyhopRequestPacket.h"
#include "SkyhopTunnelRecord.h"
#include "SkyhopUsbDriver.h"
#include "SkyhopUsbDriverMgr.h"
#include "UsbDeviceIDs.h"

#include <gtest/gtest.h>

using KavriTest::SkyhopLinkSimulator;

namespace
{
using KavriTest::kMaker;
constexpr int kShortWaitMs = 300;

// A link device answering 0xED with product 1,025 and every other request with three bytes.
SkyhopLinkSimulator::Answer LinkDevice(const SkyhopLinkSimulator::Request& request)
{
    SkyhopLinkSimulator::Answer answer;
    // The product number has its low byte first: 0x01 and 0x04 make 0x0401, which is 1025.
    if (request.request == UsbDriver::kFauxProductRequest)
        answer.data = QByteArray("\x01\x04", 2);
    else if (request.in)
        answer.data = QByteArray("xyz");
    return answer;
}

class SkyhopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        // The numbering is shared by all drivers of the process. Without the reset, the packet
        // bytes expected below would depend on which tests ran before.
        SkyhopUsbDriver::ResetSequenceNumbers();
        ASSERT_TRUE(mLink.IsValid());
        // Only the first link gets a script here; tests that use the second one have to set its
        // script themselves.
        mLink.SetScript(&LinkDevice);
        // Both settings are needed: the Bluetooth table turns a link name into a port name, and
        // the extra names put that port on the list of ports that may be opened.
        mSettings.SetExtraPortNames({mLink.PortName(), mOther.PortName()});
        mSettings.AddBluetoothPort(mLink.PortName(), QStringLiteral("Link-1"));
        mSettings.AddBluetoothPort(mOther.PortName(), QStringLiteral("Link-2"));
    }
    // The scanner is a single shared object; freeing it keeps its state out of the next test.
    void TearDown() override { IBTScanner::FreeInstance(); }

    KavriTest::DeviceSettingsSandbox mSettings;
    SkyhopLinkSimulator mLink;
    SkyhopLinkSimulator mOther;
};
} // namespace

TEST_F(SkyhopTest, TheFirstPacketOfTheRunIsTheProductQuery)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    EXPECT_EQ(driver.GetProductID(), 1025);
    EXPECT_EQ(driver.GetVendorID(), kMaker);
    EXPECT_EQ(driver.GetPortName(), QStringLiteral("Link-1"));
    EXPECT_EQ(driver.GetConnectionType(), UsbDriver::WirelessLinkConnection);
    const auto requests = mLink.Requests();
    ASSERT_FALSE(requests.empty());
    // After 0x55 comes a zero, then the length 0x0013, which is 19 and counts the bytes from there
    // up to the checksum. The final 0x39 is the checksum: it brings the sum of everything after
    // 0x55 to 1280, which is five times 256 and so zero in one byte.
    const unsigned char expected[] = {0x55, 0x00, 0x00, 0x13, 0x00, 0x43, 0x00, 0x01, 0x00, 0x01, 0xAF, 0x78,
                                      0xE6, 0xC2, 0xED, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB1, 0x00, 0x39};
    EXPECT_EQ(requests[0].packet, QByteArray(reinterpret_cast<const char*>(expected), sizeof(expected)));
}

TEST_F(SkyhopTest, TheSecondPacketTogglesAndCountsOn)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    char buffer[8];
    int actual = 0;
    ASSERT_TRUE(driver.VendorRequestIn(0x31, 0x1234, 2, buffer, 8, &actual));
    const auto requests = mLink.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // This is the 0xC2 of the first packet with the toggle bit 0x10 set; the transaction number
    // goes from 1 to 2.
    EXPECT_EQ(requests[1].requestType, 0xD2);
    EXPECT_EQ(requests[1].transaction, 2);
    EXPECT_EQ(requests[1].value, 0x1234);
    EXPECT_EQ(QByteArray(buffer, actual), QByteArray("xyz"));
}

TEST_F(SkyhopTest, OutRequestsCarryTheirDataAndWaitForTheReply)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    const QByteArray data("\x01\x02\x03\xFF", 4);
    ASSERT_TRUE(driver.VendorRequestOut(0x40, 7, 9, data.constData(), data.size()));
    const auto request = mLink.Requests().back();
    EXPECT_FALSE(request.in);
    // The toggle bit depends on how many packets went before, so it is masked out. What remains
    // differs from the 0xC2 of a read only in the top bit, which gives the direction.
    EXPECT_EQ(request.requestType & ~SkyhopRequestPacket::kToggleBit, 0x42);
    EXPECT_EQ(request.data, data);
    // 24 is the size of a packet without data, as in the product query, so four data bytes make
    // 28.
    EXPECT_EQ(request.packet.size(), 24 + data.size());
    unsigned char sum = 0;
    // Starts at 1 because the leading 0x55 is not part of the sum. The checksum itself is
    // included, which is why the total must be zero.
    for (int i = 1; i < request.packet.size(); ++i)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(request.packet[i]));
    EXPECT_EQ(sum, 0);
}

TEST_F(SkyhopTest, RepliesInBothLengthFormsAreAccepted)
{
    for (bool shortForm : {true, false})
    {
        // By value: the simulator's thread may still run this script while the loop moves on.
        mLink.SetScript(
            [shortForm](const SkyhopLinkSimulator::Request& request)
            {
                SkyhopLinkSimulator::Answer answer = LinkDevice(request);
                answer.shortForm = shortForm;
                return answer;
            });
        // The driver of the previous round was destroyed at the end of its pass, so the port is
        // free to be opened again.
        SkyhopUsbDriver driver(kShortWaitMs);
        ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1"))) << shortForm;
        EXPECT_EQ(driver.GetProductID(), 1025) << shortForm;
    }
}

TEST_F(SkyhopTest, AReplyLongerThanTheRoomFillsTheRoomOnly)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    // The dashes show whether anything is written past the two bytes offered. The reply has three,
    // so the z is dropped, and the request still counts as successful.
    char buffer[4] = {'-', '-', '-', '-'};
    int actual = 0;
    ASSERT_TRUE(driver.VendorRequestIn(0x31, 0, 0, buffer, 2, &actual));
    EXPECT_EQ(actual, 2);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("xy--"));
}

TEST_F(SkyhopTest, ABadChecksumOrAMissingReplyClosesThePort)
{
    struct Row
    {
        const char* what;
        bool reply;
        bool badChecksum;
    };
    for (const Row& row : {Row{"bad checksum", true, true}, Row{"no reply", false, false}})
    {
        // The previous row left a failing script behind, with which the driver could not connect.
        mLink.SetScript(&LinkDevice);
        SkyhopUsbDriver driver(kShortWaitMs);
        ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1"))) << row.what;
        // The row is captured by value because the simulator's thread may run the script after the
        // loop has moved on.
        mLink.SetScript(
            [row](const SkyhopLinkSimulator::Request&)
            {
                SkyhopLinkSimulator::Answer answer;
                answer.reply = row.reply;
                answer.badChecksum = row.badChecksum;
                answer.data = QByteArray("ab");
                return answer;
            });
        char buffer[4];
        // Starts at a wrong value so that the zero after the failure must come from the driver.
        int actual = 5;
        EXPECT_FALSE(driver.VendorRequestIn(0x31, 0, 0, buffer, 4, &actual)) << row.what;
        EXPECT_EQ(actual, 0) << row.what;
        EXPECT_FALSE(driver.IsPortOpen()) << row.what;
        // After one failed exchange the port stays closed, so the next request fails too until the
        // driver connects again.
        EXPECT_FALSE(driver.VendorRequestOut(0x40, 0, 0, nullptr, 0)) << row.what;
    }
}

TEST_F(SkyhopTest, RequestsThatMayNotBeSentAnswerFalseWithoutSending)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    // Counted after connecting, so the product query is included and any further packet would
    // show.
    const size_t before = mLink.Requests().size();
    // One byte over the limit, the smallest size that has to be refused.
    QByteArray tooLong(SkyhopRequestPacket::kMaxData + 1, 'x');
    EXPECT_FALSE(driver.VendorRequestOut(SkyhopUsbDriver::kRefusedRequest, 0, 0, nullptr, 0));
    EXPECT_FALSE(driver.SendVendorRequest(false, 0x40, 0, 0, tooLong.constData(), tooLong.size()));
    EXPECT_EQ(mLink.Requests().size(), before);
}

TEST_F(SkyhopTest, StreamDataQueuesForBulkReads)
{
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    char buffer[64];
    int actual = -1;
    // An empty queue is not an error: the read succeeds with no bytes, so callers can keep
    // polling.
    EXPECT_TRUE(driver.BulkReadRequest(0x82, buffer, 64, &actual));
    EXPECT_EQ(actual, 0);
    mLink.PushStream(QByteArray("sample-bytes"));
    // The different second argument marks data that must not reach the queue read here.
    mLink.PushStream(QByteArray("ignored"), 9);
    QByteArray got;
    // The stream may arrive in pieces, so reads are joined until the twelve bytes of the text are
    // there. The result of the wait is not checked because the comparison below fails after a
    // timeout anyway.
    KavriTest::PumpUntil(
        [&]
        {
            driver.BulkReadRequest(0x82, buffer, 64, &actual);
            got.append(buffer, actual);
            return got.size() >= 12;
        },
        2000);
    EXPECT_EQ(got, QByteArray("sample-bytes"));
}

TEST_F(SkyhopTest, TheOlderLinkIsRecognisedByItsInfoRequestAndReadsByRequest)
{
    // The product query gets a reply without data, so the driver has to go on to the info request,
    // whose ten bytes identify the older link. Block reads are answered with their own value as
    // text, which lets the test tell one block from the next.
    mLink.SetScript(
        [](const SkyhopLinkSimulator::Request& request)
        {
            SkyhopLinkSimulator::Answer answer;
            if (request.request == SkyhopUsbDriver::kLinkInfoRequest)
                answer.data = QByteArray(10, 'i');
            else if (request.request == SkyhopUsbDriver::kBlockReadRequest)
                answer.data = QByteArray::number(request.value);
            return answer;
        });
    SkyhopUsbDriver driver(kShortWaitMs);
    ASSERT_TRUE(driver.Connect(QStringLiteral("Link-1")));
    EXPECT_EQ(driver.GetProductID(), SkyhopUsbDriver::kOlderLinkProductID);
    char buffer[8];
    int actual = 0;
    ASSERT_TRUE(driver.BulkReadRequest(0x82, buffer, 8, &actual));
    // The offset and the remaining room are worked out before the call, so they use the count of
    // the first read although the same variable receives the new one.
    ASSERT_TRUE(driver.BulkReadRequest(0x82, buffer + actual, 8 - actual, &actual));
    EXPECT_EQ(mLink.Requests().back().request, SkyhopUsbDriver::kBlockReadRequest);
    // The second read carries the value 1, so the driver moves on by one block with each read.
    EXPECT_EQ(mLink.Requests().back().value, 1);
}

TEST_F(SkyhopTest, ALinkThatTellsNoProductIsNotConnected)
{
    // A default answer is still a reply, only an empty one, so connecting fails for want of a
    // product and not because the link is silent.
    mLink.SetScript([](const SkyhopLinkSimulator::Request&) { return SkyhopLinkSimulator::Answer(); });
    SkyhopUsbDriver driver(kShortWaitMs);
    EXPECT_FALSE(driver.Connect(QStringLiteral("Link-1")));
    EXPECT_FALSE(driver.Connect(QStringLiteral("No-such-link")));
}

TEST(SkyhopTunnelRecord, ARecordRunningPastItsPacketIsDropped)
{
    const QByteArray packet = SkyhopLinkSimulator::DevicePacket(0x00, 0x31, QByteArray("abcd"), true, false);
    // Strips the packet down to what the parser takes: in the short form, two bytes stand before
    // the payload and the checksum after it.
    QByteArray payload = packet.mid(2, packet.size() - 3);
    SkyhopTunnelRecord sound = SkyhopTunnelRecord::Parse(
        reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
    // The unchanged record is parsed first, so the failure below can only come from the altered
    // length.
    EXPECT_EQ(sound.kind, SkyhopTunnelRecord::Reply);
    EXPECT_EQ(sound.length, 4);
    payload[11] = char(5); // claims one byte more than the packet holds
    SkyhopTunnelRecord overlong = SkyhopTunnelRecord::Parse(
        reinterpret_cast<const unsigned char*>(payload.constData()), payload.size());
    EXPECT_EQ(overlong.kind, SkyhopTunnelRecord::Malformed);
    // The data pointer is null as well, so a caller that overlooks the kind gets no pointer into
    // the packet.
    EXPECT_EQ(overlong.data, nullptr);
}

TEST(SkyhopPacketCollector, CollectsBothFormsAndDropsOversizedPackets)
{
    SkyhopPacketCollector collector;
    // Returns the result of the last byte only, so each call has to end exactly where a packet is
    // completed or refused.
    auto feed = [&](const QByteArray& bytes)
    {
        SkyhopPacketCollector::Result last = SkyhopPacketCollector::Collecting;
        for (char c : bytes)
            last = collector.Add(static_cast<unsigned char>(c));
        return last;
    };
    // The two bytes in front are not 0x55, so the collector must skip them and still find the
    // packet.
    EXPECT_EQ(feed(QByteArray("\x10\x20") + SkyhopLinkSimulator::DevicePacket(0, 1, "ab", true, false)),
              SkyhopPacketCollector::PacketReady);
    EXPECT_EQ(collector.PayloadSize(), 16);
    EXPECT_EQ(feed(SkyhopLinkSimulator::DevicePacket(0, 1, "ab", false, false)),
              SkyhopPacketCollector::PacketReady);
    EXPECT_EQ(feed(SkyhopLinkSimulator::DevicePacket(0, 1, "ab", false, true)),
              SkyhopPacketCollector::ChecksumFailed);
    // The third byte is the high byte of a long length, so 0x20 means at least 8192. That is
    // refused at once, without waiting for the low byte.
    EXPECT_EQ(feed(QByteArray("\x55\x00\x20", 3)), SkyhopPacketCollector::TooLarge);
    // After a refused packet the same collector must find the next one without being reset.
    EXPECT_EQ(feed(SkyhopLinkSimulator::DevicePacket(0, 1, "ab", true, false)),
              SkyhopPacketCollector::PacketReady);
}

namespace
{
// The manager is a member of the derived class, so it is destroyed before the simulators and
// settings of the base class that its drivers work with.
class SkyhopMgrTest : public SkyhopTest
{
protected:
    SkyhopUsbDriverMgr mMgr{kShortWaitMs};
    KavriTest::RecordingUsbHandler mHandler;
};
} // namespace

TEST_F(SkyhopMgrTest, TwoLinksWhosePortsClosedAreBothReportedInOneCheck)
{
    mOther.SetScript(&LinkDevice);
    UsbDriver* first = mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1"));
    UsbDriver* second = mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(mMgr.IsPortAssigned(QStringLiteral("Link-2")));
    std::vector<UsbDriver*> all;
    mMgr.GetAllDevices(all, -1);
    EXPECT_EQ(all.size(), 2u);

    mLink.Peer().Hangup();
    mOther.Peer().Hangup();
    // Each driver has to notice the hang-up by itself; checking earlier could find a port that
    // still counts as open.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            return !static_cast<SkyhopUsbDriver*>(first)->IsPortOpen() &&
                   !static_cast<SkyhopUsbDriver*>(second)->IsPortOpen();
        },
        3000));
    // Drops the events of the two connects, so only those of the check are counted.
    mHandler.Clear();
    EXPECT_TRUE(mMgr.CheckDevices(&mHandler));
    // Both removals must come from a single check, so taking one link out must not make the
    // manager pass over the other.
    EXPECT_EQ(mHandler.Count(false), 2);
    EXPECT_FALSE(mMgr.IsPortAssigned(QStringLiteral("Link-1")));
}

TEST_F(SkyhopMgrTest, ConnectingAConnectedOrKeptLinkAnswersItWithoutReconnecting)
{
    UsbDriver* link = mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1"));
    ASSERT_NE(link, nullptr);
    // The request count serves as proof: a reconnect would send another product query and raise
    // it.
    const size_t requests = mLink.Requests().size();
    EXPECT_EQ(mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1")), link);
    EXPECT_EQ(mLink.Requests().size(), requests);

    mHandler.Clear();
    EXPECT_TRUE(mMgr.Reset(&mHandler, nullptr));
    EXPECT_EQ(mHandler.Count(false), 1);
    EXPECT_FALSE(mMgr.IsPortAssigned(QStringLiteral("Link-1")));
    // A reset reports the link as removed and gives up its port name but keeps the driver.
    // Connecting again returns the same object and reports it as added, without a packet being
    // sent.
    EXPECT_EQ(mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1")), link);
    EXPECT_EQ(mHandler.Count(true), 1);
    EXPECT_EQ(mLink.Requests().size(), requests);

    EXPECT_TRUE(mMgr.ResetAndDisconnect(&mHandler, link));
    // The events were last cleared before the reset, so this counts its removal and the one from
    // disconnecting.
    EXPECT_EQ(mHandler.Count(false), 2);
    mHandler.Clear();
    EXPECT_TRUE(mMgr.CheckDevices(&mHandler));
    // Unlike a link that was only reset, a disconnected one is not brought back by the next check.
    EXPECT_TRUE(mHandler.Events().empty());
}

TEST_F(SkyhopMgrTest, AKeptLinkIsReportedAddedAgainByTheNextCheck)
{
    ASSERT_NE(mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1")), nullptr);
    mMgr.Reset(&mHandler, nullptr);
    mHandler.Clear();
    // No connect call is needed: the check itself takes the kept link back and assigns its port
    // name again.
    EXPECT_TRUE(mMgr.CheckDevices(&mHandler));
    EXPECT_EQ(mHandler.Count(true), 1);
    EXPECT_TRUE(mMgr.IsPortAssigned(QStringLiteral("Link-1")));
}

TEST_F(SkyhopMgrTest, ALinkLostToAReadFailureCanBeConnectedAgain)
{
    mOther.SetScript(&LinkDevice);
    auto* link = static_cast<SkyhopUsbDriver*>(mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1")));
    ASSERT_NE(link, nullptr);
    mLink.Peer().Hangup();
    // Waits until the driver has seen the loss, since a link whose port still counts as open would
    // be answered without reconnecting.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return !link->IsPortOpen(); }, 3000));

    // The device comes back on another port under the same name. The old port is gone: its number is
    // free, and a pty of another process may already have it.
    mSettings.SetExtraPortNames({mOther.PortName()});
    mSettings.AddBluetoothPort(mOther.PortName(), QStringLiteral("Link-1"));
    EXPECT_EQ(mMgr.ConnectDevice(&mHandler, QStringLiteral("Link-1")), nullptr);
    // The existing driver object is opened again on the new port, so the pointer from the first
    // connect stays valid. The product number and the requests logged by the second simulator show
    // that it really talked to the new port.
    EXPECT_TRUE(link->IsPortOpen());
    EXPECT_EQ(link->GetProductID(), 1025);
    EXPECT_FALSE(mOther.Requests().empty());
}
