/*
 * Runs the undo records of a render set and follows the renderers as they pass between the set and
 * the record. Redoing a change or a removal hands the set's renderers to the record, which owns
 * them while it holds them; undo hands the same objects back. A record destroyed while holding
 * renderers deletes them. Some tests call redo and undo directly, others let a user request push
 * the record onto an attached stack. The remaining tests check the wording of the records and the
 * deletion of a whole set when no stack is attached.
 */
#include "AttachedUndoStack.h"
#include "UndoRenderSetDeletion.h"
#include "ZLinearAxis.h"
#include "ZRedoUndoRenderSetAddData.h"
#include "ZRedoUndoRenderSetDependentMeasurementChange.h"
#include "ZRedoUndoRenderSetRemoveData.h"
#include "ZRenderSet/RenderSetTestSupport.h"
#include "ZRenderSetRecordSupport.h"

#include <QUndoStack>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>

using Group = ZData::DataParameter::DataGroup;
using RenderSetTest::RenderSetDataTest;

namespace
{
// A measurement with runs shown on the fixture's render set under show all.
class RenderSetRecordTest : public RenderSetDataTest
{
protected:
    // Runs are numbered from 1. The token is added last because that step makes the renderers from
    // the runs already there, so a count of 3 shows three.
    void ShowRuns(int count)
    {
        for (int run = 1; run <= count; ++run)
            AddSet(Group::Run, run);
        plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
        Set().AddPrimaryDataSourceToken(General(), true, false);
    }

    KavriTest::TestMeasurement* AddMeasurement()
    {
        auto* other = new KavriTest::TestMeasurement(repo);
        other->SetMeasurementName(QStringLiteral("Other"));
        // An ASSERT returns without a value and would not compile in a function that returns a
        // pointer, hence EXPECT.
        EXPECT_TRUE(repo->_AddDataSource(other));
        return other;
    }
};
} // namespace

TEST_F(RenderSetRecordTest, ADependentChangeNamesTheActiveRenderersItReplaces)
{
    ShowRuns(3);
    KavriTest::TestMeasurement* other = AddMeasurement();
    const ZDataToken to = other->GetDataToken().ToGeneralToken();
    const QString axis = Set().GetDependentAxisName();
    // The wording counts active renderers, not shown ones, so with the three switched off the part
    // in brackets disappears.
    for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
        renderer->SetActive(false);

    // The text is read from a record that was never redone, so it is composed from the set's state
    // at construction. Activity has to be set before the record is built, and the second record
    // sees the unchanged set with its renderers active again.
    ZRedoUndoRenderSetDependentMeasurementChange quiet(Set(), to, General(), QStringLiteral("Other"), false);
    EXPECT_EQ(QStringLiteral("ZRS Change Dependent Axis from '%1' to 'Other'").arg(axis), quiet.text());

    for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
        renderer->SetActive(true);
    ZRedoUndoRenderSetDependentMeasurementChange busy(Set(), to, General(), QStringLiteral("Other"), false);
    EXPECT_EQ(
        QStringLiteral("ZRS Change Dependent Axis from '%1' (Showing 3 Data Sets) to 'Other'").arg(axis),
        busy.text());
}

TEST_F(RenderSetRecordTest, UndoThenRedoOfADependentChangeReusesItsRenderersAndRanges)
{
    ShowRuns(2);
    KavriTest::TestMeasurement* other = AddMeasurement();
    // One run gives the other measurement a single renderer after the change, which cannot be
    // confused with the two before it.
    AddSet(Group::Run, 1, other);
    const QList<ZTwoDimensionDataRender*> before = Set().GetCurrentRenderers();
    ZLinearAxis& axis = *plot->vertical;
    // This range is what undo must bring back. The axis is changed between the steps so that each
    // restored range can be told from the one it replaces.
    ASSERT_TRUE(axis.SetUnitMinimumAndMaximumValues(-2.0, 2.0));

    auto record = std::make_unique<ZRedoUndoRenderSetDependentMeasurementChange>(
        Set(), other->GetDataToken().ToGeneralToken(), General(), QStringLiteral("Other"), false);
    record->redo();
    EXPECT_EQ(QList<ZDataToken>{other->GetDataToken().ToGeneralToken()}, Set().GetPrimaryDataSourceTokens());
    ASSERT_EQ(1, Set().GetCurrentRenderers().size());
    const QList<ZTwoDimensionDataRender*> after = Set().GetCurrentRenderers();
    EXPECT_EQ(before, record->GetOldRenderers());
    // Renderers taken off the set stay alive but hidden, marked as held elsewhere and owned by the
    // record. These marks tell other code that the renderers are not the set's at present.
    for (ZTwoDimensionDataRender* held : before)
    {
        EXPECT_FALSE(held->GetShowRenderer());
        EXPECT_TRUE(held->GetHeldElsewhere());
        EXPECT_EQ(record.get(), held->GetOwner());
    }

    // Undo restores -2..2 and also notes the range it leaves, 5..9. The later redo therefore
    // returns to 5..9, not to the 0..1 set just before it.
    ASSERT_TRUE(axis.SetUnitMinimumAndMaximumValues(5.0, 9.0));
    record->undo();
    EXPECT_EQ(before, Set().GetCurrentRenderers());
    EXPECT_EQ(QList<ZDataToken>{General()}, Set().GetPrimaryDataSourceTokens());
    EXPECT_DOUBLE_EQ(-2.0, axis.GetUnitMinimum());
    EXPECT_DOUBLE_EQ(2.0, axis.GetUnitMaximum());
    for (ZTwoDimensionDataRender* renderer : before)
    {
        EXPECT_TRUE(renderer->GetShowRenderer());
        EXPECT_FALSE(renderer->GetHeldElsewhere());
    }

    ASSERT_TRUE(axis.SetUnitMinimumAndMaximumValues(0.0, 1.0));
    // The count belongs to the class, not to the set, so a renderer made by the redo would show
    // here even if the set's list looked right.
    const qint64 made = ZTwoDimensionDataRender::GetCountOfRenderers();
    record->redo();
    EXPECT_EQ(made, ZTwoDimensionDataRender::GetCountOfRenderers()) << "no renderer is made again";
    EXPECT_EQ(after, Set().GetCurrentRenderers());
    EXPECT_DOUBLE_EQ(5.0, axis.GetUnitMinimum());
    EXPECT_DOUBLE_EQ(9.0, axis.GetUnitMaximum());
}

// The record owns what it holds: a renderer destroyed meanwhile must leave its lists, or the record would
// delete it a second time when it goes.
TEST_F(RenderSetRecordTest, ARendererDestroyedWhileARecordHoldsItIsNotDeletedAgain)
{
    ShowRuns(2);
    KavriTest::TestMeasurement* other = AddMeasurement();
    auto record = std::make_unique<ZRedoUndoRenderSetDependentMeasurementChange>(
        Set(), other->GetDataToken().ToGeneralToken(), General(), QStringLiteral("Other"), false);
    record->redo();
    ASSERT_EQ(2, record->GetOldRenderers().size());
    ZTwoDimensionDataRender* gone = record->GetOldRenderers().first();
    // Deleted directly, without telling the record, so the record has to notice the destruction by
    // itself. Afterwards the pointer serves for comparison and must not be followed.
    delete gone;
    EXPECT_EQ(1, record->GetOldRenderers().size());
    EXPECT_FALSE(record->GetOldRenderers().contains(gone));
    // Destroying the record deletes the one renderer still in its list. A stale entry for the
    // first would be deleted a second time here.
    record.reset();
}

TEST_F(RenderSetRecordTest, AddedDataUndoesIntoTheRecordAndRedoesWithTheSameRenderers)
{
    // With a stack attached, the user's request stays on it as a record that can be undone.
    // Pushing a record also runs it, so the renderers exist as soon as the request returns.
    KavriTest::AttachedUndoStack undo;
    AddSet(Group::Run, 1);
    AddSet(Group::Run, 2);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    ZDataToken general = General();
    Set().UserRequestedAddDisplayedMeasurement(*plot->vertical, general);
    ASSERT_EQ(1, undo.MainStack().count());
    EXPECT_EQ(QStringLiteral("ZRS Render Set Adding Data For %1, 2 Data Sets")
                  .arg(measurement->GetMeasurementName()),
              undo.MainStack().text(0));
    const QList<ZTwoDimensionDataRender*> made = Set().GetCurrentRenderers();
    ASSERT_EQ(2, made.size());

    // Undo must take away all three traces of the addition: the renderers, the token and the
    // subscription to the measurement.
    undo.MainStack().undo();
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());
    EXPECT_TRUE(Set().GetPrimaryDataSourceTokens().isEmpty());
    EXPECT_TRUE(Set().GetSubscribedMeasurements().isEmpty());

    undo.MainStack().redo();
    // Comparing pointers shows that the redo puts back the renderers the record kept instead of
    // making new ones.
    EXPECT_EQ(made, Set().GetCurrentRenderers());
    EXPECT_EQ(QList<ZDataToken>{General()}, Set().GetPrimaryDataSourceTokens());
    EXPECT_EQ(1, Set().GetSubscribedMeasurements().size());
}

TEST_F(RenderSetRecordTest, RemovedDataIsHeldUntilUndoAndDeletedWithTheRecord)
{
    ShowRuns(2);
    const QList<ZTwoDimensionDataRender*> shown = Set().GetCurrentRenderers();
    auto record = std::make_unique<ZRedoUndoRenderSetRemoveData>(Set(), General(), QStringLiteral("M"));
    record->redo();
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());
    EXPECT_TRUE(Set().GetPrimaryDataSourceTokens().isEmpty());
    EXPECT_EQ(shown, record->GetHeldRenderers());

    record->undo();
    EXPECT_EQ(shown, Set().GetCurrentRenderers());
    EXPECT_EQ(QList<ZDataToken>{General()}, Set().GetPrimaryDataSourceTokens());

    // The removal is redone so that the record holds the renderers when it is destroyed. In the
    // undone state they would be back in the set and the record would have nothing to delete.
    record->redo();
    int destroyed = 0;
    // The counter is connected before the record goes, and the local variable it refers to
    // outlives both signals.
    for (ZTwoDimensionDataRender* renderer : shown)
        QObject::connect(renderer, &QObject::destroyed, [&destroyed] { ++destroyed; });
    record.reset();
    EXPECT_EQ(2, destroyed);
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());
}

TEST_F(RenderSetRecordTest, RemovingOneDataSetNamesItsIdentifierInBraces)
{
    KavriTest::AttachedUndoStack undo;
    const ExperimentUID run = AddSet(Group::Run, 1);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    // The token is added directly and not as a user request, so the removal is the single record
    // on the stack.
    Set().AddPrimaryDataSourceToken(General(), true, false);
    // A general token stands for the whole measurement. Setting a data set identifier narrows it
    // to one run, and the record's wording then ends with that identifier.
    ZDataToken one = General();
    one.SetDataSetID(run);
    Set().UserRequestedRemoveDisplayedMeasurement(*plot->vertical, one);
    ASSERT_EQ(1, undo.MainStack().count());
    EXPECT_TRUE(undo.MainStack().text(0).endsWith(QStringLiteral(", Data Set %1 ONLY").arg(run.ToString())))
        << undo.MainStack().text(0).toStdString();
    EXPECT_TRUE(run.ToString().startsWith('{'));
}

namespace
{
struct WordingCase
{
    const char* name;
    int kind; // 0 one data set, 1 a known measurement, 2 an unknown source
    // %1 takes the name of the data set and occurs only in the wording for one data set.
    const char* expected;
};

void PrintTo(const WordingCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's own.
class RenderSetWordingTest : public RenderSetDataTest, public ::testing::WithParamInterface<WordingCase>
{
};
} // namespace

TEST_P(RenderSetWordingTest, AddingAndRemovingAreWordedByWhatTheTokenNames)
{
    const ExperimentUID run = AddSet(Group::Run, 1);
    AddSet(Group::Run, 2);
    ZDataToken token = General();
    if (GetParam().kind == 0)
        token.SetDataSetID(run);
    // A freshly created identifier matches no source in the repository, so no number of data sets
    // can be given for it.
    if (GetParam().kind == 2)
        token = ZDataToken(ExperimentUID(QUuid::createUuid()), ZData::NullSetID,
                           ZData::DataSourceType::SensorMeasurement, ZData::UnitType::Unitless);
    QString name;
    // The name is looked up for one data set only. For the other kinds the first condition holds,
    // the lookup is skipped and name stays empty.
    ASSERT_TRUE(GetParam().kind != 0 || repo->GetDataSetName(name, token));
    // Three wordings go in and the token decides between them: a data set identifier selects the
    // first, a known measurement the second with its count of 2, and an unknown source the plain
    // third.
    const QString text =
        ZRenderSetRecordSupport::DescribeData(Set().GetAddingDataSetOnlyText(), Set().GetAddingDataSetsText(),
                                              Set().GetAddingText(), token, QStringLiteral("M"), false);
    EXPECT_EQ(QString::fromUtf8(GetParam().expected).arg(name), text);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, RenderSetWordingTest,
    ::testing::Values(WordingCase{"OneDataSet", 0, "ZRS Render Set Adding M, Data Set %1 ONLY"},
                      WordingCase{"KnownMeasurement", 1, "ZRS Render Set Adding Data For M, 2 Data Sets"},
                      WordingCase{"UnknownSource", 2, "ZRS Render Set Adding M"}),
    [](const ::testing::TestParamInfo<WordingCase>& info) { return info.param.name; });

namespace
{
// A render set that says when it goes.
class WatchedRenderSet : public ZRenderSet
{
public:
    WatchedRenderSet(ZPlotArea* plotArea, bool& destroyed)
        : ZRenderSet(plotArea, plotArea->GetRenderSetAggregator()), mDestroyed(destroyed)
    {
    }
    ~WatchedRenderSet() override { mDestroyed = true; }

private:
    // A reference, so the flag must outlive the set. The test below declares it before making the
    // set.
    bool& mDestroyed;
};
} // namespace

// The program's stack is never attached: a pushed deletion runs at once and goes with its render set.
TEST_F(RenderSetRecordTest, APushedDeletionTakesTheSetOffHidesItAndDeletesIt)
{
    bool destroyed = false;
    auto* doomed = new WatchedRenderSet(&plot->plotArea, destroyed);
    plot->plotArea.AddRenderSet(doomed);
    ASSERT_TRUE(plot->plotArea.GetRenderSets().contains(doomed));

    // After this call doomed points to a destroyed object. The final check compares its address
    // with the list and must not follow it.
    ZUndoStack::Instance()->Push(std::make_unique<UndoRenderSetDeletion>(&plot->plotArea, doomed));
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(plot->plotArea.GetRenderSets().contains(doomed));
}
