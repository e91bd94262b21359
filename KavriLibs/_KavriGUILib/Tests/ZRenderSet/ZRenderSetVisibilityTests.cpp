/*
 * Drives a render set through showing, hiding and locking runs, handing renderers and tokens over,
 * and taking them back. Runs are added before the set gets its token, because the plot area's
 * behaviour at that moment decides which runs get a renderer. The ids collected in `runs` let the
 * helpers address a run by position, so they must be filled first. The checks then read the set's
 * current and removed lists, the renderer pool or the undo stack.
 */
#include "AttachedUndoStack.h"
#include "ZLinearAxis.h"
#include "ZRedoUndoRenderSetRemoveData.h"
#include "ZRenderSet/RenderSetTestSupport.h"
#include "ZRenderSetAggregator.h"
#include "ZTwoDimensionDataRenderAggregator.h"

#include <QUndoStack>
#include <gtest/gtest.h>

using Group = ZData::DataParameter::DataGroup;
using RenderSetTest::RenderSetDataTest;

namespace
{
// Three runs of the fixture's measurement, each with its renderer, under the chosen behaviour.
class RenderSetVisibilityTest : public RenderSetDataTest
{
protected:
    // Show-all is in force while the token is added, so each of the three runs gets a renderer
    // whatever the test asks for. The requested behaviour is set last and governs only what
    // happens afterwards.
    void ShowThreeRuns(IPlotAreaBehaviorControl::RendererActionWhenDataSetAdded behaviour)
    {
        for (unsigned int run = 1; run <= 3; ++run)
            runs << AddSet(Group::Run, run);
        plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
        Set().AddPrimaryDataSourceToken(General(), true, false);
        plot->plotArea.SetBehaviorWhenNewDataSetAdded(behaviour);
    }

    // Narrows the measurement's general token to one run and asks the set for its renderer. The
    // position counts from 0 although runs are numbered from 1; the result is null for a run that
    // has no renderer.
    ZTwoDimensionDataRender* RendererOf(int run)
    {
        ZDataToken token = General();
        token.SetDataSetID(runs[run]);
        return Set().GetAssociatedRenderer(token);
    }

    ZAvailableDataSetListItem Item(int run)
    {
        return ZAvailableDataSetListItem(ZAvailableDataSetListItem::RunOfData, runs[run],
                                         QStringLiteral("Set %1").arg(run + 1));
    }

    // In the order added, so position 0 holds run 1 and the last entry is the newest. The helpers
    // index it without a check.
    QList<ExperimentUID> runs;
};
} // namespace

TEST_F(RenderSetVisibilityTest, HidingALockedRunUnlocksAndHidesItInOneMacro)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    // Attached after the runs are shown, so the counts below leave out the set-up.
    KavriTest::AttachedUndoStack undo;
    ZTwoDimensionDataRender* locked = RendererOf(0);
    locked->SetLockRenderer(true);

    Set().UserRequestedShowSelectedDataSet(Item(0), false, true);
    ASSERT_EQ(1, undo.MainStack().count());
    EXPECT_EQ(QStringLiteral("ZTDDR_ShowRenderer"), undo.MainStack().text(0));
    // Unlocking and hiding are the two children, so one undo step covers both.
    EXPECT_EQ(2, undo.MainStack().command(0)->childCount());
    EXPECT_FALSE(locked->GetLockRenderer());
    EXPECT_FALSE(locked->GetShowRenderer());

    Set().UserRequestedShowSelectedDataSet(Item(1), false, true);
    ASSERT_EQ(2, undo.MainStack().count());
    EXPECT_EQ(0, undo.MainStack().command(1)->childCount()) << "an unlocked run is only hidden";
    EXPECT_FALSE(RendererOf(1)->GetShowRenderer());
    EXPECT_TRUE(RendererOf(2)->GetShowRenderer());
}

TEST_F(RenderSetVisibilityTest, ShowingARunWithoutARendererMakesOneAndHidesTheOtherUnlockedRuns)
{
    for (unsigned int run = 1; run <= 3; ++run)
        runs << AddSet(Group::Run, run);
    // Set before the token is added, unlike in ShowThreeRuns, so only the newest of the three runs
    // gets a renderer and the request below has to create one for run 1.
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(1, Set().GetCurrentRenderers().size());
    ZTwoDimensionDataRender* latest = RendererOf(2);
    ASSERT_NE(nullptr, latest);
    ASSERT_EQ(nullptr, RendererOf(0));

    Set().UserRequestedShowSelectedDataSet(Item(0), true, false);
    ASSERT_NE(nullptr, RendererOf(0));
    EXPECT_TRUE(RendererOf(0)->GetShowRenderer());
    EXPECT_FALSE(latest->GetShowRenderer());
    EXPECT_EQ(QList<ExperimentUID>{runs[0]}, ShownSets());
}

TEST_F(RenderSetVisibilityTest, LockingAndUnlockingTouchOnlyTheRunsShownRenderers)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    Set().UserRequestedLockSelectedDataSet(Item(1), true, false);
    EXPECT_TRUE(RendererOf(1)->GetLockRenderer());
    EXPECT_FALSE(RendererOf(0)->GetLockRenderer());

    // Locked first and hidden second: the renderer must still hold its lock when the unlock
    // request passes over it.
    RendererOf(2)->SetLockRenderer(true);
    RendererOf(2)->SetShowRenderer(false);
    Set().UserRequestedLockSelectedDataSet(Item(2), false, true);
    EXPECT_TRUE(RendererOf(2)->GetLockRenderer()) << "a hidden renderer keeps its lock";
}

TEST_F(RenderSetVisibilityTest, TakingAndReturningTheCurrentListRestoresShowAndActive)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    // Gives the renderers different states: 0 shown and active, 1 hidden, 2 shown but inactive. A
    // return that simply switched everything on would then fail.
    for (ZTwoDimensionDataRender* renderer : Set().GetCurrentRenderers())
        renderer->SetActive(false);
    RendererOf(0)->SetActive(true);
    RendererOf(1)->SetShowRenderer(false);
    // A copy made before the hand-over, since the set's own list is empty afterwards; it also
    // fixes the order that the return must restore.
    const QList<ZTwoDimensionDataRender*> renderers = Set().GetCurrentRenderers();

    QList<ZTwoDimensionDataRender*> taken = Set().TakeOwnershipOfTwoDimensionDataRenderList(nullptr);
    EXPECT_EQ(renderers, taken);
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());
    // Taking clears both flags on every renderer, so the return cannot read the old state from the
    // flags themselves.
    for (ZTwoDimensionDataRender* renderer : taken)
    {
        EXPECT_FALSE(renderer->GetShowRenderer());
        EXPECT_FALSE(renderer->GetActive());
        EXPECT_TRUE(renderer->GetHeldElsewhere());
    }

    Set().ReturnOwnershipOfTwoDimensionDataRenderList(taken);
    EXPECT_EQ(renderers, Set().GetCurrentRenderers());
    EXPECT_TRUE(renderers[0]->GetShowRenderer());
    EXPECT_TRUE(renderers[0]->GetActive());
    EXPECT_FALSE(renderers[1]->GetShowRenderer());
    EXPECT_TRUE(renderers[2]->GetShowRenderer());
    EXPECT_FALSE(renderers[2]->GetActive());
    for (ZTwoDimensionDataRender* renderer : renderers)
    {
        EXPECT_FALSE(renderer->GetHeldElsewhere());
        EXPECT_EQ(&Set(), renderer->GetOwner());
    }
}

TEST_F(RenderSetVisibilityTest, RemovingAllTokensDeletesTheirRenderersAndEmptiesTheAxis)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    auto* other = new KavriTest::TestMeasurement(repo);
    ASSERT_TRUE(repo->_AddDataSource(other));
    AddSet(Group::Run, 1, other);
    Set().AddPrimaryDataSourceToken(other->GetDataToken(), true, false);
    // Three runs of the fixture's measurement plus one of the other; subscriptions count
    // measurements, hence 2.
    ASSERT_EQ(4, Set().GetCurrentRenderers().size());
    ASSERT_EQ(2, Set().GetSubscribedMeasurements().size());

    const QList<ZDataToken> tokens = Set().TakeOwnershipOfPrimaryDataSourceTokensList();
    EXPECT_EQ(2, tokens.size());
    EXPECT_TRUE(Set().GetCurrentRenderers().isEmpty());
    EXPECT_TRUE(Set().GetSubscribedMeasurements().isEmpty());
    EXPECT_EQ(ZDataToken::EMPTY_TOKEN.GetDataSourceID(),
              plot->vertical->GetDataBundle()->GetDataTokenForInput(1).GetDataSourceID());

    Set().ReturnOwnershipOfPrimaryDataSourceTokensList(tokens);
    EXPECT_EQ(tokens, Set().GetPrimaryDataSourceTokens());
    EXPECT_EQ(2, Set().GetSubscribedMeasurements().size());
}

// Hand-over renderers wait for the pool only while shown: taken away, they must not hold up a range.
TEST_F(RenderSetVisibilityTest, RenderersGivenAwayLeaveThePoolAndReturnToItShown)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    ZTwoDimensionDataRenderAggregator* pool = Set().GetRendererAggregator();
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(3, pool->GetActiveRenderers().size());
    QList<ZTwoDimensionDataRender*> taken = Set().TakeOwnershipOfSpecificRenderers(General(), nullptr);
    EXPECT_EQ(3, taken.size());
    EXPECT_TRUE(pool->GetActiveRenderers().isEmpty());
    Set().ReturnOwnershipOfSpecificRenderers(taken);
    EXPECT_EQ(3, pool->GetActiveRenderers().size());
}

TEST_F(RenderSetVisibilityTest, UnderLatestOnlyALostRunGivesWayToTheNewestLeftAndTakesItBackWhenRecovered)
{
    for (unsigned int run = 1; run <= 3; ++run)
        runs << AddSet(Group::Run, run);
    plot->plotArea.SetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowLatestDataSetOnly);
    Set().AddPrimaryDataSourceToken(General(), true, false);
    ASSERT_EQ(QList<ExperimentUID>{runs[2]}, ShownSets());
    ZTwoDimensionDataRender* latest = RendererOf(2);

    // Losing the newest run brings up run 2, while the old renderer is kept in the removed list,
    // so `latest` still points to a live object for the recovery.
    measurement->DeleteDataSet(runs[2], true, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_EQ(QList<ExperimentUID>{runs[1]}, ShownSets());
    EXPECT_TRUE(Set().GetRemovedRenderers().contains(latest));

    measurement->RecoverDataSet(runs[2]);
    EXPECT_TRUE(Set().GetCurrentRenderers().contains(latest));
    EXPECT_EQ(QList<ExperimentUID>{runs[2]}, ShownSets());
}

// A record that held a renderer whose run was lost keeps no claim on it once the record is gone.
TEST_F(RenderSetVisibilityTest, ARecordGoneLeavesNoOwnerOnARendererWhoseRunWentWhileHeld)
{
    ShowThreeRuns(IPlotAreaBehaviorControl::ShowAllDataSets);
    ZTwoDimensionDataRender* lost = RendererOf(0);
    auto record = std::make_unique<ZRedoUndoRenderSetRemoveData>(Set(), General(), QStringLiteral("M"));
    // The order matters: redo takes the renderers into the record, the run is deleted while they
    // are held there, and undo must then leave the lost one out of the current list.
    record->redo();
    measurement->DeleteDataSet(runs[0], true, ZData::DeleteRunReason::DataSetOnly);
    EXPECT_TRUE(record->GetHeldRemovedRenderers().contains(lost));
    record->undo();
    EXPECT_FALSE(Set().GetCurrentRenderers().contains(lost));
    record.reset();
    // Read after the record is destroyed, so the renderer has to outlive it with its owner
    // cleared.
    EXPECT_EQ(nullptr, lost->GetOwner());
}
