/*
 * Checks the nearest-point search on rows the tests choose: which row wins, how its neighbour
 * flags are set, how the rows are read, and what becomes of a search that is replaced, stopped or
 * overtaken by a deletion. A test bundle answers block reads from two arrays and logs each read.
 * The reading is done by a worker thread while results arrive on the main thread, so tests must
 * pump events to see them. Rows are set between searches, because the lock covers the read log and
 * not the arrays. A gate can hold the worker between two blocks to fix the moment at which
 * something happens. The last test uses a recorded run instead.
 */
#include "EventPump.h"
#include "IDataBundleOwner.h"
#include "RunningRepositoryFixture.h"
#include "ZDataSet.h"
#include "ThreadWithMessageQueue.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZDataBundle2D.h"
#include "ZFindNearestPointEventArgs.h"
#include "ZNearestDataPoint.h"
#include "ZSensorMeasurement.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QVector>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace KavriTest;
using ZData::DataError;

namespace
{
class NearestBundleOwner : public ZData::IDataBundleOwner
{
public:
    QString GetBundleOwnerDescription() override { return QStringLiteral("cursor"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return true;
    }
};

// A 2-D bundle whose aligned rows are given values; it records the blocks read.
class NearestRowsBundle : public ZDataBundle2D
{
public:
    NearestRowsBundle(ZData::IDataStore* store, NearestBundleOwner* owner) : ZDataBundle2D(store, owner) {}

    // May promise more than can be read: 10000 rows with 5000 phantom rows give 15000.
    unsigned int GetAlignedDataSize() const override { return unsigned(xs.size()) + phantomRows; }
    // On entry count is the number of rows wanted, on return the number given, which may be 0
    // without being an error.
    DataError::Enum GetDataPointRangeAtIndex(unsigned int row, unsigned int& count, QVector<ZDataValue>& outX,
                                             QVector<ZDataValue>& outY) const override
    {
        {
            std::lock_guard<std::mutex> lock(readsMutex);
            // Logged before the failure check and before count is cut, so the log shows what the
            // finder asked for and includes failed reads.
            reads.push_back({row, count});
            if (failingReads > 0)
            {
                --failingReads;
                return DataError::InvalidIndex;
            }
        }
        const unsigned int size = unsigned(xs.size());
        // The row is compared first because size - row is unsigned and would wrap to a huge number
        // for a row past the end. Reading at row 10000 of 10000 gives count 0.
        count = row >= size ? 0 : std::min(count, size - row);
        outX = xs.mid(int(row), int(count));
        outY = ys.mid(int(row), int(count));
        return DataError::NoError;
    }

    // y must be at least as long as x, whose length sets the number of rows. The read log is kept,
    // so a test that counts reads counts those of all its searches.
    void SetRows(const std::vector<double>& x, const std::vector<double>& y)
    {
        xs.clear();
        ys.clear();
        for (size_t i = 0; i < x.size(); ++i)
        {
            xs.append(ZDataValue(x[i]));
            ys.append(ZDataValue(y[i]));
        }
    }
    std::vector<std::pair<unsigned int, unsigned int>> Reads() const
    {
        // The copy is made under the lock, so the caller can compare it while a worker may still
        // be reading.
        std::lock_guard<std::mutex> lock(readsMutex);
        return reads;
    }

    QVector<ZDataValue> xs;
    QVector<ZDataValue> ys;
    // Rows the size announces that a read never gives.
    unsigned int phantomRows = 0;
    // These three are mutable because the const read method changes them, on the worker's thread.
    mutable std::mutex readsMutex;
    mutable std::vector<std::pair<unsigned int, unsigned int>> reads;
    // The number of coming reads that fail before reads succeed again.
    mutable int failingReads = 0;
};

class NearestResultLog : public ZEventHandlerHost
{
public:
    explicit NearestResultLog(ZData::IDataBundle& bundle)
    {
        // The log listens from its construction on, so it has to be made before the request whose
        // result it should catch.
        bundle.FindNearestPointComplete.AddDelegate(MakeDelegate(this, &NearestResultLog::On));
    }
    void On(ZData::IDataBundle& sender, ZData::ZFindNearestPointEventArgs& args)
    {
        // The search runs on a worker, but its result must be delivered on the application's
        // thread. That is why the two vectors need no lock.
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        senders.push_back(&sender);
        results.push_back(args);
    }
    std::vector<ZData::IDataBundle*> senders;
    std::vector<ZData::ZFindNearestPointEventArgs> results;
};

// Holds the worker after its first block until the test lets it go.
class NearestBlockGate
{
public:
    // The hook keeps a pointer to this gate, so the gate must outlive the last search that calls
    // it.
    void Install(ZNearestDataPoint& finder)
    {
        finder.SetBlockPause(
            [this]
            {
                // exchange gives the old value: the first call sees false and goes on to wait,
                // later calls see true and return at once. A single Release is therefore enough
                // for the whole search.
                if (mHeld.exchange(true))
                    return;
                // The test must be told before the worker blocks, or both would wait for each
                // other.
                mReached.release();
                mGo.acquire();
            });
    }
    // Gives up after ten seconds with false, so a worker that never starts fails the test instead
    // of hanging it.
    bool WaitReached() { return mReached.tryAcquire(1, 10000); }
    void Release() { mGo.release(); }

private:
    std::atomic<bool> mHeld{false};
    QSemaphore mReached;
    QSemaphore mGo;
};

class NearestPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainQueue.AdoptThread(QThread::currentThread());
        // With an empty hook nothing is done between blocks; tests that need the worker held
        // install their own.
        Finder().SetBlockPause([] {});
    }

    ZNearestDataPoint& Finder() { return *bundle.GetNearestDataPointObject(); }
    // The first result of one request.
    ZData::ZFindNearestPointEventArgs Find(double x, double y, double xWeight = 1.0, double yWeight = 1.0)
    {
        const size_t before = log.results.size();
        bundle.StartFindNearestDataPoint(x, y, xWeight, yWeight, false);
        EXPECT_TRUE(PumpUntil([&] { return log.results.size() > before; }, 10000));
        return log.results.size() > before ? log.results.back() : ZData::ZFindNearestPointEventArgs();
    }

    ThreadWithMessageQueue mainQueue;
    NearestBundleOwner owner;
    // No store is needed, since size and rows come from the overrides. The bundle must stand after
    // owner and before log, which both depend on that order of construction.
    NearestRowsBundle bundle{nullptr, &owner};
    NearestResultLog log{bundle};
};

ZDataValue NearestExcluded(double value)
{
    // The number stays readable behind the flag, which matters because excluded rows still count
    // for the neighbour flags.
    return ZDataValue(ZDataValue::ExcludedFlag, value);
}

// The generator of nearest_bruteforce.py.
void FillNearestRandomRows(NearestRowsBundle& bundle, int rows)
{
    // The fixed seed gives the same rows in every run, and the expected indexes rest on that.
    unsigned long long state = 12345;
    auto draw = [&state]
    {
        // The state stays below 2^31, so the product fits in 64 bits. The first state is
        // 1406932606, which drawn is 5495830 and makes the first x 183.0.
        state = (1103515245ull * state + 12345ull) % 2147483648ull;
        // The low bits of a generator with a power of two as modulus repeat after short periods,
        // so they are dropped.
        return state >> 8;
    };
    bundle.xs.clear();
    bundle.ys.clear();
    for (int i = 0; i < rows; ++i)
    {
        // Three draws a row, in this order: moving or adding one would change all the rows after
        // it and make the expected indexes wrong. x runs from 0 to 199.9 and y from 0 to 99.9, in
        // steps of 0.1.
        const double x = double(draw() % 2000) / 10.0;
        const double y = double(draw() % 1000) / 10.0;
        const bool excluded = draw() % 17 == 0;
        bundle.xs.append(excluded ? NearestExcluded(x) : ZDataValue(x));
        bundle.ys.append(ZDataValue(y));
    }
}
} // namespace

// One search and its answer. index is compared when found is true, while the two flags are
// compared either way.
struct NearestCase
{
    const char* name;
    std::vector<ZDataValue> xs;
    std::vector<ZDataValue> ys;
    double x, y, xWeight, yWeight;
    bool found;
    unsigned int index;
    bool hasSmallerX, hasLargerX;
};

TEST_F(NearestPointTest, TheNearestUsableRowAndItsNeighbourFlags)
{
    ZDataValue imaginary(1.0);
    // This value lies exactly on its case's target x of 1, yet row 1 at x 8 must win. It isn't
    // counted as a smaller neighbour either, unlike an excluded value.
    imaginary.SetState(ZDataValue::StateImaginary);
    // In the first case rows 1, 2 and 3 are all 1 away from x 3, and row 1 wins as the lowest. In
    // the third, the excluded 0 and 9 can't be found but still set both flags for the 5 between
    // them. With y weight 0, row 1 wins although row 3 lies exactly on the target. In the
    // tolerance case the neighbours are 5e-10 away, less than 1e-9, so neither flag is set.
    const NearestCase cases[] = {
        {"equal distances give the lower row",
         {0.0, 2.0, 4.0, 2.0},
         {0.0, 0.0, 0.0, 0.0},
         3.0,
         0.0,
         1,
         1,
         true,
         1,
         true,
         true},
        {"an excluded x or y is never found",
         {5.0, 1.0, 2.0, 3.0},
         {0.0, 0.0, 0.0, NearestExcluded(0.0)},
         3.0,
         0.0,
         1,
         1,
         true,
         2,
         true,
         true},
        {"excluded rows count for the neighbour flags",
         {NearestExcluded(0.0), 5.0, NearestExcluded(9.0)},
         {0.0, 0.0, 0.0},
         9.0,
         0.0,
         1,
         1,
         true,
         1,
         true,
         true},
        {"y weight 0 gives the earliest row of the nearest x",
         {1.0, 3.0, 3.0, 3.0},
         {0.0, 9.0, 3.0, 5.0},
         3.0,
         5.0,
         1,
         0,
         true,
         1,
         true,
         false},
        {"the lowest x has nothing smaller",
         {1.0, 2.0, 3.0},
         {0.0, 0.0, 0.0},
         0.0,
         0.0,
         1,
         1,
         true,
         0,
         false,
         true},
        {"x within 1e-9 of the found one counts as equal",
         {1.0, 1.0 + 5e-10, 1.0 - 5e-10},
         {0.0, 0.0, 0.0},
         1.0,
         0.0,
         1,
         1,
         true,
         0,
         false,
         false},
        {"an imaginary value never wins",
         {imaginary, 8.0},
         {0.0, 0.0},
         1.0,
         0.0,
         1,
         1,
         true,
         1,
         false,
         false},
        {"only excluded rows: nothing found",
         {NearestExcluded(1.0)},
         {0.0},
         1.0,
         0.0,
         1,
         1,
         false,
         0,
         false,
         false},
    };
    for (const NearestCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Assigned directly, because SetRows takes plain doubles and would lose the excluded and
        // imaginary states.
        bundle.xs = QVector<ZDataValue>(c.xs.begin(), c.xs.end());
        bundle.ys = QVector<ZDataValue>(c.ys.begin(), c.ys.end());
        const ZData::ZFindNearestPointEventArgs r = Find(c.x, c.y, c.xWeight, c.yWeight);
        EXPECT_EQ(r.found, c.found);
        if (c.found)
        {
            EXPECT_EQ(r.index, c.index);
            EXPECT_EQ(r.x, bundle.xs[int(c.index)].GetValue());
            EXPECT_EQ(r.foundY, bundle.ys[int(c.index)].GetValue());
        }
        EXPECT_EQ(r.hasSmallerX, c.hasSmallerX);
        EXPECT_EQ(r.hasLargerX, c.hasLargerX);
        EXPECT_FALSE(r.requestFlag);
        EXPECT_EQ(r.spare1, 0.0);
    }
    ASSERT_FALSE(log.senders.empty());
    EXPECT_EQ(log.senders.back(), static_cast<ZData::IDataBundle*>(&bundle));
}

// The not-found event still carries index 1 and x 2 from the search before, so a receiver has to
// check found before it uses them. The neighbour flags don't carry over.
TEST_F(NearestPointTest, AnEmptyBundleReportsTheStoredRowAsNotFound)
{
    bundle.SetRows({1.0, 2.0}, {0.0, 0.0});
    EXPECT_EQ(Find(2.0, 0.0).index, 1u);
    bundle.SetRows({}, {});
    const ZData::ZFindNearestPointEventArgs r = Find(0.0, 0.0);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(r.x, 2.0);
    EXPECT_FALSE(r.hasSmallerX);
    EXPECT_FALSE(r.hasLargerX);
}

TEST_F(NearestPointTest, RowsAreReadInBlocksOfTenThousandFromTheFirstRow)
{
    // Two full blocks and a rest of 5000. The target lies in the last one, at place 4000 within
    // it, so the expected 24000 also shows that the index counts from the first row.
    std::vector<double> x(25000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    bundle.SetRows(x, std::vector<double>(x.size(), 0.0));
    const ZData::ZFindNearestPointEventArgs r = Find(24000.2, 0.0);
    EXPECT_EQ(r.index, 24000u);
    const std::vector<std::pair<unsigned int, unsigned int>> blocks = {
        {0, 10000}, {10000, 10000}, {20000, 5000}};
    EXPECT_EQ(bundle.Reads(), blocks);
}

TEST_F(NearestPointTest, RandomRowsMatchTheBruteForce)
{
    FillNearestRandomRows(bundle, 30000);
    struct Target
    {
        double x, y, xWeight, yWeight;
    };
    struct Expected
    {
        unsigned int index;
        bool smaller, larger;
    };
    // Targets and answers of nearest_bruteforce.py.
    const Target targets[] = {{100.05, 50.0, 1.0, 1.0},
                              {0.0, 0.0, 1.0, 1.0},
                              {199.9, 99.9, 1.0, 0.5},
                              {73.3, 12.0, 1.0, 0.0},
                              {-5.0, 40.0, 0.2, 3.0}};
    // The second and fifth targets find a row with nothing smaller in x, so their smaller flag is
    // false. The fourth has y weight 0, so x alone decides and equal x values go to the earliest
    // row.
    const Expected expected[] = {
        {2119, true, true}, {21892, false, true}, {9533, true, true}, {955, true, true}, {21723, false, true},
    };
    for (size_t k = 0; k < std::size(targets); ++k)
    {
        SCOPED_TRACE(k);
        const Target& t = targets[k];
        const ZData::ZFindNearestPointEventArgs r = Find(t.x, t.y, t.xWeight, t.yWeight);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.index, expected[k].index);
        EXPECT_EQ(r.hasSmallerX, expected[k].smaller);
        EXPECT_EQ(r.hasLargerX, expected[k].larger);
    }
}

TEST_F(NearestPointTest, AFlaggedRequestOrAMissingBundleGivesNoResult)
{
    bundle.SetRows({1.0, 2.0}, {0.0, 0.0});
    bundle.StartFindNearestDataPoint(2.0, 0.0, 1.0, 1.0, true);
    // The flagged request is followed by one made while the finder has no bundle; neither may give
    // an event. Find then goes through the bundle again, and must work although the finder was
    // detached.
    Finder().SetBundle(nullptr);
    Finder().StartFindNearestDataPoint(1.0, 0.0, 1.0, 1.0, false);
    PumpFor(50);
    EXPECT_TRUE(log.results.empty());
    EXPECT_EQ(Find(1.0, 0.0).index, 0u);
    // Time for a late answer to either ignored request to show up; the count must stay at Find's
    // one result.
    PumpFor(20);
    EXPECT_EQ(log.results.size(), 1u);
}

TEST_F(NearestPointTest, ADeletionDuringASearchReportsNothingFound)
{
    // 20000 rows make two blocks, so the worker can be held between them. Row 0 already matches at
    // distance 0 by then, and still the deletion must turn the answer into not found.
    std::vector<double> x(20000, 5.0);
    bundle.SetRows(x, std::vector<double>(x.size(), 0.0));
    NearestBlockGate gate;
    gate.Install(Finder());
    bundle.StartFindNearestDataPoint(5.0, 0.0, 1.0, 1.0, false);
    ASSERT_TRUE(gate.WaitReached());
    ZData::ZBundleDataChangedEventArgs deleted(0, 9, 9, ZData::DataValueChangeAction::Deleted,
                                               ZData::BundleDataChangeAction::Enum(0),
                                               ZData::DataValueChangeAction::Deleted, false);
    // Raised by hand while the worker is held. The rows themselves stay in the bundle, which is
    // why the request at the end finds one again.
    bundle.BundleDataChanged.Raise(bundle, deleted);
    gate.Release();
    ASSERT_TRUE(PumpUntil([&] { return !log.results.empty(); }, 10000));
    EXPECT_FALSE(log.results[0].found);
    // The next request searches afresh.
    EXPECT_TRUE(Find(5.0, 0.0).found);
}

// A request during a search is not lost: the search starts again from the first row for it.
TEST_F(NearestPointTest, ARequestDuringASearchIsSearchedFromTheFirstRow)
{
    std::vector<double> x(20000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    bundle.SetRows(x, std::vector<double>(x.size(), 0.0));
    NearestBlockGate gate;
    gate.Install(Finder());
    bundle.StartFindNearestDataPoint(19000.0, 0.0, 1.0, 1.0, false);
    ASSERT_TRUE(gate.WaitReached());
    // Row 3 is in the block already read. A search that merely went on with the new target would
    // miss it in the second block and could not answer 3.
    bundle.StartFindNearestDataPoint(3.0, 0.0, 1.0, 1.0, false);
    gate.Release();
    ASSERT_TRUE(PumpUntil([&] { return !log.results.empty(); }, 10000));
    // The extra pumping would bring in a second event if the replaced request were answered too; a
    // single result is allowed.
    PumpFor(30);
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_TRUE(log.results[0].found);
    EXPECT_EQ(log.results[0].index, 3u);
}

// A read that gives no rows while the size promises more ends the search with what was read.
TEST_F(NearestPointTest, AnEmptyBlockWhileRowsRemainEndsTheSearch)
{
    std::vector<double> x(10000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    bundle.SetRows(x, std::vector<double>(x.size(), 0.0));
    // The size is now 15000. The first read gives 10000 rows and the second, at row 10000, gives
    // none; the two logged reads show that the finder doesn't ask again.
    bundle.phantomRows = 5000;
    const ZData::ZFindNearestPointEventArgs r = Find(20000.0, 0.0);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 9999u);
    EXPECT_EQ(bundle.Reads().size(), 2u);
}

TEST_F(NearestPointTest, AFailedReadIsRetriedFromTheFirstRow)
{
    bundle.SetRows({1.0, 2.0, 3.0}, {0.0, 0.0, 0.0});
    // Two failures and one success make three reads. The caller sees neither failure, just the one
    // correct result.
    bundle.failingReads = 2;
    EXPECT_EQ(Find(2.0, 0.0).index, 1u);
    EXPECT_EQ(bundle.Reads().size(), 3u);
}

TEST_F(NearestPointTest, AStoppedFinderAnswersALaterRequest)
{
    bundle.SetRows({1.0, 2.0}, {0.0, 0.0});
    EXPECT_EQ(Find(1.0, 0.0).index, 0u);
    // Stopping isn't final: the same finder must take a new request afterwards.
    bundle.StopFindNearestDataPoint();
    EXPECT_EQ(Find(2.0, 0.0).index, 1u);
}

// The finder waits for its worker's end however long the current block takes.
TEST_F(NearestPointTest, DestroyingTheFinderDuringASearchWaitsForTheWorker)
{
    // A finder of its own, apart from the bundle's, so that the test can destroy it while the
    // bundle lives on.
    auto finder = std::make_unique<ZNearestDataPoint>();
    std::vector<double> x(20000, 1.0);
    bundle.SetRows(x, x);
    finder->SetBundle(&bundle);
    std::atomic<bool> blockDone{false};
    QSemaphore reached;
    // The hook needs the plain pointer, because reset() empties the unique_ptr before the
    // destructor runs and finder would be null inside the hook.
    ZNearestDataPoint* raw = finder.get();
    finder->SetBlockPause(
        [&]
        {
            reached.release();
            // The block lasts until the worker is told to stop, which here comes from the
            // destructor. The search is therefore sure to be running when destruction begins.
            while (!raw->GetWorker()->GetStop())
                QThread::yieldCurrentThread();
            blockDone = true;
        });
    finder->StartFindNearestDataPoint(1.0, 1.0, 1.0, 1.0, false);
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    finder.reset();
    // Set as the hook's last step, so a destructor that returned without waiting could leave it
    // false.
    EXPECT_TRUE(blockDone);

    // The worker is made on demand: without a request there is none, and the destructor must cope
    // with that as well.
    ZNearestDataPoint unused;
    EXPECT_EQ(unused.GetWorker(), nullptr);
}

// Runs the finder on a graph whose rows come out of the repository, through recording and
// alignment, instead of out of arrays.
class NearestPointRecordedRunTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        mainQueue.AdoptThread(QThread::currentThread());
    }
    ThreadWithMessageQueue mainQueue;
    NearestBundleOwner owner;
};

TEST_F(NearestPointRecordedRunTest, ATimeGraphOfARecordedRunFindsItsRow)
{
    FakeMeasurement* position = Plug(QStringLiteral("Position"), PositionType);
    repo->StartCollectingRunData(ZData::DataParameter::DataGroup::Run, 1, QStringLiteral("Run 1"),
                                 ZData::RecordingMode::Continuous, 0.0, false, ZData::MaxTimeValue);
    // Row i holds 0.05 i and position 10 i, so the expected row can be read off the position.
    std::vector<ZPointEx<double>> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({0.05 * i, 10.0 * i});
    position->Deliver(points);
    repo->StopCollectingRunData();
    const auto* measurement = dynamic_cast<ZSensorMeasurement*>(Column(position));
    ASSERT_NE(measurement, nullptr);
    // The token for the graph needs the data set's own ID, which exists once the run has been
    // recorded.
    const ExperimentUID set =
        measurement->GetDataSet(ZData::DataParameter::DataGroup::Run, 1)->GetDataSetID();

    ZDataBundle2D graph(repo, &owner);
    // Position goes to input 1, then its natural independent column is connected, and the
    // alignment comes last because it needs both. All 40 points must come out as rows.
    graph.ConnectInputToData(1, repo->GetDataToken(position->GetEUID(), set));
    ASSERT_EQ(graph.ConnectToNaturalIndependent(), 0u);
    graph.CompleteAlignment();
    ASSERT_EQ(graph.GetAlignedDataSize(), 40u);
    NearestResultLog results(graph);
    graph.GetNearestDataPointObject()->SetBlockPause([] {});
    // x weight 0 leaves the choice to y: 171 is 1 away from row 17 at 170 and 9 away from row 18
    // at 180.
    graph.StartFindNearestDataPoint(0.0, 171.0, 0.0, 1.0, false);
    ASSERT_TRUE(PumpUntil([&] { return !results.results.empty(); }, 10000));
    const ZData::ZFindNearestPointEventArgs& r = results.results[0];
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 17u);
    EXPECT_DOUBLE_EQ(r.y, 170.0);
    // The flags still compare x when its weight is 0: rows 0 to 16 are earlier and rows 18 to 39
    // later.
    EXPECT_TRUE(r.hasSmallerX);
    EXPECT_TRUE(r.hasLargerX);
}
