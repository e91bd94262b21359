/*
 * Exercises a calculated column from its inputs to its computed sets. The fixture supplies a
 * started repository, an expression that doubles input 0, and the calculation; AddColumn adds an
 * input both to the repository and to the expression's dependency list. Bind hands the expression
 * over, the calculation decides which sets it can compute, and worker threads fill them while
 * Settled pumps the test thread's queue. Values should be read after Settled, and an expression
 * must outlive the calculation that holds its address.
 */
#include "CalculationTestSupport.h"
#include "DataSourceTestSupport.h"
#include "EventPump.h"
#include "IDataBundlenD.h"
#include "RunningRepositoryFixture.h"
#include "ZBundleDataChangedEventArgs.h"
#include "ZCalculationMeasurement.h"
#include "ZCalculationThread.h"
#include "ZDataCache.h"
#include "ZDataRepository.h"
#include "_ThreadWithMessageQueueQT.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QUuid>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace KavriTest;
using Action = ZData::DataValueChangeAction;
using Group = ZData::DataParameter::DataGroup;

namespace
{
// A column with the type and run rule a test gives it.
class DependencyColumn : public TestMeasurement
{
public:
    DependencyColumn(ZData::IDataStore* store, ZData::DataSourceType::Enum type, bool tracksRuns)
        : TestMeasurement(store), mType(type), mTracksRuns(tracksRuns)
    {
    }
    ZData::DataSourceType::Enum GetDataSourceType() const override { return mType; }
    // Decides how the calculation treats this input: run-tracked inputs are matched by run
    // identifier, others by set number or as one fixed set.
    bool DataSetsTrackRuns() const override { return mTracksRuns; }

    // A set of the rows 1, 2, ... count under that identifier.
    ZDataSet* AddSet(const ExperimentUID& id, Group::Enum group, unsigned int number, unsigned int count)
    {
        auto* cache = new ZDataCache(false);
        cache->Initialize(0);
        auto* times = new ZDataCache(false);
        times->Initialize(0);
        auto* set =
            new ZDataSet(id, number, group, false, ZData::IndependentVariableType::Time, times, cache, this);
        // Row i holds i + 1 at time 0.1 * i, so the doubling expression gives 2 * (i + 1): row 19
        // holds 20 and yields 40.
        for (unsigned int i = 0; i < count; ++i)
            set->_AppendDataValue(ZDataValue(0.1 * i), ZDataValue(double(i + 1)), true);
        set->SetName(QStringLiteral("Set %1").arg(number));
        // Joins the column last, already filled and named, because a bound calculation reacts as
        // soon as a set is added.
        AddDataSetToList(set);
        return set;
    }

private:
    ZData::DataSourceType::Enum mType;
    bool mTracksRuns;
};

// Evaluating one row waits until the test lets it go, as a long block of rows would.
class HeldExpression : public DoublingExpression
{
public:
    // Blocks in the row holdAt, on the thread that evaluates it, until released. The lock ends
    // before the base evaluates, and a release that came earlier lets the row straight through.
    int OnEvaluate(const ExperimentUID& set, unsigned int index, ZData::IDataBundlenD* bundle, bool timerMode,
                   ZDataPoint2D& out) override
    {
        if (index == holdAt)
        {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            // One condition variable serves both directions, the test waiting for held and the
            // worker waiting for released, so each side notifies all waiters and checks its own
            // flag.
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
        return DoublingExpression::OnEvaluate(set, index, bundle, timerMode, out);
    }
    using DoublingExpression::OnEvaluate;

    // Lasting: released is not reset, so a later evaluation of the held row no longer stops.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

    // Read without the lock, so it has to be set before the expression is bound. The default is a
    // row number no test reaches, meaning nothing is held.
    unsigned int holdAt = 0xFFFFFFFFu;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

// An idle worker looks again at once.
constexpr ZCalculationPacing kCalcMeasurementPacing{1, ZCalculationPacing::kDefaultSpareValuesKeptMs};

// A started repository, the columns a calculation reads, and the calculation.
class CalculationMeasurementTest : public RunningRepositoryFixture
{
protected:
    void SetUp() override
    {
        RunningRepositoryFixture::SetUp();
        // Settled pumps this thread's queue, so the queue is adopted before the calculation
        // exists.
        mainQueue.AdoptThread(QThread::currentThread());
        // These are bare identifiers, not runs created in the repository. Columns share a run by
        // holding sets under the same one. They are random, so their order says nothing about the
        // run numbers.
        for (int i = 0; i < 3; ++i)
            runs.push_back(ExperimentUID(QUuid::createUuid()));
        calculation = std::make_unique<ZCalculationMeasurement>(repo, ExperimentUID(QUuid::createUuid()),
                                                                kCalcMeasurementPacing);
        calculation->ZDataSource::SetLongName(QStringLiteral("Score"));
    }
    void TearDown() override
    {
        // The calculation goes while the repository, the columns and the expression it uses are
        // still there.
        calculation.reset();
        RunningRepositoryFixture::TearDown();
    }

    DependencyColumn* AddColumn(ZData::DataSourceType::Enum type, bool tracksRuns)
    {
        auto* column = new DependencyColumn(repo, type, tracksRuns);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(repo->_AddDataSource(column));
        // The position in this list is the input index: the first column added is input 0, the one
        // the expression doubles. A column added after Bind is not noticed until the calculation
        // reads the list again.
        expression.dependencies.append(ZExpressionDataDependencyInfo());
        expression.dependencies.last().DataSourceID = column->GetDataSourceID();
        return column;
    }

    void Bind() { calculation->SetCalculationExpression(&expression, true, false); }

    // Waits up to five seconds for every set to stop updating and returns false if one still is. A
    // calculation without sets meets the condition at once, so tests check for the sets
    // separately.
    bool Settled()
    {
        return PumpUntil(
            [this]
            {
                QList<ZData::IDataInfo*> sets;
                calculation->GetDataSetList(sets, ZData::DataSetFilter::AllSets);
                for (ZData::IDataInfo* set : sets)
                {
                    if (set->IsUpdatingData())
                        return false;
                }
                return true;
            },
            5000);
    }

    QList<ExperimentUID> HeldIDs() const
    {
        QList<ExperimentUID> ids;
        calculation->GetDataSetIDList(ids, ZData::DataSetFilter::AllSets);
        return ids;
    }

    // The set must be held and its row computed, so tests call this after Settled. The result of
    // the read is not checked.
    double ValueAt(const ExperimentUID& set, unsigned int index)
    {
        ZDataValue value;
        calculation->GetDataSet(set)->GetDataAtIndex(index, value);
        return value.GetValue();
    }

    _ThreadWithMessageQueueQT mainQueue;
    // Declared before the calculation and so destroyed after it, which matters because the
    // calculation keeps its address.
    DoublingExpression expression;
    std::vector<ExperimentUID> runs;
    std::unique_ptr<ZCalculationMeasurement> calculation;
};

// Before any expression is bound the column already counts as a calculation that follows runs, but
// it has neither sets nor bundles.
TEST_F(CalculationMeasurementTest, ANewColumnIsACalculationThatTracksRunsWithoutSets)
{
    EXPECT_EQ(calculation->GetDataSourceType(), ZData::DataSourceType::Calculation);
    EXPECT_EQ(calculation->GetDataSourceCategory(), 1);
    EXPECT_TRUE(calculation->DataSetsTrackRuns());
    EXPECT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
    EXPECT_EQ(calculation->GetDataBundle(runs[0]), nullptr);
    EXPECT_EQ(calculation->GetBundleOwnerDescription(), QStringLiteral("ZCalculationMeasurement Score"));
    calculation->ShowBundleDiagram(nullptr);

    // References are counted, not flagged: three added and one removed leave two, so the column
    // still counts as referenced until both of those are gone.
    calculation->AddCalculationReference();
    calculation->AddCalculationReference();
    calculation->AddCalculationReference();
    calculation->RemoveCalculationReference();
    EXPECT_TRUE(calculation->IsReferencedByCalculation());
    calculation->RemoveCalculationReference();
    calculation->RemoveCalculationReference();
    EXPECT_FALSE(calculation->IsReferencedByCalculation());
}

// Orders start every 500000 rows, but a single row left over joins the order before it. Rows 0 to
// 1000000 therefore give two orders, the second with 500001 rows, while one more row makes a
// remainder of two, which gets an order of its own.
TEST_F(CalculationMeasurementTest, LongRangesSplitIntoOrdersOfAtMostHalfAMillion)
{
    using Ranges = QVector<QPair<unsigned int, unsigned int>>;
    struct Case
    {
        // Here rows is how many rows exist; first and last are the range asked for, both
        // inclusive.
        unsigned int first, last, rows;
        Ranges expected;
    };
    const Case cases[] = {
        {0, 1000000, 2000000, {{0, 499999}, {500000, 1000000}}},
        {0, 1000001, 2000000, {{0, 499999}, {500000, 999999}, {1000000, 1000001}}},
        {0, 500000, 2000000, {{0, 500000}}},
        // The event's range is not trusted: clamped to the rows there are, none when reversed.
        {10, 0xFFFFFFFFu, 100, {{10, 99}}},
        {20, 10, 100, {}},
        {0, 5, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last << " of " << c.rows);
        EXPECT_EQ(ZCalculationMeasurement::SplitWorkOrderRange(c.first, c.last, c.rows), c.expected);
    }
}

// With a span of 3, a result depends on rows up to three away, so a change also recomputes its
// neighbours. Appending 10 to 14 recomputes 7 to 9 first and then computes the new rows; modifying
// 2 to 4 becomes 0 to 7, because 2 - 3 is cut off at 0.
TEST_F(CalculationMeasurementTest, ASpanWidensTheOrdersOfAChange)
{
    AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    expression.span = 3;
    // No column holds a set here. The planning function is called directly with a run identifier
    // and a row count.
    calculation->SetCalculationExpression(&expression, false, false);
    struct Case
    {
        const char* name;
        Action::Enum change;
        unsigned int first, last, size;
        // Each order is written action:first-last, with 1 for appended rows, 2 for inserted, 3 for
        // modified and 4 for deleted. Their sequence is part of the expectation.
        QString orders;
    };
    const auto A = Action::Appended, I = Action::Inserted, M = Action::Modified;
    const Case cases[] = {
        {"AppendedNearTheEnd", A, 10, 14, 15, "3:7-9 1:10-14"},
        {"AppendedInside", A, 10, 14, 100, "3:7-9 1:10-14"},
        {"Inserted", I, 10, 14, 100, "3:7-9 2:10-14 3:14-17"},
        {"InsertedAtTheStart", I, 0, 4, 100, "2:0-4 3:4-7"},
        {"ModifiedFromTwo", M, 2, 4, 100, "3:0-7"},
        {"Deleted", Action::Deleted, 3, 5, 100, "4:3-5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fourth argument is the bundle's own action and stays Appended; the case varies the
        // action of the measurement behind it.
        ZData::ZBundleDataChangedEventArgs args(c.first, c.last, c.last, Action::Appended,
                                                ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                c.change, false);
        QStringList orders;
        for (const auto& order : calculation->PlanWorkOrders(runs[0], c.size, args))
            orders << QStringLiteral("%1:%2-%3").arg(order.action).arg(order.first).arg(order.last);
        EXPECT_EQ(orders.join(' '), c.orders);
    }

    // Only appended rows, insertions and complete frames become orders.
    for (auto bundleChange : {Action::Modified, Action::Deleted, Action::Attribute_Selection})
    {
        // Now the bundle's action varies while the measurement's stays Appended, which shows that
        // the former alone can rule out any order.
        ZData::ZBundleDataChangedEventArgs args(0, 4, 4, bundleChange,
                                                ZData::BundleDataChangeAction::MeasurementDataChanged,
                                                Action::Appended, false);
        EXPECT_TRUE(calculation->PlanWorkOrders(runs[0], 100, args).isEmpty()) << bundleChange;
    }
    // A lossy calculation cannot be repaired locally: a change in rows 40 to 44 must lead to one
    // order that starts at row 0.
    expression.lossy = true;
    ZData::ZBundleDataChangedEventArgs args(40, 44, 44, Action::Appended,
                                            ZData::BundleDataChangeAction::MeasurementDataChanged,
                                            Action::Modified, false);
    const auto orders = calculation->PlanWorkOrders(runs[0], 100, args);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].first, 0u);
}

// Holds the worker inside row 5 and times a call to PlanWorkOrders on the test thread, which must
// return long before the row is let go.
TEST_F(CalculationMeasurementTest, PlanningOrdersDoesNotWaitForTheRowsBeingEvaluated)
{
    HeldExpression held;
    // The calculation and its thread go before the expression they evaluate, whatever the test's outcome.
    struct Ending
    {
        HeldExpression& held;
        std::unique_ptr<ZCalculationMeasurement>& calculation;
        // Runs before the expression is destroyed, also when an ASSERT leaves the test early. The
        // row is released first, since otherwise the calculation would be torn down with its
        // worker still blocked in it.
        ~Ending()
        {
            held.Release();
            calculation.reset();
        }
    } ending{held, calculation};
    DependencyColumn* a = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    // AddColumn fills the fixture's expression, so its dependency list is copied to the one used
    // here.
    held.dependencies = expression.dependencies;
    a->AddSet(runs[0], Group::Run, 1, 20);
    held.holdAt = 5;
    calculation->SetCalculationExpression(&held, true, false);
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        // Continues only once the worker is really inside the held row; timing the planning
        // earlier would prove nothing.
        ASSERT_TRUE(
            held.changed.wait_for(lock, std::chrono::milliseconds(Scaled(5000)), [&] { return held.held; }));
    }
    // Should planning wait for the thread, the row is let go after a while all the same.
    std::thread letGo(
        [&]
        {
            // Wakes early when the test releases the row, otherwise lets it go itself after three
            // scaled seconds. Planning that waits for the worker then shows up as a time above the
            // limit of one second instead of hanging the test.
            std::unique_lock<std::mutex> lock(held.mutex);
            held.changed.wait_for(lock, std::chrono::milliseconds(Scaled(3000)),
                                  [&] { return held.released; });
            held.released = true;
            held.changed.notify_all();
        });
    ZData::ZBundleDataChangedEventArgs args(20, 24, 24, Action::Appended,
                                            ZData::BundleDataChangeAction::MeasurementDataChanged,
                                            Action::Appended, false);
    QElapsedTimer clock;
    clock.start();
    const auto orders = calculation->PlanWorkOrders(runs[0], 25, args);
    const qint64 planning = clock.elapsed();
    held.Release();
    // Joined before the next ASSERT, because leaving the test with a joinable thread would
    // terminate the program.
    letGo.join();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].first, 20u);
    EXPECT_LT(planning, Scaled(1000));
    ASSERT_TRUE(Settled());
    // Planning only returns orders. The five rows announced in the event do not exist in the
    // column, so the set ends with its 20 rows.
    EXPECT_EQ(calculation->GetDataSet(runs[0])->GetDataSize(), 20u);
}

// A run is computed only if every run-tracked input has a set for it. The first column holds runs
// 1 to 3 and the second only runs 2 and 3, so two sets result.
TEST_F(CalculationMeasurementTest, RunsHeldByEveryRunTrackedInputAreComputed)
{
    DependencyColumn* a = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    DependencyColumn* b = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    for (int i = 0; i < 3; ++i)
        a->AddSet(runs[i], Group::Run, i + 1, 20);
    b->AddSet(runs[1], Group::Run, 2, 20);
    b->AddSet(runs[2], Group::Run, 3, 20);
    Bind();

    QList<ExperimentUID> held = HeldIDs();
    // Both lists are sorted because the random identifiers give no order to rely on.
    std::sort(held.begin(), held.end());
    QList<ExperimentUID> expected{runs[1], runs[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
    EXPECT_TRUE(calculation->DataSetsTrackRuns());
    EXPECT_EQ(calculation->GetNamingDependencyIndex(), 0);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(calculation->GetDataSet(runs[2])->GetDataSize(), 20u);
    EXPECT_EQ(ValueAt(runs[2], 19), 40.0);
    // Bundles follow the same rule as the sets: run 1 is missing from the second column and has
    // none.
    EXPECT_NE(calculation->GetDataBundle(runs[2]), nullptr);
    EXPECT_EQ(calculation->GetDataBundle(runs[0]), nullptr);

    // A run-tracked input plus one with two sets that is not typed-in data follows no run.
    DependencyColumn* c = AddColumn(ZData::DataSourceType::SensorMeasurement, false);
    c->AddSet(ExperimentUID(QUuid::createUuid()), Group::Run, 1, 5);
    c->AddSet(ExperimentUID(QUuid::createUuid()), Group::Run, 2, 5);
    // The third column was added after Bind, so the dependency list has to be read again before it
    // has an effect.
    calculation->RecomputeCalculations(false);
    EXPECT_FALSE(calculation->DataSetsTrackRuns());
}

// A run takes the typed-in set with its own number or, failing that, the latest one below it. With
// sets 1 and 2, runs 1, 2 and 3 pair with sets 1, 2 and 2.
TEST_F(CalculationMeasurementTest, RunsPairWithTheLatestTypedInSetUpToTheirNumber)
{
    DependencyColumn* sensor = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    DependencyColumn* typed = AddColumn(ZData::DataSourceType::UserEnteredMeasurement, false);
    typed->SetDataGroup(Group::UserEntered);
    for (int i = 0; i < 3; ++i)
        sensor->AddSet(runs[i], Group::Run, i + 1, 10);
    ZDataSet* set1 = typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 1, 10);
    ZDataSet* set2 = typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 2, 10);
    Bind();
    EXPECT_TRUE(calculation->IsRunAligningNonRunTrackedUED());
    EXPECT_TRUE(calculation->DataSetsTrackRuns());
    bool runTracked = false;
    EXPECT_TRUE(calculation->CalculationBasedOnUED(false, false, runTracked));
    EXPECT_TRUE(runTracked);

    // A reference, so the checks after set 3 is added see the updated pairing.
    const auto& map = calculation->GetDependencyDataSetIDMap();
    // Checked first because at() throws for a missing run. In the lines below, value(1) is the set
    // of the second input, the typed-in column.
    ASSERT_EQ(map.count(runs[2]), 1u);
    EXPECT_EQ(map.at(runs[0]).value(1), set1->GetDataSetID());
    EXPECT_EQ(map.at(runs[2]).value(1), set2->GetDataSetID());
    ASSERT_TRUE(Settled());

    // Adding set 3 moves run 3 from set 2 to set 3; run 2 keeps set 2, since a run does not pair
    // with a set of a higher number.
    ZDataSet* set3 = typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 3, 10);
    EXPECT_EQ(map.at(runs[2]).value(1), set3->GetDataSetID());
    EXPECT_EQ(map.at(runs[1]).value(1), set2->GetDataSetID());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(calculation->GetDataSet(runs[2])->GetDataSize(), 10u);
}

// Follows the pairing of runs and typed-in sets through a deletion, a recovery and another
// deletion, with the calculation settling between the steps.
TEST_F(CalculationMeasurementTest, DeletedAndRecoveredTypedInSetsRepairTheRunsTheyPairWith)
{
    DependencyColumn* sensor = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    DependencyColumn* typed = AddColumn(ZData::DataSourceType::UserEnteredMeasurement, false);
    typed->SetDataGroup(Group::UserEntered);
    for (int i = 0; i < 3; ++i)
        sensor->AddSet(runs[i], Group::Run, i + 1, 10);
    typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 1, 10);
    // Identifiers are kept instead of set pointers, because these sets are deleted further down.
    const ExperimentUID set2 =
        typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 2, 10)->GetDataSetID();
    const ExperimentUID set3 =
        typed->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 3, 10)->GetDataSetID();
    Bind();
    const auto& map = calculation->GetDependencyDataSetIDMap();
    ASSERT_EQ(map.at(runs[2]).value(1), set3);
    ASSERT_TRUE(Settled());

    // The latest set goes: run 3 falls back to set 2 and is computed again.
    typed->DeleteDataSet(set3, true, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(map.at(runs[2]).value(1), set2);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(calculation->GetDataSet(runs[2])->GetDataSize(), 10u);

    // Recovered while the column holds its events back: nothing moves until they are let go.
    calculation->SuspendEventFiring();
    typed->RecoverDataSet(set3);
    EXPECT_EQ(map.at(runs[2]).value(1), set2);
    // Resuming handles the recovery that arrived in the meantime, so run 3 returns to set 3
    // without another call.
    calculation->ResumeEventFiring();
    EXPECT_EQ(map.at(runs[2]).value(1), set3);
    ASSERT_TRUE(Settled());

    // Set 2 goes while set 3 exists: the run it paired with goes too, the others stay.
    typed->DeleteDataSet(set2, true, ZData::DeleteRunReason::DataSetOnly);
    // Run 2 does not fall back to set 1 here, unlike run 3 above, which lost the latest set.
    EXPECT_EQ(calculation->GetDataSet(runs[1]), nullptr);
    EXPECT_NE(calculation->GetDataSet(runs[0]), nullptr);
    EXPECT_NE(calculation->GetDataSet(runs[2]), nullptr);
    ASSERT_TRUE(Settled());
}

namespace
{
// The sets a column announces gone, in order.
class CalculationRemovalLog : public ZEventHandlerHost
{
public:
    explicit CalculationRemovalLog(ZData::IDataMeasurement& measurement)
    {
        measurement.DataSetRemoved.AddDelegate(MakeDelegate(this, &CalculationRemovalLog::OnRemoved));
    }
    void OnRemoved(ZData::IDataMeasurement&, ZData::ZDataSetDeletedEventArgs& args)
    {
        // Stores the identifier, not the set, so the log can still be read after the sets are
        // gone.
        ids << args.GetDataSetID();
    }
    QList<ExperimentUID> ids;
};

// The score of the program's runs: its sets are runs.
class RunExpression : public DoublingExpression
{
public:
    ZData::DataParameter::DataGroup::Enum QueryExpressionDataGroup() override { return Group::Run; }
};
} // namespace

// RemoveAllDataSets must go by run number, highest first, whatever the order in which the sets
// were added.
TEST_F(CalculationMeasurementTest, RemovingAllSetsTakesTheLatestRunFirst)
{
    DependencyColumn* sensor = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    // Hides the fixture's list of the same name within this test.
    RunExpression runs;
    runs.dependencies = expression.dependencies;
    std::map<unsigned int, ExperimentUID> byNumber;
    // Added out of sequence, so removal by order of arrival, forwards or backwards, would not
    // pass. The map sorts by number, and walking it backwards gives 5, 4, 3, 2, 1.
    for (const unsigned int number : {3u, 1u, 5u, 2u, 4u})
    {
        byNumber[number] = ExperimentUID(QUuid::createUuid());
        sensor->AddSet(byNumber[number], Group::Run, number, 4);
    }
    QList<ExperimentUID> latestFirst;
    for (auto it = byNumber.rbegin(); it != byNumber.rend(); ++it)
        latestFirst << it->second;
    calculation->SetCalculationExpression(&runs, true, false);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 5u);
    // Attached after the sets have settled, so it notes nothing from the building phase.
    CalculationRemovalLog log(*calculation);
    calculation->RemoveAllDataSets();
    EXPECT_EQ(log.ids, latestFirst);
    EXPECT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
    // The calculation points to the local expression, which ends with this test body, before
    // TearDown would release the calculation.
    calculation.reset();
}

// A column that tracks no runs and holds a single set is a fixed input: whatever is computed
// depends on that set, so nothing can stay once it is deleted.
TEST_F(CalculationMeasurementTest, DeletingTheSetAnInputIsFixedToRemovesEveryComputedSet)
{
    DependencyColumn* fixed = AddColumn(ZData::DataSourceType::SensorMeasurement, false);
    fixed->AddSet(runs[0], Group::Measurement, 1, 6);
    Bind();
    ASSERT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    ASSERT_TRUE(Settled());
    fixed->DeleteDataSet(runs[0], true, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 0u);
}

// With no run-tracked input, sets pair by number: 1 with 1 and 2 with 2, giving two computed sets.
// Their names come from the inputs, hence "Set 2".
TEST_F(CalculationMeasurementTest, TypedInColumnsWithoutRunsPairSetsByNumberAndLendTheirNames)
{
    DependencyColumn* first = AddColumn(ZData::DataSourceType::UserEnteredMeasurement, false);
    DependencyColumn* second = AddColumn(ZData::DataSourceType::UserEnteredMeasurement, false);
    for (DependencyColumn* column : {first, second})
    {
        column->SetDataGroup(Group::UserEntered);
        column->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 1, 4);
        column->AddSet(ExperimentUID(QUuid::createUuid()), Group::UserEntered, 2, 4);
    }
    Bind();
    EXPECT_TRUE(calculation->IsAligningNonRunTrackedUED());
    EXPECT_FALSE(calculation->DataSetsTrackRuns());
    ASSERT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 2u);
    // Looked up by group and number, as the test has no identifier for a computed set.
    ZDataSet* two = calculation->GetDataSet(Group::UserEntered, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetName(), QStringLiteral("Set 2"));
    ASSERT_TRUE(Settled());
}

TEST_F(CalculationMeasurementTest, AModelOrAFixedSetWithoutNamingInputTakesTheDefaultNames)
{
    DependencyColumn* fixed = AddColumn(ZData::DataSourceType::SensorMeasurement, false);
    fixed->AddSet(runs[0], Group::Measurement, 1, 6);
    Bind();
    ASSERT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
    EXPECT_FALSE(calculation->DataSetsTrackRuns());
    // The identifier is asked of the calculation, so the test does not assume that the computed
    // set shares the one of its input.
    const ExperimentUID only = HeldIDs().first();
    // The one fixed set names nothing: the set takes the default.
    EXPECT_EQ(calculation->GetDataSet(only)->GetDataGroupNumber(), 1u);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(calculation->GetDataSet(only)->GetDataSize(), 6u);
    EXPECT_EQ(ZCalculationMeasurement::GetModelDataSetDefaultName(), QStringLiteral("!Model!"));
    EXPECT_EQ(ZCalculationMeasurement::GetSetDataSetDefaultName(), QStringLiteral("!Set!"));
}

// Computed values can be worked out again and are not saved; what the user did to a set cannot, so
// it is. The test saves, opens a second calculation from the element and binds it to see both
// return.
TEST_F(CalculationMeasurementTest, SavedColumnsKeepSetAttributesAndEditsButNoValues)
{
    DependencyColumn* a = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    a->AddSet(runs[0], Group::Run, 1, 8);
    a->AddSet(runs[1], Group::Run, 2, 8);
    Bind();
    ASSERT_TRUE(Settled());
    // The user excludes a row of run 2: it is edited from now on.
    ZDataSet* edited = calculation->GetDataSet(runs[1]);
    ASSERT_EQ(edited->GetDataSize(), 8u);
    ExperimentUID transaction;
    edited->ExcludeDataRange(transaction, 2, 3);
    ASSERT_EQ(calculation->GetDataSetKind(runs[1]), ZCalculationMeasurement::EditedComputed);
    // A third set, there to show that a prediction adds no entry to the saved attributes: two are
    // expected below, one for each run.
    ExperimentUID prediction;
    calculation->CreatePredictionDataSet(prediction, QStringLiteral("P %1"), 1,
                                         ZData::IndependentVariableType::Time);

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("DataSource"));
    document.appendChild(element);
    calculation->Save(element);
    EXPECT_TRUE(element.hasAttribute(QStringLiteral("DataGroup")));
    EXPECT_TRUE(element.hasAttribute(QStringLiteral("MeasurementIndVarType")));
    const QDomNodeList attributes = element.elementsByTagName(QStringLiteral("DataSetAttributes"));
    ASSERT_EQ(attributes.size(), 2);
    // Only the edited run carries a list of transactions; the other is saved with its attributes
    // alone.
    int withTransactions = 0;
    for (int i = 0; i < attributes.size(); ++i)
        withTransactions +=
            attributes.at(i).firstChildElement(QStringLiteral("DataSetTransactions")).isNull() ? 0 : 1;
    EXPECT_EQ(withTransactions, 1);
    EXPECT_TRUE(element.firstChildElement(QStringLiteral("DataSet")).isNull());

    // Opened again: the same sets without values; binding recomputes them and puts the exclusion back.
    auto reopened = std::make_unique<ZCalculationMeasurement>(repo, calculation->GetDataSourceID(),
                                                              kCalcMeasurementPacing);
    // The new calculation was built first because it takes its identifier from this one. The old
    // one goes before the element is opened, so the two do not both hold sets under the same
    // source.
    calculation.reset();
    reopened->Open(element);
    ASSERT_NE(reopened->GetDataSet(runs[0]), nullptr);
    ASSERT_NE(reopened->GetDataSet(runs[1]), nullptr);
    EXPECT_EQ(reopened->GetDataSet(runs[1])->GetDataSize(), 0u);
    // The exclusion has no rows to apply to yet and is kept aside until they are computed.
    EXPECT_TRUE(reopened->HasRestoredEdits());
    calculation = std::move(reopened);
    Bind();
    ASSERT_TRUE(Settled());
    // Restored edits may be applied after the sets stop updating, so this waits for them
    // separately.
    ASSERT_TRUE(PumpUntil([this] { return !calculation->HasRestoredEdits(); }));
    EXPECT_EQ(calculation->GetDataSet(runs[1])->GetDataSize(), 8u);
    // Row 7 of the input holds 8, which doubles to 16: the values come from a new computation.
    EXPECT_EQ(ValueAt(runs[1], 7), 16.0);
    EXPECT_TRUE(calculation->GetDataSet(runs[1])->HasExcludedData());
    EXPECT_FALSE(calculation->GetDataSet(runs[0])->HasExcludedData());
}

// Inputs at intervals of 0.1 and 0.05 must give 0.1, the widest, and not the finest or the one
// added last.
TEST_F(CalculationMeasurementTest, TheRegularIntervalIsTheWidestOfTheInputs)
{
    struct IntervalColumn : DependencyColumn
    {
        IntervalColumn(ZData::IDataStore* store, double interval)
            : DependencyColumn(store, ZData::DataSourceType::SensorMeasurement, true), step(interval)
        {
        }
        bool HasRegularInterval() const override { return true; }
        double GetRegularInterval() const override { return step; }
        double step;
    };
    for (double interval : {0.1, 0.05})
    {
        // Does the work of AddColumn by hand, since that helper can only create the base column
        // type.
        auto* column = new IntervalColumn(repo, interval);
        ASSERT_TRUE(repo->_AddDataSource(column));
        expression.dependencies.append(ZExpressionDataDependencyInfo());
        expression.dependencies.last().DataSourceID = column->GetDataSourceID();
    }
    Bind();
    EXPECT_DOUBLE_EQ(calculation->GetRegularInterval(), 0.1);
    EXPECT_TRUE(calculation->HasRegularInterval());
    // Neither column holds a set, so there is no sample rate to report for this run.
    EXPECT_EQ(calculation->GetSampleRate(runs[0]), 0.0);
}
} // namespace

namespace
{
// A snapshot cannot be recomputed from inputs, so it is saved with its values, unlike a computed
// set. Opening must restore its kind as well, and take in just one of the four elements offered.
TEST_F(CalculationMeasurementTest, ASnapshotIsSavedWholeAndOpensAsASnapshotOnce)
{
    auto* independent = new ZDataCache(false);
    independent->Initialize(0);
    auto* dependent = new ZDataCache(false);
    dependent->Initialize(0);
    const ExperimentUID snapshot = calculation->AddSpecialDataSet(
        Group::FFTSnapshot, 1, ExperimentUID(QUuid::createUuid()), QStringLiteral("FFT 1"),
        ZData::IndependentVariableType::RowIndex, true, independent, dependent, 0.0);
    ASSERT_FALSE(snapshot.IsNull());
    ASSERT_EQ(calculation->GetDataSetKind(snapshot), ZCalculationMeasurement::Snapshot);
    // One row with the value 4 is enough to tell on reopening that the data came back, not just
    // the set.
    calculation->GetDataSet(snapshot)->_AppendDataValue(ZDataValue(0.0), ZDataValue(4.0), true);

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("DataSource"));
    document.appendChild(element);
    calculation->Save(element);
    QDomElement whole = element.firstChildElement(QStringLiteral("DataSet"));
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(whole.attribute(QStringLiteral("CalcDataType")), QStringLiteral("2"));

    // Opened again: the snapshot comes back as a snapshot; a second child naming the same set,
    // one without an identifier and one whose value file lies outside the staging folder are left out.
    QDomElement repeated = whole.cloneNode(true).toElement();
    element.appendChild(repeated);
    // A shallow clone keeps the attributes but no children; removing the identifier then leaves an
    // element that names no set.
    QDomElement anonymous = whole.cloneNode(false).toElement();
    anonymous.removeAttribute(QStringLiteral("DataSetID"));
    element.appendChild(anonymous);
    QDomElement outside = whole.cloneNode(true).toElement();
    // A new identifier, so that this element cannot be dropped as a repeat and its file path is
    // the only reason to leave it out.
    const ExperimentUID outsideID(QUuid::createUuid());
    outside.setAttribute(QStringLiteral("DataSetID"), outsideID.ToString());
    QDomNodeList storages = outside.elementsByTagName(QStringLiteral("DependentStorageElement"));
    ASSERT_GT(storages.size(), 0);
    storages.at(0).toElement().setAttribute(QStringLiteral("FileName"), QStringLiteral("../../escape.dat"));
    element.appendChild(outside);
    // Copied now, because the calculation it comes from is replaced below.
    const ExperimentUID sourceID = calculation->GetDataSourceID();
    // The saved block files as a document brings them, not the ones the old calculation deletes.
    MoveToFreshStagingFolder(QStringLiteral("reopened"));
    calculation = std::make_unique<ZCalculationMeasurement>(repo, sourceID, kCalcMeasurementPacing);
    calculation->Open(element);
    ZDataSet* reopened = calculation->GetDataSet(snapshot);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(calculation->GetDataSetKind(snapshot), ZCalculationMeasurement::Snapshot);
    ZDataValue value;
    ASSERT_EQ(reopened->GetDataAtIndex(0, value), unsigned(ZData::DataError::NoError));
    EXPECT_EQ(value.GetRealOrNaN(), 4.0);
    EXPECT_EQ(calculation->GetDataSet(outsideID), nullptr);
    // A count of one covers the repeated and the anonymous element, which have no identifier of
    // their own to look up.
    EXPECT_EQ(calculation->GetNumberOfDataSets(ZData::DataSetFilter::AllSets), 1u);
}
} // namespace

namespace
{
// Notes, as a calculation is deleted, whether the worker of another calculation's run is still running.
class WorkerWatch : public ZEventHandlerHost
{
public:
    void OnDeleted(ZData::IDataSource&, ZData::ZDataSourceDeletedEventArgs&)
    {
        // The thread is fetched at the moment of deletion rather than kept, as it may be gone by
        // then. A missing reader or thread is noted as not active.
        ZCalculationThread* thread = reader != nullptr ? reader->GetCalculationThread(run) : nullptr;
        activeAtDeletion.append(thread != nullptr && thread->IsWorkerActive());
    }
    ZCalculationMeasurement* reader = nullptr;
    ExperimentUID run;
    QList<bool> activeAtDeletion;
};

// One calculation reads another, and the repository is reset while both still have work. The watch
// notes the state of the reader's worker at the moment the calculation it reads is deleted.
TEST_F(CalculationMeasurementTest, AResetStopsEveryWorkerBeforeTheFirstCalculationGoes)
{
    // A run still being recorded keeps the workers that read it looking for more rows.
    DependencyColumn* recorded = AddColumn(ZData::DataSourceType::SensorMeasurement, true);
    recorded->AddSet(runs[0], Group::Run, 1, 20)->SetCollectingData(true);
    auto* read =
        new ZCalculationMeasurement(repo, ExperimentUID(QUuid::createUuid()), kCalcMeasurementPacing);
    auto* reader =
        new ZCalculationMeasurement(repo, ExperimentUID(QUuid::createUuid()), kCalcMeasurementPacing);
    // The calculation read by the other comes first, so the reset deletes it first.
    ASSERT_TRUE(repo->_AddDataSource(read));
    ASSERT_TRUE(repo->_AddDataSource(reader));
    // A local expression, so it has to live until Reset has deleted the calculation that uses it.
    DoublingExpression readerExpression;
    readerExpression.dependencies = expression.dependencies;
    readerExpression.dependencies.append(ZExpressionDataDependencyInfo());
    readerExpression.dependencies.last().DataSourceID = read->GetDataSourceID();
    // Bound before its reader, so that the run already exists in both inputs when the reader looks
    // for it.
    read->SetCalculationExpression(&expression, true, false);
    reader->SetCalculationExpression(&readerExpression, true, false);
    ZCalculationThread* thread = reader->GetCalculationThread(runs[0]);
    ASSERT_NE(thread, nullptr);
    // Without an active worker at this point, the false expected at the end would prove nothing.
    ASSERT_TRUE(PumpUntil([thread] { return thread->IsWorkerActive(); }, 2000));

    WorkerWatch watch;
    watch.reader = reader;
    watch.run = runs[0];
    // Attached to the calculation being read, since it is deleted first while the reader can still
    // be asked for its thread.
    read->SourceDeleted.AddDelegate(MakeDelegate(&watch, &WorkerWatch::OnDeleted));
    // Deletes both calculations, so the pointers to them and to the thread are not used after this
    // call.
    repo->Reset();
    // A worker still running would read the deleted calculation's freed rows.
    EXPECT_EQ(watch.activeAtDeletion, QList<bool>{false});
}
} // namespace
