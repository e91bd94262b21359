/*
 * Checks what the plot area puts on the undo stack when a user asks for a change, and what the
 * change does to its render sets and owner. A request goes to the plot area, which pushes a
 * command or a macro, and the push carries the change out at once. The recording doubles write
 * each call they receive into a journal, so a test compares the command texts on one side with the
 * journal on the other. Several tests then undo and look at the state again. The fixture supplies
 * one plot area with two render sets, seen in the journal as rs0 and rs1.
 */
#include "AttachedUndoStack.h"
#include "ZHWResourceInfo.h"
#include "ZPlotArea/PlotAreaTestSupport.h"
#include "ZRedoUndoPlotAreaCurveFitUpdate.h"

#include <gtest/gtest.h>

using namespace PlotAreaTest;

namespace
{
// The texts of the commands a macro holds, in order.
QStringList ChildTexts(const QUndoCommand* macro)
{
    // A macro keeps its parts as child commands, so reading their texts by index gives the order
    // in which they run on redo; undo runs them backwards.
    QStringList texts;
    for (int i = 0; i < macro->childCount(); ++i)
        texts << macro->child(i)->text();
    return texts;
}

// The members are built in the order of their declaration: the plot area takes the owner's address
// and so comes after it, and on the way out it is destroyed first.
class ZPlotAreaCommandsTest : public ::testing::Test
{
protected:
    ZPlotAreaCommandsTest() : plotArea(nullptr, &owner)
    {
        // The axis belongs to the plot area; the fixture keeps a plain pointer, which is dangling
        // once a test deletes the horizontal axis.
        horizontal = UseFixedHorizontalAxis(plotArea);
        plotArea.AddRecordingRenderSet();
        plotArea.AddRecordingRenderSet();
        // Building the plot and adding render sets can leave entries behind, so both journals
        // start empty and a test sees just what its own requests cause.
        plotArea.journal.clear();
        owner.journal.clear();
    }
    // Ends the shared resource instance after each test, so the next one starts with a new
    // instance. This body runs before the members are destroyed, so the plot area still exists at
    // that moment.
    ~ZPlotAreaCommandsTest() override { ZHWResourceInfo::FreeInstance(); }

    KavriTest::AttachedUndoStack undo;
    RecordingOwner owner;
    RecordingPlotArea plotArea;
    ZLinearAxis* horizontal = nullptr;
};
} // namespace

// A request names a data set, and every render set gets a child in the same macro, so one undo
// step covers them all.
TEST_F(ZPlotAreaCommandsTest, VisibilityAndLockRequestsAreOneMacroOverEveryRenderSet)
{
    const struct
    {
        unsigned int kind;
        bool hideOrLock;
        bool lock;
        // The kind selects the wording, and 7 stands for a kind without a phrase of its own, which
        // reads as data stream. For a visibility row, true means hide.
        const char* text;
    } rows[] = {{ZAvailableDataSetListItem::RunOfData, true, false, "ZPA Hide this run of data: Run 2"},
                {ZAvailableDataSetListItem::UserEnteredDataSet, false, false,
                 "ZPA Show this user entered data set: Run 2"},
                {7, true, false, "ZPA Hide data stream: Run 2"},
                {ZAvailableDataSetListItem::RunOfData, true, true, "ZPA Lock this run of data: Run 2"},
                {7, false, true, "ZPA Unlock data stream: Run 2"}};
    for (const auto& row : rows)
    {
        // The stack is emptied for each row, so the macro of that row is the one at index 0.
        undo.MainStack().clear();
        plotArea.journal.clear();
        const ZAvailableDataSetListItem item(row.kind, ZData::InvalidSetID, QStringLiteral("Run 2"));
        if (row.lock)
            plotArea.UserRequestedChangeLockOfMatchingRenderers(item, row.hideOrLock);
        else
            plotArea.UserRequestedChangeVisibilityOfMatchingRenderers(item, !row.hideOrLock);

        ASSERT_EQ(undo.MainStack().count(), 1) << row.text;
        EXPECT_EQ(undo.MainStack().text(0), row.text);
        const QString what = QStringLiteral("%1 Run 2 %2 1")
                                 .arg(row.lock ? "lock" : "show")
                                 .arg(row.lock ? row.hideOrLock : !row.hideOrLock);
        EXPECT_EQ(plotArea.journal, QStringList({"rs0: " + what, "rs1: " + what}));
    }
}

// The text is put together from the kind of change and the choice of axis. The amount 0.25 appears
// in it only when the offset is set; the rows that increment leave it out.
TEST_F(ZPlotAreaCommandsTest, OffsetTextsFollowTheChangeAndTheAxisChoice)
{
    const struct
    {
        int choice;
        int change;
        const char* text;
    } rows[] = {{0, 1, "ZPA Set Both Offsets to 0.25"},
                {3, 0, "ZPA Unexpected Axis for Offset"},
                {2, 2, "ZPA Increment Independent Offset"},
                {0, 3, "ZPA Increment Both Offsets"},
                {1, 4, ""}};
    for (const auto& row : rows)
    {
        undo.MainStack().clear();
        plotArea.journal.clear();
        plotArea.UserRequestedChangeOfOffsetToActiveRenderers(
            static_cast<IPlotAreaBehaviorControl::AffectedAxisChoice>(row.choice),
            static_cast<IPlotAreaUndoableControls::RendererOffSetChange>(row.change), 0.25);
        ASSERT_EQ(undo.MainStack().count(), 1);
        EXPECT_EQ(undo.MainStack().text(0), row.text);
        EXPECT_EQ(plotArea.journal.size(), 2) << "every render set is asked";
    }
}

// The plot's own check list is the first child of the macro and the render sets follow, so an
// undo, which runs backwards, puts the check list back last.
TEST_F(ZPlotAreaCommandsTest, ACurveFitChangeRecordsTheCheckListBeforeTheRenderSetsAndUndoesItToo)
{
    ZCheckListWithStateType list;
    list.mNames = QStringList({"Linear", "Quadratic"});
    list.mStates[1] = true;
    list.mEnabled = true;

    plotArea.UserRequestedChangeOfCurveFitToActiveRenderers(LinearFit, true, list);
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0), "ZPA Add Curve Fit: ZPA CurvefitLinearFit ");
    const QUndoCommand* macro = undo.MainStack().command(0);
    ASSERT_EQ(macro->childCount(), 3);
    // The first child is recognised by its type, since its text is not part of what is pinned; the
    // comparison of texts therefore starts at the second child.
    EXPECT_NE(dynamic_cast<const ZRedoUndoPlotAreaCurveFitUpdate*>(macro->child(0)), nullptr);
    EXPECT_EQ(ChildTexts(macro).mid(1), QStringList({"rs0: curve fit 1 1 1", "rs1: curve fit 1 1 1"}));
    EXPECT_TRUE(plotArea.GetShowCurveFits());
    EXPECT_TRUE(plotArea.GetCurveFitCheckList().mStates.value(1));

    undo.MainStack().undo();
    EXPECT_FALSE(plotArea.GetShowCurveFits());
    EXPECT_FALSE(plotArea.GetCurveFitCheckList().mEnabled);
    // value(1) gives false for an entry that is not there, so this holds whether undo clears the
    // entry or removes it.
    EXPECT_FALSE(plotArea.GetCurveFitCheckList().mStates.value(1));

    plotArea.UserRequestedChangeOfCurveFitVisibilityToActiveRenderers(list);
    // The undone macro is dropped from the stack when a new command is pushed, so the new one
    // takes index 0.
    EXPECT_EQ(undo.MainStack().text(0), "ZPA Show Curvefits for active data");
    EXPECT_EQ(ChildTexts(undo.MainStack().command(0)),
              QStringList({"rs0: curve fits shown 1", "rs1: curve fits shown 1"}));
    EXPECT_FALSE(plotArea.GetShowCurveFits()) << "only the check-list record changes the plot's own setting";
}

// The undo expects the value that a newly built plot area starts with.
TEST_F(ZPlotAreaCommandsTest, TheNewDataSetBehaviourIsItsOwnUndoStep)
{
    plotArea.UndoableSetBehaviorWhenNewDataSetAdded(IPlotAreaBehaviorControl::ShowAllDataSets);
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0), "UndoableSetBehaviorWhenNewDataSetAdded");
    EXPECT_EQ(plotArea.GetBehaviorWhenNewDataSetAdded(), IPlotAreaBehaviorControl::ShowAllDataSets);
    undo.MainStack().undo();
    EXPECT_EQ(plotArea.GetBehaviorWhenNewDataSetAdded(),
              IPlotAreaBehaviorControl::DoNotAddNewDataSetsAutomatically);
}

TEST_F(ZPlotAreaCommandsTest, AMeasurementChangeOfTheHorizontalAxisIsOneMacroThatUndoesTheScaleToo)
{
    // A request on a dependent axis records nothing here; only the horizontal axis leads to a
    // macro.
    ZLinearAxis* dependent = plotArea.GetLeftAxes().first();
    ZDataToken requested = ZDataToken::EMPTY_TOKEN;
    ZDataToken current = ZDataToken::EMPTY_TOKEN;
    plotArea.UserRequestedChangeOfDisplayedMeasurement(*dependent, requested, current);
    EXPECT_EQ(undo.MainStack().count(), 0);

    const double minimum = horizontal->GetUnitMinimum();
    const double maximum = horizontal->GetUnitMaximum();
    plotArea.UserRequestedChangeOfDisplayedMeasurement(*horizontal, requested, current);
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().text(0),
              "ZPA Change Independent Axis from 'Uninitialized Independent Source' to 'Unknown Data Source'");
    // Only the first two children are compared, so the macro may hold further records after those
    // of the render sets.
    EXPECT_EQ(ChildTexts(undo.MainStack().command(0)).mid(0, 2),
              QStringList({"rs0: independent measurement", "rs1: independent measurement"}));
    EXPECT_EQ(owner.journal, QStringList({"independent measurement"}));
    EXPECT_EQ(plotArea.GetIndependentAxisMeasurementName(), "Unknown Data Source");

    // Moves the scale outside the macro. The undo must therefore bring back the range remembered
    // from before the change, not merely leave the axis alone.
    horizontal->SetUnitMinimumAndMaximumValues(-50.0, 50.0);
    undo.MainStack().undo();
    EXPECT_EQ(horizontal->GetUnitMinimum(), minimum);
    EXPECT_EQ(horizontal->GetUnitMaximum(), maximum);
}

// Unlike the measurement change, this is a single command that tells the render sets and the owner
// itself, once on redo and again on undo.
TEST_F(ZPlotAreaCommandsTest, AUnitChangeIsOneRecordThatTheRenderSetsFollow)
{
    plotArea.UserRequestedChangeOfUnitOfMeasure(*horizontal, ZData::UnitType::Minutes);
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(
        undo.MainStack().text(0),
        QStringLiteral("ZPA Change Independent Axis Unit of Measure for 'Uninitialized Independent Source' "
                       "from '' to '%1'")
            .arg(ZHWResourceInfo::Instance()->GetLocalizedUnitName(ZData::UnitType::Minutes)));
    // The journal prints the unit as its number: 259 for the minutes requested, and 0 after the
    // undo.
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: unit 259", "rs1: unit 259"}));
    EXPECT_EQ(owner.journal, QStringList({"unit 259"}));

    // Without a bundle on the axis the unit before the change counts as none.
    undo.MainStack().undo();
    EXPECT_EQ(plotArea.journal.mid(2), QStringList({"rs0: unit 0", "rs1: unit 0"}));
}

// The token is the same in both halves, so the presence of the axis decides whether the render
// sets hear of it.
TEST_F(ZPlotAreaCommandsTest, AnAdapterChangeNeedsTheHorizontalAxis)
{
    const ZAdapterToken smoothing = ZAdapterToken::CreateEditSmoothSpanAdapterToken(5);
    plotArea.UserRequestedAdapterChange(*horizontal, smoothing);
    EXPECT_EQ(undo.MainStack().text(0), "!Adapter Change!");
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: adapter", "rs1: adapter"}));

    plotArea.journal.clear();
    // Fetched before the deletion, because the second request needs an axis that still exists.
    ZLinearAxis* dependent = plotArea.GetLeftAxes().first();
    plotArea.DeleteHorizontalAxis();
    plotArea.UserRequestedAdapterChange(*dependent, smoothing);
    // Running undo and redo as well shows that no render set is reached later through a command on
    // the stack.
    undo.MainStack().undo();
    undo.MainStack().redo();
    EXPECT_TRUE(plotArea.journal.isEmpty());
}

// Each render set pushes its own command, which makes two undo steps for one request, unlike the
// requests above.
TEST_F(ZPlotAreaCommandsTest, SmoothingAndAreaRequestsGoToEachRenderSetWithoutAMacro)
{
    plotArea.UserRequestedChangeOfSmoothingToActiveRenderers(5);
    EXPECT_EQ(undo.MainStack().count(), 2);
    EXPECT_EQ(plotArea.journal, QStringList({"rs0: smoothing 5", "rs1: smoothing 5"}));

    // A plot without render sets pushes nothing, so the count stays at the 2 from the first plot;
    // both plots share the attached stack.
    RecordingPlotArea empty(nullptr, nullptr);
    empty.UserRequestedChangeOfSmoothingToActiveRenderers(5);
    empty.UserRequestedChangeOfShowAreaUnderCurve(true);
    EXPECT_EQ(undo.MainStack().count(), 2);
}
