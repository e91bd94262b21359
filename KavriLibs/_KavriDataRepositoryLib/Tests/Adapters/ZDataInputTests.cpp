/*
 * Checks how ZDataInput serves its owner: stream reads through a read-ahead block, buffered writes
 * into aligned storage, edits, error settings, statistics and notifications. The fixture provides
 * a repository, a measurement and an owner that records notifications as strings. Tests add runs
 * to a measurement, connect an input to one by its ID, and judge the result by error codes, by
 * values computed from the row number, and by the requests a counting link in the adapter chain
 * sees. Tests that race a writer against a reader run in a child process, so a crash there becomes
 * an exit code and not the end of the test program. A connected input is disconnected again before
 * its test ends, while its measurement and owner are still alive.
 */
#include "AdapterTestSupport.h"
#include "Bundles/SilentInputOwner.h"
#include "DataSetTestSupport.h"
#include "EventPump.h"
#include "LentRangeTestSupport.h"
#include "MeasurementRepositoryTestSupport.h"
#include "StorageTestFolder.h"
#include "VectorColumnTestSupport.h"
#include "ZAdapterOffset.h"
#include "ZConstantDataAdapter.h"
#include "ZDataIdentifiers.h"
#include "ZDataInput.h"
#include "ZDataSet.h"
#include "ZDataSourceRepositoryServices.h"
#include "ZDataStats.h"
#include "ZDataStatsCalculation.h"
#include "ZErrorOptionsChangedEventArgs.h"
#include "ZExperimentalConstant.h"
#include "ZIndexMeasurement.h"
#include "ZInputNumberFormatterChangedEventArgs.h"
#include "ZIntervalCache.h"
#include "ZSmoothAdapter.h"
#include "ZUnitConverterAdapter.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace KavriTest;
using ZData::DataError;

namespace
{
// The bundle side of an input: records the notifications of its source and data set.
class DataInputTestOwner : public SilentInputOwner
{
public:
    void NotifyDataSetAdded(ZDataInput&, ZData::ZDataSetAddedEventArgs&) override { calls << "added"; }
    void NotifyDataSetDeleted(ZDataInput&, ZData::ZDataSetDeletedEventArgs&) override { calls << "deleted"; }
    void NotifyBaseUnitChanged(ZDataInput&, ZData::ZUnitChangedEventArgs&) override { calls << "unit"; }
    void NotifyDataSourceDeleted(ZDataInput&, ZData::ZDataSourceDeletedEventArgs&) override
    {
        calls << "source deleted";
    }
    void NotifyDataSourceTypeChanging(ZDataInput&, ZData::ZDataSourceTypeChangingArgs&) override
    {
        calls << "type";
    }
    void NotifyDataValuesChanged(ZDataInput&, ZData::ZDataChangedEventArgs& args) override
    {
        // Both bounds are recorded as passed in, so a change of row 3 alone reads "values 3-3",
        // the form the cache test looks for.
        calls << QStringLiteral("values %1-%2").arg(args.FirstIndex).arg(args.LastIndex);
    }
    void NotifyFrameStarted(ZDataInput&) override { calls << "frame started"; }
    void NotifyFrameDone(ZDataInput&) override { calls << "frame done"; }
    void NotifyUsageDataTypeChanged(ZDataInput&, ZData::ZUserEnteredDataTypeChangedEventArgs&) override
    {
        calls << "usage";
    }
    void NotifyStatisticsChanged(ZDataInput&, ZData::ZDataStatsEventArgs&) override { calls << "stats"; }
    void NotifyNumberFormatterChanged(ZDataInput&, ZData::ZInputNumberFormatterChangedEventArgs&) override
    {
        calls << "formatter";
    }
    void
    NotifyMeasurementIndependentVariableTypeChanged(ZDataInput&,
                                                    ZData::ZIndependentVariableTypeChangedEventArgs&) override
    {
        calls << "independent";
    }
    void NotifyErrorOptionsChanged(ZDataInput&, ZData::ZErrorOptionsChangedEventArgs& args) override
    {
        calls << QStringLiteral("error %1").arg(args.Value);
    }
    void NotifyBufferedWriteFailed(ZDataInput&, ZData::DataError::Enum error) override
    {
        // The cast gives arg() a plain integer, so tests can filter on the "write failed" prefix
        // whatever the code is.
        calls << QStringLiteral("write failed %1").arg(int(error));
    }

    // Notifications in order of arrival. Tests clear the list to look at one step alone, or count
    // its entries.
    QStringList calls;
};

// A link between the data set and the input that counts what reaches the data set and can make the
// exclusion edits fail.
class DataInputCountingLink : public TestLink
{
public:
    DataInputCountingLink() : TestLink(5) {}
    // The request is recorded before it is forwarded, because count is a reference the base call
    // may change. Overriding this one overload hides the base's others of the same name, so the
    // using declaration after it brings them back; the same holds for the lookup below.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        ranges.emplace_back(first, count);
        return TestLink::GetDataRangeAtIndex(first, count, values);
    }
    using TestLink::GetDataRangeAtIndex;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override
    {
        ++lookups;
        return TestLink::GetDataByIndependentVar(x, index, value);
    }
    using TestLink::GetDataByIndependentVar;
    // Answers with the chosen code and forwards nothing, so a failure seen by the input comes from
    // this link and not from the range it was given.
    unsigned int IncludeDataRange(ExperimentUID&, unsigned int, unsigned int) override { return editCode; }

    // Mutable because the reading overrides are const yet have to record what passes through them.
    mutable std::vector<std::pair<unsigned int, unsigned int>> ranges;
    mutable int lookups = 0;
    // The default is InvalidIndex, which the include test expects back as 2, both as the return
    // value and in the debug line.
    unsigned int editCode = DataError::InvalidIndex;
};

// The time column's kind, for the refusal of edits to generated columns.
class DataInputTimeMeasurement : public TestMeasurement
{
public:
    using TestMeasurement::TestMeasurement;
    // This override is the sole difference from TestMeasurement, so a refusal that an ordinary
    // measurement would not give is due to the reported type.
    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::TimeMeasurement;
    }
};

class DataInputTest : public DataSetFixture
{
protected:
    void SetUp() override
    {
        DataSetFixture::SetUp();
        repository.Add(measurement);
        // The owner hands its store to the input. The failed-write test points it at another
        // repository while the buffered storage is made, so a test can choose which one sizes that
        // storage.
        owner.store = &repository;
    }

    // A run of n rows at 0.01 s with values 10 * t, added to the measurement.
    ZDataSet* AddRun(TestMeasurement& m, unsigned int n)
    {
        auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                                 false, ZData::IndependentVariableType::Time, NewCache(), NewCache(), &m);
        // Row i holds time i * 0.01 and value i * 0.1, so row 50 reads 5.0 at 0.5 s. Tests that
        // compare exactly must compute their expectation with the same products.
        for (unsigned int i = 0; i < n; ++i)
            EXPECT_EQ(set->_AppendDataValue(ZDataValue(i * 0.01), ZDataValue(i * 0.1), true), 0u);
        // The set is filled before the measurement lists it, so a later connection finds all n
        // rows. Until it is listed, its ID cannot be resolved and an input would keep it as
        // pending.
        m.AddDataSetToList(set);
        return set;
    }

    // Declared before the measurement, which is constructed with its address, so that it is also
    // destroyed after it.
    MeasurementRepository repository;
    TestMeasurement measurement{&repository};
    DataInputTestOwner owner;
};

// Statistics on their worker thread, whose results come back to the test thread's queue.
class DataInputThreadTest : public DataInputTest
{
protected:
    void SetUp() override
    {
        DataInputTest::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
    }

    _ThreadWithMessageQueueQT mainQueue;
};
} // namespace

// An unknown set ID is no error: the input binds to the measurement and remembers the ID as
// pending, but has no upstream adapter and does not count as connected. Connecting again with a
// listed set clears the pending ID.
TEST_F(DataInputTest, ASetTheMeasurementLacksStaysPendingWithoutADataSetAdapter)
{
    ZDataInput input(&owner);
    const ExperimentUID missing(QUuid::createUuid());
    input.ConnectToData(&measurement, missing, false);
    EXPECT_EQ(input.GetDataSource(), &measurement);
    EXPECT_EQ(input.GetPendingDataSet(), missing);
    EXPECT_FALSE(input.IsConnectedToData());
    EXPECT_EQ(input.GetUpstreamAdapter(), nullptr);

    ZDataSet* set = AddRun(measurement, 3);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    EXPECT_TRUE(input.IsConnectedToData());
    EXPECT_TRUE(input.GetPendingDataSet().isNull());
    EXPECT_EQ(input.GetDataSize(), 3u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

namespace
{
// Lets its input go when the input's set goes, as a bundle does.
class DataInputReleasingOwner : public DataInputTestOwner
{
public:
    void NotifyDataSetDeleted(ZDataInput& input, ZData::ZDataSetDeletedEventArgs& args) override
    {
        // Recorded before the input is let go. The disconnect then happens inside the notification
        // itself, so whoever walks the inputs of the removed set must cope with one leaving during
        // the walk.
        DataInputTestOwner::NotifyDataSetDeleted(input, args);
        input.ConnectToData(nullptr, ZData::NullSetID, false);
    }
};
} // namespace

// A column's removal is told to the inputs of the removed set, including one bound to it since, and to
// no input of another set: the column's other runs' inputs need not hear of it.
TEST_F(DataInputTest, OnlyTheInputsOfARemovedSetHearOfItsRemoval)
{
    std::vector<ZDataSet*> sets;
    // Every input gets an owner of its own, so the recorded calls tell which input heard of a
    // removal. The owners are declared before the inputs and so outlive them.
    std::vector<std::unique_ptr<DataInputReleasingOwner>> owners;
    std::vector<std::unique_ptr<ZDataInput>> inputs;
    for (int i = 0; i < 3; ++i)
    {
        sets.push_back(AddRun(measurement, 2));
        owners.push_back(std::make_unique<DataInputReleasingOwner>());
        inputs.push_back(std::make_unique<ZDataInput>(owners.back().get()));
        inputs.back()->ConnectToData(&measurement, sets.back()->GetDataSetID(), false);
    }
    // The IDs are copied while the sets exist, because the pointers in sets must not be followed
    // once their set has been deleted.
    const ExperimentUID first = sets[0]->GetDataSetID();
    const ExperimentUID second = sets[1]->GetDataSetID();
    const ExperimentUID third = sets[2]->GetDataSetID();
    // Lists the inputs told of a removal since the last call and clears the records, so the checks
    // below do not count an earlier removal twice.
    const auto heard = [&]
    {
        QList<int> told;
        for (int i = 0; i < 3; ++i)
        {
            if (owners[size_t(i)]->calls.contains(QStringLiteral("deleted")))
                told << i;
            owners[size_t(i)]->calls.clear();
        }
        return told;
    };

    measurement.DeleteDataSet(first, false, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(heard(), QList<int>({0}));
    // Input 1 moves from the second set to the third. Removing the third must then reach inputs 1
    // and 2, and removing the second must reach none, since a binding that has ended no longer
    // counts.
    inputs[1]->ConnectToData(&measurement, third, false);
    measurement.DeleteDataSet(third, false, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(heard(), QList<int>({1, 2}));
    measurement.DeleteDataSet(second, false, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(heard(), QList<int>());
}

TEST_F(DataInputTest, ReadCacheFetchesBlocksFromAHundredRowsBefore)
{
    ZDataSet* set = AddRun(measurement, 20000);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    ASSERT_TRUE(input.IsReadCacheEnabled());
    auto* counter = new DataInputCountingLink;
    input.AddUpstreamAdapter(counter);

    ZDataValue v;
    // A row closer to the start than the hundred rows of lead gets a block that begins at the row
    // itself: row 50 asks for 10000 rows from 50, not from 0.
    ASSERT_EQ(input.GetDataAtIndexFromDataStream(50, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 5.0);
    // The first block holds rows 50 to 10049. Without clearing it, row 500 would be answered from
    // there and no second request would be recorded.
    input.ClearReadCacheBuffers();
    ASSERT_EQ(input.GetDataAtIndexFromDataStream(500, v), 0u);
    // Row 450 lies in the block fetched for row 500, which begins at 500 - 100 = 400 and ends at
    // 10399. Row 10450 lies past that end, so it fetches anew from 10350.
    ASSERT_EQ(input.GetIndependentVarAtIndexFromDataStream(450, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.5);
    ASSERT_EQ(input.GetDataAtIndexFromDataStream(10450, v), 0u);
    const std::vector<std::pair<unsigned int, unsigned int>> expected = {
        {50, 10000}, {400, 10000}, {10350, 10000}};
    EXPECT_EQ(counter->ranges, expected);

    // Between two cached times: not found, and the data set is not asked.
    unsigned int index = 0;
    // 104.005 falls between row 10400 at 104.00 and row 10401 at 104.01, both in the cached block,
    // so the block alone can prove that the time is absent.
    EXPECT_EQ(input.GetDataByIndependentVarFromDataStream(ZDataValue(104.005), index, v), 5u);
    EXPECT_EQ(counter->lookups, 0);
    ASSERT_EQ(input.GetDataByIndependentVarFromDataStream(ZDataValue(104.0), index, v), 0u);
    EXPECT_EQ(index, 10400u);
    // Whatever order the times are asked in, each is found at its own row.
    for (unsigned int row : {10401u, 10402u, 10401u, 10400u, 10399u, 10500u, 10351u, 10352u, 10351u})
    {
        // AddRun stored row * 0.01 while this asks for row / 100.0. The two can differ in the last
        // bit, so do not count on bitwise equal times here.
        ASSERT_EQ(input.GetDataByIndependentVarFromDataStream(ZDataValue(row / 100.0), index, v), 0u) << row;
        EXPECT_EQ(index, row);
    }
    // The last time found was row 10351 at 103.51. This one lies halfway to the next row and must
    // not be answered with either neighbour.
    EXPECT_EQ(input.GetDataByIndependentVarFromDataStream(ZDataValue(103.515), index, v), 5u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, TimesAskedInOrderAreFoundAtTheirFirstRowAlsoWhereATimeRepeats)
{
    // Aligning passes ask for the times in order; a repeated time is found at its first row.
    struct Case
    {
        std::vector<double> times;
        std::vector<unsigned int> expected;
    };
    // In the second case rows 1 and 2 share the time 0.01. Asking with the time of row 2 must give
    // index 1 and the value 0.1 of row 1, and the following time 0.02 must still be found at row
    // 3.
    const std::vector<Case> cases = {
        {{0.0, 0.01, 0.02, 0.03}, {0, 1, 2, 3}},
        {{0.0, 0.01, 0.01, 0.02}, {0, 1, 1, 3}},
        {{0.0, 0.0, 0.01, 0.01, 0.02}, {0, 0, 2, 2, 4}},
    };
    for (const Case& c : cases)
    {
        // Built by hand because AddRun spaces its times evenly and so cannot repeat one.
        auto* set =
            new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run, false,
                         ZData::IndependentVariableType::Time, NewCache(), NewCache(), &measurement);
        for (unsigned int i = 0; i < c.times.size(); ++i)
            ASSERT_EQ(set->_AppendDataValue(ZDataValue(c.times[i]), ZDataValue(i * 0.1), true), 0u);
        measurement.AddDataSetToList(set);
        ZDataInput input(&owner);
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
        ASSERT_TRUE(input.IsReadCacheEnabled());
        for (unsigned int i = 0; i < c.times.size(); ++i)
        {
            ZDataValue t;
            // The time asked for is read from the input first, as an aligning pass would do, so
            // the lookup starts with the block loaded.
            ASSERT_EQ(input.GetIndependentVarAtIndexFromDataStream(i, t), 0u);
            // 99 is no row of these short cases, so an index the lookup failed to set cannot pass
            // for a right answer.
            unsigned int index = 99;
            ZDataValue v;
            ASSERT_EQ(input.GetDataByIndependentVarFromDataStream(t, index, v), 0u) << i;
            EXPECT_EQ(index, c.expected[i]) << "time " << c.times[i] << " asked at row " << i;
            EXPECT_DOUBLE_EQ(v.GetValue(), c.expected[i] * 0.1);
        }
        input.ConnectToData(nullptr, ZData::NullSetID, false);
    }
}

TEST_F(DataInputTest, AppendsKeepTheCachedBlockAndOtherChangesEmptyIt)
{
    ZDataSet* set = AddRun(measurement, 300);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    auto* counter = new DataInputCountingLink;
    input.AddUpstreamAdapter(counter);
    ZDataValue v;
    input.GetDataAtIndexFromDataStream(10, v);
    // No buffered storage has been made here, so the value stays gathered in the write cache,
    // where its survival or loss can be counted.
    input.AddBufferedData(ZDataValue(1.0));

    // The event is handed straight to the input and no row is really appended, so the test shows
    // the reaction to the announced action alone.
    ZData::ZDataChangedEventArgs appended(300, 300, ZData::DataValueChangeAction::Appended);
    input.OnDataValuesChanged(*counter, appended);
    // Row 11 lies in the block fetched for row 10. The count of one request proves that the append
    // left the block in place.
    input.GetDataAtIndexFromDataStream(11, v);
    EXPECT_EQ(counter->ranges.size(), 1u);
    EXPECT_EQ(input.GetWriteCacheSize(), 1);

    // A modified row may be one the block holds, so the block must go. The values gathered for
    // writing go with it, since they may have been derived from the old rows.
    ZData::ZDataChangedEventArgs modified(3, 3, ZData::DataValueChangeAction::Modified);
    input.OnDataValuesChanged(*counter, modified);
    EXPECT_EQ(input.GetWriteCacheSize(), 0);
    input.GetDataAtIndexFromDataStream(11, v);
    EXPECT_EQ(counter->ranges.size(), 2u);
    EXPECT_TRUE(owner.calls.contains("values 3-3"));
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

// Stream reads fill their blocks from rows the chain lends, or by range reads where it lends none; either
// way each row read is the one a range read gives: across block edges, after appends that grow the last
// block's rows, and after an edit of a row the block holds.
TEST_F(DataInputTest, StreamReadsGiveTheRowsOfARangeReadAcrossBlocksAppendsAndEdits)
{
    // Blocks of 16 rows with a lead of 3 make forty rows cross several edges: walking forward, row
    // 16 fetches from row 13 to 28, and row 29 fetches from 26 up to the end of the data.
    const ZDataInput::ReadAhead small{16, 3};
    const struct
    {
        const char* name;
        // A factory and not a pointer, so that each pass builds its own link. The casts give the
        // lambdas the exact return type this function pointer needs; null means that no link is
        // added.
        ZDataAdapter* (*link)();
    } chains[] = {
        {"the data set alone", [] { return static_cast<ZDataAdapter*>(nullptr); }},
        {"an inert unit converter", [] { return static_cast<ZDataAdapter*>(new ZUnitConverterAdapter); }},
        {"a link that lends nothing", [] { return static_cast<ZDataAdapter*>(new TestLink(5)); }},
    };
    for (const auto& chain : chains)
    {
        SCOPED_TRACE(chain.name);
        ZDataSet* set = AddRun(measurement, 40);
        ZDataInput input(&owner, small);
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
        ASSERT_TRUE(input.IsReadCacheEnabled());
        if (ZDataAdapter* link = chain.link())
            input.AddUpstreamAdapter(link);
        // Takes a fresh range read at every call, so the expectation follows the appends and the
        // edit made in between, and then compares each stream read with it in the order given.
        const auto expectRangeRows = [&](const std::vector<unsigned int>& rows)
        {
            QVector<ZDataValue> values;
            QVector<ZDataValue> times;
            unsigned int count = input.GetDataSize();
            ASSERT_EQ(input.GetDataRangeAtIndex(0, count, values), 0u);
            ASSERT_EQ(input.GetIndependentDataRangeAtIndex(0, count, times), 0u);
            for (unsigned int row : rows)
            {
                SCOPED_TRACE(testing::Message() << "row " << row);
                ZDataValue v;
                ZDataValue t;
                ASSERT_EQ(input.GetDataAtIndexFromDataStream(row, v), 0u);
                ASSERT_EQ(input.GetIndependentVarAtIndexFromDataStream(row, t), 0u);
                ExpectSameValues({v, t}, {values[int(row)], times[int(row)]});
            }
        };
        std::vector<unsigned int> walk;
        for (unsigned int row = 0; row < 40; ++row)
            walk.push_back(row);
        expectRangeRows(walk);
        // Jumps back and forth so that blocks are replaced in both directions. Ending on row 38
        // leaves a block that stops at row 39, which the appends below then outgrow.
        expectRangeRows({20, 19, 3, 39, 0, 38});

        // The last block ends at row 39; the rows appended behind it are read, not taken from past its end.
        // They hold values of every kind, which a block copies as a range read answers them.
        ZDataValue imaginary(2.5);
        imaginary.SetState(ZDataValue::StateImaginary);
        const ZDataValue kinds[] = {ZDataValue(ZDataValue::SelectedFlag, 1.5), imaginary, ZDataValue(-0.0),
                                    ZDataValue(std::numeric_limits<double>::quiet_NaN()),
                                    ZDataValue(-HUGE_VAL)};
        // i % 5 picks the kind: row 40 is flagged as selected, 41 is imaginary, 42 is negative
        // zero, 43 is not a number and 44 is negative infinity, and then the five repeat.
        for (unsigned int i = 40; i < 50; ++i)
            ASSERT_EQ(set->_AppendDataValue(ZDataValue(i * 0.01), kinds[i % 5], true), 0u);
        expectRangeRows({39, 40, 41, 49, 45});

        // The edit makes the imaginary value of row 41 real.
        ASSERT_EQ(set->SetDataAtIndex(41, ZDataValue(0.41), ZDataValue(-7.0)), 0u);
        ZDataValue v;
        // The preceding reads may have left row 41 in the block. A block that missed the edit
        // would still give the imaginary 2.5.
        ASSERT_EQ(input.GetDataAtIndexFromDataStream(41, v), 0u);
        EXPECT_EQ(v.GetValue(), -7.0);
        expectRangeRows({40, 41, 42});
        input.ConnectToData(nullptr, ZData::NullSetID, false);
    }
}

// Times an interval storage computes: stream reads, which copy them a block at a time, give each row the
// time a range read computes.
TEST_F(DataInputTest, StreamReadsOfComputedTimesGiveTheTimesOfARangeRead)
{
    // The interval cache takes the place of the time storage only; the values keep an ordinary
    // cache.
    auto* set = new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run,
                             false, ZData::IndependentVariableType::Time, new ZIntervalCache(0.01),
                             NewCache(), &measurement);
    // Times start at 0.3 and not at zero, so the start has to enter the computed times as well as
    // the interval. 37 rows are no multiple of the block's 16, which leaves a short last block.
    for (unsigned int i = 0; i < 37; ++i)
        ASSERT_EQ(set->_AppendDataValue(ZDataValue(0.3 + i * 0.01), ZDataValue(i * 0.1), true), 0u);
    measurement.AddDataSetToList(set);
    ZDataInput input(&owner, ZDataInput::ReadAhead{16, 3});
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    ASSERT_TRUE(input.IsReadCacheEnabled());
    QVector<ZDataValue> times;
    unsigned int count = 37;
    ASSERT_EQ(input.GetIndependentDataRangeAtIndex(0, count, times), 0u);
    ASSERT_EQ(times.size(), 37);
    // Rows 0 to 5 share a block, 17 lies past its end, 35 and 36 reach the end of the data, and 30
    // and 6 go back.
    for (unsigned int row : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 18u, 19u, 20u, 35u, 36u, 30u, 6u})
    {
        SCOPED_TRACE(testing::Message() << "row " << row);
        ZDataValue t;
        ASSERT_EQ(input.GetIndependentVarAtIndexFromDataStream(row, t), 0u);
        ExpectSameValues({t}, {times[int(row)]});
    }
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

// Live intake appends while the owner streams: a block is filled under the data set's lock, so the rows it
// takes are whole and in place however the storage grows, and a row not yet taken in is not answered.
TEST_F(DataInputTest, StreamReadsWhileRowsAreTakenInReadEachRowAsItWasWritten)
{
    ZDataSet* set = AddRun(measurement, 10);
    const int code = RunInChild(
        [&]
        {
            constexpr unsigned int kRows = 100000;
            // No owner is given: streaming needs none, and notifications raised on the intake
            // thread then have no shared list of calls to write to.
            ZDataInput input(nullptr);
            input.ConnectToData(&measurement, set->GetDataSetID(), false);
            std::atomic<bool> done{false};
            std::thread intake(
                [&]
                {
                    for (unsigned int i = 10; i < kRows; ++i)
                        set->_AppendDataValue(ZDataValue(i * 0.01), ZDataValue(i * 0.1), true);
                    done = true;
                });
            int wrong = 0;
            unsigned int row = 0;
            while (row < kRows)
            {
                // Read before the row is asked for, and the order matters. If the flag were read
                // afterwards, the intake could finish between a failed read and the check, and a
                // row that was merely early would count as missing.
                const bool taken = done.load();
                ZDataValue v;
                ZDataValue t;
                const unsigned int code = input.GetDataAtIndexFromDataStream(row, v);
                if (code != DataError::NoError)
                {
                    // While the intake runs, a failed read means the row has not arrived, and the
                    // same row is tried again. Once the intake had finished before the read, the
                    // failure is real, and leaving the loop keeps it from retrying for ever.
                    wrong += taken ? 1 : 0;
                    if (taken)
                        break;
                    continue;
                }
                // Exact comparison works because the expected numbers come from the same products
                // the intake wrote. The time is read after the value was answered, so it must be
                // there too.
                if (input.GetIndependentVarAtIndexFromDataStream(row, t) != DataError::NoError ||
                    v.GetValue() != row * 0.1 || t.GetValue() != row * 0.01)
                    ++wrong;
                ++row;
            }
            // The intake must have ended before the input lets go of the set and before the
            // lambda's locals, which the thread uses by reference, are gone.
            intake.join();
            input.ConnectToData(nullptr, ZData::NullSetID, false);
            return wrong == 0 ? 0 : 1;
        });
    EXPECT_EQ(code, 0) << "128 + the signal that ended the child, or 1 for a wrong or missing row";
}

TEST_F(DataInputTest, EditsOfAGeneratedColumnAreRefusedWithoutADebugLine)
{
    DataInputTimeMeasurement time{&repository};
    ZDataSet* set = AddRun(time, 5);
    ZDataInput input(&owner);
    input.ConnectToData(&time, set->GetDataSetID(), false);
    // Created after the connection, so that the lines it catches belong to the edits alone.
    DebugLineCatcher lines;
    ExperimentUID transaction;
    // The rows asked for exist in the five-row set, so the code 10 comes from the kind of column
    // and not from the indexes.
    EXPECT_EQ(input.SetDataAtIndex(1, ZDataValue(1.0), ZDataValue(2.0)), 10u);
    EXPECT_EQ(input.InsertDataAtIndex(1, ZDataValue(1.0), ZDataValue(2.0)), 10u);
    EXPECT_EQ(input.ClearDataRangeAtIndex(1, 2), 10u);
    EXPECT_EQ(input.DeleteDataRangeAtIndex(transaction, 1, 2, true), 10u);
    EXPECT_EQ(input.ExcludeData(transaction, 1, 2), 10u);
    EXPECT_EQ(input.IncludeData(transaction, 1, 2), 10u);
    EXPECT_TRUE(lines.Lines().isEmpty());
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, EditIndexesAndConnectionsAreCheckedBeforeTheDataSet)
{
    ZDataSet* set = AddRun(measurement, 10);
    ZDataInput input(&owner);
    // The input is not connected yet, which gives 8 even though the range itself is in order.
    EXPECT_EQ(input.ClearDataRangeAtIndex(4, 4), 8u);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    // The begin lies behind the end, and the index below is the largest unsigned value. Both give
    // the invalid index code 2, although the input is connected.
    EXPECT_EQ(input.ClearDataRangeAtIndex(5, 4), 2u);
    EXPECT_EQ(input.SetDataAtIndex(0xFFFFFFFFu, ZDataValue(1.0), ZDataValue(2.0)), 2u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, AFailingIncludeWritesItsDebugLine)
{
    ZDataSet* set = AddRun(measurement, 10);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    input.AddUpstreamAdapter(new DataInputCountingLink);
    DebugLineCatcher lines;
    ExperimentUID transaction;
    // Rows 1 to 2 exist in the ten-row run, so the failure can come only from the counting link,
    // which answers 2 by default.
    EXPECT_EQ(input.IncludeData(transaction, 1, 2), 2u);
    ASSERT_EQ(lines.Lines().size(), 1);
    EXPECT_TRUE(lines.Lines()[0].contains("ZDataInput::ExludeData: Error including data range, error(2) = "))
        << lines.Lines()[0].toStdString();
    EXPECT_TRUE(lines.Lines()[0].contains("begin index = 1, end index = 2"));
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, BufferedRowsAreReferencesUnlessInterpolated)
{
    ZDataSet* set = AddRun(measurement, 10);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    // Makes the aligned storage that FlushCache writes to; false asks for no second buffer.
    input.CreateOrClearBufferedStorage(false);

    ZDataValue preview(3.0);
    preview.SetFlag(ZDataValue::PreviewFlag);
    ZDataValue interpolated(4.25);
    interpolated.SetFlag(ZDataInput::kInterpolatedFlag);
    // With a row given, the value 9.0 is not kept: the record holds the row number 7 and the
    // reference flag. The preview keeps its own flag beside that one, while the interpolated value
    // is stored as itself.
    input.AddBufferedData(ZDataValue(9.0), 7);
    input.AddBufferedData(preview, 7);
    input.AddBufferedData(interpolated, 7);
    const std::vector<ZDataValue> gathered = input.GetWriteCache();
    ASSERT_EQ(gathered.size(), 3u);
    EXPECT_EQ(gathered[0].GetFlags(), ZDataValue::ReferenceFlag);
    EXPECT_DOUBLE_EQ(gathered[0].GetValue(), 7.0);
    EXPECT_EQ(gathered[1].GetFlags(), ZDataValue::ReferenceFlag | ZDataValue::PreviewFlag);
    EXPECT_EQ(gathered[2].GetFlags(), ZDataInput::kInterpolatedFlag);
    EXPECT_DOUBLE_EQ(gathered[2].GetValue(), 4.25);
    input.FlushCache();

    ASSERT_EQ(input.GetAlignedDataSize(), 3u);
    // Records 0 and 1 both refer to row 7. Going from record to row is therefore unambiguous,
    // while the way back from row 7 gives the later record, 1.
    EXPECT_EQ(input.GetReferenceIndex(0, true), 7u);
    EXPECT_EQ(input.GetAlignedIndex(7), 1u);
    ZDataValue v;
    ASSERT_EQ(input.GetDataAtIndex(0, v), 0u);
    // The reference is resolved when it is read: row 7 of the run holds 0.7, not the 9.0 that was
    // passed in nor the 7.0 that was gathered.
    EXPECT_DOUBLE_EQ(v.GetValue(), 0.7);
    ASSERT_EQ(input.GetDataAtIndex(2, v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 4.25);
    unsigned int index = 0;
    // With aligned records in place, a record no longer stands for one time of its own, and both
    // ways of asking by time are refused with 10.
    EXPECT_EQ(input.GetDataByIndependentVar(ZDataValue(0.0), index, v), 10u);
    EXPECT_EQ(input.EvaluateAt(ZDataValue(0.0), v), 10u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, TheAppendPastABlockWritesTheBlockFirst)
{
    ZDataSet* set = AddRun(measurement, 10);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    input.CreateOrClearBufferedStorage(false);
    // Filling the block exactly writes nothing yet. The next value finds it full, which sends the
    // whole block to storage and leaves that one value gathered.
    for (unsigned int i = 0; i < ZDataInput::sBlockReadSize; ++i)
        input.AddBufferedData(ZDataValue(double(i)));
    EXPECT_EQ(input.GetAlignedDataSize(), 0u);
    input.AddBufferedData(ZDataValue(-1.0));
    EXPECT_EQ(input.GetAlignedDataSize(), ZDataInput::sBlockReadSize);
    EXPECT_EQ(input.GetWriteCacheSize(), 1);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

// A range lands behind the values still gathered, whether they fill the write cache or not, and reads
// back in the order the values were added.
TEST_F(DataInputTest, ARangeIsWrittenAfterTheValuesGatheredBeforeIt)
{
    ZDataSet* set = AddRun(measurement, 10);
    const unsigned int block = ZDataInput::sBlockReadSize;
    // The sizes cover an empty write cache, a partly filled one, one with room for two of the
    // range's five values, and one that is full.
    for (const unsigned int gathered : {0u, 3u, block - 2, block})
    {
        SCOPED_TRACE(gathered);
        ZDataInput input(&owner);
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
        input.CreateOrClearBufferedStorage(false);
        std::vector<double> expected;
        for (unsigned int i = 0; i < gathered; ++i)
        {
            input.AddBufferedData(ZDataValue(double(i)));
            expected.push_back(double(i));
        }
        std::vector<ZDataValue> range;
        for (unsigned int i = 0; i < 5; ++i)
        {
            // The range runs from -1 to -5 while the gathered values are zero or more, so a swap
            // between the two groups shows at once.
            range.push_back(ZDataValue(-1.0 - i));
            expected.push_back(-1.0 - i);
        }
        // A reference after the range resolves to its row, so nothing before it shifted.
        EXPECT_EQ(input.AddBufferedDataRange(range.data(), range.size()), 0u);
        input.AddBufferedData(ZDataValue(9.0), 4);
        expected.push_back(0.4);
        input.FlushCache();

        ASSERT_EQ(input.GetAlignedDataSize(), unsigned(expected.size()));
        EXPECT_EQ(input.GetWriteCacheSize(), 0);
        QVector<ZDataValue> read;
        unsigned int count = unsigned(expected.size());
        ASSERT_EQ(input.GetDataRangeAtIndex(0, count, read), 0u);
        ASSERT_EQ(read.size(), int(expected.size()));
        for (int i = 0; i < read.size(); ++i)
            ASSERT_DOUBLE_EQ(read[i].GetValue(), expected[size_t(i)]) << "row " << i;
        input.ConnectToData(nullptr, ZData::NullSetID, false);
    }
}

// Without a second buffer the aligner appends to the storage a calculation thread reads; growing that
// storage maps it anew, which must not happen under a read (a crash before the fix, in a child here).
TEST_F(DataInputTest, ReadsOnAnotherThreadSurviveTheGrowthOfTheStorage)
{
    ZDataSet* set = AddRun(measurement, 10);
    const int code = RunInChild(
        [&]
        {
            ZDataInput input(&owner);
            input.ConnectToData(&measurement, set->GetDataSetID(), false);
            input.CreateOrClearBufferedStorage(false);
            std::atomic<bool> done{false};
            std::atomic<int> wrong{0};
            std::thread reader(
                [&]
                {
                    QVector<ZDataValue> values;
                    while (!done.load())
                    {
                        const unsigned int size = input.GetAlignedDataSize();
                        // Set again in every round, since the range read takes it by reference and
                        // may change it.
                        unsigned int count = 256;
                        if (size < count)
                            continue;
                        // Reads the newest 256 rows, next to where the storage grows. Value and
                        // row number are equal by construction, so each row can be checked without
                        // knowing how far the writer has come.
                        const unsigned int first = size - count;
                        input.GetDataRangeAtIndex(first, count, values);
                        for (int i = 0; i < values.size(); ++i)
                            if (values[i].GetValue() != double(first + unsigned(i)))
                                ++wrong;
                    }
                });
            for (unsigned int i = 0; i < 3000000; ++i)
                input.AddBufferedData(ZDataValue(double(i)));
            // Values still gathered at this point are not flushed. That does no harm, since the
            // reader goes by the aligned size and never asks for them.
            done = true;
            reader.join();
            input.ConnectToData(nullptr, ZData::NullSetID, false);
            return wrong.load() == 0 ? 0 : 1;
        });
    EXPECT_EQ(code, 0) << "128 + the signal that ended the child, or 1 for a wrong value";
}

// Rows lent where the storage keeps them are read under the same lock as a range read: the storage
// grows only once the reader has finished with them.
TEST_F(DataInputTest, RowsLentOnAnotherThreadSurviveTheGrowthOfTheStorage)
{
    ZDataSet* set = AddRun(measurement, 10);
    const int code = RunInChild(
        [&]
        {
            ZDataInput input(&owner);
            input.ConnectToData(&measurement, set->GetDataSetID(), false);
            input.CreateOrClearBufferedStorage(false);
            std::atomic<bool> done{false};
            std::atomic<int> wrong{0};
            std::thread reader(
                [&]
                {
                    while (!done.load())
                    {
                        const unsigned int size = input.GetAlignedDataSize();
                        constexpr unsigned int count = 256;
                        if (size < count)
                            continue;
                        const unsigned int first = size - count;
                        // May be called for part of the range: offset counts from first and k from
                        // the start of the run. With first at 1000, offset 100 and k 5, the value
                        // must be 1105.
                        const auto check = [&](unsigned int offset, const ZDataValueRun& run)
                        {
                            for (unsigned int k = 0; k < run.count; ++k)
                                if (run.At(k).GetValue() != double(first + offset + k))
                                    ++wrong;
                        };
                        // The range ended within the size read just before, so a refusal to lend
                        // it is an error and not a sign of being too early.
                        if (!input.LendDataRange(first, count, check))
                            ++wrong;
                    }
                });
            for (unsigned int i = 0; i < 3000000; ++i)
                input.AddBufferedData(ZDataValue(double(i)));
            done = true;
            reader.join();
            input.ConnectToData(nullptr, ZData::NullSetID, false);
            return wrong.load() == 0 ? 0 : 1;
        });
    EXPECT_EQ(code, 0) << "128 + the signal that ended the child, or 1 for a wrong or refused row";
}

// References to consecutive rows are written from their rows in one pass; any other mix as gathered. Both
// ways keep the rows each record names, across a block's end too.
TEST_F(DataInputTest, GatheredReferencesKeepTheirRowsWhetherOrNotTheyRunOn)
{
    ZDataSet* set = AddRun(measurement, 40);
    // Five rows to a block, so the run of twelve references below has to cross a block's end.
    ZDataInput input(&owner, ZDataInput::ReadAhead{5, ZDataInput::sPreDataFetchSize});
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    const unsigned int kValue = ZDataInput::kNoIndex;
    const struct
    {
        const char* name;
        std::vector<unsigned int> rows;
    } cases[] = {
        {"one run", {5, 6, 7, 8}},
        {"a gap", {5, 6, 8, 9}},
        {"a value first", {kValue, 5, 6, 7}},
        {"a value between", {5, 6, kValue, 7, 8}},
        {"a row again", {5, 6, 6, 7}},
        {"a run past the block", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the aligned storage between cases, so that record i of the storage is entry i of
        // the case.
        input.CreateOrClearBufferedStorage(false);
        for (unsigned int row : c.rows)
            input.AddBufferedData(row == kValue ? ZDataValue(-1.0) : ZDataValue(1.0), row);
        input.FlushCache();
        ASSERT_EQ(input.GetAlignedDataSize(), unsigned(c.rows.size()));
        for (unsigned int i = 0; i < c.rows.size(); ++i)
        {
            ZDataValue v;
            ASSERT_EQ(input.GetDataAtIndex(i, v), 0u);
            EXPECT_DOUBLE_EQ(v.GetValue(), c.rows[i] == kValue ? -1.0 : c.rows[i] * 0.1) << "record " << i;
            if (c.rows[i] != kValue)
            {
                EXPECT_EQ(input.GetReferenceIndex(i, true), c.rows[i]) << "record " << i;
            }
        }
    }
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

// A write that fails keeps its values for the next one, so later references keep their rows.
TEST_F(DataInputTest, AFailedBufferedWriteKeepsTheValuesAndTellsTheOwner)
{
    // A storage made for a few values, so that writing more has to grow its file.
    struct FewSamples : NeutralRepository
    {
        unsigned int EstimateCountOfSamples(double, bool) const override { return 16; }
    } fewSamples;
    owner.store = &fewSamples;
    ZDataSet* set = AddRun(measurement, 10);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    input.CreateOrClearBufferedStorage(false);
    // The storage has taken its size from the small estimate by now. The pointer is set back
    // because fewSamples ends with this test while the owner belongs to the fixture.
    owner.store = &repository;
    DebugLineCatcher lines;
    // Fewer than one block, so adding them writes nothing and the two flushes below are the two
    // failures the owner hears of.
    const unsigned int count = 7000;
    {
        // Holds for this scope only. The doubles alone would need 7000 * 8 = 56000 bytes, far over
        // the limit of 4096.
        FileSizeLimit limit(4096);
        for (unsigned int i = 0; i < count; ++i)
            input.AddBufferedData(ZDataValue(double(i)));
        input.FlushCache();
        // The second flush tries the same values again. It tells the owner once more but writes no
        // second debug line.
        input.FlushCache();
    }
    EXPECT_EQ(input.GetWriteCacheSize(), int(count));
    EXPECT_EQ(owner.calls.filter("write failed").size(), 2);
    EXPECT_EQ(lines.Lines().filter("ZDataInput::_FlushWriteCache failed to write to storage buffer").size(),
              1);

    // Nothing was dropped: the gathered values keep their order for the next write.
    EXPECT_EQ(input.GetAlignedDataSize(), 0u);
    EXPECT_DOUBLE_EQ(input.GetWriteCache().front().GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(input.GetWriteCache().back().GetValue(), double(count - 1));
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, APercentageErrorScalesWithTheRowValue)
{
    auto* set =
        new ZDataSet(ExperimentUID(QUuid::createUuid()), 1, ZData::DataParameter::DataGroup::Run, false,
                     ZData::IndependentVariableType::Time, NewCache(), NewCache(), &measurement);
    ASSERT_EQ(set->_AppendDataValue(ZDataValue(0.0), ZDataValue(-50.0), true), 0u);
    measurement.AddDataSetToList(set);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    input.SetErrorUncertaintyType(ZData::ErrorUncertaintyType::Type1);
    input.SetErrorUncertainty(ZData::ErrorUncertaintyValue::Minimum, 5.0);
    // Five per cent of -50 is taken from its size, 0.05 * 50 = 2.5, so an error stays positive for
    // a negative value.
    EXPECT_DOUBLE_EQ(input.GetErrorValueAtIndex(0, ZData::ErrorUncertaintyValue::Minimum), 2.5);
    // Setting an error on the input itself ends its following of the source. Setting the same
    // number once more, below, must notify nobody.
    EXPECT_FALSE(input.UncertaintyFollowsSource());
    owner.calls.clear();
    input.SetErrorUncertainty(ZData::ErrorUncertaintyValue::Minimum, 5.0);
    EXPECT_TRUE(owner.calls.isEmpty());
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, AConstantReadsThroughItsAdapterAndRefusesDataSetEdits)
{
    ZDataSet* set = AddRun(measurement, 4);
    ZExperimentalConstant constant(&repository, ExperimentUID(QUuid::createUuid()), true);
    constant.SetDataValue(ZDataValue(9.81));
    ZDataInput input(&owner);
    // Connected to a run first, so that switching to the constant has a data set to let go of; the
    // one-row size below shows that the run's four rows are gone.
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    input.ConnectToData(&constant, ZData::NullSetID, false);
    ASSERT_NE(input.GetUpstreamAdapter(), nullptr);
    EXPECT_EQ(input.GetUpstreamAdapter()->GetAdapterType(), ZData::DataAdapterType::ConstantData);
    EXPECT_EQ(input.GetDataInfo(), nullptr);
    EXPECT_EQ(input.GetDataSize(), 1u);
    ZDataValue v;
    ASSERT_EQ(input.GetCurrentDataValue(v), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 9.81);
    // There is no data set behind a constant, so the edit gives 8, the same code as on an input
    // that is not connected, and not the 10 of a generated column.
    EXPECT_EQ(input.SetDataAtIndex(0, ZDataValue(0.0), ZDataValue(1.0)), 8u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

// The index column reads 1 to n, and its statistics say so.
TEST_F(DataInputTest, IndexStatisticsDescribeTheRowsAsRead)
{
    ZDataSet* set = AddRun(measurement, 50);
    ZIndexMeasurement index{&repository, ExperimentUID(QUuid::createUuid())};
    // The index column has no rows of its own here; the associated run of fifty rows gives it its
    // length.
    index.AddAssociation(set->GetDataToken());
    ZDataInput input(&owner);
    input.ConnectToData(&index, ZData::IndexSetID, false);
    ASSERT_TRUE(input.IsConnectedToData());
    ZDataValue first;
    ASSERT_EQ(input.GetDataAtIndex(0, first), 0u);
    ASSERT_EQ(input.GetDataSize(), 50u);

    const ZStatisticsInfo info = input.GetStatistics();
    EXPECT_TRUE(info.complete);
    EXPECT_EQ(info.progress, 100);
    // Compared with the value read from row 0, so that statistics counted from a different start
    // than the reads would fail.
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Minimum].GetValue(), first.GetValue());
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Maximum].GetValue(), 50.0);
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Mean].GetValue(), 25.5);
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Count].GetValue(), 50.0);
    // The deviation of 1 to n with divisor n - 1 is the root of n * (n + 1) / 12: for 50 rows the
    // root of 212.5, which is 14.5774.
    EXPECT_NEAR(info.statistics[ZStatisticsInfo::StandardDeviation].GetValue(), 14.5774, 1e-4);

    ZDataValue low;
    ZDataValue high;
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails.
    bool empty = true;
    EXPECT_EQ(input.GetDataRange(low, high, empty), 0u);
    EXPECT_FALSE(empty);
    EXPECT_EQ(input.SetDataAtIndex(1, ZDataValue(1.0), ZDataValue(1.0)), 10u);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, StatisticsAreReportedToTheOwnerAndGiveTheDataRange)
{
    ZDataSet* set = AddRun(measurement, 50);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    ZDataValue low;
    ZDataValue high;
    bool empty = false;
    // Before statistics exist there is no range to give, so the call answers 5 and reports the
    // range as empty.
    EXPECT_EQ(input.GetDataRange(low, high, empty), 5u);
    EXPECT_TRUE(empty);

    // The first request starts a calculation; it reports to the owner when done.
    input.RequestStatisticsEvent();
    ASSERT_NE(input.GetStats(), nullptr);
    // The report is there as soon as the request returns, since this fixture has no adopted queue
    // to pump. DataInputThreadTest is the one that waits for results.
    EXPECT_EQ(owner.calls.count(QStringLiteral("stats")), 1);
    const ZStatisticsInfo info = input.GetStatistics();
    EXPECT_TRUE(info.complete);
    EXPECT_EQ(info.dataSetID, set->GetDataSetID());
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Maximum].GetValue(), 4.9);
    EXPECT_DOUBLE_EQ(info.statistics[ZStatisticsInfo::Count].GetValue(), 50.0);
    // Final statistics of a whole column stop following it.
    EXPECT_FALSE(input.GetStats()->IsFollowing());
    EXPECT_EQ(input.GetDataRange(low, high, empty), 0u);
    EXPECT_FALSE(empty);
    EXPECT_DOUBLE_EQ(high.GetValue(), 4.9);

    // The statistics are complete by now, yet each request still reports once to the owner.
    input.RequestStatisticsEvent();
    EXPECT_EQ(owner.calls.count(QStringLiteral("stats")), 2);

    // The range was taken from the statistics, so deleting them brings back the 5 from the start
    // of the test.
    input.DeleteStats();
    EXPECT_EQ(input.GetDataRange(low, high, empty), 5u);
    // On an input marked as information only, setting an input for statistics leaves it without a
    // statistics object.
    input.SetInfoOnly(true);
    input.SetInputForStats(nullptr);
    EXPECT_EQ(input.GetStats(), nullptr);
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}

TEST_F(DataInputTest, AnEqualFormatterRaisesNothingButRecordsTheDefaultFlag)
{
    ZDataInput input(&owner);
    const ZNumberFormatter same = input.GetNumberFormatter();
    input.SetNumberFormatter(same, false);
    EXPECT_TRUE(owner.calls.isEmpty());
    EXPECT_FALSE(input.UsesDefaultNumberFormatter());
    ZDataValue low;
    ZDataValue high(3.0);
    // The input was never connected, so the call gives 8 and leaves the caller's high value at
    // 3.0.
    EXPECT_EQ(input.GetTypicalDataRange(low, high), 8u);
    EXPECT_DOUBLE_EQ(high.GetValue(), 3.0);
    // An input without a source matches the default token, but a token with the wildcard source ID
    // does not match it.
    EXPECT_TRUE(input.MatchesToken(ZDataToken()));
    EXPECT_FALSE(input.MatchesToken(ZDataToken(ZDataToken::WildCardDataSourceID, ZData::NullSetID,
                                               ZData::DataSourceType::Undefined, ZData::UnitType::Enum(0))));
}

// Adapters are added, taken out and cleared while the statistics worker reads through the chain.
TEST_F(DataInputThreadTest, TheChainChangesWhileTheStatisticsWorkerReadsThroughIt)
{
    constexpr unsigned int kRows = 60000;
    ZDataSet* set = AddRun(measurement, kRows);
    ZDataInput input(&owner);
    input.ConnectToData(&measurement, set->GetDataSetID(), false);
    // Declared after the input it reads from, so that it is destroyed first.
    ZDataStats stats(4);
    stats.SetInputs(&input, 0, nullptr);
    for (int i = 0; i < 100; ++i)
    {
        // Started before the chain is touched, so that the worker can be in the middle of its
        // 60000 rows while the adapters below come and go.
        ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
        auto* offset = new ZAdapterOffset(ZData::DataAdapterType::Offset, 1.0);
        input.AddUpstreamAdapter(offset);
        input.AddUpstreamAdapter(new ZSmoothAdapter(49));
        // The smoothing adapter was added later, so the offset is no longer the newest link when
        // it is taken out. The delete follows at once, so this relies on no worker reading through
        // the offset after RemoveAdapter has returned.
        offset->RemoveAdapter();
        delete offset;
        input.DisconnectFromDataSource(false);
        // Every round ends with the bare data set again, so the last calculation below has a known
        // result.
        input.ConnectToData(&measurement, set->GetDataSetID(), false);
    }

    // The results of passes over the chain as it was may arrive first.
    ASSERT_TRUE(stats.CalculateStatistics(ZDataStats::kRestart, QString()));
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            // Fetched again at every poll, because results of earlier passes may still replace one
            // another. The values 0 to 5999.9 have the mean 0.1 * 59999 / 2 = 2999.95, and the
            // tight tolerance keeps a pass that saw the offset of 1.0 from being accepted.
            const QList<ZPhysicalQuantity>& s = stats.GetCurrentStatistics();
            return stats.IsComplete() && s[ZStatisticsInfo::Count].GetValue() == double(kRows) &&
                   std::fabs(s[ZStatisticsInfo::Mean].GetValue() - 0.1 * (kRows - 1) / 2.0) < 1e-6;
        },
        5000));
    input.ConnectToData(nullptr, ZData::NullSetID, false);
}
