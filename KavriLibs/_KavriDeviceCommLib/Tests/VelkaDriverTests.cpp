/*
 * Drives a VelkaDriver against a fake USB device and checks both the control requests it sends and
 * the answers it gives. The fixture wires the two together and records requested sleeps instead of
 * waiting. Parameter, flash and sensor tests work synchronously, by calling a setter or reader and
 * then looking at the recorded controls or prepared answers. The streaming tests instead queue
 * bulk blocks for the sample thread and pull them out through GetSampleData, so they poll against
 * real-time deadlines. A last test runs the driver with no device attached.
 */
#include "FakeVelkaDevice.h"
#include "LittleEndianWriter.h"
#include "LogRecorder.h"
#include "VelkaDriver.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using KavriTest::FakeUsbDevice;
using KavriTest::FakeVelkaDevice;

namespace
{
class VelkaDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null USB driver.
        ASSERT_NE(mDevice.Driver(), nullptr);
        mDriver.SetUsbDriver(mDevice.Driver());
        // Requested delays are only recorded, so retry tests run at once and can compare the exact
        // pauses.
        mDriver.SetSleepFunction([this](int ms) { mSleeps.push_back(ms); });
    }

    // Gives copies of the controls with this request code, in the order the device recorded them.
    // The result is a snapshot, so tests call it again after each action.
    std::vector<FakeUsbDevice::Control> Sent(int request) const
    {
        std::vector<FakeUsbDevice::Control> sent;
        for (const auto& control : mDevice.Device().Controls())
        {
            if (control.request == request)
                sent.push_back(control);
        }
        return sent;
    }

    // Waits in real time for the sample thread to end sampling, doing `meanwhile` at each look.
    bool WaitUntilNotSampling(const std::function<void()>& meanwhile = [] {})
    {
        QDeadlineTimer deadline(5000);
        while (mDriver.IsSampling() && !deadline.hasExpired())
        {
            meanwhile();
            QThread::msleep(1);
        }
        // Asks the driver again instead of reporting the deadline, so sampling that ends just as
        // the time runs out still counts as ended.
        return !mDriver.IsSampling();
    }

    // Drains the sample queue until `want` bytes came or the driver answers false.
    QByteArray Drain(int want)
    {
        QByteArray all;
        QDeadlineTimer deadline(5000);
        std::vector<char> buffer(65536);
        while (all.size() < want && !deadline.hasExpired())
        {
            int got = 0;
            // A false answer ends the loop only when it brought no bytes; bytes that come with a
            // false answer are still appended. The result can be longer than `want`, because each
            // call offers the whole buffer.
            if (!mDriver.GetSampleData(buffer.data(), int(buffer.size()), &got) && got == 0)
                break;
            all.append(buffer.data(), got);
            if (got == 0)
                QThread::msleep(1);
        }
        return all;
    }

    FakeVelkaDevice mDevice;
    // Declared after mDevice and so destroyed before it, which keeps the device alive for as long
    // as the driver that uses it.
    VelkaDriver mDriver;
    std::vector<int> mSleeps;
};

// The 32-bit word the device gets for one parameter.
QByteArray Word(uint32_t value)
{
    // 1000, for example, becomes the bytes E8 03 00 00.
    return LittleEndianWriter().U32(value).Get();
}
} // namespace

TEST_F(VelkaDriverTest, SettersSendTheScaledValueToTheirParameter)
{
    struct Row
    {
        const char* name;
        std::function<bool(VelkaDriver&)> set;
        int channel;
        int id;
        uint32_t value;
    };
    // Periods go to parameter 3 in milliseconds (1.0 s gives 1000) or to parameter 4 in
    // nanoseconds (0.0000005 s gives 500). A phase becomes a fraction of 4294967295 with the
    // remainder dropped: 90000 is sent as three quarters, 3221225471, and -90000 as one quarter,
    // 1073741823. The trigger channel travels as the channel itself, with a zero word.
    const Row rows[] = {
        {"period 1 s", [](VelkaDriver& d) { return d.SetSamplePeriod(2, 1.0); }, 2, 3, 1000},
        {"period 1 ms", [](VelkaDriver& d) { return d.SetSamplePeriod(2, 0.001); }, 2, 4, 1000000},
        {"period 0.5 us", [](VelkaDriver& d) { return d.SetSamplePeriod(2, 0.0000005); }, 2, 4, 500},
        {"phase 90", [](VelkaDriver& d) { return d.SetOutputPhase(1, 90000); }, 1, 118, 3221225471u},
        {"phase -90", [](VelkaDriver& d) { return d.SetOutputPhase(1, -90000); }, 1, 118, 1073741823u},
        {"phase 0", [](VelkaDriver& d) { return d.SetOutputPhase(1, 0); }, 1, 118, 0},
        {"average on channel 4", [](VelkaDriver& d) { return d.SetAverageSize(16); }, 4, 12, 16},
        {"trigger channel", [](VelkaDriver& d) { return d.SetTriggerChannel(3); }, 3, 15, 0},
    };
    for (const Row& row : rows)
    {
        const size_t before = Sent(VelkaDriver::kRequestParam).size();
        EXPECT_TRUE(row.set(mDriver)) << row.name;
        const auto sent = Sent(VelkaDriver::kRequestParam);
        // Must be fatal: with no new control, back() would read an older row's request or an empty
        // vector.
        ASSERT_EQ(sent.size(), before + 1) << row.name;
        EXPECT_EQ(sent.back().value, row.channel) << row.name;
        EXPECT_EQ(sent.back().index, row.id) << row.name;
        EXPECT_EQ(sent.back().data, Word(row.value)) << row.name;
    }
}

TEST_F(VelkaDriverTest, BatchedSettersGoAsOneFlushAndASecondFlushSendsNothing)
{
    mDriver.SetBatchParams(true);
    for (int channel = 0; channel < 10; ++channel)
        EXPECT_TRUE(mDriver.SetGain(channel, channel + 1));
    EXPECT_TRUE(mDevice.Device().Controls().empty());

    EXPECT_TRUE(mDriver.FlushParams());
    const auto flushes = Sent(VelkaDriver::kRequestFlushParams);
    ASSERT_EQ(flushes.size(), 1u);
    // Ten queued parameters at eight bytes each.
    EXPECT_EQ(flushes[0].data.size(), 80);
    EXPECT_EQ(mDevice.Params().size(), 10u);
    // The parameters are keyed by channel and id; channel 9 was given gain 9 + 1 = 10.
    EXPECT_EQ(mDevice.Params().at({9, VelkaDriver::Gain}), 10u);

    EXPECT_TRUE(mDriver.FlushParams());
    // Counts controls of every kind, so the second flush must succeed without sending even an
    // empty request.
    EXPECT_EQ(mDevice.Device().Controls().size(), 1u);
}

TEST_F(VelkaDriverTest, AnUnbatchedSetterFirstSendsWhatIsQueued)
{
    mDriver.SetBatchParams(true);
    mDriver.SetGain(1, 2);
    mDriver.SetBatchParams(false);
    // Leaving batch mode sends nothing by itself. This direct setter must push out the queued gain
    // first, so that the device receives the parameters in the order they were set.
    EXPECT_TRUE(mDriver.SetSampleSize(1, 4));
    const auto controls = mDevice.Device().Controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].request, VelkaDriver::kRequestFlushParams);
    EXPECT_EQ(controls[1].request, VelkaDriver::kRequestParam);
    EXPECT_EQ(mDevice.Params().size(), 2u);
}

TEST_F(VelkaDriverTest, FlashCalibrationNeedsTheWholeRecordWithItsMarkerAndSize)
{
    struct Row
    {
        const char* name;
        QByteArray answer;
        bool ok;
    };
    const QByteArray good =
        FakeVelkaDevice::FlashCalRecord(MinkaFlashCalData::kMarker, 48, 0.5, -0.25, 1.0, 2.0);
    // Each bad row differs from the good one in a single respect: the marker, a size field of 47
    // instead of 48, or a record cut to 47 bytes. A refusal therefore points to one check.
    const Row rows[] = {
        {"good", good, true},
        {"wrong marker", FakeVelkaDevice::FlashCalRecord(0xC0EDBABF, 48, 0.5, -0.25, 1.0, 2.0), false},
        {"wrong size", FakeVelkaDevice::FlashCalRecord(MinkaFlashCalData::kMarker, 47, 0.5, -0.25, 1.0, 2.0),
         false},
        {"cut short", good.left(47), false},
    };
    for (const Row& row : rows)
    {
        mDevice.SetFlashCalAnswer(row.answer);
        MinkaFlashCalData data{};
        EXPECT_EQ(mDriver.ReadFlashCalData(data), row.ok) << row.name;
        if (row.ok)
        {
            EXPECT_DOUBLE_EQ(data.mux0, 0.5);
            EXPECT_DOUBLE_EQ(data.mux1, -0.25);
            EXPECT_DOUBLE_EQ(data.Vout, 1.0);
            EXPECT_DOUBLE_EQ(data.Iout, 2.0);
        }
    }
    const auto reads = Sent(VelkaDriver::kRequestFlashCal);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads[0].value, 0xF000);
    EXPECT_EQ(reads[0].index, 0xD41F);
}

TEST_F(VelkaDriverTest, ShortAnswersAreNotTakenAsValues)
{
    mDevice.SetDetectedChannels(0x0F);
    mDevice.SetFirmwareVersion(QByteArray("\x02\x05\x07", 3));
    EXPECT_EQ(mDriver.GetDetectedChannels(), 0x0F);
    int major = 0;
    int minor = 0;
    int build = 0;
    EXPECT_TRUE(mDriver.GetFirmwareVersion(major, minor, build));
    // Packs the three parts into one number: 2 * 10000 + 5 * 100 + 7 = 20507.
    EXPECT_EQ(major * 10000 + minor * 100 + build, 20507);

    mDevice.SetFirmwareVersion(QByteArray("\x02", 1));
    EXPECT_FALSE(mDriver.GetFirmwareVersion(major, minor, build));
    _AnalogCalData analog{};
    // Both answers use the same filler byte, so length alone decides: 103 bytes are refused and
    // 104 accepted.
    mDevice.SetAnalogCalAnswer(QByteArray(103, '\x01'));
    EXPECT_FALSE(mDriver.CalibrateVexoChannels(analog));
    mDevice.SetAnalogCalAnswer(QByteArray(104, '\x01'));
    EXPECT_TRUE(mDriver.CalibrateVexoChannels(analog));
}

TEST_F(VelkaDriverTest, SensorIDIsConfirmedByFourEqualReads)
{
    struct Row
    {
        const char* name;
        std::initializer_list<int> answers;
        int id;
        int reads;
        std::vector<int> sleeps;
    };
    const int fail = FakeVelkaDevice::kFailedRead;
    // A good read is followed by a 50 ms pause and a failed one by 100 ms, except that the third
    // failure waits 1000 ms. The fourth failure gives up with id 0 and leaves the queued 7 unread.
    // A different id restarts the count, while a failure leaves it standing. Without four equal
    // reads the driver stops after ten, with nine pauses between them.
    const Row rows[] = {
        {"settles", {5, 7, 7, 7, 7}, 7, 5, {50, 50, 50, 50}},
        {"four failures", {fail, fail, fail, fail, 7}, 0, 4, {100, 100, 1000}},
        {"failures do not break a run", {7, fail, 7, 7, 7}, 7, 5, {50, 100, 50, 50}},
        {"never settles", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 0, 10, std::vector<int>(9, 50)},
    };
    for (const Row& row : rows)
    {
        FakeVelkaDevice device;
        device.QueueSensorIDs(row.answers);
        mDriver.SetUsbDriver(device.Driver());
        mSleeps.clear();
        EXPECT_EQ(mDriver.GetSensorID(3), row.id) << row.name;
        EXPECT_EQ(device.SensorIDReads(), row.reads) << row.name;
        EXPECT_EQ(mSleeps, row.sleeps) << row.name;
        // The device is local to this pass, so the driver must let go of it before the device is
        // destroyed.
        mDriver.SetUsbDriver(nullptr);
    }
}

TEST_F(VelkaDriverTest, TheStreamLandsInTheQueueUntilTheStop)
{
    EXPECT_TRUE(mDriver.StartSampling(7));
    const auto starts = Sent(VelkaDriver::kRequestStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].value, 7);
    EXPECT_EQ(mDevice.Device().ClearHaltCount(VelkaDriver::kSampleEndpoint), 1);

    mDevice.Device().QueueBulkIn(QByteArray("abc"));
    mDevice.Device().QueueBulkIn(QByteArray("defg"));
    EXPECT_EQ(Drain(7), QByteArray("abcdefg"));
    EXPECT_TRUE(mDriver.IsSampling());

    EXPECT_TRUE(mDriver.StopSampling());
    EXPECT_EQ(Sent(VelkaDriver::kRequestStop).size(), 1u);
    EXPECT_FALSE(mDriver.IsSampling());
    // Starts at -1 so that the later check proves the refused call wrote 0 itself.
    int got = -1;
    char byte = 0;
    EXPECT_FALSE(mDriver.GetSampleData(&byte, 1, &got));
    EXPECT_EQ(got, 0);
}

TEST_F(VelkaDriverTest, AnOverflowKeepsTheQueuedDataAndEndsSampling)
{
    mDriver.StartSampling(0);
    // Exactly enough full blocks to equal the queue's capacity. The last one does not fit, so with
    // four blocks A, B and C would be kept and D lost.
    const int blocks = int(VelkaDriver::kQueueCapacity / VelkaDriver::kReadBlockSize);
    for (int i = 0; i < blocks; ++i)
        mDevice.Device().QueueBulkIn(QByteArray(VelkaDriver::kReadBlockSize, char('A' + i)));
    mDevice.Device().QueueBulkIn(QByteArray()); // the device pauses after the burst
    ASSERT_TRUE(WaitUntilNotSampling());
    // Asks for more than was kept, so draining ends on the driver's false answer and not on a byte
    // count.
    const QByteArray kept = Drain(VelkaDriver::kQueueCapacity);
    EXPECT_TRUE(mDriver.HasOverflow());
    EXPECT_FALSE(mDriver.IsSampling());
    ASSERT_EQ(kept.size(), (blocks - 1) * VelkaDriver::kReadBlockSize);
    EXPECT_EQ(kept.back(), char('A' + blocks - 2));
}

TEST_F(VelkaDriverTest, AFailedReadEndsSamplingWithAReadError)
{
    KavriTest::LogRecorder log;
    mDriver.StartSampling(0);
    mDevice.Device().QueueBulkIn(QByteArray("xy"));
    EXPECT_EQ(Drain(2), QByteArray("xy"));
    // The abort is repeated at each look until the sample thread has seen it and stopped.
    EXPECT_TRUE(WaitUntilNotSampling([this] { mDevice.Device().AbortBulkIn(); }));
    EXPECT_TRUE(mDriver.HasReadError());
    EXPECT_TRUE(log.Lines().filter(QStringLiteral("Sample thread bulk read error")).size() == 1);
    char byte = 0;
    EXPECT_FALSE(mDriver.GetSampleData(&byte, 1, nullptr));
}

// Requests to a missing device answer false or 0, yet starting and stopping both succeed and leave
// the driver not sampling.
TEST(VelkaDriverWithoutDevice, RequestsFailAndAStopDoesNotWait)
{
    VelkaDriver driver;
    EXPECT_EQ(driver.GetUsbDriver(), nullptr);
    EXPECT_FALSE(driver.SetGain(0, 1));
    EXPECT_EQ(driver.GetDetectedChannels(), 0);
    EXPECT_EQ(driver.AllocMemory(100), 0);
    MinkaFlashCalData data{};
    EXPECT_FALSE(driver.ReadFlashCalData(data));
    EXPECT_TRUE(driver.StartSampling(0));
    EXPECT_TRUE(driver.StopSampling());
    EXPECT_FALSE(driver.IsSampling());
}
