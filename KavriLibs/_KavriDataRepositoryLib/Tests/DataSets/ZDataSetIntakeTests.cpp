/*
 * Checks how a set takes in live blocks from a stream provider. Once connected, the set receives
 * the blocks a test delivers, drops points up to the keep-from value and after the stop time,
 * stores the rest as one append and tells its listeners and its owner. Bursts switch between two
 * buffers, so a finished frame can be read while the next one fills. Further tests cover a storage
 * that refuses data, a reader on another thread, a stop time set after the data arrived, and
 * interval columns whose end value is moved.
 */
#include "DataSetTestSupport.h"
#include "VectorPathTest.h"
#include "VorlanManagerTestDouble.h"
#include "ZIntervalCache.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace KavriTest;
using ZData::DataValueChangeAction;
using ZData::NoDataIndex;

namespace
{
class DataSetIntakeTest : public DataSetFixture
{
};

// Whether a block's times ascend is asked on every vector path.
class DataSetIntakePathTest : public OnEachVectorPath<DataSetFixture>
{
};

// A number storage whose file cannot grow any more.
class FullCache : public ZDataCache
{
public:
    // Initialized as an ordinary empty storage, so that connecting and reading work as usual. Only
    // the raw block append fails.
    FullCache() : ZDataCache(false) { Initialize(0); }
    Result AddRawDataRange(double*, double*, int, int, unsigned int) override
    {
        return ZData::DataError::FileSystemError;
    }
};

// The dependent value is the time multiplied by 100, so an expected 150.0 belongs to the point at
// 1.5.
std::vector<ZPointEx<double>> Points(const std::vector<double>& times)
{
    std::vector<ZPointEx<double>> points;
    for (double t : times)
        points.emplace_back(t, t * 100.0);
    return points;
}
} // namespace

TEST_F(DataSetIntakeTest, KeepFromAndStopTimeCutOneBlockIntoOneLiveAppend)
{
    Vorlan::IDataStreamProvider provider;
    auto set = MakeTimeSet();
    set->ConnectToProvider(&provider);
    set->SetKeepFromValue(ZDataValue(1.0));
    set->SetStopTime(2.0);
    ChangeRecorder changes(*set);

    // The keep-from value itself is dropped and the stop time itself is kept. Of the five points,
    // 1.5 and 2.0 remain, and they arrive as a single change over indexes 0 to 1.
    Deliver(provider, Points({0.5, 1.0, 1.5, 2.0, 2.5}));

    EXPECT_EQ(Independents(*set), (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(Dependents(*set), (std::vector<double>{150.0, 200.0}));
    ASSERT_EQ(changes.own.size(), 1u);
    ASSERT_EQ(changes.read.size(), 1u);
    EXPECT_EQ(changes.own[0].FirstIndex, 0u);
    EXPECT_EQ(changes.own[0].LastIndex, 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Appended);
    EXPECT_TRUE(changes.own[0].IsLiveData);
    EXPECT_EQ(changes.read[0].LastIndex, 1u);
    EXPECT_EQ(owner.stopTimeReports, 1);

    // Later blocks are still scanned; nothing after the stop time gets in and the stop is not told twice.
    Deliver(provider, Points({2.0 + 1e-10, 3.0}));
    EXPECT_EQ(set->GetDataSize(), 3u);
    Deliver(provider, Points({3.5}));
    EXPECT_EQ(set->GetDataSize(), 3u);
    EXPECT_EQ(owner.stopTimeReports, 1);
    // One change for the first block and one for the second. The third block added nothing and
    // must not raise an event.
    EXPECT_EQ(changes.own.size(), 2u);
}

TEST_P(DataSetIntakePathTest, CutsAreFoundFromTheEndsOfAscendingBlocksAndPointByPointOtherwise)
{
    std::vector<double> longBlock;
    std::vector<double> longKept;
    for (int i = 0; i < 200; ++i)
    {
        longBlock.push_back(i * 0.25);
        // Index 40 is the time 10.0 and index 120 is 30.0. With the lower end excluded and the
        // upper one included, indexes 41 to 120 remain, 80 points.
        if (i > 40 && i <= 120)
            longKept.push_back(i * 0.25);
    }
    // NaN marks a case without a keep-from value. It is recognized with isnan, as NaN compares
    // unequal even to itself.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Each case is one block with its cuts and the times that must remain. In the block 1, 5, 2
    // with stop time 4, the last point alone would suggest that nothing is cut; the 5 in the
    // middle must end it. In 0.5, 2.0, 0.7 the 0.7 stays, because keep-from stops dropping at the
    // first later point.
    const struct
    {
        const char* name;
        std::vector<double> times;
        double keepFrom;
        double stopTime;
        std::vector<double> kept;
        bool stopReported;
    } cases[] = {
        {"both cuts inside", {0.5, 1.0, 1.5, 2.0, 2.5}, 1.0, 2.0, {1.5, 2.0}, true},
        {"both cuts inside a long block", longBlock, 10.0, 30.0, longKept, true},
        {"all before keep-from", {0.1, 0.2}, 1.0, 10.0, {}, false},
        {"last point at the stop time", {1, 2, 3}, none, 3.0, {1, 2, 3}, true},
        {"last point within tolerance of the stop time", {1, 2, 3}, none, 3.0 + 1e-10, {1, 2, 3}, true},
        {"stop time far ahead", {1, 2, 3}, none, 10.0, {1, 2, 3}, false},
        {"first point after the stop time", {5, 6}, none, 4.0, {}, true},
        {"not ascending: the first point after the stop time ends the block",
         {1, 5, 2},
         none,
         4.0,
         {1},
         true},
        {"not ascending: keep-from drops only the leading points",
         {0.5, 2.0, 0.7},
         1.0,
         10.0,
         {2.0, 0.7},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vorlan::IDataStreamProvider provider;
        // The owner belongs to the fixture and outlives each case, so its counter has to start
        // from zero again.
        owner.stopTimeReports = 0;
        auto set = MakeTimeSet();
        set->ConnectToProvider(&provider);
        if (!std::isnan(c.keepFrom))
            set->SetKeepFromValue(ZDataValue(c.keepFrom));
        set->SetStopTime(c.stopTime);
        Deliver(provider, Points(c.times));
        EXPECT_EQ(Independents(*set), c.kept);
        EXPECT_EQ(owner.stopTimeReports, c.stopReported ? 1 : 0);
    }
}

// A block whose times step back once, at any place, is cut point by point: its first point after the stop
// time ends it, though its last point lies before the stop time.
TEST_P(DataSetIntakePathTest, ATimeSteppingBackAnywhereInABlockEndsItAtTheFirstPointAfterTheStopTime)
{
    // With 19 points, a block does not divide evenly into groups of four doubles, the width of an
    // AVX2 register, so the late point also lands in the remainder.
    constexpr int kPoints = 19;
    for (int late = 1; late < kPoints; ++late)
    {
        SCOPED_TRACE(late);
        std::vector<double> times;
        // Only the point at index late, with time 100, lies after the stop time 50; the others
        // reach at most 1.8. The points before it are kept, so the expected size equals late.
        for (int i = 0; i < kPoints; ++i)
            times.push_back(i == late ? 100.0 : i * 0.1);
        Vorlan::IDataStreamProvider provider;
        auto set = MakeTimeSet();
        set->ConnectToProvider(&provider);
        set->SetStopTime(50.0);
        Deliver(provider, Points(times));
        EXPECT_EQ(set->GetDataSize(), unsigned(late));
    }
}

// The TEST_P bodies above run only through this instantiation, once for each path that VectorPaths
// returns.
INSTANTIATE_TEST_SUITE_P(Paths, DataSetIntakePathTest, VectorPaths(ZVectorPath::Avx2), VectorPathNames);

TEST_F(DataSetIntakeTest, BlocksBeforeKeepFromAddNothingAndPreviewIntakeMarksValues)
{
    Vorlan::IDataStreamProvider provider;
    auto set = MakeTimeSet();
    set->ConnectToProvider(&provider);
    set->SetKeepFromValue(ZDataValue(5.0));
    ChangeRecorder changes(*set);

    // The last time equals the keep-from value and is dropped as well, so the block leaves no
    // value and raises no event.
    Deliver(provider, Points({1.0, 2.0, 5.0}));
    EXPECT_EQ(set->GetDataSize(), 0u);
    EXPECT_TRUE(changes.own.empty());

    set->SetPreviewIntake(true);
    // Preview intake marks the values of blocks delivered from now on. The point at 6.0 is stored,
    // but the non-preview size stays 0.
    Deliver(provider, Points({6.0}));
    ZDataValue v;
    ASSERT_EQ(set->GetDataAtIndex(0, v), 0u);
    EXPECT_TRUE(v.HasFlag(ZDataValue::PreviewFlag));
    EXPECT_EQ(set->GetNonPreviewDataSize(), 0u);

    // Disconnecting also clears the keep-from value. The block at 7.0 no longer reaches the set,
    // whose size stays 1.
    set->DisconnectFromProvider();
    EXPECT_TRUE(set->GetKeepFromValue().IsEmpty());
    Deliver(provider, Points({7.0}));
    EXPECT_EQ(set->GetDataSize(), 1u);
}

TEST_F(DataSetIntakeTest, BlockThatCannotBeStoredIsReportedAsOverflow)
{
    Vorlan::IDataStreamProvider provider;
    // The time column can store the block and the value column cannot, so the failure affects only
    // one of the two columns.
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, NewCache(), new FullCache(), &owner);
    set.ConnectToProvider(&provider);
    ChangeRecorder changes(set);

    Deliver(provider, Points({0.0, 0.1, 0.2}));

    EXPECT_EQ(owner.overflowReports, 1);
    EXPECT_EQ(set.GetDataSize(), 0u);
    // The time column must be empty too. Had its three times stayed, the columns would differ in
    // length and later values would be paired with the wrong times.
    EXPECT_EQ(set.GetLiveSegment()->GetIndependentStorage()->GetDataSize(), 0u);
    EXPECT_TRUE(changes.own.empty());
}

TEST_F(DataSetIntakeTest, ClearOnFirstDataEmptiesAnIntervalTimeSetFirst)
{
    Vorlan::IDataStreamProvider provider;
    owner.regularInterval = 0.5;
    // The set starts with one value on an interval of 0.1. The first block must remove it and
    // restart the time column at 3.0 with an interval of 0.5, the one held by the owner.
    auto* interval = new ZIntervalCache(0.1);
    interval->AddData(ZDataValue(0.0));
    auto* values = NewCache();
    values->AddData(ZDataValue(1.0));
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, false,
                 ZData::IndependentVariableType::Time, interval, values, &owner);
    set.ConnectToProvider(&provider);
    set.SetClearOnFirstData(true);
    ChangeRecorder changes(set);

    Deliver(provider, Points({3.0, 3.5}));

    // A single change covers indexes 0 to 1: the new values start at 0 and the clearing adds no
    // event of its own.
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].FirstIndex, 0u);
    EXPECT_EQ(changes.own[0].LastIndex, 1u);
    EXPECT_EQ(Independents(set), (std::vector<double>{3.0, 3.5}));
    EXPECT_DOUBLE_EQ(set.GetIndependentDataInterval(), 0.5);
}

TEST_F(DataSetIntakeTest, ReaderThreadOnlySeesWholeBlocks)
{
    Vorlan::IDataStreamProvider provider;
    auto set = MakeTimeSet();
    set->ConnectToProvider(&provider);
    constexpr int kBlock = 50;
    constexpr int kBlocks = 400;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};

    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                QVector<ZDataValue> values;
                // The count goes in as a limit and comes back as the number read. The limit is far
                // above the 20000 values written in total, so each read asks for the whole set.
                unsigned int count = 0xFFFFFFu;
                const unsigned int result = set->GetDataRangeAtIndex(0, count, values);
                // Blocks hold 50 values, so a count that is no multiple of 50 means a read in the
                // middle of an append.
                if (result == 0 && (count % kBlock != 0 || values.size() != int(count)))
                    ++torn;
                // Each value equals its own index, so the last of count values must be count - 1.
                // An empty result is left out, as last() needs at least one element.
                if (result == 0 && count > 0 && values.last().GetValue() != double(count - 1))
                    ++torn;
                ++reads;
            }
        });
    // Start writing only once the reader runs, so the two overlap even on a busy machine.
    while (reads.load() == 0)
        std::this_thread::yield();
    std::vector<ZPointEx<double>> block(kBlock);
    for (int b = 0; b < kBlocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
            block[size_t(i)] = ZPointEx<double>(0.001 * (b * kBlock + i), double(b * kBlock + i));
        // The arguments point into the block buffer, which the next round overwrites. The set must
        // therefore have taken over the points before Raise returns.
        Vorlan::ZNewDataEventArgs args(block.data(), kBlock);
        provider.NewData.Raise(provider, args);
    }
    // The reader loops until this flag is set. It has to be joined before the results are checked
    // and before the set it refers to goes away.
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(set->GetDataSize(), unsigned(kBlock * kBlocks));
}

TEST_F(DataSetIntakeTest, FramesSwapTheirBuffers)
{
    Vorlan::IDataStreamProvider provider;
    auto set = MakeTimeSet();
    set->ConnectToProvider(&provider);
    int begins = 0;
    int ends = 0;
    // A local struct cannot use the variables of the enclosing function, so it reaches the two
    // counters through pointers.
    struct Counter : ZEventHandlerHost
    {
        int* b;
        int* e;
        void OnBegin(ZDataSet&) { ++*b; }
        void OnEnd(ZDataSet&) { ++*e; }
    } counter;
    counter.b = &begins;
    counter.e = &ends;
    set->FrameBegin.AddDelegate(MakeDelegate(&counter, &Counter::OnBegin));
    set->FrameEnd.AddDelegate(MakeDelegate(&counter, &Counter::OnEnd));

    // Without a frame in progress only the event is raised.
    set->EndDataFrame();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(set->GetCompletedSegment(), set->GetLiveSegment());

    Vorlan::MeasurementEventArgs none(nullptr);
    KavriTest::VorlanManagerTestDouble hardware;
    Vorlan::IVorlan& manager = hardware;
    provider.BurstStarted.Raise(manager, none);
    EXPECT_TRUE(set->IsFrameInProgress());
    EXPECT_EQ(set->GetFrameNumber(), 1u);
    Deliver(provider, Points({0.0, 0.1, 0.2}));
    provider.BurstDone.Raise(manager, none);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 2);
    // The end of the burst swaps the buffers: the three points are now in the completed segment,
    // and the live one is another.
    ASSERT_NE(set->GetCompletedSegment(), set->GetLiveSegment());
    EXPECT_EQ(set->GetDataSizeCompletedBuffer(), 3u);

    // The next burst fills the other buffer while the finished one stays readable.
    provider.BurstStarted.Raise(manager, none);
    Deliver(provider, Points({1.0}));
    EXPECT_EQ(set->GetDataSizeCompletedBuffer(), 3u);
    EXPECT_EQ(set->GetDataSize(), 1u);
    ZDataValue v;
    ASSERT_EQ(set->GetDataAtIndexCompletedBuffer(2, v), 0u);
    // The third point of the finished burst has time 0.2, hence the value 20. The search by time
    // below also goes to this buffer and not to the live one.
    EXPECT_EQ(v.GetValue(), 20.0);
    unsigned int index = 0;
    ASSERT_EQ(set->GetDataByIndependentVarCompletedBuffer(ZDataValue(0.1), index, v), 0u);
    EXPECT_EQ(index, 1u);
    provider.BurstDone.Raise(manager, none);
    EXPECT_EQ(set->GetDataSizeCompletedBuffer(), 1u);
    EXPECT_EQ(set->GetFrameNumber(), 2u);

    // Stopping leaves one segment that is both live and completed. It holds the latest burst, the
    // point at 1.0 with value 100.
    set->StopDoubleBuffering();
    EXPECT_EQ(set->GetCompletedSegment(), set->GetLiveSegment());
    EXPECT_EQ(set->GetSegmentCount(), 1);
    EXPECT_EQ(Dependents(*set), (std::vector<double>{100.0}));
}

TEST_F(DataSetIntakeTest, StopTimeAfterTheFactDeletesLaterValuesForGood)
{
    auto set = MakeTimeSet();
    Fill(*set, {0.0, 1.0, 2.0, 3.0, 4.0});
    ChangeRecorder changes(*set);

    // The value at the stop time stays, and indexes 3 and 4 are removed. No transaction is
    // recorded, so they cannot be recovered, but the set still remembers that data was deleted.
    set->SetStopTime(2.0);

    EXPECT_EQ(Independents(*set), (std::vector<double>{0.0, 1.0, 2.0}));
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own[0].FirstIndex, 3u);
    EXPECT_EQ(changes.own[0].LastIndex, 4u);
    EXPECT_FALSE(set->HasTransaction());
    EXPECT_FALSE(set->HasDeletedData());
    EXPECT_TRUE(set->DataHasBeenDeleted());

    // A stop time past every value deletes nothing.
    set->SetStopTime(10.0);
    EXPECT_EQ(set->GetDataSize(), 3u);
}

TEST_F(DataSetIntakeTest, ReceiverIntervalMovesItsEndAndStopsAtTheStopTime)
{
    ZDataSet set(ExperimentUID::createUuid(), 1u, ZData::DataParameter::DataGroup::NoGroup, true,
                 ZData::IndependentVariableType::Time, new ZIntervalCache(1.0), new ZIntervalCache(1.0),
                 &owner);
    // The set is read-only. With the last argument false the call is refused; the same call with
    // true goes through.
    EXPECT_EQ(set._SetReceiverIntervalStorageEndValue(ZDataValue(0.0), ZDataValue(3.0), false, false),
              unsigned(ZData::DataError::DataIsReadOnly));
    ChangeRecorder changes(set);
    // From 0 to 3 in steps of 1 gives the four values 0, 1, 2 and 3.
    ASSERT_EQ(set._SetReceiverIntervalStorageEndValue(ZDataValue(0.0), ZDataValue(3.0), false, true), 0u);
    EXPECT_EQ(set.GetDataSize(), 4u);
    ASSERT_EQ(changes.own.size(), 1u);
    EXPECT_EQ(changes.own[0].ChangeAction, DataValueChangeAction::Appended);

    set.SetStopTime(5.0);
    // The requested end 9 is cut to the stop time 5, and reaching it is reported to the owner. The
    // set grows from four to six values, so indexes 4 and 5 are new.
    ASSERT_EQ(set._SetReceiverIntervalStorageEndValue(ZDataValue(9.0), false, true), 0u);
    EXPECT_EQ(set.GetDataSize(), 6u);
    EXPECT_EQ(owner.stopTimeReports, 1);
    ASSERT_EQ(changes.own.size(), 2u);
    EXPECT_EQ(changes.own[1].FirstIndex, 4u);
    EXPECT_EQ(changes.own[1].LastIndex, 5u);

    // An end value before the current one shortens the columns: 0 to 2 leaves three values, and
    // indexes 3 to 5 are reported as deleted.
    ASSERT_EQ(set._SetReceiverIntervalStorageEndValue(ZDataValue(2.0), false, true), 0u);
    EXPECT_EQ(set.GetDataSize(), 3u);
    EXPECT_EQ(changes.own.back().ChangeAction, DataValueChangeAction::Deleted);
    EXPECT_EQ(changes.own.back().FirstIndex, 3u);
    EXPECT_EQ(changes.own.back().LastIndex, 5u);
}
