/*
 * Follows renderers through a render set's lists. A new renderer joins the current list, a first
 * removal moves it to the removed list, and a second lets it go to the caller. Deleted renderers
 * wait in a third list until the set is destroyed. Hiding the set switches tracking off, so new
 * renderers are ignored until it is shown again, yet destroyed ones must still leave the lists.
 * Other tests cover the look of new renderers, the active ones, and the answers of a set without a
 * plot.
 */
#include "ZRenderSet/RenderSetTestSupport.h"
#include "ZDataArea.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZTwoDimensionDataRendererInputDefinition.h"

#include <gtest/gtest.h>

using RenderSetTest::RenderSetPlot;

TEST(RenderSetTest, ConstructionTakesTheNextInstanceIdentifier)
{
    // Both pointers may be null: the set is still built and takes its number from the shared
    // counter. Nothing is built between the two sets, so their numbers follow directly.
    ZRenderSet first(nullptr, nullptr);
    ZRenderSet second(nullptr, nullptr);
    EXPECT_EQ(first.GetInstanceIdentifier() + 1, second.GetInstanceIdentifier());
    EXPECT_EQ(second.GetInstanceIdentifier(), second.GetOwnerInstanceID());
    EXPECT_EQ(nullptr, first.GetRendererAggregator()) << "no aggregator, no renderer pool";
}

TEST(RenderSetTest, ARendererMadeByTheSetJoinsItsCurrentListAndPool)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* renderer = plot.Add();
    EXPECT_EQ(QList<ZTwoDimensionDataRender*>{renderer}, plot.renderSet->GetCurrentRenderers());
    EXPECT_EQ(plot.renderSet.get(), renderer->GetOwner());
    // The set owns the renderer twice over, as a renderer and as the display of a curve fit. Both
    // links must be cleared when it lets go, as the next test checks.
    EXPECT_EQ(plot.renderSet.get(), renderer->GetCurveFitDisplayOwner());
    EXPECT_EQ(plot.renderSet->GetRendererAggregator(), renderer->GetRendererAggregator());
    EXPECT_EQ(1, plot.renderSet->GetNumberOfShownRenderers());
}

TEST(RenderSetTest, RemovingACurrentRendererTwiceFirstKeepsItThenLetsItGo)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* renderer = plot.Add();
    ASSERT_TRUE(plot.renderSet->RemoveDataRenderer(renderer));
    EXPECT_TRUE(plot.renderSet->GetCurrentRenderers().isEmpty());
    EXPECT_EQ(QList<ZTwoDimensionDataRender*>{renderer}, plot.renderSet->GetRemovedRenderers());
    EXPECT_EQ(plot.renderSet.get(), renderer->GetOwner()) << "an undo may bring it back";

    // The second removal finds the renderer in the removed list and releases it. From here the set
    // no longer frees it, so the test deletes it at the end.
    ASSERT_TRUE(plot.renderSet->RemoveDataRenderer(renderer));
    EXPECT_TRUE(plot.renderSet->GetRemovedRenderers().isEmpty());
    EXPECT_EQ(nullptr, renderer->GetOwner());
    EXPECT_EQ(nullptr, renderer->GetCurveFitDisplayOwner());
    // In neither list any more, the renderer is refused, and so is a null pointer. Neither call
    // changes anything.
    EXPECT_FALSE(plot.renderSet->RemoveDataRenderer(renderer));
    EXPECT_FALSE(plot.renderSet->RemoveDataRenderer(nullptr));
    delete renderer;
}

TEST(RenderSetTest, AddingARemovedRendererBringsItBackOnce)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* renderer = plot.Add();
    plot.renderSet->RemoveDataRenderer(renderer);
    plot.renderSet->AddDataRenderer(renderer);
    // A repeated add must not enter the renderer twice, because each entry in the list stands for
    // one owned object.
    plot.renderSet->AddDataRenderer(renderer);
    EXPECT_EQ(QList<ZTwoDimensionDataRender*>{renderer}, plot.renderSet->GetCurrentRenderers());
    EXPECT_TRUE(plot.renderSet->GetRemovedRenderers().isEmpty());
}

TEST(RenderSetTest, DeletedRenderersAreKeptUntilTheSetGoesAndFreedOnce)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* current = plot.Add();
    ZTwoDimensionDataRender* removed = plot.Add();
    plot.renderSet->RemoveDataRenderer(removed);
    EXPECT_TRUE(plot.renderSet->DeleteDataRenderer(current));
    // The owner shows which list the renderer came from: one deleted while current keeps the set,
    // one already removed loses it, just as with a first and a second removal.
    EXPECT_EQ(plot.renderSet.get(), current->GetOwner());
    EXPECT_TRUE(plot.renderSet->DeleteDataRenderer(removed));
    EXPECT_EQ(nullptr, removed->GetOwner());
    EXPECT_FALSE(plot.renderSet->DeleteDataRenderer(removed));
    // The list keeps the order of deletion. The refused second request has added no further entry
    // for the removed renderer.
    EXPECT_EQ((QList<ZTwoDimensionDataRender*>{current, removed}), plot.renderSet->GetDeletedRenderers());
    // The destructor frees both; a second delete would show under the sanitizers.
    plot.renderSet.reset();
}

// A renderer destroyed elsewhere while the set is off the plot must leave its lists, or the set would
// delete it a second time.
TEST(RenderSetTest, ARendererDestroyedWhileTrackingIsOffLeavesEveryList)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* shown = plot.Add();
    ZTwoDimensionDataRender* removed = plot.Add();
    plot.renderSet->RemoveDataRenderer(removed);
    plot.renderSet->HideGuiElements();
    // The point of the test depends on this: with tracking still on, the usual notices could clean
    // the lists.
    ASSERT_FALSE(plot.renderSet->GetRendererTracking());
    delete shown;
    delete removed;
    EXPECT_TRUE(plot.renderSet->GetCurrentRenderers().isEmpty());
    EXPECT_TRUE(plot.renderSet->GetRemovedRenderers().isEmpty());
    // Destroying the set now would delete a leftover entry again, so the empty lists are tested in
    // earnest here.
    plot.renderSet.reset();
}

TEST(RenderSetTest, TrackingOffIgnoresNewRenderers)
{
    RenderSetPlot plot;
    plot.renderSet->HideGuiElements();
    ZTwoDimensionDataRender* renderer = plot.Add();
    EXPECT_TRUE(plot.renderSet->GetCurrentRenderers().isEmpty());
    // The set never took this renderer, so the test has to free it.
    delete renderer;
}

TEST(RenderSetTest, AContinuousCurveIsAPlainLineAndSampledDataCopiesThePlot)
{
    RenderSetPlot plot;
    // The plot's settings are changed before the renderers are made, because sampled data takes
    // them over at creation. The continuous curve must ignore both.
    plot.plotArea.SetLineThicknessSetting(5);
    plot.plotArea.SetShowDataPoints(true);
    ZTwoDimensionDataRender* model = plot.Add(false);
    EXPECT_FALSE(model->GetShowDataPoints());
    EXPECT_FALSE(model->GetShowDataSymbol());
    EXPECT_EQ(ZRenderSet::ContinuousLineStyle, model->GetLineStyle());
    EXPECT_EQ(ZRenderSet::ContinuousLineThickness, model->GetLineThicknessSetting());

    ZTwoDimensionDataRender* sampled = plot.Add(true);
    EXPECT_TRUE(sampled->GetShowDataPoints());
    EXPECT_EQ(5, sampled->GetLineThicknessSetting());
}

TEST(RenderSetTest, HidingAndShowingTheSetRestoresWhatEachRendererShowed)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* activeShown = plot.Add();
    activeShown->SetActive(true);
    ZTwoDimensionDataRender* hidden = plot.Add();
    hidden->SetShowRenderer(false);

    plot.renderSet->HideGuiElements();
    EXPECT_FALSE(activeShown->GetShowRenderer());
    // Hiding stores the shown and active states of the renderer first, so that showing the set can
    // return to them.
    EXPECT_TRUE(activeShown->GetRememberedShowRenderer());
    EXPECT_TRUE(activeShown->GetRememberedActive());
    // A change made while the set is hidden does not last: the remembered active state is put back
    // on showing.
    activeShown->SetActive(false);

    plot.renderSet->ShowGuiElements();
    EXPECT_TRUE(plot.renderSet->GetRendererTracking());
    EXPECT_TRUE(activeShown->GetShowRenderer());
    EXPECT_TRUE(activeShown->GetActive());
    // Showing the set brings back the earlier state and does not switch everything on; a renderer
    // the user had hidden stays hidden.
    EXPECT_FALSE(hidden->GetShowRenderer());
}

TEST(RenderSetTest, ActiveRenderersAndTheirInputDefinitions)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* active = plot.Add();
    active->SetActive(true);
    ZTwoDimensionDataRender* idle = plot.Add();
    idle->SetActive(false);

    QList<ZTwoDimensionDataRender*> actives;
    plot.renderSet->GetActiveDataRenderers(actives);
    EXPECT_EQ(QList<ZTwoDimensionDataRender*>{active}, actives);
    QVector<ZTwoDimensionDataRendererInputDefinition> all;
    // The last argument limits the result to active renderers: false gives both, true gives one.
    plot.renderSet->GetCurrentDataRenderers(all, false);
    QVector<ZTwoDimensionDataRendererInputDefinition> onlyActive;
    plot.renderSet->GetCurrentDataRenderers(onlyActive, true);
    ASSERT_EQ(2, all.size());
    ASSERT_EQ(1, onlyActive.size());
    EXPECT_EQ(active, onlyActive[0].GetDataRenderer());
    // A definition carries the number of its set, so a receiver can tell which set a renderer
    // belongs to.
    EXPECT_EQ(plot.renderSet->GetInstanceIdentifier(), onlyActive[0].GetRenderSetIdentifier());
}

TEST(RenderSetTest, ActivatingARendererPutsTheGridOnItsAxis)
{
    RenderSetPlot plot;
    ZTwoDimensionDataRender* renderer = plot.Add();
    // The axis is cleared first; otherwise the data area might already name it and the check would
    // prove nothing.
    plot.plotArea.GetDataArea()->SetControllingVerticalAxis(nullptr);
    plot.renderSet->TwoDimensionDataRenderActivationChanged(*renderer, true);
    EXPECT_EQ(plot.vertical, plot.plotArea.GetDataArea()->GetControllingVerticalAxis());
}

TEST(RenderSetTest, BundlesOfTheSetNeverTakeAReplacedSource)
{
    ZRenderSet set(nullptr, nullptr);
    // Asked through the interface, the way a bundle sees its owner.
    ZData::IDataBundleOwner& owner = set;
    EXPECT_EQ(QStringLiteral("ZRenderSet"), owner.GetBundleOwnerDescription());
    EXPECT_FALSE(owner.AcceptsDataSourceReplacement(ExperimentUID(), ExperimentUID(), true));
}

TEST(RenderSetTest, NamesAndUnitsWithoutAnAxisFallBack)
{
    // No plot area and no axis exist, so each query below has to answer with a text or a default
    // instead of following a null pointer.
    ZRenderSet set(nullptr, nullptr);
    EXPECT_EQ(QStringLiteral("ZRS Error: Dependent Axis Not Available"), set.GetDependentAxisName());
    EXPECT_EQ(QStringLiteral("Unknown Data Source"),
              ZRenderSet::GetMeasurementNameFromToken(ZDataToken::EMPTY_TOKEN));
    EXPECT_FALSE(set.GetShouldRespondToDataChanges()) << "without a plot there is nothing to respond to";
    EXPECT_EQ(ZData::UnitType::Unitless, set.GetDependentAxisUnitOfMeasureID());
    EXPECT_EQ(ZData::UnitType::Unitless, set.GetIndependentAxisUnitOfMeasureID());
}
