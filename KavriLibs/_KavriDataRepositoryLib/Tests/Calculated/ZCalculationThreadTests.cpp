#include "Bundles/ColumnInputTestSupport.h"
#include "CalculationTestSupport.h"
#include "EventPump.h"
#include "StartedRepository.h"
#include "VorlanManagerTestDouble.h"
#include "ZCalculationEvaluationLock.h"
#include "ZCalculationThread.h"
#include "ZCalculationWorkOrder.h"
#include "ZCalculationWorkerSlots.h"
#include "ZDataBundlenD.h"
#include "ZDataRepository.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>
#include <memory>
#include <random>
#include <thread>

using namespace KavriTest;
using Action = ZData::DataValueChangeAction;

namespace
{
struct MergeCase
{
    const char* name;
    Action::Enum queuedAction;
    unsigned int queuedFirst, queuedLast;
    Action::Enum newAction;
    unsigned int newFirst, newLast;
    bool merges;
    unsigned int first, last;
};

const MergeCase kMergeCases[] = {
    {"FollowsDirectly", Action::Appended, 10, 20, Action::Appended, 21, 30, true, 10, 30},
    {"EndsDirectlyBefore", Action::Appended, 10, 20, Action::Appended, 5, 9, true, 5, 20},
    {"LeavesAGap", Action::Appended, 10, 20, Action::Appended, 22, 30, false, 10, 20},
    {"Inside", Action::Modified, 10, 20, Action::Modified, 12, 15, true, 10, 20},
    {"OverlapsTheStart", Action::Modified, 10, 20, Action::Modified, 5, 12, true, 5, 20},
    {"DeletedNeverMerges", Action::Deleted, 10, 20, Action::Deleted, 21, 30, false, 10, 20},
    {"OtherAction", Action::Appended, 0, 5, Action::Modified, 6, 9, false, 0, 5},
    {"LastIndexDoesNotWrap", Action::Appended, 5, 0xFFFFFFFFu, Action::Appended, 0, 3, false, 5, 0xFFFFFFFFu},
};

TEST(CalculationWorkOrder, MergesOnlyOrdersOfOneActionThatOverlapOrTouch)
{
    for (const MergeCase& c : kMergeCases)
    {
        SCOPED_TRACE(c.name);
        ZCalculationWorkOrder queued(c.queuedAction, c.queuedFirst, c.queuedLast, false, true);
        const ZCalculationWorkOrder next(c.newAction, c.newFirst, c.newLast, false, false);
        EXPECT_EQ(queued.MergeWorkOrderIfPossible(next), c.merges);
        EXPECT_EQ(queued.FirstIndex, c.first);
        EXPECT_EQ(queued.LastIndex, c.last);
        EXPECT_TRUE(queued.ExpressionTimerMode);
    }
}

TEST(CalculationWorkOrder, TheSwitchingFlagIsOredIntoTheQueuedOrder)
{
    ZCalculationWorkOrder queued(Action::Modified, 10, 20, false, false);
    EXPECT_TRUE(
        queued.MergeWorkOrderIfPossible(ZCalculationWorkOrder(Action::Modified, 12, 15, true, false)));
    EXPECT_TRUE(queued.SwitchingFromPreStartMode);
    EXPECT_TRUE(
        queued.MergeWorkOrderIfPossible(ZCalculationWorkOrder(Action::Modified, 12, 15, false, false)));
    EXPECT_TRUE(queued.SwitchingFromPreStartMode);
}

TEST(CalculationEvaluationLock, TwoThreadsThatEvaluateTakeTurnsBlockByBlock)
{
    constexpr int kBlocks = 300;
    ZCalculationEvaluationLock lock;
    // Who held the lock for each block, in order, and whether the other thread waited when the holder left
    // it between blocks; written under the lock.
    std::vector<int> holders;
    std::vector<bool> otherWaited;
    const auto evaluate = [&](int id)
    {
        std::unique_lock<ZCalculationEvaluationLock> held(lock);
        // Both ask before the first block, however late the other thread starts.
        while (!lock.HasWaiting())
            QThread::usleep(10);
        for (int block = 0; block < kBlocks; ++block)
        {
            holders.push_back(id);
            QThread::usleep(20);
            otherWaited.push_back(lock.HasWaiting());
            lock.LetWaitingIn();
        }
    };
    std::thread first(evaluate, 1);
    std::thread second(evaluate, 2);
    first.join();
    second.join();
    ASSERT_EQ(holders.size(), size_t(2 * kBlocks));
    // A holder that leaves between blocks while the other waits with blocks still to do queues behind it;
    // only a thread that has not yet asked again may be passed by.
    const size_t lastOfSecond = size_t(std::find(holders.rbegin(), holders.rend(), 2) - holders.rbegin());
    const size_t lastOfFirst = size_t(std::find(holders.rbegin(), holders.rend(), 1) - holders.rbegin());
    const size_t bothLeft = holders.size() - 1 - std::max(lastOfFirst, lastOfSecond);
    EXPECT_TRUE(otherWaited.front());
    for (size_t i = 0; i < bothLeft; ++i)
    {
        if (otherWaited[i])
        {
            EXPECT_NE(holders[i + 1], holders[i]) << "block " << i;
        }
    }
}

// A calculation's threads, one per run, queue for the lock: each takes it in the order it asked.
TEST(CalculationEvaluationLock, ManyThreadsTakeItInTheOrderTheyAsked)
{
    constexpr int kThreads = 24;
    ZCalculationEvaluationLock lock;
    std::vector<int> holders;
    lock.lock();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                std::lock_guard<ZCalculationEvaluationLock> held(lock);
                holders.push_back(i);
            });
        // One at a time into the line, so that the order of asking is known.
        while (lock.Waiting() != unsigned(i + 1))
            QThread::usleep(10);
    }
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> inOrder(kThreads);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(holders, inOrder);
}

// A started repository, an output set, and (when a test asks) a bundle over one column of values.
class CalculationThreadTest : public ColumnInputFixture
{
protected:
    void SetUp() override
    {
        ColumnInputFixture::SetUp();
        // Completions come back to this thread's queue, as they do to the application's main thread.
        mainQueue.AdoptThread(QThread::currentThread());
        mHardware = std::make_unique<VorlanManagerTestDouble>();
        ZData::StartRepository();
        inputOwner.store = StartedRepository();
        output = std::make_unique<ZDataSet>(
            ExperimentUID(QUuid::createUuid()), 1u, ZData::DataParameter::DataGroup::Run, false,
            ZData::IndependentVariableType::RowIndex, NewCache(), NewCache(), &owner);
        output->SetUpdatingData(true);
    }
    void TearDown() override
    {
        // Threads end before the sets and the bundle they read.
        thread.reset();
        bundle.reset();
        output.reset();
        ZData::StopRepository();
        mHardware.reset();
        ColumnInputFixture::TearDown();
    }

    // An emptied output, and a thread of the given kind started to compute it.
    bool StartOnEmptyOutput(bool immediate, ZCalculationSupport::ICalculationExpression& expression,
                            ZData::IDataBundlenD* over)
    {
        output->ClearAllData();
        output->SetUpdatingData(true);
        thread = std::make_unique<ZCalculationThread>(immediate, &threadOwner, pacing);
        return thread->StartWorkerThread(&expression, over, output.get());
    }

    // Input 0 reads a column of the given values; its set is returned.
    ZDataSet* ReadColumn(const std::vector<double>& values)
    {
        ZDataInput* column = AddColumn(values);
        EXPECT_EQ(bundle->AddDataInput(ZDataToken()), 0u);
        bundle->GetInput(0)->ConnectToData(column->GetDataSource(), column->GetDataToken().GetDataSetID(),
                                           false);
        bundle->CompleteAlignment();
        return dynamic_cast<ZDataSet*>(column->GetDataInfo());
    }

    double ValueAt(unsigned int index)
    {
        ZDataValue value;
        output->GetDataAtIndex(index, value);
        return value.GetValue();
    }

    _ThreadWithMessageQueueQT mainQueue;
    std::unique_ptr<VorlanManagerTestDouble> mHardware;
    std::unique_ptr<ZDataBundlenD> bundle = std::make_unique<ZDataBundlenD>(inputOwner.store, nullptr);
    std::unique_ptr<ZDataSet> output;
    RecordingThreadOwner threadOwner;
    // An idle worker looks again at once.
    ZCalculationPacing pacing{1, ZCalculationPacing::kDefaultSpareValuesKeptMs};
    std::unique_ptr<ZCalculationThread> thread;
};

TEST_F(CalculationThreadTest, AnOrderStoppedAtItsThirdIndexWritesTheTwoValuesBefore)
{
    DoublingExpression expression;
    expression.stopAt = 12;
    thread = std::make_unique<ZCalculationThread>(false, &threadOwner, pacing);
    ASSERT_TRUE(thread->StartWorkerThread(&expression, nullptr, output.get()));
    thread->OnNewWorkOrder(Action::Appended, 10, 20, false, false);

    ASSERT_TRUE(PumpUntil([this] { return !output->IsUpdatingData(); }));
    // Two values, written from the order's first index on.
    EXPECT_EQ(output->GetDataSize(), 12u);
    EXPECT_EQ(ValueAt(10), 20.0);
    EXPECT_EQ(ValueAt(11), 22.0);
    EXPECT_EQ(expression.evaluations.size(), 0u);
    ASSERT_EQ(threadOwner.calls.size(), 1u);
    EXPECT_EQ(threadOwner.calls[0].first, 10u);
    EXPECT_EQ(threadOwner.calls[0].last, 20u);
}

TEST_F(CalculationThreadTest, AnOrderAfterALongerOneWritesOnlyItsOwnValues)
{
    std::vector<double> values(150);
    for (unsigned int i = 0; i < values.size(); ++i)
        values[i] = i;
    ZDataSet* input = ReadColumn(values);
    ASSERT_NE(input, nullptr);
    // A recorded input keeps the thread at work between the orders, as during a run.
    input->SetCollectingData(true);
    for (const bool immediate : {false, true})
    {
        SCOPED_TRACE(immediate ? "immediate" : "worker");
        DoublingExpression expression;
        ASSERT_TRUE(StartOnEmptyOutput(immediate, expression, bundle.get()));
        thread->OnNewWorkOrder(Action::Appended, 0, 99, false, false);
        ASSERT_TRUE(PumpUntil([this] { return output->GetDataSize() == 100u; }));
        // The next order is evaluated where the first one's values were, and ends after ten values.
        expression.stopAt = 110;
        thread->OnNewWorkOrder(Action::Appended, 100, 149, false, false);
        ASSERT_TRUE(PumpUntil([this] { return output->GetDataSize() >= 110u; }));
        PumpFor(20);
        EXPECT_EQ(output->GetDataSize(), 110u);
        EXPECT_EQ(ValueAt(99), 198.0);
        EXPECT_EQ(ValueAt(109), 218.0);
        thread.reset();
    }
    input->SetCollectingData(false);
}

TEST_F(CalculationThreadTest, AFinishedCalculationKeepsItsVectorsForTheKeepIntervalThenLetsThemGo)
{
    constexpr unsigned int kKeepMs = 500;
    pacing.spareValuesKeptMs = kKeepMs;
    for (const bool immediate : {false, true})
    {
        SCOPED_TRACE(immediate ? "immediate" : "worker");
        DoublingExpression expression;
        ASSERT_TRUE(StartOnEmptyOutput(immediate, expression, nullptr));
        thread->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
        ASSERT_TRUE(PumpUntil([this] { return !output->IsUpdatingData(); }));
        QElapsedTimer sinceFinished;
        sinceFinished.start();
        // A column computed again soon writes into the same room.
        EXPECT_EQ(thread->GetSpareValueSetCount(), 1u);
        ASSERT_TRUE(PumpUntil([this] { return thread->GetSpareValueSetCount() == 0; }, 5000));
        // A coarse timer may run out up to 5 % early.
        EXPECT_GE(sinceFinished.elapsed(), qint64(kKeepMs) * 9 / 10);
        EXPECT_EQ(ValueAt(9), 18.0);
        thread.reset();
    }
}

TEST_F(CalculationThreadTest, AnImmediateThreadWritesBeforeTheOrderCallReturns)
{
    DoublingExpression expression;
    thread = std::make_unique<ZCalculationThread>(true, &threadOwner, pacing);
    ASSERT_TRUE(thread->StartWorkerThread(&expression, nullptr, output.get()));
    thread->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    EXPECT_EQ(output->GetDataSize(), 10u);
    EXPECT_EQ(ValueAt(9), 18.0);
    EXPECT_FALSE(thread->isRunning());

    thread->OnNewWorkOrder(Action::Deleted, 5, 9, false, false);
    EXPECT_EQ(output->GetDataSize(), 5u);
    EXPECT_EQ(threadOwner.calls.size(), 2u);
    // Nothing is collected or computed: its idle look clears the flag on the owner's thread.
    EXPECT_TRUE(PumpUntil([this] { return !output->IsUpdatingData(); }));
}

TEST_F(CalculationThreadTest, AnOwnerThatAnswersTrueIsCalledOnce)
{
    DoublingExpression expression;
    threadOwner.answer = true;
    thread = std::make_unique<ZCalculationThread>(true, &threadOwner, pacing);
    thread->StartWorkerThread(&expression, nullptr, output.get());
    thread->OnNewWorkOrder(Action::Appended, 0, 4, false, false);
    thread->OnNewWorkOrder(Action::Appended, 5, 9, false, false);
    EXPECT_EQ(output->GetDataSize(), 10u);
    EXPECT_EQ(threadOwner.calls.size(), 1u);
}

TEST_F(CalculationThreadTest, AWorkerWhoseInputIsRecordedKeepsPollingThenEndsAndClearsTheFlag)
{
    ZDataSet* input = ReadColumn({1, 2, 3, 4});
    ASSERT_NE(input, nullptr);
    input->SetCollectingData(true);
    DoublingExpression expression;
    thread = std::make_unique<ZCalculationThread>(false, &threadOwner, pacing);
    ASSERT_TRUE(thread->StartWorkerThread(&expression, bundle.get(), output.get()));
    thread->OnNewWorkOrder(Action::Appended, 0, 3, false, false);
    ASSERT_TRUE(PumpUntil([this] { return output->GetDataSize() == 4u; }));
    EXPECT_EQ(ValueAt(3), 8.0);

    // Many idle polls later the worker still runs, and a second start changes nothing.
    PumpFor(30);
    EXPECT_TRUE(thread->IsWorkerActive());
    EXPECT_TRUE(output->IsUpdatingData());
    ZDataSet other(ExperimentUID(QUuid::createUuid()), 2u, ZData::DataParameter::DataGroup::Run, false,
                   ZData::IndependentVariableType::RowIndex, NewCache(), NewCache(), &owner);
    EXPECT_FALSE(thread->StartWorkerThread(&expression, nullptr, &other));
    EXPECT_EQ(thread->GetOutputDataSet(), output.get());
    EXPECT_EQ(thread->GetBundle(), bundle.get());

    input->SetCollectingData(false);
    EXPECT_TRUE(PumpUntil([this] { return !output->IsUpdatingData(); }));
    EXPECT_FALSE(thread->IsWorkerActive());
}

TEST_F(CalculationThreadTest, OrdersArrivingWhileTheWorkerIdlesOutAreNeverLost)
{
    constexpr unsigned int kCycles = 500;
    DoublingExpression expression(kCycles);
    thread = std::make_unique<ZCalculationThread>(false, &threadOwner, pacing);
    ASSERT_TRUE(thread->StartWorkerThread(&expression, nullptr, output.get()));
    std::mt19937 random(7);
    for (unsigned int i = 0; i < kCycles; ++i)
    {
        thread->OnNewWorkOrder(Action::Appended, i, i, false, false);
        ASSERT_TRUE(PumpUntil([this, i] { return output->GetDataSize() == i + 1; })) << "order " << i;
        // Around one idle poll: the next order meets a worker that is looking at the inbox or leaving.
        QThread::usleep(std::uniform_int_distribution<unsigned int>(0, 1500)(random));
    }
    ASSERT_TRUE(PumpUntil([this] { return !output->IsUpdatingData(); }));
    EXPECT_EQ(output->GetDataSize(), kCycles);
    for (unsigned int i = 0; i < kCycles; ++i)
        ASSERT_EQ(expression.evaluations[i].load(), 1) << i;
}

// Holds the worker at one index until let go.
class GatedExpression : public DoublingExpression
{
public:
    explicit GatedExpression(unsigned int capacity) : DoublingExpression(capacity) {}
    int OnEvaluate(const ExperimentUID& id, unsigned int index, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& out) override
    {
        if (index == gateAt)
        {
            reached = true;
            while (!open.load())
                QThread::usleep(50);
        }
        return DoublingExpression::OnEvaluate(id, index, bundle, timerMode, out);
    }
    unsigned int gateAt = 0xFFFFFFFFu;
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};
};

TEST_F(CalculationThreadTest, DroppedOrdersAreNeverWrittenWhereverTheyWereAndTheNextOnesAre)
{
    GatedExpression expression(20000);
    expression.gateAt = 100;
    thread = std::make_unique<ZCalculationThread>(false, &threadOwner, pacing);
    ASSERT_TRUE(thread->StartWorkerThread(&expression, nullptr, output.get()));
    // One order held in its first block, one queued behind it.
    thread->OnNewWorkOrder(Action::Appended, 0, 9999, false, false);
    thread->OnNewWorkOrder(Action::Modified, 0, 9, false, false);
    ASSERT_TRUE(PumpUntil([&] { return expression.reached.load(); }));
    thread->DropWorkOrders();
    expression.open = true;
    PumpFor(20);
    EXPECT_EQ(output->GetDataSize(), 0u);

    // One evaluated and waiting to be written; this thread handles no completion until after the drop.
    thread->OnNewWorkOrder(Action::Appended, 10000, 10009, false, false);
    QElapsedTimer waited;
    waited.start();
    while (expression.evaluations[10009].load() == 0 && waited.elapsed() < 2000)
        QThread::usleep(100);
    ASSERT_EQ(expression.evaluations[10009].load(), 1);
    QThread::usleep(5000);
    thread->DropWorkOrders();

    thread->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    ASSERT_TRUE(PumpUntil([this] { return output->GetDataSize() == 10u; }));
    PumpFor(50);
    EXPECT_EQ(output->GetDataSize(), 10u);
    EXPECT_EQ(ValueAt(9), 18.0);
    ASSERT_EQ(threadOwner.calls.size(), 1u);
    EXPECT_EQ(threadOwner.calls[0].first, 0u);
    EXPECT_EQ(threadOwner.calls[0].last, 9u);
    // The held order ended with its block instead of running to its end.
    EXPECT_EQ(expression.evaluations[9999].load(), 0);
}

TEST_F(CalculationThreadTest, ARecordedRunComputesEveryRowOnceBeforeTheFlagClears)
{
    constexpr unsigned int kRows = 200000;
    constexpr unsigned int kBlock = 50;
    std::vector<double> values(kRows);
    for (unsigned int i = 0; i < kRows; ++i)
        values[i] = 0.5 * i;
    ZDataSet* input = ReadColumn(values);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(bundle->GetAlignedDataSize(), kRows);
    input->SetCollectingData(true);

    DoublingExpression expression(kRows);
    expression.stallEvery = 997;
    thread = std::make_unique<ZCalculationThread>(false, &threadOwner, pacing);
    std::mt19937 random(52);
    for (unsigned int first = 0; first < kRows; first += kBlock)
    {
        // Each block arrives as a data change does: a start (a no-op while the worker runs), then the order.
        thread->StartWorkerThread(&expression, bundle.get(), output.get());
        thread->OnNewWorkOrder(Action::Appended, first, first + kBlock - 1, false, false);
        QCoreApplication::processEvents();
        if (std::uniform_int_distribution<int>(0, 199)(random) == 0)
            QThread::usleep(std::uniform_int_distribution<unsigned int>(0, 3000)(random));
        ASSERT_TRUE(output->IsUpdatingData()) << "block at " << first;
    }
    input->SetCollectingData(false);

    unsigned int sizeWhenCleared = 0;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (output->IsUpdatingData())
                return false;
            sizeWhenCleared = output->GetDataSize();
            return true;
        },
        60000));
    EXPECT_EQ(sizeWhenCleared, kRows);
    for (unsigned int i = 0; i < kRows; ++i)
    {
        ASSERT_EQ(expression.evaluations[i].load(), 1) << i;
        ASSERT_EQ(ValueAt(i), 2.0 * values[i]) << i;
    }
}

// Calculations that share slots of their own, so that what runs at once is known.
class CalculationWorkerSlotsTest : public CalculationThreadTest
{
protected:
    std::unique_ptr<ZDataSet> NewOutput()
    {
        auto set = std::make_unique<ZDataSet>(
            ExperimentUID(QUuid::createUuid()), 1u, ZData::DataParameter::DataGroup::Run, false,
            ZData::IndependentVariableType::RowIndex, NewCache(), NewCache(), &owner);
        set->SetUpdatingData(true);
        return set;
    }
    std::unique_ptr<ZCalculationThread> NewThread(ZCalculationWorkerSlots& workers)
    {
        ZCalculationPacing shared = pacing;
        shared.workerSlots = &workers;
        return std::make_unique<ZCalculationThread>(false, &threadOwner, shared);
    }
};

// A document of thousands of runs computes a column for each as it opens: only a few workers run at once.
TEST_F(CalculationWorkerSlotsTest, ManyCalculationsShareAFewWorkersAndEachIsComputedWhole)
{
    constexpr int kCalculations = 200;
    ZCalculationWorkerSlots workers(4);
    DoublingExpression expression;
    std::vector<std::unique_ptr<ZDataSet>> outputs;
    std::vector<std::unique_ptr<ZCalculationThread>> threads;
    for (int i = 0; i < kCalculations; ++i)
    {
        outputs.push_back(NewOutput());
        threads.push_back(NewThread(workers));
        ASSERT_TRUE(threads.back()->StartWorkerThread(&expression, nullptr, outputs.back().get()));
        threads.back()->OnNewWorkOrder(Action::Appended, 0, 99, false, false);
        EXPECT_TRUE(threads.back()->IsWorkerActive()) << "waiting for a slot is being at work";
    }
    ASSERT_TRUE(PumpUntil(
        [&]
        { return std::none_of(outputs.begin(), outputs.end(), [](auto& o) { return o->IsUpdatingData(); }); },
        30000));
    EXPECT_LE(workers.GetMostRunning(), 4);
    EXPECT_EQ(workers.GetRunning(), 0);
    for (int i = 0; i < kCalculations; ++i)
    {
        ASSERT_EQ(outputs[size_t(i)]->GetDataSize(), 100u) << i;
        EXPECT_FALSE(threads[size_t(i)]->IsWorkerActive()) << i;
    }
    threads.clear();
}

// A worker whose input is still computed would idle in its slot for as long as the thread computing that
// input waits for one: it gives the slot away and lines up again.
TEST_F(CalculationWorkerSlotsTest, AWorkerWaitingForItsInputGivesItsSlotToTheCalculationOfThatInput)
{
    ZCalculationWorkerSlots workers(1);
    ZDataSet* input = ReadColumn({1, 2, 3, 4});
    ASSERT_NE(input, nullptr);
    input->SetUpdatingData(true);
    DoublingExpression expression;
    auto dependent = NewThread(workers);
    ASSERT_TRUE(dependent->StartWorkerThread(&expression, bundle.get(), output.get()));
    dependent->OnNewWorkOrder(Action::Appended, 0, 3, false, false);
    ASSERT_TRUE(PumpUntil([this] { return output->GetDataSize() == 4u; }));

    // The input's own calculation waits behind it in line.
    RecordingThreadOwner inputOwner;
    auto other = std::make_unique<ZDataSet>(
        ExperimentUID(QUuid::createUuid()), 2u, ZData::DataParameter::DataGroup::Run, false,
        ZData::IndependentVariableType::RowIndex, NewCache(), NewCache(), &owner);
    other->SetUpdatingData(true);
    ZCalculationPacing shared = pacing;
    shared.workerSlots = &workers;
    auto computing = std::make_unique<ZCalculationThread>(false, &inputOwner, shared);
    ASSERT_TRUE(computing->StartWorkerThread(&expression, nullptr, other.get()));
    computing->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    ASSERT_TRUE(PumpUntil([&] { return !inputOwner.calls.empty(); }, 5000));
    input->SetUpdatingData(false);
    ASSERT_TRUE(PumpUntil([&] { return !output->IsUpdatingData() && !other->IsUpdatingData(); }, 5000));
    EXPECT_EQ(other->GetDataSize(), 10u);
    EXPECT_FALSE(dependent->IsWorkerActive());
    EXPECT_EQ(workers.GetMostRunning(), 1);
    EXPECT_EQ(workers.GetRunning(), 0);
    computing.reset();
    dependent.reset();
}

TEST_F(CalculationWorkerSlotsTest, AThreadStoppedOrDestroyedWhileItWaitsForASlotLeavesTheSlotsFree)
{
    ZCalculationWorkerSlots workers(1);
    GatedExpression held(10);
    held.gateAt = 0;
    auto running = NewThread(workers);
    ASSERT_TRUE(running->StartWorkerThread(&held, nullptr, output.get()));
    running->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    ASSERT_TRUE(PumpUntil([&] { return held.reached.load(); }));

    DoublingExpression expression;
    auto stoppedOutput = NewOutput();
    auto stopped = NewThread(workers);
    ASSERT_TRUE(stopped->StartWorkerThread(&expression, nullptr, stoppedOutput.get()));
    stopped->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    auto destroyedOutput = NewOutput();
    auto destroyed = NewThread(workers);
    ASSERT_TRUE(destroyed->StartWorkerThread(&expression, nullptr, destroyedOutput.get()));
    destroyed->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    EXPECT_TRUE(workers.HasWaiting());
    EXPECT_TRUE(stopped->StopWorkerThread(true));
    EXPECT_FALSE(stopped->IsWorkerActive());

    // The held worker ends and hands its slot to the one left in line, which is destroyed before its
    // start reaches it.
    held.open = true;
    ASSERT_TRUE(PumpUntil([&] { return output->GetDataSize() == 10u; }));
    ASSERT_TRUE(PumpUntil([&] { return !workers.HasWaiting() && !running->isRunning(); }));
    destroyed.reset();
    PumpFor(20);
    EXPECT_EQ(workers.GetRunning(), 0);
    EXPECT_EQ(stoppedOutput->GetDataSize(), 0u);

    // The slots serve the next calculation at once.
    ASSERT_TRUE(stopped->StartWorkerThread(&expression, nullptr, stoppedOutput.get()));
    stopped->OnNewWorkOrder(Action::Appended, 0, 9, false, false);
    ASSERT_TRUE(PumpUntil([&] { return stoppedOutput->GetDataSize() == 10u; }));
    stopped.reset();
    running.reset();
}
} // namespace
