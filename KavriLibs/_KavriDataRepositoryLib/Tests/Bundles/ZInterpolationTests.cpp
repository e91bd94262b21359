/*
 * Tests looking up a column's value at a position that may lie between two samples.
 * ZInterpolationHelper does the arithmetic for a pair of points and for aligning rows;
 * ZInterpolationController searches a whole column, answering at once when it is sorted and
 * through a worker thread when it is not. Worker answers return through the GUI thread's message
 * queue, so those tests must pump events before they read answers. Time comes from a clock the
 * tests advance themselves, which makes the controller's idle deadline exact.
 */
#include "AdapterTestSupport.h"
#include "ColumnInputTestSupport.h"
#include "EventPump.h"
#include "ThreadWithMessageQueue.h"
#include "ZDataBundle.h"
#include "ZInterpolationController.h"
#include "ZInterpolationHelper.h"
#include "ZTimerElapsedEventArgs.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace KavriTest;
using ZData::DataError;
using Method = ZData::InterpolationMethod;

namespace
{
// A link that can hold the first range read of the worker until the test lets it go.
class InterpolationGateLink : public TestLink
{
public:
    InterpolationGateLink() : TestLink(5) {}
    // The first caller reports its arrival and then waits; later reads pass straight through.
    // Waiting on the condition gives up the mutex, so Release can take it, and the actual read
    // happens after the lock has been dropped.
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override
    {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!entered)
            {
                entered = true;
                condition.notify_all();
                condition.wait(lock, [this] { return !holding; });
            }
        }
        return TestLink::GetDataRangeAtIndex(first, count, values);
    }
    using TestLink::GetDataRangeAtIndex;

    // When this returns, the scan has begun and stands still inside its first read, so whatever
    // the test does next surely happens in mid-scan.
    void WaitUntilEntered() const
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return entered; });
    }
    // Must be called before the worker is expected to finish; until then it stays blocked in its
    // read.
    void Release() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        condition.notify_all();
    }

    // Mutable because the gated read is a const method that still has to change this state.
    mutable std::mutex mutex;
    mutable std::condition_variable condition;
    mutable bool entered = false;
    mutable bool holding = true;
};

// A bare bundle that records its interpolation answers and lets the test drive its timers.
class InterpolatingTestBundle : public ZDataBundle
{
public:
    InterpolatingTestBundle() : ZDataBundle(nullptr, nullptr) {}
    ZInterpolationController* Controller() const { return mInterpolationController; }
    // Plays one tick of the bundle's task timer, so queued work runs at a moment the test chooses.
    void RunOneTask()
    {
        ZTimerElapsedEventArgs tick;
        OnTaskTimerElapsed(mTaskTimer, tick);
    }

    std::vector<ZData::ZInterpolatedValuesResultArgs> answers;

protected:
    // Keeps a copy of the answer in place of raising the public event.
    void RaiseInterpolationCompletedEvent(ZData::ZInterpolatedValuesResultArgs& args) override
    {
        answers.push_back(args);
    }
};

// Answers come back through the GUI thread's queue, as in the application.
class InterpolationControllerTest : public ColumnInputFixture, public ZEventHandlerHost
{
protected:
    void SetUp() override
    {
        ColumnInputFixture::SetUp();
        // Ties the queue to the thread running the test, so that answers posted by the worker are
        // delivered when this thread pumps its events.
        mainQueue.AdoptThread(QThread::currentThread());
    }

    std::unique_ptr<ZInterpolationController> MakeController()
    {
        // The clock reads now on each call, so a test moves time on by changing that member after
        // the controller has been made.
        auto controller = std::make_unique<ZInterpolationController>([this] { return now; });
        controller->InterpolationCompleted.AddDelegate(
            MakeDelegate(this, &InterpolationControllerTest::OnCompleted));
        return controller;
    }

public:
    void OnCompleted(ZInterpolationController&, ZData::ZInterpolatedValuesResultArgs& args)
    {
        answers.push_back(args);
    }
    void OnDeletion(ZInterpolationController&) { ++deletions; }

protected:
    // The one answer to a request on the worker thread.
    ZData::ZInterpolatedValuesResultArgs Ask(Method::Enum method, double at)
    {
        answers.clear();
        controller->RequestListOfInterpolatedValues(method, values, search, ZDataValue(at));
        EXPECT_TRUE(PumpUntil([this] { return !answers.empty(); }));
        return answers.empty() ? ZData::ZInterpolatedValuesResultArgs() : answers.front();
    }

    static std::vector<double> Numbers(const QVector<ZDataValue>& list)
    {
        std::vector<double> out;
        for (const ZDataValue& v : list)
            out.push_back(v.GetValue());
        return out;
    }

    ThreadWithMessageQueue mainQueue;
    // In milliseconds: the idle limit of fifteen seconds is 15000 here.
    uint64_t now = 1000000;
    std::vector<ZData::ZInterpolatedValuesResultArgs> answers;
    int deletions = 0;
    ZDataInput* search = nullptr;
    ZDataInput* values = nullptr;
    // Declared last and so destroyed first, before the queue, the clock value and the answer list
    // that it uses.
    std::unique_ptr<ZInterpolationController> controller;
};
} // namespace

TEST(ZInterpolationHelperTest, PairsGiveTheMethodsValueAndComputedValuesAreMarked)
{
    const ZDataValue x0(0.0), x1(1.0), y0(ZDataValue::ExcludedFlag | ZDataValue::SelectedFlag, 10.0),
        y1(20.0);
    // A quarter of the way from 10 to 20 is 12.5. The excluded flag of y0 passes to the result,
    // but its selected flag does not.
    const ZDataValue linear = ZInterpolationHelper::DoLinearInterpolation(ZDataValue(0.25), x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(linear.GetValue(), 12.5);
    EXPECT_EQ(linear.GetAttributes(), ZDataValue::StateReal | 0x100u | ZDataValue::ExcludedFlag);

    struct Case
    {
        Method::Enum method;
        double at, from, to;
        double expected;
    };
    // Nearest: ties go to the earlier point, and a falling pair picks the nearer point too.
    const Case cases[] = {{Method::Nearer, 0.4, 0, 1, 10},  {Method::Nearer, 0.6, 0, 1, 20},
                          {Method::Nearer, 0.5, 0, 1, 10},  {Method::Nearer, 1.2, 2, 1, 20},
                          {Method::Earlier, 0.9, 0, 1, 10}, {Method::Later, 0.1, 0, 1, 20}};
    // In the falling case, 1.2 lies 0.8 from 2 and 0.2 from 1, so the second point wins and gives
    // 20.
    for (const Case& c : cases)
    {
        const ZDataValue v =
            ZInterpolationHelper::Interpolate(c.method, ZDataValue(c.at), ZDataValue(c.from),
                                              ZDataValue(c.to), ZDataValue(10.0), ZDataValue(20.0));
        EXPECT_DOUBLE_EQ(v.GetValue(), c.expected) << c.method << " at " << c.at;
    }
    // Without a method there is no value to compute, and an empty one comes back.
    EXPECT_TRUE(
        ZInterpolationHelper::Interpolate(Method::NoMethod, ZDataValue(0.5), x0, x1, y0, y1).IsEmpty());
}

TEST_F(InterpolationControllerTest, AlignmentExtrapolatesBeforeTheFirstSampleAndInterpolatesBetween)
{
    ZDataInput* input = AddColumn({1.0, 3.0, 4.0, 8.0}, {1.0, 2.0, 3.0, 4.0});
    ZDataValue v;
    // Before the first sample, the line through the first two points is extended backwards: from 1
    // at time 1 and 3 at time 2 the slope is 2, so time 0.5 gives 1 - 0.5 * 2 = 0. The returned 0
    // means success.
    ASSERT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(0.5)), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 0.0);
    EXPECT_TRUE(v.HasFlag(ZDataInput::kInterpolatedFlag));
    ASSERT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(1.25)), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 1.5);
    EXPECT_EQ(input->GetSearchHint(), 0u);
    // Between time 3 (4.0) and time 4 (8.0) the middle is 6. The hint is the row of the earlier
    // point, 2 here, and the next search starts from it.
    ASSERT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(3.5)), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 6.0);
    EXPECT_EQ(input->GetSearchHint(), 2u);

    // A hint past t walks back to the pair around t; a time on a sample gives that sample.
    ASSERT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(1.5)), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 2.0);
    EXPECT_EQ(input->GetSearchHint(), 0u);
    ASSERT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(2.0)), 0u);
    EXPECT_DOUBLE_EQ(v.GetValue(), 3.0);

    // Past the last sample the read fails and the result stays empty.
    EXPECT_EQ(ZInterpolationHelper::CalculateInterpolatedValueForAlignment(v, input, ZDataValue(9.0)),
              unsigned(DataError::InvalidIndex));
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(InterpolationControllerTest, AnUnsortedColumnIsScannedOnTheWorkerForEveryCrossing)
{
    search = AddColumn({0, 1, 2, 1, 0});
    values = AddColumn({10, 20, 30, 40, 50});
    controller = MakeController();

    // The column rises and falls, so 1.5 is crossed twice: between rows 1 and 2, giving 25, and
    // between rows 2 and 3, giving 35.
    ZData::ZInterpolatedValuesResultArgs a = Ask(Method::Linear, 1.5);
    EXPECT_EQ(a.Result, 0u);
    EXPECT_EQ(Numbers(a.Values), (std::vector<double>{25, 35}));
    EXPECT_EQ(a.FromWorker, 1);
    EXPECT_TRUE(controller->IsIdleTimerRunning());
    // The idle spell runs from the time of the answer, 15000 on from the current clock.
    EXPECT_EQ(controller->GetIdleDeadline(), now + 15000);

    // Rows 1 and 3 match exactly. Each belongs to two neighbouring pairs but is reported once.
    a = Ask(Method::Linear, 1.0);
    EXPECT_EQ(Numbers(a.Values), (std::vector<double>{20, 40}));
    EXPECT_EQ(a.Below, 1);
    EXPECT_EQ(a.Above, 1);

    // 5.0 is above the whole column: there are points below it and none above, which Below and
    // Above tell the caller along with ValueNotFound.
    a = Ask(Method::Linear, 5.0);
    EXPECT_EQ(a.Result, unsigned(DataError::ValueNotFound));
    EXPECT_TRUE(a.Values.isEmpty());
    EXPECT_EQ(a.Below, 1);
    EXPECT_EQ(a.Above, 0);

    // The column passes this range on rows 0 to 1 and again on rows 3 to 4. 0.4 is nearer to the
    // zeros in rows 0 and 4, 0.6 to the ones in rows 1 and 3, and at 0.5 the earlier row of each
    // pair wins, giving rows 0 and 3.
    EXPECT_EQ(Numbers(Ask(Method::Nearer, 0.4).Values), (std::vector<double>{10, 50}));
    EXPECT_EQ(Numbers(Ask(Method::Nearer, 0.6).Values), (std::vector<double>{20, 40}));
    EXPECT_EQ(Numbers(Ask(Method::Nearer, 0.5).Values), (std::vector<double>{10, 40}));
}

TEST_F(InterpolationControllerTest, UnusablePointsAreNeverNeighboursAndAFinalMatchCounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Row 1 is excluded, row 3 NaN, the last row excluded after a match.
    search = AddFlaggedColumn({ZDataValue(0.0), Excluded(5.0), ZDataValue(2.0), ZDataValue(nan),
                               ZDataValue(4.0), ZDataValue(3.0), Excluded(9.0)});
    values = AddColumn({10, 20, 30, 40, 50, 60, 70});
    controller = MakeController();

    // Row 0 pairs with row 2 across the excluded one, so 1.0 lies halfway between 10 and 30. Had
    // row 1 been used, the answer would be 10 + 10 / 5 = 12.
    EXPECT_EQ(Numbers(Ask(Method::Linear, 1.0).Values), (std::vector<double>{20}));
    // 3.0 lies halfway between the usable rows 2 and 4, which gives 40, and matches row 5 exactly,
    // which gives 60. That match still counts although no usable row comes after it.
    EXPECT_EQ(Numbers(Ask(Method::Linear, 3.0).Values), (std::vector<double>{40, 60}));
}

TEST_F(InterpolationControllerTest, InvalidRequestsAndSortedColumnsAreAnsweredAtOnce)
{
    search = AddTimeColumn({0.0, 0.5, 1.0, 1.5, 2.0});
    values = AddColumn({10, 20, 30, 40, 50});
    // An input that is never connected, for the NoDataConnection case.
    ZDataInput* unbound = inputs.emplace_back(std::make_unique<ZDataInput>(&inputOwner)).get();
    controller = MakeController();

    struct Case
    {
        Method::Enum method;
        ZDataValue at;
        ZDataInput* valueInput;
        unsigned int result;
        std::vector<double> found;
    };
    const Case cases[] = {
        {Method::NoMethod, ZDataValue(1.0), values, DataError::InvalidValue, {}},
        {Method::Linear, ZDataValue(), values, DataError::InvalidValue, {}},
        {Method::Linear,
         ZDataValue(std::numeric_limits<double>::quiet_NaN()),
         values,
         DataError::InvalidValue,
         {}},
        {Method::Linear, ZDataValue(1.0), unbound, DataError::NoDataConnection, {}},
        {Method::Linear, ZDataValue(1.25), values, DataError::NoError, {35}},
        {Method::Linear, ZDataValue(1.0), values, DataError::NoError, {30}},
        {Method::Later, ZDataValue(0.7), values, DataError::NoError, {30}},
    };
    // Nothing is pumped: the answer must be there when the call returns, with FromWorker at 0.
    // Refused requests restart the idle spell too. As an example, 1.25 lies halfway between 1.0
    // and 1.5, so it gives 35.
    for (const Case& c : cases)
    {
        answers.clear();
        controller->RequestListOfInterpolatedValues(c.method, c.valueInput, search, c.at);
        ASSERT_EQ(answers.size(), 1u) << c.at.GetValue();
        EXPECT_EQ(answers[0].Result, c.result) << c.at.GetValue();
        EXPECT_EQ(Numbers(answers[0].Values), c.found) << c.at.GetValue();
        EXPECT_EQ(answers[0].FromWorker, 0);
        EXPECT_EQ(controller->GetIdleDeadline(), now + 15000);
    }
    // The loop clears the list each time, so this is the answer to the last case, the later point
    // for 0.7.
    EXPECT_EQ(answers[0].Below, 1);
    EXPECT_EQ(answers[0].Above, 1);
    EXPECT_FALSE(controller->HasWorkerThread());
}

TEST_F(InterpolationControllerTest, AfterFifteenIdleSecondsTheControllerAsksToBeDeleted)
{
    search = AddTimeColumn({0.0, 1.0});
    values = AddColumn({10, 20});
    controller = MakeController();
    controller->RequestDeletion.AddDelegate(MakeDelegate(this, &InterpolationControllerTest::OnDeletion));
    ZTimer timer;
    ZTimerElapsedEventArgs tick;

    controller->RequestListOfInterpolatedValues(Method::Linear, values, search, ZDataValue(0.5));
    // One millisecond short of the deadline, so the tick must do nothing.
    now += 14999;
    controller->OnTimerElapsed(timer, tick);
    EXPECT_EQ(deletions, 0);
    // A cancellation starts the quiet spell again.
    controller->CancelInterpolation();
    now += 14999;
    controller->OnTimerElapsed(timer, tick);
    EXPECT_EQ(deletions, 0);
    // This millisecond completes 15000 since the cancellation.
    now += 1;
    controller->OnTimerElapsed(timer, tick);
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(controller->IsIdleTimerRunning());
    EXPECT_EQ(controller->GetIdleDeadline(), ZInterpolationController::kNoDeadline);
    // The deadline is cleared with the first request for deletion, so later ticks do not ask
    // again, even though nobody has deleted the controller.
    now += 60000;
    controller->OnTimerElapsed(timer, tick);
    EXPECT_EQ(deletions, 1);
}

TEST_F(InterpolationControllerTest, ANewerRequestStopsTheScanInProgressWithoutAnAnswer)
{
    // Repeats 0, 1, 2, 3, so it is unsorted and goes to the worker, and it is longer than one
    // block, so the scan cannot finish with its first read.
    std::vector<double> zigzag(ZInterpolationHelper::sBlockSize + 500);
    for (size_t i = 0; i < zigzag.size(); ++i)
        zigzag[i] = double(i % 4);
    search = AddColumn(zigzag);
    values = AddColumn(zigzag);
    auto* gate = new InterpolationGateLink;
    search->AddUpstreamAdapter(gate);
    controller = MakeController();

    controller->RequestListOfInterpolatedValues(Method::Linear, values, search, ZDataValue(0.5));
    gate->WaitUntilEntered();
    // Sent while the worker is held in its read. It replaces the parameters that are waiting, and
    // the idle timer stays off as long as work is pending.
    controller->RequestListOfInterpolatedValues(Method::Linear, values, search, ZDataValue(3.0));
    InterpolationParameters pending;
    ASSERT_TRUE(controller->GetInterpolationParameters(pending));
    EXPECT_DOUBLE_EQ(pending.Value.GetValue(), 3.0);
    EXPECT_FALSE(controller->IsIdleTimerRunning());
    gate->Release();

    ASSERT_TRUE(PumpUntil([this] { return !answers.empty(); }, 10000));
    // The first request gets no answer at all, not even an empty one.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_DOUBLE_EQ(answers[0].Value.GetValue(), 3.0);
    // 3.0 is the top of each run of four and matches one row in it, so the count is the size
    // divided by four, rounded down.
    EXPECT_EQ(answers[0].Values.size(), int(zigzag.size() / 4));
}

TEST_F(InterpolationControllerTest, DestroyingTheControllerMidScanStopsItsThreadAndDropsTheAnswer)
{
    std::vector<double> zigzag(ZInterpolationHelper::sBlockSize * 3);
    for (size_t i = 0; i < zigzag.size(); ++i)
        zigzag[i] = double(i % 4);
    search = AddColumn(zigzag);
    values = AddColumn(zigzag);
    auto* gate = new InterpolationGateLink;
    search->AddUpstreamAdapter(gate);
    controller = MakeController();

    controller->RequestListOfInterpolatedValues(Method::Linear, values, search, ZDataValue(0.5));
    gate->WaitUntilEntered();
    // The gate is opened before the controller is destroyed, because a worker still held in its
    // read could not end and the destruction could not finish stopping it.
    gate->Release();
    controller.reset();
    // Gives an answer that was already queued the chance to arrive, which it must not.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
}

TEST_F(InterpolationControllerTest, ABundleDeletesItsIdleControllerThroughItsTaskQueue)
{
    search = AddTimeColumn({0.0, 1.0, 2.0});
    values = AddColumn({10, 20, 30});
    InterpolatingTestBundle bundle;
    // Set before the first request, as that request creates the controller that uses the clock.
    bundle.SetInterpolationClock([this] { return now; });

    bundle.RequestInterpolatedValuesForInputAt(Method::Linear, values, search, ZDataValue(1.5));
    ASSERT_EQ(bundle.answers.size(), 1u);
    EXPECT_EQ(Numbers(bundle.answers[0].Values), (std::vector<double>{25}));
    ZInterpolationController* first = bundle.Controller();
    ASSERT_NE(first, nullptr);

    now += 15000;
    ZTimer timer;
    ZTimerElapsedEventArgs tick;
    first->OnTimerElapsed(timer, tick);
    // The controller asks for its deletion from within its own timer handler, so deleting it there
    // would destroy an object whose method is still running. The bundle queues a task instead, and
    // the controller exists until that task has run.
    EXPECT_EQ(bundle.GetTaskCount(), 1);
    EXPECT_TRUE(bundle.HasInterpolationController());
    bundle.RunOneTask();
    EXPECT_FALSE(bundle.HasInterpolationController());

    // The next request simply makes a new controller; the pointer in first is no longer valid by
    // now.
    bundle.RequestInterpolatedValuesForInputAt(Method::Linear, values, search, ZDataValue(0.5));
    EXPECT_TRUE(bundle.HasInterpolationController());
    EXPECT_EQ(bundle.answers.size(), 2u);
}
