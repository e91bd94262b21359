/*
 * Raises the bundle's events by hand and checks how a renderer, its owner, its pool and an input
 * definition react. Input 0 is x and input 1 is y, and the loss of x does not hide the trace. A
 * loss that can be undone hides the renderer until the matching recovered event, while a y set
 * gone for good detaches it from owner and pool. RecordingRendererOwner keeps a journal of the
 * calls it gets, through which the tests check both the order and the number of notifications.
 */
#include "ZDataBundleDeletedEventArgs.h"
#include "ZInputDataSetChangedEventArgs.h"
#include "ZInputDataSetDeletedEventArgs.h"
#include "ZInputDataSourceChangedEventArgs.h"
#include "ZInputDataSourceDeletedEventArgs.h"
#include "ZTwoDimensionDataRender/TracePlot.h"
#include "ZTwoDimensionDataRenderAggregator.h"
#include "ZTwoDimensionDataRendererInputDefinition.h"

#include <gtest/gtest.h>

using namespace TraceTest;

namespace
{
void DeleteSource(TraceTestBundle& bundle, unsigned int input)
{
    ZData::ZInputDataSourceDeletedEventArgs args(input, nullptr, true);
    bundle.InputDataSourceDeleted.Raise(bundle, args);
}

void RecoverSource(TraceTestBundle& bundle, unsigned int input)
{
    ZData::ZInputDataSourceChangedEventArgs args(input, nullptr, nullptr);
    bundle.InputDataSourceRecovered.Raise(bundle, args);
}

void DeleteSet(TraceTestBundle& bundle, unsigned int input, bool recoverable)
{
    ZData::ZInputDataSetDeletedEventArgs args(input, ExperimentUID(), nullptr, recoverable);
    bundle.InputDataSetDeleted.Raise(bundle, args);
}

void RecoverSet(TraceTestBundle& bundle, unsigned int input)
{
    ZData::ZInputDataSetChangedEventArgs args(input, ExperimentUID(), nullptr, nullptr);
    bundle.InputDataSetRecovered.Raise(bundle, args);
}
} // namespace

TEST(TraceEventsTest, TheYSourceGoingAndComingBackRestoresWhatWasShown)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    DeleteSource(*plot.bundle, 0);
    EXPECT_TRUE(renderer.GetShowRenderer()) << "the x source does not hide the trace";

    renderer.SetActive(true);
    DeleteSource(*plot.bundle, 1);
    EXPECT_FALSE(renderer.GetShowRenderer());
    // Changed while the source is away, to show that recovery brings back the active state held at
    // the moment of deletion and not the latest one.
    renderer.SetActive(false);
    RecoverSource(*plot.bundle, 1);
    EXPECT_TRUE(renderer.GetShowRenderer());
    EXPECT_TRUE(renderer.GetActive());

    renderer.SetShowRenderer(false);
    DeleteSource(*plot.bundle, 1);
    RecoverSource(*plot.bundle, 1);
    EXPECT_FALSE(renderer.GetShowRenderer()) << "hidden before, hidden after";
}

TEST(TraceEventsTest, ARecoverableYSetHidesTheTraceUntilItIsBack)
{
    // Declared before the plot and so destroyed after it, because the renderer keeps a pointer to
    // its owner.
    RecordingRendererOwner owner;
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner);
    owner.journal.clear();
    DeleteSet(*plot.bundle, 0, true);
    EXPECT_TRUE(owner.journal.isEmpty());
    DeleteSet(*plot.bundle, 1, true);
    EXPECT_FALSE(renderer.GetShowRenderer());
    RecoverSet(*plot.bundle, 1);
    EXPECT_TRUE(renderer.GetShowRenderer());
    // The order matters on both sides: the trace is hidden before the owner hears of the deletion,
    // and the owner hears of the recovery before the trace is shown and made active again.
    EXPECT_EQ(owner.journal, (QStringList{"shown 0", "set deleted", "set recovered", "shown 1", "active 1"}));
}

TEST(TraceEventsTest, AYSetGoneForGoodLeavesOwnerAndPoolWhoAreToldOnce)
{
    RecordingRendererOwner owner;
    ZTwoDimensionDataRenderAggregator pool(nullptr, nullptr);
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build(&owner, &pool);
    owner.journal.clear();
    DeleteSet(*plot.bundle, 1, false);
    EXPECT_EQ(owner.journal.count("destroyed with bundle"), 1);
    EXPECT_EQ(renderer.GetOwner(), nullptr);
    EXPECT_EQ(renderer.GetRendererAggregator(), nullptr);
    EXPECT_FALSE(pool.GetActiveRenderers().contains(&renderer));
    EXPECT_FALSE(pool.GetRemovedRenderers().contains(&renderer));
    // Destroying the renderer later must not tell the owner a second time. From here on the
    // reference renderer dangles, so only the journal is read.
    plot.renderer.reset();
    EXPECT_EQ(owner.journal.count("destroyed with bundle"), 1);
}

TEST(TraceEventsTest, TheBundleGoingFirstLeavesARendererThatStillDestroysCleanly)
{
    RecordingRendererOwner owner;
    TracePlot plot;
    plot.bundle->AddRow(1.0, 1.0);
    plot.Build(&owner);
    // The bundle's end clears the renderer's pointer to it. The drawing and the destruction that
    // follow must both manage with a null bundle.
    delete plot.bundle;
    plot.bundle = nullptr;
    EXPECT_EQ(plot.renderer->GetDataBundle(), nullptr);
    plot.DrawAll(2);
    plot.renderer.reset();
    EXPECT_EQ(owner.journal.count("destroyed without bundle"), 1);
}

TEST(TraceEventsTest, AnInputDefinitionForgetsADeletedBundleAndKeepsItsTokens)
{
    TracePlot plot;
    ZTwoDimensionDataRender& renderer = plot.Build();
    ZTwoDimensionDataRendererInputDefinition definition;
    definition.SetDataRenderer(&renderer);
    EXPECT_EQ(definition.GetDataBundle(), plot.bundle);
    const ZDataToken dependent = definition.GetDependentToken();
    EXPECT_EQ(dependent, plot.bundle->GetDataTokenForInput(1, true));

    // The event is raised while the bundle is still alive, so the plot can go on using it. The
    // definition drops its pointer but keeps the token it took in SetDataRenderer; only setting a
    // null renderer empties that.
    ZData::ZDataBundleDeletedEventArgs args(plot.bundle);
    ZData::IDataBundle& bundle = *plot.bundle;
    bundle.BundleDeleted.Raise(bundle, args);
    EXPECT_EQ(definition.GetDataBundle(), nullptr);
    EXPECT_EQ(definition.GetDependentToken(), dependent);

    definition.SetDataRenderer(nullptr);
    EXPECT_EQ(definition.GetDependentToken(), ZDataToken::EMPTY_TOKEN);
}
