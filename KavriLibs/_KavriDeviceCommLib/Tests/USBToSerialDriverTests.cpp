/*
 * Exercises the USB to serial bridge on a simulated adapter: line set-up, queue statistics,
 * writes, and reads through the thread that fills the receive queue. The fixture plugs an adapter
 * and has the USB manager open it; a test then builds its own bridge, binds the opened driver and
 * compares the recorded control and bulk transfers. Bridges built with true run the reading
 * thread, those built with false send requests without it. A bridge is destroyed before its
 * device, and its end adds one more control request.
 */
#include "DeviceTestIDs.h"
#include "EventPump.h"
#include "FakeUsbBus.h"
#include "LibUsbDriverMgr.h"
#include "RecordingUsbHandler.h"
#include "USBToSerialDriver.h"
#include "UsbDeviceIDs.h"

#include <gtest/gtest.h>

#include <cstring>

using KavriTest::FakeUsbDevice;

namespace
{
using KavriTest::kMaker;

class USBToSerialDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbDeviceIDs::SetMakerVendorID(kMaker);
        mAdapter = mBus.Plug(kMaker, UsbDeviceIDs::kSerialBridgeProductID);
        mMgr.SetRescanBudget(1);
        ASSERT_TRUE(mMgr.CheckDevices(&mHandler));
        mDriver = mHandler.LastAdded();
        ASSERT_NE(mDriver, nullptr);
    }

    // Lists the control transfers so far as pairs of request and value, in the order sent. Called
    // while a bridge still lives, it does not yet hold the request that the bridge sends when it
    // is killed.
    std::vector<std::pair<int, int>> SentRequests() const
    {
        std::vector<std::pair<int, int>> requests;
        for (const auto& control : mAdapter->Controls())
            requests.emplace_back(control.request, control.value);
        return requests;
    }

    KavriTest::FakeUsbBus mBus;
    LibUsbDriverMgr mMgr{mBus.CreateBackend()};
    KavriTest::RecordingUsbHandler mHandler;
    std::shared_ptr<FakeUsbDevice> mAdapter;
    UsbDriver* mDriver = nullptr;
};

using RequestList = std::vector<std::pair<int, int>>;

// Exposes the queue lock, to hold it while a reader comes.
class LockableBridge : public USBToSerialDriver
{
public:
    // Builds the bridge without a reading thread; queueLockMs limits how long ReadData waits for
    // the queue lock.
    explicit LockableBridge(unsigned long queueLockMs = kQueueLockMs) : USBToSerialDriver(false, queueLockMs)
    {
    }
    using USBToSerialDriver::QueueMutex;
};
} // namespace

TEST_F(USBToSerialDriverTest, SetParamsPicksTheBaudRequestByRate)
{
    struct Row
    {
        int baud;
        RequestList expected;
    };
    // 57600 goes out as request 18 with the value 13, while 19200 goes out as request 17 with the
    // rate itself. The requests around it are the same for both.
    const Row rows[] = {
        {57600, {{22, 1}, {19, 1}, {18, 13}, {16, 0}}},
        {19200, {{22, 1}, {19, 1}, {17, 19200}, {16, 0}}},
    };
    for (const Row& row : rows)
    {
        // A new adapter for each row starts with an empty transfer record, so the rows cannot mix.
        auto adapter = mBus.Plug(kMaker, UsbDeviceIDs::kSerialBridgeProductID);
        mMgr.SetRescanBudget(1);
        ASSERT_TRUE(mMgr.CheckDevices(&mHandler));
        {
            // The bridge goes before its device, as the hardware manager kills it before dropping it.
            USBToSerialDriver bridge(false);
            bridge.SetUsbDriver(mHandler.LastAdded());
            EXPECT_TRUE(bridge.SetParams(row.baud, ISerialPort::NoParity, 8, 1)) << row.baud;
        }
        RequestList sent;
        for (const auto& control : adapter->Controls())
            sent.emplace_back(control.request, control.value);
        // SetParams itself ends with request 16, so the record holds two of them by now and just
        // the last one is removed.
        sent.pop_back(); // the kill's request 16
        EXPECT_EQ(sent, row.expected) << row.baud;
        mBus.Pull(adapter);
        // The manager has to notice the removal before the next row plugs its adapter, since
        // LastAdded() is read again there.
        mMgr.SetRescanBudget(1);
        mMgr.CheckDevices(&mHandler);
    }
}

TEST_F(USBToSerialDriverTest, AFailingFlowControlStopsTheLineSetUp)
{
    mAdapter->SetControlScript(
        [](const FakeUsbDevice::Control& c, unsigned char*)
        { return c.request == USBToSerialDriver::kRequestFlowControl ? -1 : c.length; });
    USBToSerialDriver bridge(false);
    bridge.SetUsbDriver(mDriver);
    EXPECT_FALSE(bridge.SetParams(19200, ISerialPort::NoParity, 8, 1));
    // The refused request is recorded too, and nothing follows it.
    EXPECT_EQ(SentRequests(), (RequestList{{22, 1}}));
}

TEST_F(USBToSerialDriverTest, ARateOfZeroIsRefusedBeforeAnyDivision)
{
    USBToSerialDriver bridge(false);
    bridge.SetUsbDriver(mDriver);
    EXPECT_FALSE(bridge.SetParams(0, ISerialPort::NoParity, 8, 1));
    // The two requests ahead of the rate still go out; the zero is caught when the rate's turn
    // comes.
    EXPECT_EQ(SentRequests(), (RequestList{{22, 1}, {19, 1}}));
}

TEST_F(USBToSerialDriverTest, AnUnboundBridgeFailsEveryLineRequest)
{
    USBToSerialDriver bridge(false);
    EXPECT_EQ(bridge.GetUsbDriver(), nullptr);
    EXPECT_FALSE(bridge.SetParams(9600, ISerialPort::NoParity, 8, 1));
    EXPECT_FALSE(bridge.SetBaudRate(9600));
    EXPECT_FALSE(bridge.GetQueueStats(nullptr, nullptr));
    EXPECT_FALSE(bridge.WriteData("x", 1));
    // Killing succeeds even though no thread ever ran.
    EXPECT_TRUE(bridge.KillThread());
    bridge.SetUsbDriver(mDriver);
    EXPECT_EQ(bridge.GetUsbDriver(), mDriver);
}

TEST_F(USBToSerialDriverTest, FlushOutputAsksAtMostTenTimes)
{
    mAdapter->SetControlScript(
        [](const FakeUsbDevice::Control& c, unsigned char* buffer)
        {
            if (c.request != USBToSerialDriver::kRequestQueueStats)
                return c.length;
            // Two 16-bit counts, low byte first: 3 bytes of input and 5 of output. The output
            // count never falls, so FlushOutput cannot finish by seeing an empty queue.
            const unsigned char stats[4] = {3, 0, 5, 0};
            std::memcpy(buffer, stats, 4);
            return 4;
        });
    USBToSerialDriver bridge(false);
    bridge.SetUsbDriver(mDriver);
    long input = 0;
    long output = 0;
    EXPECT_TRUE(bridge.GetQueueStats(&input, &output));
    EXPECT_EQ(input, 3);
    EXPECT_EQ(output, 5);
    bridge.FlushOutput();
    // One request comes from GetQueueStats above and ten from FlushOutput.
    EXPECT_EQ(mAdapter->Controls().size(), 11u);
}

TEST_F(USBToSerialDriverTest, WritesGoOutInOneBulkTransfer)
{
    USBToSerialDriver bridge(false);
    bridge.SetUsbDriver(mDriver);
    EXPECT_TRUE(bridge.WriteData("hello", 5));
    ASSERT_EQ(mAdapter->BulkOut().size(), 1u);
    EXPECT_EQ(mAdapter->BulkOut()[0], QByteArray("hello"));
    mAdapter->SetBulkOutFails(true);
    EXPECT_FALSE(bridge.WriteData("again", 5));
}

TEST_F(USBToSerialDriverTest, AReadWithoutWaitingAnswersWhatIsQueued)
{
    USBToSerialDriver bridge(true);
    bridge.SetUsbDriver(mDriver);
    char buffer[16];
    // Starting at -1 shows that a read with nothing queued writes 0 to the count and still
    // succeeds.
    int count = -1;
    EXPECT_TRUE(bridge.ReadData(buffer, 16, &count, 0));
    EXPECT_EQ(count, 0);
    mAdapter->QueueBulkIn(QByteArray("abcdef"));
    EXPECT_TRUE(bridge.ReadData(buffer, 6, &count, 2000));
    EXPECT_EQ(QByteArray(buffer, count), QByteArray("abcdef"));
    EXPECT_TRUE(bridge.KillThread());
}

TEST_F(USBToSerialDriverTest, AfterAnOverflowTheReaderGetsEarlierBytesThenOneFailureThenNormalReads)
{
    QByteArray sent;
    for (int block = 0; block < 32; ++block)
    {
        // Neighbouring blocks carry different letters, so a lost or swapped block shows in the
        // comparison below.
        const QByteArray bytes(USBToSerialDriver::kReadBlockSize, char('A' + block % 26));
        mAdapter->QueueBulkIn(bytes);
        sent += bytes;
    }
    USBToSerialDriver bridge(true);
    bridge.SetUsbDriver(mDriver);
    // The thread reads one block at a time: once it asks again, the last block has been dealt with.
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return mAdapter->BulkInReads() > 32; }, 5000));

    std::vector<char> buffer(USBToSerialDriver::kQueueCapacity);
    int count = 0;
    ASSERT_TRUE(bridge.ReadData(buffer.data(), int(buffer.size()), &count, 0));
    // The queue takes 31 whole blocks; the 32nd no longer fits and is left out entirely, not in
    // part.
    EXPECT_EQ(count, 31 * USBToSerialDriver::kReadBlockSize);
    EXPECT_EQ(QByteArray(buffer.data(), count), sent.left(count));
    // The overflow is reported once the bytes that came before it have been read, so a reader does
    // not lose them.
    EXPECT_FALSE(bridge.ReadData(buffer.data(), int(buffer.size()), &count, 0));

    mAdapter->QueueBulkIn(QByteArray("after"));
    ASSERT_TRUE(bridge.ReadData(buffer.data(), 5, &count, 3000));
    EXPECT_EQ(QByteArray(buffer.data(), count), QByteArray("after"));
    // The failure is not repeated: an empty queue reads as success again.
    EXPECT_TRUE(bridge.ReadData(buffer.data(), 5, &count, 0));
    EXPECT_TRUE(bridge.KillThread());
}

TEST(USBToSerialDriverQueue, AReaderThatCannotHaveTheQueueGetsNothing)
{
    LockableBridge bridge(10);
    bridge.QueueMutex().lock();
    char buffer[4];
    // The odd starting value shows that giving up on the lock sets the count to 0.
    int count = 77;
    EXPECT_TRUE(bridge.ReadData(buffer, 4, &count, 0));
    EXPECT_EQ(count, 0);
    // The lock is released before the bridge goes out of scope, as a locked mutex must not be
    // destroyed.
    bridge.QueueMutex().unlock();
}
