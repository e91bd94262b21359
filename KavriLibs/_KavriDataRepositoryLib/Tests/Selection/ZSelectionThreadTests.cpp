/*
 * Drives a background selection scan from request to result and checks what comes back to the test
 * thread. The fixture starts the manager, makes an x and a y selection in one scope and hands
 * both, with two columns, to the manager. A worker reads the columns in blocks, and its summaries
 * reach the log while the test thread pumps events, y's entry first and then x's. The runs are
 * read from the worker itself, so a request has to complete before they are compared. A gated
 * column holds the worker at a chosen block, which makes overlapping requests and destruction in
 * mid-read repeatable.
 */
#include "EventPump.h"
#include "SelectionUpdateLog.h"
#include "ThreadWithMessageQueue.h"
#include "VectorColumnTestSupport.h"
#include "ZSelectionManager.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSelectionThread.h"

#include <QThread>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using KavriTest::PumpUntil;
using KavriTest::VectorColumn;

namespace
{
using SelThreadRun = std::pair<unsigned int, unsigned int>;

ExperimentUID SelThreadNewID()
{
    return ExperimentUID(QUuid::createUuid());
}

// A column whose range read starting at `blockAt` waits until the test releases it.
class SelThreadGatedColumn : public VectorColumn
{
public:
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        // The wait comes before the base class read, so while the worker is held here it touches
        // no values and the test may refill the columns.
        if (first == blockAt)
        {
            std::unique_lock<std::mutex> lock(mutex);
            reached = true;
            condition.notify_all();
            // Waiting gives up the mutex, which lets WaitUntilReached and Release take it. Since
            // released stays true, a later read at the same index passes without stopping.
            condition.wait(lock, [this] { return released; });
        }
        return VectorColumn::GetDataRangeAtIndex(first, count, values);
    }
    using VectorColumn::GetDataRangeAtIndex;

    void WaitUntilReached() const
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a worker that arrived first: reached is then already set and
        // the call returns at once.
        condition.wait(lock, [this] { return reached; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        condition.notify_all();
    }

    // The default is the highest index, which no block start in these tests comes near, so the
    // gate stays open unless a test sets it. It is read outside the lock and has to be set before
    // the request that starts the scan.
    unsigned int blockAt = 0xFFFFFFFFu;

private:
    // Mutable because the column's read is const, yet has to lock, signal and record that it was
    // reached.
    mutable std::mutex mutex;
    mutable std::condition_variable condition;
    mutable bool reached = false;
    bool released = false;
};

// An x and a y column with a value range on each, in one scope of a started manager; completions come
// back to the test thread.
class SelThreadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainQueue.AdoptThread(QThread::currentThread());
        ZSelectionManager::Initialize(nullptr);
        manager = ZSelectionManager::Instance();
        // The scope has to exist before the log can watch it and before Ranged makes selections in
        // it.
        manager->CreateSelectionScope(scopeID);
        log.Watch(*manager->GetSelectionScope(scopeID));
        x = Ranged(0.0, 0.0);
        y = Ranged(0.0, 0.0);
    }
    // Runs before the fixture's members are destroyed, so the manager shuts down while the columns
    // it was given by address still exist.
    void TearDown() override { ZSelectionManager::Shutdown(); }

    ZSelection Ranged(double begin, double end)
    {
        // Fresh IDs on each call give x and y different tokens, so they are two selections and not
        // one asked for twice.
        const ZDataToken token(SelThreadNewID(), SelThreadNewID(), ZData::DataSourceType::SensorMeasurement,
                               ZData::UnitType::Enum(0));
        ZSelection s = manager->GetSelection(manager->CreateSelection(token, scopeID, false));
        s.SetDataRange(ZDataValue(begin), ZDataValue(end));
        ZSelectionResult none;
        manager->UpdateSelection(s, false, false, none);
        return s;
    }
    // Rows inside when `inside` holds for their row number: x and y 1 inside, 0 outside the ranges.
    template <typename F> void FillRows(unsigned int n, F inside)
    {
        // FillRows changes only the fixture's own x and y and makes no UpdateSelection call; the
        // new ranges travel as arguments of Request.
        x.SetDataRange(ZDataValue(0.5), ZDataValue(1.5));
        y.SetDataRange(ZDataValue(0.5), ZDataValue(1.5));
        xColumn.Fill(n, 0.0, 1.0, [&](double row) { return inside(unsigned(row)) ? 1.0 : 0.0; });
        // The small slope lets a y value name its row: row 7 gives 1.000007. Even row 10010 gives
        // only 1.01001, well inside the upper bound of 1.5.
        yColumn.Fill(n, 0.0, 1.0, [&](double row) { return inside(unsigned(row)) ? 1.0 + row * 1e-6 : 0.0; });
    }
    void Request() { manager->UpdateSelections(x, y, &xColumn, &yColumn); }
    ZSelectionThread* Worker() const
    {
        ZSelectionSet* set = manager->GetSelectionSet(y.selectionID);
        return set != nullptr ? set->GetSelectionThread() : nullptr;
    }
    // A run is a pair of first and last row, both included: {5, 7} stands for rows 5, 6 and 7. It
    // also checks that every result is internal and has y as its parent.
    std::vector<SelThreadRun> Runs() const
    {
        std::vector<SelThreadRun> runs;
        for (const ZSelection& s : Worker()->GetResults())
        {
            EXPECT_TRUE(s.internal);
            EXPECT_EQ(s.parentSelectionID, y.selectionID);
            runs.emplace_back(s.beginIndex, s.endIndex);
        }
        return runs;
    }
    // One request logs two entries, one for y and one for x. The count is of the whole log, so a
    // second request needs either a cleared log or a higher number.
    bool Completed(size_t updates = 2)
    {
        return PumpUntil([&] { return log.selections.size() >= updates; }, 10000);
    }

    ThreadWithMessageQueue mainQueue;
    const ExperimentUID scopeID = SelThreadNewID();
    ZSelectionManager* manager = nullptr;
    KavriTest::SelectionUpdateLog log;
    ZSelection x;
    ZSelection y;
    SelThreadGatedColumn xColumn;
    VectorColumn yColumn;
};

// The same generator as selection_bruteforce.py.
void SelThreadRandomColumns(unsigned int rows, VectorColumn& xs, VectorColumn& ys)
{
    unsigned long long state = 12345;
    auto next = [&state]
    {
        // Unsigned overflow wraps modulo 2^64, which the generator relies on. Dropping 11 bits
        // leaves 53, as many as a double holds exactly, so the quotient lies in 0 up to but not
        // including 1.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    };
    xs.Fill(0, 0.0, 1.0, [](double) { return 0.0; });
    ys.Fill(0, 0.0, 1.0, [](double) { return 0.0; });
    for (unsigned int i = 0; i < rows; ++i)
    {
        // x is drawn in a statement of its own, before y. Another order or seed would give other
        // rows and void the fixed figures in the brute force test.
        const double xv = next();
        xs.Append(i, xv);
        ys.Append(i, next());
    }
}
} // namespace

TEST_F(SelThreadFixture, TwoRunsGiveTwoInternalSelectionsAndTheSummary)
{
    FillRows(20, [](unsigned int row) { return (row >= 5 && row <= 7) || (row >= 12 && row <= 13); });
    Request();
    ASSERT_TRUE(Completed());
    EXPECT_EQ(Runs(), (std::vector<SelThreadRun>{{5, 7}, {12, 13}}));
    ASSERT_EQ(log.selections[0].selectionID, y.selectionID);
    EXPECT_EQ(log.selections[1].selectionID, x.selectionID);
    const ZSelectionResult& r = log.results[0];
    EXPECT_EQ(r.count, 5u);
    EXPECT_EQ(r.firstIndex, 5u);
    EXPECT_EQ(r.lastIndex, 13u);
    // The rows inside are 5, 6, 7, 12 and 13; position 5 / 2 = 2, counted from zero, is row 7. The
    // midpoint is thus taken among the rows inside, not halfway along the span, which would be row
    // 9.
    EXPECT_EQ(r.midpointIndex, 7u);
    EXPECT_DOUBLE_EQ(r.midpointY.GetValue(), 1.0 + 7e-6);
    EXPECT_DOUBLE_EQ(r.lastY.GetValue(), 1.0 + 13e-6);
    EXPECT_EQ(log.selections[0].lowerIndex, 5u) << "the span is written into the requested selections";
    EXPECT_EQ(log.selections[0].upperIndex, 13u);
}

TEST_F(SelThreadFixture, TheMidpointOfTwoRowsIsTheLastAndAnEmptyColumnGivesAZeroSummary)
{
    FillRows(10, [](unsigned int row) { return row == 3 || row == 4; });
    Request();
    ASSERT_TRUE(Completed());
    // With two rows the position is 2 / 2 = 1, the second of them, so row 4.
    EXPECT_EQ(log.results[0].midpointIndex, 4u);
    EXPECT_DOUBLE_EQ(log.results[0].midpointY.GetValue(), 1.0 + 4e-6);

    // Emptying the log lets Completed wait for the second request; the two old entries would
    // satisfy it at once.
    log.results.clear();
    log.selections.clear();
    FillRows(0, [](unsigned int) { return true; });
    Request();
    ASSERT_TRUE(Completed());
    EXPECT_EQ(log.results[0].count, 0u);
    EXPECT_EQ(log.results[0].midpointIndex, 0u);
    // The indices of an empty summary are 0, which could also be a real row; the empty value and
    // the count of 0 tell the two apart.
    EXPECT_TRUE(log.results[0].firstY.IsEmpty());
}

TEST_F(SelThreadFixture, ARegionAcrossABlockBoundaryGivesTwoRuns)
{
    FillRows(10050, [](unsigned int row) { return row >= 9990 && row <= 10010; });
    Request();
    ASSERT_TRUE(Completed());
    // The worker reads 10000 rows at a time and closes a run at the end of a block, so one region
    // comes back as 10 and 11 rows. The summary still counts it as a whole, 21.
    EXPECT_EQ(Runs(), (std::vector<SelThreadRun>{{9990, 9999}, {10000, 10010}}));
    EXPECT_EQ(log.results[0].count, 21u);
}

TEST_F(SelThreadFixture, AnExcludedRowMarksItsRun)
{
    FillRows(10, [](unsigned int row) { return row >= 2 && row <= 4; });
    // Flagged after FillRows, which writes the column anew. The single result below shows that an
    // excluded row inside the ranges does not split its run.
    yColumn.ys[3].SetFlag(ZDataValue::ExcludedFlag);
    Request();
    ASSERT_TRUE(Completed());
    const ZSelectionList results = Worker()->GetResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].containsExcludedData);
}

TEST_F(SelThreadFixture, NoValueRangeOnXOrAnInactiveSelectionSendsNothing)
{
    FillRows(10, [](unsigned int) { return true; });
    // Each refused request alters a copy of one selection and leaves the other valid, so either
    // condition has to be enough on its own.
    ZSelection indexX = x;
    indexX.SetIndexRange(0, 5);
    manager->UpdateSelections(indexX, y, &xColumn, &yColumn);
    ZSelection inactiveY = y;
    inactiveY.active = false;
    manager->UpdateSelections(x, inactiveY, &xColumn, &yColumn);
    EXPECT_FALSE(PumpUntil([&] { return !log.selections.empty(); }, 200));
}

TEST_F(SelThreadFixture, ARequestMidScanIsTheOnlyOneAnswered)
{
    FillRows(30000, [](unsigned int row) { return row < 100; });
    // Rows 0 to 99 lie in the first block, so the worker has already met the old region when it is
    // held at the second.
    xColumn.blockAt = 10000;
    Request();
    xColumn.WaitUntilReached();
    yColumn.Fill(30000, 0.0, 1.0, [](double row) { return row >= 200 && row < 250 ? 1.0 : 0.0; });
    xColumn.Fill(30000, 0.0, 1.0, [](double row) { return row >= 200 && row < 250 ? 1.0 : 0.0; });
    y.SetDataRange(ZDataValue(0.75), ZDataValue(1.25));
    // Made while the first scan is still held, so the worker finds the newer request as soon as
    // the gate opens.
    Request();
    xColumn.Release();
    ASSERT_TRUE(Completed());
    // Keeps pumping after the two expected entries, so that a late answer to the first request
    // would show up.
    EXPECT_FALSE(PumpUntil([&] { return log.selections.size() > 2; }, 100));
    EXPECT_EQ(Runs(), (std::vector<SelThreadRun>{{200, 249}}));
    EXPECT_EQ(log.results[0].count, 50u);
    EXPECT_EQ(log.selections[0].minimum.GetValue(), 0.75);
}

TEST_F(SelThreadFixture, RandomRowsMatchTheBruteForce)
{
    // Each range covers half of 0 to 1, so about a quarter of the 100000 rows should be inside,
    // which fits the count of 25107.
    SelThreadRandomColumns(100000, xColumn, yColumn);
    x.SetDataRange(ZDataValue(0.2), ZDataValue(0.7));
    y.SetDataRange(ZDataValue(0.1), ZDataValue(0.6));
    Request();
    ASSERT_TRUE(Completed());
    // Figures printed by selection_bruteforce.py.
    const std::vector<SelThreadRun> runs = Runs();
    // The sums pin the runs down without listing them. They also agree with the count: the ends
    // exceed the begins by 6338, and 6338 + 18769 runs = 25107 rows.
    unsigned long long begins = 0;
    unsigned long long ends = 0;
    for (const SelThreadRun& run : runs)
    {
        begins += run.first;
        ends += run.second;
    }
    EXPECT_EQ(runs.size(), 18769u);
    EXPECT_EQ(begins, 937397981ull);
    EXPECT_EQ(ends, 937404319ull);
    EXPECT_EQ(log.results[0].count, 25107u);
    EXPECT_EQ(log.results[0].firstIndex, 2u);
    EXPECT_EQ(log.results[0].lastIndex, 99998u);
    EXPECT_EQ(log.results[0].midpointIndex, 49704u);
}

TEST_F(SelThreadFixture, StoppingAWaitingWorkerIsImmediateAndARequestRestartsIt)
{
    FillRows(10, [](unsigned int row) { return row == 1; });
    Request();
    ASSERT_TRUE(Completed());
    ZSelectionSet* set = manager->GetSelectionSet(y.selectionID);
    EXPECT_TRUE(set->StopSelectionThread());
    EXPECT_FALSE(Worker()->isRunning());
    Request();
    // The log still holds the two entries of the first request, so the second is complete at four.
    ASSERT_TRUE(Completed(4));
    EXPECT_EQ(Runs(), (std::vector<SelThreadRun>{{1, 1}}));
}

// A worker held inside a data read beyond the stop wait must still end before it is destroyed.
TEST_F(SelThreadFixture, DestroyingAWorkerHeldInAReadWaitsForItsEnd)
{
    // No row needs to match; 20000 rows only make sure that there is a second block, whose read
    // starts at the gate.
    FillRows(20000, [](unsigned int) { return false; });
    xColumn.blockAt = 10000;
    auto* worker = new ZSelectionThread(nullptr, 5);
    worker->UpdateSelections(x, y, &xColumn, &yColumn);
    xColumn.WaitUntilReached();
    std::atomic<bool> destroyed{false};
    // The delete has to run on another thread: it waits for the worker, and the worker waits for
    // the Release that this thread makes.
    std::thread destroyer(
        [&]
        {
            delete worker;
            destroyed = true;
        });
    // Sleeps well beyond the stop wait of 5 given to the worker, so a destructor that gave up
    // after that wait would have set the flag by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed.load());
    xColumn.Release();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}
