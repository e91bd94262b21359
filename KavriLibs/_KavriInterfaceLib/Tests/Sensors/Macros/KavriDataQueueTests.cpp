/*
 * Feeds timed points into a data queue and checks which blocks reach the measurement, and when.
 * Without a trigger the queue only buffers and hands on; with one armed it holds points back as a
 * ring until the burst starts. QueueFixtureParts connects one queue to a measurement and a trigger
 * state, and its recorder collects the delivered blocks. A test sets the size and the trigger mode
 * first, then adds points in time order, because trigger decisions depend on the points before.
 */
#include "KavriDataQueue.h"
#include "KavriTriggerState.h"
#include "MacroTestSupport.h"
#include <gtest/gtest.h>

using namespace KavriMacroTest;

namespace
{
// A queue on one measurement of a sensor, with the shared trigger state.
struct QueueFixtureParts
{
    // The order of these members matters: measurement needs the sensor and recorder needs the
    // measurement when they are initialised. The queue is given a pointer to trigger, so trigger
    // is declared first and destroyed after it.
    KavriSensor sensor{nullptr, 9001};
    KavriMeasurement* measurement = sensor.AddMeasurement(0);
    KavriTriggerState trigger{nullptr};
    KavriDataQueue queue;
    BlockRecorder recorder{measurement};

    QueueFixtureParts()
    {
        queue.SetMeasurement(measurement);
        queue.SetTriggerState(&trigger);
    }
    void Add(double time, double value)
    {
        ZPointEx<double> p{time, value};
        queue.AddData(p);
    }
    std::vector<size_t> BlockSizes() const
    {
        std::vector<size_t> sizes;
        for (const auto& b : recorder.blocks)
            sizes.push_back(b.size());
        return sizes;
    }
};
} // namespace

// The fourth point fills the buffer and sends it as one block. The fifth waits until a forced
// check, so a partial block is not lost at the end.
TEST(KavriDataQueue, AFastQueueHandsOnFullBlocksThenTheRestWhenForced)
{
    QueueFixtureParts q;
    q.queue.SetSize(4);
    q.queue.SetFastQueueMode(true);
    for (int i = 0; i < 5; ++i)
        q.Add(i, i);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{4}));
    q.queue.CheckQueue(true);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{4, 1}));
    EXPECT_EQ(q.recorder.blocks[1][0], (ZPointEx<double>{4, 4}));
}

TEST(KavriDataQueue, WithoutABufferEveryPointGoesOutAlone)
{
    QueueFixtureParts q;
    // Setting a real size first shows that going to 0 takes an existing buffer out of use.
    q.queue.SetSize(4);
    q.queue.SetSize(0);
    q.Add(1, 1);
    q.Add(2, 2);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{1, 1}));
}

// An unforced check leaves a partly filled ring alone; a forced one empties it. The last two
// points arrive as one block of two and not as two single ones, which shows that writing went back
// to the start after the first flush.
TEST(KavriDataQueue, WithoutASourceAWrappedRingArrivesOlderPartFirst)
{
    QueueFixtureParts q;
    q.queue.SetSize(4);
    for (int i = 0; i < 3; ++i)
        q.Add(i, i);
    q.queue.CheckQueue(true);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{3}));
    // The next points start at the beginning again; fill past the end with a held remainder.
    q.Add(3, 3);
    q.Add(4, 4);
    q.queue.CheckQueue(false);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{3}));
    q.queue.CheckQueue(true);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{3, 2}));
}

TEST(KavriDataQueue, AnArmedTriggerKeepsTheNewestPointsAsThePreTriggerRing)
{
    QueueFixtureParts q;
    q.queue.SetSize(4);
    KavriSensor other{nullptr, 1};
    KavriMeasurement* source = other.AddMeasurement(0);
    // The trigger watches another sensor's measurement, so the points added here cannot fire it.
    // The last three arguments act as the level, the time kept before the trigger and the length
    // of the burst after it.
    q.trigger.SetMode(ZData::TriggerMode::PositiveEdge, source, false, 100.0, 0.0, 1.0);
    for (int i = 0; i < 10; ++i)
        q.Add(i, i);
    // While the trigger is armed even a forced check delivers nothing, and of ten points the ring
    // keeps the last four.
    q.queue.CheckQueue(true);
    EXPECT_TRUE(q.recorder.blocks.empty());
    EXPECT_EQ(q.queue.GetCount(), 4);

    // Wrapped: 6 and 7 sit at the end, 8 and 9 at the start; with the burst running they come out in order.
    q.trigger.SetBurstStarted(true);
    q.queue.CheckQueue(true);
    const std::vector<ZPointEx<double>> expected{{6, 6}, {7, 7}, {8, 8}, {9, 9}};
    EXPECT_EQ(q.recorder.All(), expected);
    EXPECT_EQ(q.BlockSizes(), (std::vector<size_t>{2, 2}));
}

TEST(KavriDataQueue, LevelCrossingsFireOnlyInTheirDirection)
{
    struct Case
    {
        ZData::TriggerMode::Enum mode;
        double before, after;
        bool fires;
    };
    // A value exactly on the level counts as not yet crossed, so 1.0 to 1.5 fires a rising edge,
    // while 1.5 to 2.0 starts above the level and does not. Immediate fires without any change in
    // value.
    const Case cases[] = {
        {ZData::TriggerMode::PositiveEdge, 0.5, 1.5, true},
        {ZData::TriggerMode::PositiveEdge, 1.0, 1.5, true},
        {ZData::TriggerMode::PositiveEdge, 1.5, 2.0, false},
        {ZData::TriggerMode::PositiveEdge, 1.5, 0.5, false},
        {ZData::TriggerMode::NegativeEdge, 1.5, 0.5, true},
        {ZData::TriggerMode::NegativeEdge, 1.0, 0.5, true},
        {ZData::TriggerMode::NegativeEdge, 0.5, 1.5, false},
        {ZData::TriggerMode::Immediate, 5.0, 5.0, true},
    };
    for (const Case& c : cases)
    {
        QueueFixtureParts q;
        q.queue.SetSize(8);
        q.trigger.SetMode(c.mode, q.measurement, false, 1.0, 0.0, 1.0);
        q.Add(0.1, c.before);
        q.Add(0.2, c.after);
        EXPECT_EQ(q.trigger.IsTriggered(), c.fires) << c.mode << " " << c.before << "→" << c.after;
        if (c.fires)
        {
            // The trigger time is that of the second point itself, 0.2, with no interpolation
            // between the two.
            EXPECT_DOUBLE_EQ(q.trigger.GetTriggerTime(), 0.2);
        }
    }
}

// The window before the trigger is 0.5 long, so the crossing at 0.4 comes too early and is
// ignored. The value has to drop back at 0.5 so that 0.6 brings a new crossing.
TEST(KavriDataQueue, NothingFiresBeforeThePreTriggerWindowIsFull)
{
    QueueFixtureParts q;
    q.queue.SetSize(8);
    q.trigger.SetMode(ZData::TriggerMode::PositiveEdge, q.measurement, false, 1.0, 0.5, 1.0);
    q.Add(0.2, 0.0);
    q.Add(0.4, 2.0);
    EXPECT_FALSE(q.trigger.IsTriggered());
    q.Add(0.5, 0.0);
    q.Add(0.6, 2.0);
    EXPECT_TRUE(q.trigger.IsTriggered());
}

TEST(KavriDataQueue, OnTriggerHandsOnTheWindowRebasedAndEndsTheBurst)
{
    QueueFixtureParts q;
    q.queue.SetSize(16);
    // The level of 100 is out of reach of these points, so the test sets the trigger time and the
    // burst flag by hand. Both must be set before OnTrigger, which uses them to choose and shift
    // the points.
    q.trigger.SetMode(ZData::TriggerMode::PositiveEdge, q.measurement, false, 100.0, 0.5, 1.0);
    for (double t : {9.0, 9.6, 10.0, 10.4, 11.2, 11.5})
        q.Add(t, t);
    EXPECT_TRUE(q.recorder.blocks.empty());
    q.trigger.SetTriggerTime(10.0);
    q.trigger.SetBurstStarted(true);
    q.queue.OnTrigger();

    const auto all = q.recorder.All();
    // Times become relative to the trigger at 10: 9.6 turns into -0.4, while 9.0 lies before the
    // 0.5 window and is dropped. 11.2 still goes out as 1.2, but 11.5 does not.
    const double expected[] = {-0.4, 0.0, 0.4, 1.2};
    ASSERT_EQ(all.size(), 4u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_NEAR(all[i].x, expected[i], 1e-12);
    EXPECT_TRUE(q.sensor.IsBurstDone());
    EXPECT_EQ(q.queue.GetCount(), 0);
}

// With the trigger at 5.0, the point at 5.5 goes straight out as 0.5. The point at 6.5 is 1.5 past
// the trigger, beyond the burst length of 1.0, so it ends the burst without being delivered, and
// 7.0 is ignored.
TEST(KavriDataQueue, DuringTheBurstPointsAreRebasedUntilOnePassesTheWindow)
{
    QueueFixtureParts q;
    q.queue.SetSize(16);
    q.trigger.SetMode(ZData::TriggerMode::PositiveEdge, q.measurement, false, 100.0, 0.0, 1.0);
    q.trigger.SetTriggered(true);
    q.trigger.SetTriggerTime(5.0);
    q.trigger.SetBurstStarted(true);
    q.Add(5.5, 1);
    q.Add(6.5, 2);
    q.Add(7.0, 3);
    EXPECT_EQ(q.recorder.All(), (std::vector<ZPointEx<double>>{{0.5, 1}}));
    EXPECT_TRUE(q.sensor.IsBurstDone());
}
