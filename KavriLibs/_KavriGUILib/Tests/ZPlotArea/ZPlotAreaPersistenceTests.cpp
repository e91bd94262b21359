/*
 * Writes a plot area into an XML document, reads documents back into one, and compares the result
 * with a golden file or with the state the restore leaves. The fixture supplies a prepared plot
 * area and its recording owner; Save and Parse turn it into bytes and bytes into an element. Both
 * directions work on the parent element, under which the plot area has a child of its own.
 */
#include "DomUtils.h"
#include "SourcePath.h"
#include "ZPlotArea/PlotAreaTestSupport.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace PlotAreaTest;

namespace
{
// The golden file is also the seed of the plot-area fuzz target.
const char* const kGoldenFile = "fuzz/corpus/plot_area_element/two_left_axes_two_render_sets.xml";

QStringList CurveFitMenu()
{
    return {"Proportional", "Linear", "Quadratic", "Polynomial", "Power", "Inverse"};
}

// A plot area as the game builds it: its horizontal axis and a first render set, the owner's menu made.
class ZPlotAreaPersistenceTest : public ::testing::Test
{
protected:
    ZPlotAreaPersistenceTest() : plotArea(nullptr, &owner)
    {
        UseFixedHorizontalAxis(plotArea);
        plotArea.AddRecordingRenderSet();
        ZCheckListWithStateType list;
        list.mNames = CurveFitMenu();
        plotArea.SetCurveFitCheckList(list);
    }

    QByteArray Save(ZPlotArea& plot)
    {
        QDomDocument document;
        QDomElement workspace = document.createElement("Workspace");
        document.appendChild(workspace);
        plot.SaveAttributes(workspace);
        return DomUtils::ToByteArray(document, 1);
    }

    // The document stays in a member, so the returned element still belongs to a live document;
    // the next call replaces it. EXPECT is used because ASSERT needs a void function, so a
    // malformed text is reported and the test runs on.
    QDomElement Parse(const QByteArray& bytes)
    {
        EXPECT_TRUE(mDocument.setContent(bytes));
        return mDocument.documentElement();
    }

    // Must stay above plotArea, which receives its address: members are destroyed in reverse
    // order, so the owner outlives the plot area.
    RecordingOwner owner;
    RecordingPlotArea plotArea;

private:
    QDomDocument mDocument;
};

// Render sets number themselves across the whole program run: the number depends on the tests run before.
QByteArray WithoutInstanceNumbers(QByteArray saved)
{
    // ZRSInstanceIdentifier="17" becomes ZRSInstanceIdentifier="#", so two documents that differ
    // only in these numbers compare equal.
    return QString::fromUtf8(saved)
        .replace(QRegularExpression(QStringLiteral("ZRSInstanceIdentifier=\"\\d+\"")),
                 QStringLiteral("ZRSInstanceIdentifier=\"#\""))
        .toUtf8();
}

QByteArray Golden()
{
    QFile file(KavriTest::SourcePath(kGoldenFile));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kGoldenFile;
    return file.readAll();
}
} // namespace

TEST_F(ZPlotAreaPersistenceTest, SavesBehavioursCountsLocksCurveFitsAndRenderSetsInOrder)
{
    plotArea.AddRecordingRenderSet();
    plotArea.SetLockOrigin(true);
    ZCheckListWithStateType list = plotArea.GetCurveFitCheckList();
    // Key 4 is set before key 1, and key 2 holds an explicit false, so the comparison also covers
    // the order of the keys and an unchecked entry.
    list.mStates[4] = true;
    list.mStates[1] = true;
    list.mStates[2] = false;
    plotArea.SetCurveFitCheckList(list);

    const QByteArray saved = Save(plotArea);
    // KAVRI_WRITE_GOLDEN=1 rewrites the golden file after a deliberate change of the format.
    if (qEnvironmentVariableIsSet("KAVRI_WRITE_GOLDEN"))
    {
        // The block closes the file before Golden reads it again, so a rewriting run compares the
        // output with itself and cannot fail on a changed format.
        QFile file(KavriTest::SourcePath(kGoldenFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(saved);
    }
    EXPECT_EQ(WithoutInstanceNumbers(saved), WithoutInstanceNumbers(Golden()));
}

TEST_F(ZPlotAreaPersistenceTest, WhatItSavesReadsBackIntoTheSameDocument)
{
    QDomElement workspace = Parse(Golden());
    plotArea.RestoreAttributes(workspace);

    EXPECT_EQ(plotArea.GetLeftAxes().size(), 2);
    // The fixture already had one render set, so two means that the restore does not simply add
    // the document's two to it.
    EXPECT_EQ(plotArea.GetRenderSets().size(), 2);
    EXPECT_TRUE(plotArea.GetLockOrigin());
    EXPECT_EQ(owner.journal.filter("primary source").size(), 2);
    // Compared without masking: the instance numbers of the render sets must come back from the
    // document as well.
    EXPECT_EQ(Save(plotArea), Golden());
}

TEST_F(ZPlotAreaPersistenceTest, MissingValuesReadAsZeroAndCheckedFitsOnlyAccumulate)
{
    // Starts from a behaviour other than NoAutoScaling, so the value expected below can only come
    // from the restore.
    plotArea.OnAutoScalingBehaviorWhenDataPointChangesModified(
        IPlotAreaBehaviorControl::AutoScaleWidenToData);
    ZCheckListWithStateType list = plotArea.GetCurveFitCheckList();
    list.mStates[2] = true;
    plotArea.SetCurveFitCheckList(list);
    // The curve fit is stored by type here, and type 13 arrives as menu key 1. Key 2 was checked
    // beforehand and the document does not name it, yet it stays checked, which gives {1, 2}.
    QDomElement workspace = Parse("<Workspace><ZPlotArea ZPASavedCurveFitTypeNotMenuIndex=\"1\">"
                                  "<ZPACurveFitSelections ZPACurveFitState=\"TRUE\">"
                                  "<ZPACurveFitChecked ZPACurveFitType=\"13\"/></ZPACurveFitSelections>"
                                  "</ZPlotArea></Workspace>");

    plotArea.RestoreAttributes(workspace);
    // The second pass shows that repeating a restore neither clears key 2 nor changes the result.
    plotArea.RestoreAttributes(workspace);

    EXPECT_EQ(plotArea.GetAutoScalingBehaviorWhenDataPointChanges(), IPlotAreaBehaviorControl::NoAutoScaling);
    EXPECT_EQ(plotArea.GetHorizontalAxis()->mAutomaticScalingMechanism,
              IAxisBehaviorControl::NoAutomaticScaling);
    EXPECT_TRUE(plotArea.GetShowCurveFits());
    QList<int> checked;
    for (auto entry = plotArea.GetCurveFitCheckList().mStates.cbegin();
         entry != plotArea.GetCurveFitCheckList().mStates.cend(); ++entry)
    {
        // An entry can be present with a false state, so the keys are filtered by value.
        if (entry.value())
            checked << entry.key();
    }
    EXPECT_EQ(checked, QList<int>({1, 2}));
    EXPECT_EQ(plotArea.GetLeftAxes().size(), 1) << "a smaller count removes no axis";
}

TEST_F(ZPlotAreaPersistenceTest, AxisCountsFromADocumentAreBounded)
{
    const struct
    {
        const char* left;
        const char* right;
        int leftAxes;
        int rightAxes;
    } rows[] = {{"2000000000", "-4", ZPlotArea::MaximumRestoredAxesPerSide, 0}, {"3", "x", 3, 0}};
    // 2000000000 is cut to the maximum, -4 and the non-number x both give 0, and 3 passes
    // unchanged.
    for (const auto& row : rows)
    {
        // Each row needs a fresh plot area, since restoring a smaller count leaves the axes of the
        // row before in place.
        RecordingPlotArea plot(nullptr, nullptr);
        QDomElement workspace = Parse(QStringLiteral("<W><ZPlotArea ZPALeftSideDependentAxisCount=\"%1\" "
                                                     "ZPARightSideDependentAxisCount=\"%2\"/></W>")
                                          .arg(row.left, row.right)
                                          .toUtf8());
        plot.RestoreAttributes(workspace);
        EXPECT_EQ(plot.GetLeftAxes().size(), row.leftAxes) << row.left;
        EXPECT_EQ(plot.GetRightAxes().size(), row.rightAxes) << row.right;
    }
}

TEST_F(ZPlotAreaPersistenceTest, AnOlderDocumentsCurveFitsGoThroughTheOwnersMapping)
{
    QDomDocument document;
    QDomElement workspace = document.createElement("W");
    document.appendChild(workspace);
    QDomElement element = document.createElement("ZPlotArea");
    workspace.appendChild(element);
    // The element holds no curve-fit selections yet, so the owner is asked to initialise them.
    plotArea.RestoreAttributes(workspace);
    EXPECT_EQ(owner.journal.filter("curve fits initialised").size(), 1);

    ZCheckListWithStateType saved;
    saved.mNames = QStringList({"a", "b", "c"});
    saved.mStates[2] = true;
    saved.mEnabled = true;
    // The element is still attached to the workspace, so the next restore finds the list. Without
    // the attribute that marks stored types, key 2 goes through the owner's mapping and comes out
    // as 102, and the owner is not asked to initialise again.
    DomUtils::WriteCheckListWithStateType(element, "ZPACurveFitSelections", saved);
    plotArea.RestoreAttributes(workspace);
    EXPECT_TRUE(plotArea.GetCurveFitCheckList().mStates.value(102));
    EXPECT_TRUE(plotArea.GetShowCurveFits());
    EXPECT_EQ(owner.journal.filter("curve fits initialised").size(), 1);
}
