/*
 * Checks what a plot area answers to its axes, where it places them, how axes come and go through
 * the undo stack, and which axes a setting reaches. Most tests build a plot area, give it axes of
 * fixed size through the helpers, make one or two calls and read back geometry, axis lists,
 * journal or undo stack. The first dependent axis acts as master: it controls the data area, and
 * the other dependent axes follow it. The expected rectangles depend on the fixed size the helpers
 * set up, so a change there moves all of them.
 */
#include "AttachedUndoStack.h"
#include "MessageLogCapture.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRenderSet.h"

#include <gtest/gtest.h>

using namespace PlotAreaTest;

TEST(ZPlotAreaTest, InstanceNumbersCountOnOverTheRunWhateverTheOwner)
{
    RecordingOwner owner;
    TestPlotArea first(nullptr, &owner);
    TestPlotArea second(nullptr, nullptr);
    TestPlotArea third(nullptr, &owner);
    // Earlier tests in the same run have already drawn numbers, so the first one has only a lower
    // bound; the next two are exact. The plot area without an owner draws from the same counter.
    EXPECT_GE(first.GetInstanceNumber(), 0);
    EXPECT_EQ(second.GetInstanceNumber(), first.GetInstanceNumber() + 1);
    EXPECT_EQ(third.GetInstanceNumber(), first.GetInstanceNumber() + 2);
    EXPECT_EQ(static_cast<ILinearAxisOwner&>(second).GetOwnerInstanceID(), second.GetInstanceNumber());
}

TEST(ZPlotAreaTest, OwnerRearrangementModeIsMappedForTheAxes)
{
    // Modes 2 and 3 repeat the answers for 0 and 1, modes 4 to 7 give the mode less two, and 8 and
    // -1, outside that range, give 0. Hence a row for each value.
    const QList<QPair<int, int>> rows = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 2},
                                         {5, 3}, {6, 4}, {7, 5}, {8, 0}, {-1, 0}};
    RecordingOwner owner;
    TestPlotArea plotArea(nullptr, &owner);
    const ILinearAxisOwner& axisOwner = plotArea;
    for (const auto& row : rows)
    {
        // The owner changes after the plot area was built, so the plot area must ask it at each
        // call and keep no copy.
        owner.rearrangementMode = row.first;
        EXPECT_EQ(axisOwner.GetAxisRearrangementMode(), row.second) << row.first;
    }
}

TEST(ZPlotAreaTest, WithoutOwnerItAnswersTheDefaultsAndStillLaysItselfOut)
{
    TestPlotArea plotArea(nullptr, nullptr);
    ILinearAxisOwner& axisOwner = plotArea;
    EXPECT_EQ(axisOwner.GetAxisRearrangementMode(), 0);
    EXPECT_EQ(axisOwner.GetDateTimeAxisStartValue(), 0);
    EXPECT_FALSE(axisOwner.ShouldResetHorizontalAxisOnMeasurementChange());
    UseFixedHorizontalAxis(plotArea);
    // The same rectangle as in the layout test below: a null owner changes nothing about self
    // layout.
    EXPECT_EQ(plotArea.GetDataArea()->geometry(), QRectF(8, 5, 384, 270));
}

TEST(ZPlotAreaTest, UndoTextsAreTheFixedLiterals)
{
    TestPlotArea plotArea(nullptr, nullptr);
    // A value outside the choices in use. Only the text for removing an offset has a fallback
    // wording; the other three return an empty string.
    const auto unexpected = static_cast<IPlotAreaBehaviorControl::AffectedAxisChoice>(3);
    EXPECT_EQ(plotArea.GetRemoveOffsetText(unexpected), "ZPA Unexpected Axis for Offset");
    EXPECT_EQ(plotArea.GetIncrementOffsetText(unexpected), "");
    EXPECT_EQ(plotArea.GetSetOffsetText(unexpected), "");
    EXPECT_EQ(plotArea.GetIncrementOffsetShortText(unexpected), "");
    EXPECT_EQ(plotArea.GetRemoveOffsetText(IPlotAreaBehaviorControl::DependentAxes),
              "ZPA Remove Dependent Offset");
    // The text is a template whose place marker the caller fills in, here with 2.5.
    EXPECT_EQ(plotArea.GetSetOffsetText(IPlotAreaBehaviorControl::AllAxes).arg(2.5, 0, 'g', -1),
              "ZPA Set Both Offsets to 2.5");
    EXPECT_EQ(plotArea.GetCurveFitName(CosineSquaredFit), "ZPA CurveFitCosineSquared");
    // The trailing space and the different capitals belong to the literal and are compared
    // exactly.
    EXPECT_EQ(plotArea.GetCurveFitName(ProportionalFit), "ZPA CurvefitProportionalFit ");
    EXPECT_EQ(plotArea.GetCurveFitName(InverseSquareFitNoXOffset), "ZPA CurvefitInverseSquareFitNoXOffset ");
    EXPECT_EQ(plotArea.GetCurveFitName(NoCurveFit), "");
    // A number that stands for no supported fit gets the same empty name as NoCurveFit.
    EXPECT_EQ(plotArea.GetCurveFitName(static_cast<ZPlotAreaSupportedCurveFits>(25)), "");
    EXPECT_EQ(plotArea.GetChangeIndependentAxisMacroText(), plotArea.GetChangeIndependentAxisText());
    EXPECT_EQ(plotArea.GetCreateDependentAxisWithDataText(), "ZPA Create Dependent Axis with Data");
}

TEST(ZPlotAreaLayoutTest, DataAreaAndHorizontalAxisFillThePlotInsideTheMargins)
{
    TestPlotArea plotArea(nullptr, nullptr);
    FixedAxis* horizontal = UseFixedHorizontalAxis(plotArea);
    EXPECT_EQ(plotArea.GetDataArea()->geometry(), QRectF(8, 5, 384, 270));
    // The data area ends at 5 + 270 = 275, and the axis starts 2 below it with its full height of
    // 20.
    EXPECT_EQ(horizontal->geometry(), QRectF(8, 277, 384, 20));

    plotArea.SetShowIndependentAxis(false);
    // Hiding the axis triggers a new layout by itself: the data area grows by 20 and now ends at
    // 295.
    EXPECT_EQ(plotArea.GetDataArea()->geometry(), QRectF(8, 5, 384, 290));
    EXPECT_FALSE(horizontal->isVisible());
}

TEST(ZPlotAreaLayoutTest, LeftAxesStackOutwardsWithSpacingAndGap)
{
    TestPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    FixedAxis* inner = AddLeftAxis(plotArea, 30.0);
    FixedAxis* outer = AddLeftAxis(plotArea, 25.0);

    // From the outside in: 3 in front, 25 for the outer axis, 1 between the axes, 30 for the inner
    // axis and 2 before the data area make 61. With the margin of 5 the data area starts at 66,
    // the inner axis at 34 and the outer one at 8.
    EXPECT_EQ(plotArea.GetLeftSideDependentAxisReservedSpace(), 61);
    // A side without axes still reserves 3, which with the margin of 5 gives the 8 seen in the
    // plain layout.
    EXPECT_EQ(plotArea.GetRightSideDependentAxisReservedSpace(), 3);
    EXPECT_EQ(plotArea.GetDataArea()->geometry().x(), 66.0);
    EXPECT_EQ(inner->geometry(), QRectF(34, 5, 30, 270));
    EXPECT_EQ(outer->geometry(), QRectF(8, 5, 25, 270));
}

TEST(ZPlotAreaLayoutTest, GroupWidthDropsTheFractionAfterEveryAxis)
{
    TestPlotArea plotArea(nullptr, nullptr);
    FixedAxis first(&plotArea, false, 10.6);
    FixedAxis second(&plotArea, false, 10.6);
    // The sum is cut after each axis: 10.6 becomes 10, then 20.6 becomes 20. Cutting once at the
    // end would turn 21.2 into 21.
    EXPECT_EQ(ZPlotArea::ComputeAxisGroupWidth({&first, &second}), 20);
}

TEST(ZPlotAreaLayoutTest, OwnerLaysOutWhenSelfLayoutIsOff)
{
    RecordingOwner owner;
    owner.reservedLeft = 40.0;
    owner.reservedRight = 10.0;
    TestPlotArea plotArea(nullptr, &owner);
    plotArea.SetSelfLayout(false);
    UseFixedHorizontalAxis(plotArea);
    owner.journal.clear();

    // With self layout off, the plot area passes the wish on to the owner and answers false, since
    // it has not resized anything itself.
    EXPECT_FALSE(plotArea.RequestHorizontalSizeChange(nullptr, 1.0));
    EXPECT_FALSE(plotArea.RequestVerticalSizeChange(nullptr, 1.0));
    EXPECT_EQ(owner.journal, QStringList({"wants width", "wants height"}));

    plotArea.LayoutAxesAndDataArea();
    // The owner's reserved widths are used as they are, with no margin added: 40 on the left and
    // 10 on the right leave 350 of 400.
    EXPECT_EQ(plotArea.GetDataArea()->geometry(), QRectF(40, 5, 350, 270));

    plotArea.SetSelfLayout(true);
    EXPECT_TRUE(plotArea.RequestHorizontalSizeChange(nullptr, 1.0));
    EXPECT_EQ(plotArea.GetDataArea()->geometry(), QRectF(8, 5, 384, 270));
}

TEST(ZPlotAreaAxesTest, CreatedDependentAxesAlternateSidesInOneUndoableMacro)
{
    KavriTest::AttachedUndoStack undo;
    TestPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    AddLeftAxis(plotArea, 30.0);

    // One left axis exists, so the new axis goes to the right, and the one after it to the left
    // again.
    plotArea.RequestCreateDependentAxis();
    ASSERT_EQ(plotArea.GetRightAxes().size(), 1);
    ZLinearAxis* right = plotArea.GetRightAxes().first();
    EXPECT_TRUE(right->GetRightSideAxis());
    EXPECT_EQ(plotArea.GetAxisUsage(*right).GetAxisRole(), ZAxisUsage::RightDependentAxis);
    EXPECT_EQ(plotArea.GetAxisUsage(*right).GetIndex(), 0);
    ASSERT_EQ(plotArea.GetRenderSets().size(), 1);
    EXPECT_EQ(plotArea.FindAssociatedRenderSet(right), plotArea.GetRenderSets().first());
    // The new axis comes with a render set of its own, and that render set, not the plot area,
    // becomes the owner of the axis.
    EXPECT_EQ(right->GetILinearAxisOwner(), plotArea.GetRenderSets().first());
    // Axis and render set are created by separate steps inside one macro, so the stack shows a
    // single entry.
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0), "ZPA Create Dependent Axis with Data");

    plotArea.RequestCreateDependentAxis();
    ASSERT_EQ(plotArea.GetLeftAxes().size(), 2);
    EXPECT_FALSE(plotArea.GetLeftAxes()[1]->GetRightSideAxis());

    undo.MainStack().undo();
    undo.MainStack().undo();
    EXPECT_TRUE(plotArea.GetRightAxes().isEmpty());
    EXPECT_EQ(plotArea.GetLeftAxes().size(), 1);
    EXPECT_TRUE(plotArea.GetRenderSets().isEmpty());
    undo.MainStack().redo();
    ASSERT_EQ(plotArea.GetRightAxes().size(), 1);
    // Redo brings back the same axis object, not an equal one. Undo therefore has to take the axis
    // out without deleting it.
    EXPECT_EQ(plotArea.GetRightAxes().first(), right);
    EXPECT_EQ(plotArea.GetRenderSets().size(), 1);
}

TEST(ZPlotAreaAxesTest, TheLastDependentAxisCannotBeRemoved)
{
    KavriTest::AttachedUndoStack undo;
    TestPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    FixedAxis* only = AddLeftAxis(plotArea, 30.0);

    EXPECT_FALSE(plotArea.RequestRemoveDependentAxis(only));
    EXPECT_EQ(undo.MainStack().count(), 0);
    EXPECT_EQ(plotArea.GetLeftAxes().size(), 1);

    // With a second axis present, the rule about the last axis no longer applies, so the refusal
    // below is due to the axis being unknown to the plot area.
    plotArea.RequestCreateDependentAxis();
    FixedAxis stranger(&plotArea, false, 30.0);
    EXPECT_FALSE(plotArea.RequestRemoveDependentAxis(&stranger));
    // The single entry is the creation above; a refused removal leaves nothing on the stack.
    EXPECT_EQ(undo.MainStack().count(), 1);
}

TEST(ZPlotAreaAxesTest, RemovingAnAxisWithItsRenderSetIsOneStepThatUndoes)
{
    KavriTest::AttachedUndoStack undo;
    RecordingOwner owner;
    TestPlotArea plotArea(nullptr, &owner);
    UseFixedHorizontalAxis(plotArea);
    AddLeftAxis(plotArea, 30.0);
    plotArea.RequestCreateDependentAxis();
    ZLinearAxis* right = plotArea.GetRightAxes().first();
    ZRenderSet* renderSet = plotArea.GetRenderSets().first();

    EXPECT_TRUE(plotArea.RequestRemoveDependentAxis(right));
    // One entry for the creation and one for the removal, which covers both the axis and its
    // render set.
    ASSERT_EQ(undo.MainStack().count(), 2);
    EXPECT_EQ(undo.MainStack().text(1), "ZRS Render Set Deletion");
    EXPECT_TRUE(plotArea.GetRightAxes().isEmpty());
    // The removed axis is hidden but still alive, because undo must be able to put it back.
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(plotArea.GetRenderSets().isEmpty());
    // A render set outside the plot area stops tracking its renderers, and undo switches tracking
    // on again.
    EXPECT_FALSE(renderSet->GetRendererTracking());

    undo.MainStack().undo();
    ASSERT_EQ(plotArea.GetRightAxes().size(), 1);
    EXPECT_EQ(plotArea.GetRightAxes().first(), right);
    EXPECT_TRUE(right->isVisible());
    EXPECT_EQ(plotArea.GetRenderSets(), QList<ZRenderSet*>({renderSet}));
    EXPECT_TRUE(renderSet->GetRendererTracking());
}

TEST(ZPlotAreaAxesTest, OriginSnapIsOffWhileSeveralDependentAxesShareTheMaster)
{
    TestPlotArea plotArea(nullptr, nullptr);
    FixedAxis* master = AddLeftAxis(plotArea, 30.0);
    EXPECT_TRUE(master->GetOriginSnapEnabled());
    // Set on the master before the second axis exists, to show that an added axis takes over the
    // master's mechanism.
    master->mAutomaticScalingMechanism = IAxisBehaviorControl::Slide;

    FixedAxis* second = AddLeftAxis(plotArea, 30.0);
    EXPECT_FALSE(master->GetOriginSnapEnabled());
    EXPECT_FALSE(second->GetOriginSnapEnabled());
    EXPECT_EQ(second->mAutomaticScalingMechanism, IAxisBehaviorControl::Slide);
    EXPECT_EQ(plotArea.GetMasterDependentAxis(), master);
    EXPECT_EQ(plotArea.GetDataArea()->GetControllingVerticalAxis(), master);

    ZAxisUsage usage(&plotArea, ZAxisUsage::LeftDependentAxis, 1);
    EXPECT_EQ(plotArea.RemoveVerticalAxis(usage), second);
    // With one dependent axis left, the snap comes back without a further call.
    EXPECT_TRUE(master->GetOriginSnapEnabled());
    EXPECT_FALSE(second->HasLinearAxisCustomer(&plotArea));

    ZAxisUsage outOfRange(&plotArea, ZAxisUsage::LeftDependentAxis, 5);
    // Index 5 lies beyond the single remaining axis: the answer is null and nothing is removed.
    EXPECT_EQ(plotArea.RemoveVerticalAxis(outOfRange), nullptr);
    // RemoveVerticalAxis hands the axis over to its caller, who must delete it; axes still in the
    // plot area are deleted with it.
    delete second;
}

TEST(ZPlotAreaAxesTest, RemovingTheMasterHandsTheDataAreaToTheNextAxis)
{
    TestPlotArea plotArea(nullptr, nullptr);
    FixedAxis* left = AddLeftAxis(plotArea, 30.0);
    // Allocated with new because the plot area takes ownership of an axis that is added to it.
    auto* right = new FixedAxis(&plotArea, false, 30.0);
    plotArea.AddVerticalAxis(right, ZAxisUsage(&plotArea, ZAxisUsage::RightDependentAxis, 0));

    ZAxisUsage usage = plotArea.GetAxisUsage(*left);
    EXPECT_EQ(plotArea.RemoveVerticalAxis(usage), left);
    // The left side is now empty, so the first axis on the right becomes master and controls the
    // data area.
    EXPECT_EQ(plotArea.GetMasterDependentAxis(), right);
    EXPECT_EQ(plotArea.GetDataArea()->GetControllingVerticalAxis(), right);
    delete left;
}

TEST(ZPlotAreaAxesTest, LocksChooseTheSynchronisationMode)
{
    TestPlotArea plotArea(nullptr, nullptr);
    UseFixedHorizontalAxis(plotArea);
    FixedAxis* master = AddLeftAxis(plotArea, 30.0);
    FixedAxis* follower = AddLeftAxis(plotArea, 30.0);

    plotArea.SetLockOrigin(true);
    EXPECT_EQ(plotArea.GetDependentAxesSynchronizationMode(), ZLinearAxisEnums::SameZeroPixel);
    // The lock on scales outranks the lock on the origin, so the mode changes although the origin
    // stays locked. Releasing the origin lock afterwards changes nothing.
    plotArea.SetLockAllAxisScales(true);
    EXPECT_EQ(plotArea.GetDependentAxesSynchronizationMode(), ZLinearAxisEnums::SameScale);
    EXPECT_EQ(follower->mSynchronizationMode, ZLinearAxisEnums::SameScale);
    plotArea.SetLockOrigin(false);
    EXPECT_EQ(plotArea.GetDependentAxesSynchronizationMode(), ZLinearAxisEnums::SameScale);

    // Scales locked together: the follower copies the master's range.
    ASSERT_TRUE(master->SetUnitMinimumAndMaximumValues(-3.0, 12.0));
    EXPECT_DOUBLE_EQ(follower->GetUnitMinimum(), master->GetUnitMinimum());
    EXPECT_DOUBLE_EQ(follower->GetUnitMaximum(), master->GetUnitMaximum());

    plotArea.SetLockAllAxisScales(false);
    EXPECT_EQ(plotArea.GetDependentAxesSynchronizationMode(), ZLinearAxisEnums::NotSynchronized);
    EXPECT_EQ(follower->mSynchronizationMode, ZLinearAxisEnums::NotSynchronized);
    // The follower keeps its link to the master even while unsynchronised; only the mode decides
    // whether ranges are copied.
    EXPECT_EQ(follower->GetMasterSynchronizedAxis(), master);
    ASSERT_TRUE(master->SetUnitMinimumAndMaximumValues(0.0, 1.0));
    // The master's maximum is now 1, while the follower keeps the 12 it copied under the lock.
    EXPECT_DOUBLE_EQ(follower->GetUnitMaximum(), 12.0);
}

TEST(ZPlotAreaAxesTest, DestructionTellsTheOwnerFirstThenDeletesTheAxesInOrder)
{
    RecordingOwner owner;
    // Created with new so that the test can delete it while the owner is still there to read.
    auto* plotArea = new TestPlotArea(nullptr, &owner);
    UseFixedHorizontalAxis(*plotArea);
    // There is no dependent axis yet, so the two calls fill one side each.
    plotArea->RequestCreateDependentAxis();
    plotArea->RequestCreateDependentAxis();
    ASSERT_EQ(plotArea->GetRenderSets().size(), 2);
    // The destroyed signal of each axis writes its name. The name is copied into the lambda, as
    // the parameter is gone by the time the signal comes.
    auto note = [&owner](ZLinearAxis* axis, const QString& name)
    { QObject::connect(axis, &QObject::destroyed, [&owner, name] { owner.journal << name; }); };
    note(plotArea->GetHorizontalAxis(), "horizontal");
    note(plotArea->GetLeftAxes().first(), "left");
    note(plotArea->GetRightAxes().first(), "right");
    owner.journal.clear();

    delete plotArea;
    // The owner hears of the destruction while all three axes still exist; then the horizontal
    // axis goes, then the left, then the right.
    EXPECT_EQ(owner.journal, QStringList({"destroyed", "horizontal", "left", "right"}));
}

TEST(ZPlotAreaBehaviorTest, ChoiceOfAxesDecidesWhichAxesTakeASetting)
{
    TestPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = plotArea.GetHorizontalAxis();
    FixedAxis* master = AddLeftAxis(plotArea, 30.0);
    FixedAxis* second = AddLeftAxis(plotArea, 30.0);

    plotArea.SetScalingLocked(IPlotAreaBehaviorControl::AllAxes, true);
    EXPECT_TRUE(horizontal->GetScalingLocked());
    EXPECT_TRUE(master->GetScalingLocked());
    // AllAxes means the horizontal axis and the master here; a further dependent axis is not set
    // directly.
    EXPECT_FALSE(second->GetScalingLocked());
    EXPECT_TRUE(plotArea.AnyAxisHasScalingLocked());

    {
        KavriTest::MessageLogCapture log;
        // Reading needs one particular axis, so AllAxes is refused with a log line and false,
        // although both axes are locked.
        EXPECT_FALSE(plotArea.GetScalingLocked(IPlotAreaBehaviorControl::AllAxes));
        EXPECT_EQ(log.Lines(), QStringList({"AffectedAxisChoice is not valid for this request"}));
    }
    {
        KavriTest::MessageLogCapture log;
        plotArea.SetNumberOfMinorDivisions(IPlotAreaBehaviorControl::IndependentAxis, 4.0);
        EXPECT_DOUBLE_EQ(horizontal->GetNumberOfMinorDivisions(), 4.0);
        EXPECT_DOUBLE_EQ(master->GetNumberOfMinorDivisions(), 10.0);
        EXPECT_DOUBLE_EQ(plotArea.GetMinimumAllowableUnitValue(
                             static_cast<IPlotAreaBehaviorControl::AffectedAxisChoice>(3)),
                         0.0);
        // One line for two calls: the valid setter logs nothing, and the read with choice 3 logs
        // and answers 0.0.
        EXPECT_EQ(log.Lines(), QStringList({"AffectedAxisChoice is not valid for this request"}));
    }
}

TEST(ZPlotAreaBehaviorTest, AutoScalingBehaviourReachesEveryAxis)
{
    TestPlotArea plotArea(nullptr, nullptr);
    ZLinearAxis* horizontal = plotArea.GetHorizontalAxis();
    FixedAxis* master = AddLeftAxis(plotArea, 30.0);
    FixedAxis* second = AddLeftAxis(plotArea, 30.0);
    IAxisBehaviorControl::AutomaticScalingMechanism mechanism = IAxisBehaviorControl::NoAutomaticScaling;

    plotArea.OnAutoScalingBehaviorWhenDataPointChangesModified(
        IPlotAreaBehaviorControl::AutoScaleWidenDependentSlideIndependent);
    EXPECT_EQ(master->mAutomaticScalingMechanism, IAxisBehaviorControl::WidenToData);
    // Unlike the scaling lock above, this setting reaches the dependent axes beyond the master
    // too.
    EXPECT_EQ(second->mAutomaticScalingMechanism, IAxisBehaviorControl::WidenToData);
    EXPECT_EQ(horizontal->mAutomaticScalingMechanism, IAxisBehaviorControl::Slide);
    // False tells that the axes disagree, here WidenToData against Slide. The out parameter is
    // written all the same, with the mechanism of the dependent axes.
    EXPECT_FALSE(plotArea.GetAxisAutoScalingBehaviorWhenDataPointChanges(IPlotAreaBehaviorControl::AllAxes,
                                                                         mechanism));
    EXPECT_EQ(mechanism, IAxisBehaviorControl::WidenToData);

    plotArea.OnAutoScalingBehaviorWhenDataPointChangesModified(
        static_cast<IPlotAreaBehaviorControl::AutoScalingBehaviors>(7));
    // The value 7 ends up as WidenToData on the horizontal axis too, so the axes agree and the
    // query below answers true.
    EXPECT_EQ(horizontal->mAutomaticScalingMechanism, IAxisBehaviorControl::WidenToData);
    EXPECT_TRUE(plotArea.GetAxisAutoScalingBehaviorWhenDataPointChanges(IPlotAreaBehaviorControl::AllAxes,
                                                                        mechanism));
    EXPECT_EQ(mechanism, IAxisBehaviorControl::WidenToData);

    // Only the dependent side changes; the horizontal axis keeps WidenToData from the step before.
    plotArea.SetAxisAutoScalingBehaviorWhenDataPointChanges(IPlotAreaBehaviorControl::DependentAxes,
                                                            IAxisBehaviorControl::Page);
    EXPECT_EQ(second->mAutomaticScalingMechanism, IAxisBehaviorControl::Page);
    EXPECT_EQ(horizontal->mAutomaticScalingMechanism, IAxisBehaviorControl::WidenToData);
}
