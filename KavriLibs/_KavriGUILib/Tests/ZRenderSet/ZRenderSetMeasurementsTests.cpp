/*
 * Checks how a render set turns a measurement into renderers, one for each data set it follows,
 * and how it adds, hides, shows and deletes them. The usual path is to add data sets, choose the
 * plot area's behaviour for new ones, then add the measurement's general token, which subscribes
 * the render set and makes renderers for the sets already there. Data sets added later reach it
 * through that subscription. RendererSets lists every renderer's data set, while ShownSets leaves
 * out the hidden ones, so comparing the two tells hiding from deleting. Other tests count live
 * bundles to find leaks.
 */
#include "ZDataArea.h"
#include "ZRenderSet/RenderSetTestSupport.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <gtest/gtest.h>
#include <ostream>

using Group = ZData::DataParameter::DataGroup;
using RenderSetTest::RenderSetDataTest;

namespace
{
// One behaviour and the runs it should give renderers to. The indexes refer to the filtered list
// of the three runs, so 2 is the latest.
struct BehaviourCase
{
    const char* name;
    IPlotAreaBehaviorControl::RendererActionWhenDataSetAdded behaviour;
    QList<int> shownRuns; // indexes of the three runs
};

// GoogleTest finds this function by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const BehaviourCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderSetBehaviourTest : public RenderSetDataTest, public ::testing::WithParamInterface<BehaviourCase>
{
};
} // namespace

TEST_P(RenderSetBehaviourTest, AddingAMeasurementWithThreeRunsFollowsTheBehaviour)
{
    // The runs exist before the token is added, so the behaviour is applied to data already there.
    // The calibration run comes last, so a filter that let it through would also change what
    // counts as the latest.
    const QList<ExperimentUID> runs{AddSet(Group::Run, 1), AddSet(Group::Run, 2), AddSet(Group::Run, 3)};
    AddSet(Group::CalibrationRun, 4);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(GetParam().behaviour);
    Set().AddPrimaryDataSourceToken(General(), true, false);

    QList<ZData::IDataInfo*> listed;
    ZDataToken general = General();
    Set().GetFilteredDataSetListForSpecifiedDataToken(general, nullptr, listed);
    ASSERT_EQ(3, listed.size()) << "a calibration run is never listed";
    QList<ExperimentUID> expected;
    for (int index : GetParam().shownRuns)
        expected << listed[index]->GetDataSetID();
    // Compares every renderer, hidden ones included: sets the behaviour leaves out get no renderer
    // at all here, rather than a hidden one.
    EXPECT_EQ(expected, RendererSets());
    EXPECT_EQ(QList<ZDataToken>{General()}, Set().GetPrimaryDataSourceTokens());
    // Adding the token subscribes to the measurement even under None, where no renderer is made.
    EXPECT_EQ(QList<ZData::IDataMeasurement*>{measurement}, Set().GetSubscribedMeasurements());
}

// The lambda's result becomes part of the test name, so each case name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, RenderSetBehaviourTest,
    ::testing::Values(BehaviourCase{"ShowAll", IPlotAreaBehaviorControl::ShowAllDataSets, {0, 1, 2}},
                      BehaviourCase{"LatestOnly", IPlotAreaBehaviorControl::ShowLatestDataSetOnly, {2}},
                      BehaviourCase{"None", IPlotAreaBehaviorControl::DoNotAddNewDataSetsAutomatically, {}}),
    [](const ::testing::TestParamInfo<BehaviourCase>& info) { return info.param.name; });

TEST_F(RenderSetDataTest, AddingAShownMeasurementAgainMakesNoSecondRenderer)
{
    AddSet(Group::Run, 1);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    // The repeated call must find the token, the subscription and the renderer already present and
    // add to none of the three.
    Set().AddPrimaryDataSourceToken(General(), true, false);
    EXPECT_EQ(1, Set().GetCurrentRenderers().size());
    EXPECT_EQ(1, Set().GetPrimaryDataSourceTokens().size());
    EXPECT_EQ(1, Set().GetSubscribedMeasurements().size());
}

TEST_F(RenderSetDataTest, AddingOneSetOfAShownMeasurementShowsItsRendererAgain)
{
    const ExperimentUID first = AddSet(Group::Run, 1);
    AddSet(Group::Run, 2);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(2, Set().GetCurrentRenderers().size());
    ZDataToken firstToken = General();
    // Narrows the general token to one data set, which is what GetAssociatedRenderer needs to find
    // that run's renderer.
    firstToken.SetDataSetID(first);
    ZTwoDimensionDataRender* renderer = Set().GetAssociatedRenderer(firstToken);
    ASSERT_NE(nullptr, renderer);
    renderer->SetShowRenderer(false);

    // Asking for a set whose renderer is hidden shows that same renderer again: the count stays at
    // 2 and the pointer taken earlier is still the one in use.
    Set().AddPrimaryDataSourceToken(firstToken, true, false);
    EXPECT_EQ(2, Set().GetCurrentRenderers().size());
    EXPECT_TRUE(renderer->GetShowRenderer());
}

TEST_F(RenderSetDataTest, AGivenListThatMatchesNothingFallsBackToTheBehaviour)
{
    AddSet(Group::Run, 1);
    const ExperimentUID second = AddSet(Group::Run, 2);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);

    // A freshly made id matches no data set, so the list selects nothing. The behaviour then
    // decides, and latest-only gives one renderer for the two runs.
    QVector<ZAvailableDataSetListItem> nothing{
        ZAvailableDataSetListItem(0, ExperimentUID(QUuid::createUuid()), QStringLiteral("No such set"))};
    Set().AddPrimaryDataSourceToken(General(), true, true, nothing, false, false);
    ASSERT_EQ(1, Set().GetCurrentRenderers().size());

    ZRenderSet other(&plot->plotArea, nullptr);
    // This entry has no data set's id, only the name that AddSet gave to run 2.
    QVector<ZAvailableDataSetListItem> byName{
        ZAvailableDataSetListItem(0, ExperimentUID(), QStringLiteral("Set 2"))};
    other.AddDependentAxisData(General(), true, byName);
    ASSERT_EQ(1, other.GetCurrentRenderers().size());
    EXPECT_EQ(second,
              other.GetCurrentRenderers()[0]->GetDataBundle()->GetDataTokenForInput(1).GetDataSetID());
}

TEST_F(RenderSetDataTest, ANewRunUnderLatestOnlyHidesTheOlderRunsAndAddsOne)
{
    AddSet(Group::Run, 1);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(1, Set().GetCurrentRenderers().size());

    // The subscription delivers this run to the render set, and the plot area agrees to follow it.
    // The older renderer is hidden but kept, so there are two renderers and one shown set.
    const ExperimentUID second = AddSet(Group::Run, 2);
    EXPECT_EQ(2, Set().GetCurrentRenderers().size());
    EXPECT_EQ(QList<ExperimentUID>{second}, ShownSets());

    AddSet(Group::CalibrationRun, 3);
    EXPECT_EQ(2, Set().GetCurrentRenderers().size()) << "a calibration run is ignored";
}

TEST_F(RenderSetDataTest, ANewPredictionKeepsLockedRunsShowing)
{
    const ExperimentUID run = AddSet(Group::Run, 1);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(1, Set().GetCurrentRenderers().size());
    // The lock exempts a renderer from the hiding that latest-only does when a new set arrives.
    Set().GetCurrentRenderers()[0]->SetLockRenderer(true);

    const ExperimentUID prediction = AddSet(Group::Prediction, 1);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_EQ((QList<ExperimentUID>{run, prediction}), ShownSets());
}

TEST_F(RenderSetDataTest, RemovingAMeasurementsDataDeletesItsRenderers)
{
    AddSet(Group::Run, 1);
    AddSet(Group::Run, 2);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(2, Set().GetCurrentRenderers().size());
    // Deletes the renderers but leaves the token in place, which is why removing the token below
    // still returns true. That second step also ends the subscription.
    Set().RemoveDependentAxisData(General());
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());

    EXPECT_TRUE(Set().RemovePrimaryDataSourceToken(General()));
    EXPECT_TRUE(Set().GetPrimaryDataSourceTokens().isEmpty());
    EXPECT_TRUE(Set().GetSubscribedMeasurements().isEmpty());
}

TEST_F(RenderSetDataTest, NamingConventionFollowsTheNumberOfMeasurements)
{
    // The convention is 2 with no measurement or one, and changes to 0 once a second measurement
    // joins.
    EXPECT_EQ(2, Set().GetPreferredAxisNamingConvention());
    Set().AddPrimaryDataSourceToken(General(), false, false);
    EXPECT_EQ(2, Set().GetPreferredAxisNamingConvention());
    auto* second = new KavriTest::TestMeasurement(repo);
    ASSERT_TRUE(repo->_AddDataSource(second));
    Set().AddPrimaryDataSourceToken(second->GetDataToken(), false, false);
    EXPECT_EQ(0, Set().GetPreferredAxisNamingConvention());
}

// Without a plot area the bundle made for the renderer has no one to keep it.
TEST_F(RenderSetDataTest, NoRendererWithoutAPlotAreaAndItsBundleIsReleased)
{
    const ExperimentUID run = AddSet(Group::Run, 1);
    ZRenderSet orphan(nullptr, nullptr);
    // Compared before and after, because the fixture's plot may already hold bundles of its own.
    const int before = repo->GetLiveBundleCount();
    ZDataToken token = General();
    token.SetDataSetID(run);
    EXPECT_EQ(nullptr, orphan.CreateAndInsertRendererForNewDataSet(token, true));
    EXPECT_EQ(before, repo->GetLiveBundleCount());
}

TEST_F(RenderSetDataTest, ARendererForANewSetReadsItWithPreviews)
{
    const ExperimentUID run = AddSet(Group::Run, 1);
    ZDataToken token = General();
    token.SetDataSetID(run);
    ZTwoDimensionDataRender* renderer = Set().CreateAndInsertRendererForNewDataSet(token, true);
    ASSERT_NE(nullptr, renderer);
    // The renderer is a child of the data area, not of the plot area itself, and takes the axes
    // the render set was given.
    EXPECT_EQ(plot->plotArea.GetDataArea(), renderer->parentItem());
    EXPECT_EQ(run, renderer->GetDataBundle()->GetDataTokenForInput(1).GetDataSetID());
    EXPECT_EQ(plot->vertical, renderer->GetDependentAxis());
    EXPECT_EQ(plot->horizontal, renderer->GetIndependentAxis());
}

namespace
{
// Counts the new data ranges the plot hands back to it.
class CountingRenderSet : public ZRenderSet
{
public:
    using ZRenderSet::ZRenderSet;
    // Replaces the fitting with a count, so the axes stay as they are and each answer handed back
    // can be seen.
    void ScaleToFitNewDataStatisticsAvailable(QList<ZPhysicalQuantity>&, QList<ZPhysicalQuantity>&) override
    {
        ++fits;
    }
    int fits = 0;
};

// Makes no renderer, as a subclass may.
class RefusingRenderSet : public ZRenderSet
{
public:
    using ZRenderSet::ZRenderSet;
    // Returns null after the caller has already made a bundle, so the caller has to release that
    // bundle itself.
    ZTwoDimensionDataRender* CreateDataRenderer(QGraphicsWidget*, ZData::IDataBundle2D*, ZLinearAxis*,
                                                ZLinearAxis*, IRenderSetPlotArea*, bool, bool) override
    {
        return nullptr;
    }
};
} // namespace

TEST_F(RenderSetDataTest, AddingAShownMeasurementAgainOnlyAsksForNewRanges)
{
    AddSet(Group::Run, 1);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    CountingRenderSet counting(&plot->plotArea, plot->plotArea.GetRenderSetAggregator());
    counting.SetPlotArea(&plot->plotArea);
    counting.AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(1, counting.GetCurrentRenderers().size());
    EXPECT_EQ(IRenderSetAggregatorOwner::NewDataArrived, counting.GetRendererAggregator()->GetRationale());
    // A hidden renderer holds up no range: the answer comes at once.
    counting.GetCurrentRenderers().first()->SetShowRenderer(false);
    // Read after hiding, so that answers to the first add do not count. The second add must raise
    // it by exactly one before returning, as no events are pumped in between.
    const int fits = counting.fits;

    counting.AddPrimaryDataSourceToken(General(), true, false);
    EXPECT_EQ(1, counting.GetCurrentRenderers().size());
    EXPECT_EQ(fits + 1, counting.fits);
}

TEST_F(RenderSetDataTest, ARendererRefusedByASubclassReleasesItsBundle)
{
    const ExperimentUID run = AddSet(Group::Run, 1);
    RefusingRenderSet refusing(&plot->plotArea, nullptr);
    const int before = repo->GetLiveBundleCount();
    ZDataToken token = General();
    token.SetDataSetID(run);
    EXPECT_EQ(nullptr, refusing.CreateAndInsertRendererForNewDataSet(token, true));
    EXPECT_EQ(before, repo->GetLiveBundleCount());
}

TEST_F(RenderSetDataTest, AMeasurementIsSubscribedOnceAndTheEmptyTokenIsNoMeasurement)
{
    Set().AddMeasurementEvents(measurement);
    // A second subscription would deliver each new run twice. Adding the token below is a third
    // chance to subscribe, and the single renderer at the end shows that one delivery is made.
    Set().AddMeasurementEvents(measurement);
    EXPECT_EQ(1, Set().GetSubscribedMeasurements().size());
    // The empty token names no measurement, so the call returns false and stores nothing.
    EXPECT_FALSE(Set().AddPrimaryDataSourceToken(ZDataToken::EMPTY_TOKEN));
    EXPECT_TRUE(Set().GetPrimaryDataSourceTokens().isEmpty());

    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    Set().AddPrimaryDataSourceToken(General(), false, false);
    AddSet(Group::Run, 1);
    EXPECT_EQ(1, Set().GetCurrentRenderers().size()) << "one renderer per new run";
}

// The horizontal axis' owner is the plot area: a selector on it marks the time it shows as shown.
TEST_F(RenderSetDataTest, ThePlotAreaListsTheMeasurementOfItsHorizontalAxisAsShown)
{
    QSet<ExperimentUID> shown;
    // Called through the interface by which an axis knows its owner, as a selector on the axis
    // would reach it.
    static_cast<const ILinearAxisOwner&>(plot->plotArea).GetDisplayedData(shown);
    EXPECT_TRUE(shown.isEmpty()) << "nothing on the axis yet";

    const ZDataToken time =
        repo->GetIndependentMeasurementTypeDataToken(ZData::IndependentMeasurementType::Time);
    // The id has to be a real one, since it is the very value expected in the shown set below.
    ASSERT_FALSE(time.GetDataSourceID().IsNull());
    // The horizontal axis shows it through input 0 of its bundle.
    ZData::IDataBundle* bundle = plot->horizontal->GetDataBundle();
    ASSERT_NE(bundle, nullptr);
    ASSERT_EQ(bundle->ConnectInputToData(0, time), ZData::DataError::NoError);
    static_cast<const ILinearAxisOwner&>(plot->plotArea).GetDisplayedData(shown);
    // The set holds the id of the data source, that is the measurement, and not that of a data
    // set.
    EXPECT_EQ(shown, QSet<ExperimentUID>{time.GetDataSourceID()});
}
