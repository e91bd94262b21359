/*
 * Plays the game's objects through recordings and checks them as experiment control changes state.
 * A run goes from Idle straight to Recording, or through Waiting if a start condition was armed
 * before StartRecording; FeedWalk then supplies the samples, and StopActivity or a stop condition
 * leads back to Idle. The clock and the digits follow these changes by starting and stopping their
 * own timers. Further tests render the whole screen into an image, or check the graph's data
 * sources, its undo step and the names of targets.
 */
#include "CalculationExpressionTestDouble.h"
#include "ICondition.h"
#include "IDataBundle2D.h"
#include "IDataTimer.h"
#include "IExperimentSettings.h"
#include "KJAppearance.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "KJProfileSet.h"
#include "KJRenderSet.h"
#include "KJTwoDimensionDataRender.h"
#include "KinejumpView.h"
#include "RecordingRoadSupport.h"
#include "ZDataArea.h"
#include "ZModelRangeMeasurement.h"
#include "ZTextElement.h"
#include "AttachedUndoStack.h"
#include "ZLinearAxis.h"
#include "ZLocaleSettings.h"
#include "ZModuleInstance.h"
#include "ZResourceManager.h"
#include "ZUndoStack.h"
#include <QDir>
#include <cmath>
#include <QUndoStack>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using ExperimentControls::State;

namespace
{
// The numbers under which Hardware() looks up the sensor's measurements.
constexpr int kPositionMeasurement = 1;
constexpr int kVelocityMeasurement = 2;
constexpr int kAccelerationMeasurement = 3;

// The game on the record road: the motion sensor of the data logger, experiment control and the
// repository are the real ones.
class KJGameRoadTest : public RecordingRoad::RoadFixture
{
protected:
    Vorlan::IMeasurement* Hardware(int id) const { return motion->FindMeasurement(id); }

    // The built-in activity's count-down: the data timer runs from -3 s to 0 s while experiment control
    // waits.
    void ArmCountDown()
    {
        // Has to be called before StartRecording. With this condition armed control enters Waiting
        // first; without it, it goes directly to Recording and the clock has nothing to show.
        const ExperimentUID timer = repo->GetDataTimer()->GetDataSourceID();
        RecordingRoad::RoadArm(*settings->GetStartCondition(), timer, 3.0, 3.0);
    }
};
} // namespace

TEST_F(KJGameRoadTest, AProfileSetFindsTheSensorsMeasurementsAndLetsOnlyTheMatchedOneDeliver)
{
    // The first list holds the position challenges and the second the velocity ones. The set
    // starts on position, so the other two measurements are suppressed from the beginning.
    KJProfileSet set(motion->GetEUID(), {KJProfile()}, {KJProfile()});
    EXPECT_EQ(set.GetPositionId(), Hardware(kPositionMeasurement)->GetEUID());
    EXPECT_EQ(set.GetVelocityId(), Hardware(kVelocityMeasurement)->GetEUID());
    EXPECT_EQ(set.GetAccelerationId(), Hardware(kAccelerationMeasurement)->GetEUID());
    EXPECT_FALSE(Hardware(kPositionMeasurement)->IsDataSuppressed());
    EXPECT_TRUE(Hardware(kVelocityMeasurement)->IsDataSuppressed());
    EXPECT_TRUE(Hardware(kAccelerationMeasurement)->IsDataSuppressed());

    // Toggling moves between position and velocity only. Acceleration stays suppressed, and the
    // second toggle leads back to the first state.
    set.ToggleMeasurement();
    EXPECT_TRUE(Hardware(kPositionMeasurement)->IsDataSuppressed());
    EXPECT_FALSE(Hardware(kVelocityMeasurement)->IsDataSuppressed());
    EXPECT_TRUE(Hardware(kAccelerationMeasurement)->IsDataSuppressed());
    set.ToggleMeasurement();
    EXPECT_FALSE(Hardware(kPositionMeasurement)->IsDataSuppressed());
    EXPECT_TRUE(Hardware(kVelocityMeasurement)->IsDataSuppressed());
}

TEST_F(KJGameRoadTest, TheClockShowsWhileExperimentControlCountsDown)
{
    ArmCountDown();
    KJCountDownClock clock;
    // Hidden at first, so that being visible later can only result from the change into Waiting.
    // The clock must also exist before StartRecording, or it would miss that change.
    clock.hide();
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    ASSERT_EQ(control->GetState(), State::Waiting);
    EXPECT_TRUE(clock.isVisible());
    // An ID of -1 means that no timer is running.
    EXPECT_NE(clock.GetTimerId(), -1);
    EXPECT_EQ(clock.GetStartThreshold(), 3.0);
    const int timer = clock.GetTimerId();

    // Another change into Waiting while the timer runs starts no second one.
    const ExperimentControls::ZExperimentControlEventArgs again(run, State::Idle, State::Waiting,
                                                                ZData::RecordingMode::Continuous, false);
    clock.OnExperimentControlStateChanged(*control, again);
    EXPECT_EQ(clock.GetTimerId(), timer);

    // The walk has 20 samples a second, as the 201 points of a ten-second run in the last test
    // show. 62 samples therefore last just over the three seconds of the count-down and carry
    // control into Recording.
    FeedWalk(0, 62);
    ASSERT_EQ(control->GetState(), State::Recording);
    EXPECT_FALSE(clock.isVisible());
    EXPECT_EQ(clock.GetTimerId(), -1);
    control->StopActivity();
}

TEST_F(KJGameRoadTest, RecordingStraightFromIdleNeverShowsTheClock)
{
    KJCountDownClock clock;
    // No start condition is armed in this test, so Waiting is skipped and the clock must stay
    // hidden with no timer.
    clock.hide();
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    ASSERT_EQ(control->GetState(), State::Recording);
    EXPECT_FALSE(clock.isVisible());
    EXPECT_EQ(clock.GetTimerId(), -1);
    control->StopActivity();
}

TEST_F(KJGameRoadTest, TheMeasuredDigitsRefreshFromTheCountDownToTheEndOfTheRun)
{
    ArmCountDown();
    KJDataDigits measured(false, nullptr);
    // A null set ID leaves the token without a particular run. Giving the token to the measured
    // digits does not start their timer; leaving Idle does.
    measured.SetDisplayedDataToken(repo->GetDataToken(position->GetDataSourceID(), ExperimentUID::Null));
    EXPECT_EQ(measured.GetRefreshTimer(), -1) << "only the score starts its timer when given a column";
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    EXPECT_NE(measured.GetRefreshTimer(), -1);
    // About 60 of these samples pass in the count-down and the remaining 20 are recorded, so there
    // is a position to show at the end.
    FeedWalk(0, 80);
    control->StopActivity();
    EXPECT_EQ(measured.GetRefreshTimer(), -1);
    EXPECT_NE(measured.GetDigitsText()->text(), measured.GetDefaultDigitsText())
        << "the last refresh on Idle shows the walk's last position";
}

TEST_F(KJGameRoadTest, TheScoreDigitsKeepTheirTimerUntilNoCalculationIsPending)
{
    // Unlike the measured digits, the score starts its timer as soon as it has a column, because a
    // calculation may still be pending once a run is over.
    KJDataDigits score(true, nullptr);
    score.SetDisplayedDataToken(repo->GetDataToken(position->GetDataSourceID(), ExperimentUID::Null));
    const int timer = score.GetRefreshTimer();
    ASSERT_NE(timer, -1);
    // A tick of another timer changes nothing.
    QTimerEvent stale(timer + 1000);
    QCoreApplication::sendEvent(&score, &stale);
    EXPECT_EQ(score.GetRefreshTimer(), timer);
    // A column that is no calculation has nothing pending: the first tick in Idle is the last.
    QTimerEvent tick(timer);
    QCoreApplication::sendEvent(&score, &tick);
    EXPECT_EQ(score.GetRefreshTimer(), -1);
}

TEST_F(KJGameRoadTest, PrinterFriendlyDigitsAreAWhiteBoxWithBlackOutlineAndText)
{
    KJAppearance appearance;
    // The digits are made once and kept through both changes of scheme, so the new colours must
    // reach an existing object. The appearance is built before them because they take their first
    // colours from it.
    KJDataDigits digits(false, nullptr);
    EXPECT_EQ(digits.GetFillBrush().color(), QColor(QStringLiteral("#447fc1")));
    EXPECT_EQ(digits.GetDigitsText()->GetTextColor(), QColor(Qt::white));
    EXPECT_EQ(digits.GetDigitsText()->font().weight(), QFont::Bold);
    appearance.SetColorAppearance(true);
    EXPECT_EQ(digits.GetFillBrush().color(), QColor(Qt::white));
    EXPECT_EQ(digits.GetOutlinePen().color(), QColor(Qt::black));
    EXPECT_EQ(digits.GetDigitsText()->GetTextColor(), QColor(Qt::black));
    EXPECT_EQ(digits.GetUnitsText()->GetTextColor(), QColor(Qt::black));
    appearance.SetColorAppearance(false);
    EXPECT_EQ(digits.GetFillBrush().color(), QColor(QStringLiteral("#447fc1")));
    EXPECT_EQ(digits.GetOutlinePen().color(), QColor(Qt::transparent));
    EXPECT_EQ(digits.GetDigitsText()->GetTextColor(), QColor(Qt::white));
}

// A model curve gets no game renderer, and the bundle made for it goes back to the repository.
TEST_F(KJGameRoadTest, AModelCurveGetsNoRendererAndItsBundleIsReleased)
{
    // The expression lives on this test's stack while the range that points to it goes to the
    // repository. That is why the last line of the test detaches it before the expression is
    // destroyed.
    KavriTest::CalculationExpressionTestDouble expression;
    expression.rangeContinuous = true;
    auto* range = new ZModelRangeMeasurement(repo, ExperimentUID(QUuid::createUuid()));
    range->SetCalculationExpression(&expression, false, false);
    // Guards the premise: a continuous range is what makes this a model curve instead of a set of
    // points.
    ASSERT_FALSE(range->IsDiscreteData());
    // The repository takes ownership here, and the plain pointer stays usable only as long as the
    // repository keeps the range.
    repo->AddDataSource(std::unique_ptr<ZData::IDataSource>(range));
    {
        QGraphicsScene scene;
        auto* plotArea = new KJPlotArea(nullptr, nullptr, nullptr, true);
        // The scene owns the plot area from here on and deletes it at the end of the block.
        scene.addItem(plotArea);
        auto* renderSet = dynamic_cast<KJRenderSet*>(plotArea->GetRenderSets().first());
        ASSERT_NE(renderSet, nullptr);
        // Counted before the attempt, so that bundles which are already in use do not matter.
        const int bundles = repo->GetLiveBundleCount();
        EXPECT_EQ(renderSet->CreateAndInsertRendererForNewDataSet(range->GetDataToken(), true), nullptr);
        // The collection comes before the second count, because a released bundle may stay in the
        // repository until then.
        repo->DoGarbageCollection();
        EXPECT_EQ(repo->GetLiveBundleCount(), bundles);
    }
    range->SetCalculationExpression(nullptr, false, false);
}

// The game screen rendered into an image after a run of the walk: the live trace pure red along its
// points, both bottom boxes in the game's blue.
TEST_F(KJGameRoadTest, TheRenderedScreenShowsTheRunInRedAndTheBoxesInBlue)
{
    KinejumpView view;
    // The size is set before the scene is built, as the layout depends on it. It equals the size
    // of the image below, so the boxes lie where the last two pixel checks expect them.
    view.resize(1000, 800);
    view.BuildGameScene();
    KJProfile profile(-3, 10, 0, 3, ExperimentUID::Null, ExperimentUID::Null, position->GetDataSourceID(), 3,
                      10);
    view.ShowProfile(profile, ExperimentUID::Null, ExperimentUID::Null);

    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    // With no count-down armed the samples are recorded from the first one on; 101 of them make
    // five seconds of walk.
    FeedWalk(0, 101);
    control->StopActivity();
    // Work that was queued during the run gets several rounds of the event loop before the
    // renderers are looked up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    KJPlotArea* plotArea = view.GetGraph()->GetPlotArea();
    ASSERT_FALSE(plotArea->GetRenderSets().isEmpty());
    const QList<ZTwoDimensionDataRender*> renderers =
        plotArea->GetRenderSets().first()->GetCurrentRenderers();
    ASSERT_FALSE(renderers.isEmpty()) << "the run's data set gets a renderer";
    // The run's trace is taken to be the last renderer, and the cast and IsLive confirm it.
    auto* live = dynamic_cast<KJTwoDimensionDataRender*>(renderers.last());
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->IsLive());

    QImage image(1000, 800, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before the painter draws on it.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Source and target have the same size, so one scene unit is one pixel and scene
        // coordinates can be used directly to look up the image.
        view.GetScene()->render(&painter, QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800));
    }
    // Kept for a person to look at; the test does not depend on whether saving works.
    image.save(QStringLiteral("KJGameRoadTest-screen.png"));

    int red = 0;
    int checked = 0;
    ZData::IDataBundle2D* bundle = live->GetDataBundle();
    // Each sample's segment to the next one, at its middle: the line covers that pixel whole (where two
    // segments meet, their antialiased ends leave the joint a shade lighter).
    for (unsigned int row = 5; row + 1 < bundle->GetAlignedDataSize(); row += 10)
    {
        ZDataValue x0;
        ZDataValue y0;
        ZDataValue x1;
        ZDataValue y1;
        QPointF from;
        QPointF to;
        // A segment is skipped if either end cannot be read, where 0 means success, or has no
        // pixel location.
        if (bundle->GetDataPoint(row, x0, y0) != 0 || bundle->GetDataPoint(row + 1, x1, y1) != 0 ||
            !live->ComputeEffectivePixelLocation(x0, y0, from) ||
            !live->ComputeEffectivePixelLocation(x1, y1, to))
            continue;
        const QPointF scene = live->mapToScene((from + to) / 2);
        // Rounding down gives the pixel that contains the point, since pixel n covers the range
        // from n to n + 1.
        const QPoint at(int(std::floor(scene.x())), int(std::floor(scene.y())));
        ++checked;
        if (image.pixelColor(at) == QColor(Qt::red))
            ++red;
    }
    // Without this minimum a loop that skipped all segments would pass, as 0 equals 0.
    ASSERT_GT(checked, 5);
    EXPECT_EQ(red, checked);
    const QColor blue(QStringLiteral("#447fc1"));
    // Both spots lie near the outer lower corners of the boxes, which span x from 0 to 280 and
    // from 720 to 1000 and end at y = 799.
    EXPECT_EQ(image.pixelColor(20, 790), blue);
    EXPECT_EQ(image.pixelColor(980, 790), blue);
}

namespace
{
// The game's graph in a scene of its own, in the size the view gives a 1000 x 800 screen.
struct GraphInScene
{
    GraphInScene()
    {
        graph = new KJLineGraph();
        scene.addItem(graph);
        // This is the graph rectangle that KJGameLayout::ForBuild gives for a scene of that size.
        graph->setGeometry(QRectF(10, 10, 980, 652));
    }
    KJRenderSet& RenderSet() const
    {
        // Relies on the graph having a KJRenderSet in first place; the result of the cast is used
        // unchecked.
        return *dynamic_cast<KJRenderSet*>(graph->GetPlotArea()->GetRenderSets().first());
    }
    QGraphicsScene scene;
    KJLineGraph* graph = nullptr;
};

// Reduces tokens to their source IDs in the same order, so the comparisons below check the order
// as well as the content.
QList<ExperimentUID> Sources(const QList<ZDataToken>& tokens)
{
    QList<ExperimentUID> sources;
    for (const ZDataToken& token : tokens)
        sources.append(token.GetDataSourceID());
    return sources;
}
} // namespace

TEST_F(KJGameRoadTest, AChallengeWithoutATargetShowsOnlyThePlayersMeasurement)
{
    GraphInScene shown;
    // Both IDs before the measurement are null, so there is no target and only the position may
    // end up on the axis.
    const KJProfile profile(-3, 10, 0, 2, ExperimentUID::Null, ExperimentUID::Null,
                            position->GetDataSourceID(), 3, 10);
    shown.graph->ShowProfile(profile, ExperimentUID::Null);
    EXPECT_EQ(Sources(shown.RenderSet().GetPrimaryDataSourceTokens()),
              QList<ExperimentUID>{position->GetDataSourceID()});
    ZLinearAxis* vertical = shown.graph->GetVerticalAxis();
    // The vertical span is 2 - 0 = 2, which gives divisions of 0.4.
    EXPECT_EQ(vertical->GetScaleValues().State().MajorDivisionSize, 0.4);
    // The limits are compared as bounds because the axis may reach further than the challenge
    // asks, but must not cut it off.
    EXPECT_LE(vertical->GetUnitMinimum(), 0.0);
    EXPECT_GE(vertical->GetUnitMaximum(), 2.0);
    EXPECT_LE(shown.graph->GetHorizontalAxis()->GetUnitMinimum(), -3.0);
}

TEST_F(KJGameRoadTest, ASecondChallengeReplacesTheTargetAndTheMeasurementOnTheAxis)
{
    const ZDataToken first =
        repo->AddUserEnteredData(QStringLiteral("Target A"), ZData::DataType::Numbers, false);
    const ZDataToken second =
        repo->AddUserEnteredData(QStringLiteral("Target B"), ZData::DataType::Numbers, false);
    GraphInScene shown;
    KJProfile profile(-3, 10, 0, 2, first.GetDataSourceID(), ExperimentUID::Null, position->GetDataSourceID(),
                      3, 10);
    shown.graph->ShowProfile(profile, ExperimentUID::Null);
    EXPECT_EQ(shown.graph->GetTargetToken().GetDataSourceID(), first.GetDataSourceID());
    // The target comes first and the player's measurement second.
    EXPECT_EQ(Sources(shown.RenderSet().GetPrimaryDataSourceTokens()),
              (QList<ExperimentUID>{first.GetDataSourceID(), position->GetDataSourceID()}));

    // The same profile is shown again with another target and a narrower range. The first target
    // must disappear from the list, not stay beside the second.
    profile.UedId = second.GetDataSourceID();
    profile.scaleYMin = -0.1;
    profile.scaleYMax = 0.1;
    shown.graph->ShowProfile(profile, ExperimentUID::Null);
    EXPECT_EQ(Sources(shown.RenderSet().GetPrimaryDataSourceTokens()),
              (QList<ExperimentUID>{second.GetDataSourceID(), position->GetDataSourceID()}));
    // From -0.1 to 0.1 the span is 0.2, hence divisions of 0.05.
    EXPECT_EQ(shown.graph->GetVerticalAxis()->GetScaleValues().State().MajorDivisionSize, 0.05);
}

TEST_F(KJGameRoadTest, AnAutoScaleRequestLeavesOneUndoStep)
{
    // The undo stack is attached before the request, so that the command has a place to go.
    KavriTest::AttachedUndoStack undo;
    GraphInScene shown;
    shown.graph->AutoScaleRequested(true);
    ASSERT_EQ(undo.MainStack().count(), 1);
    EXPECT_EQ(undo.MainStack().command(0)->text(), QStringLiteral("AutoScale"));
    // A depth of 0 means that the macro was closed again; an open one would swallow the commands
    // that follow.
    EXPECT_EQ(ZUndoStack::Instance()->GetMacroDepth(), 0);
}

TEST_F(KJGameRoadTest, TargetsAreNumberedWithinTheirList)
{
    // The module's name and path are shared by the whole process, so they are remembered here and
    // put back once the targets have been named.
    const QString oldName = ZModuleInstance::GetModuleName();
    const QDir oldPath = ZModuleInstance::GetResourcePath();
    ZModuleInstance::SetModuleName(QStringLiteral("Kinejump"));
    ZModuleInstance::SetResourcePath(QDir(QStringLiteral(":/Resources")));
    ZLocaleSettings::sLocaleSettingsInstance.Initialize(QStringLiteral("enu"), false);
    ASSERT_TRUE(ZResourceManager::sInstance.LoadLanguageResources(QStringLiteral("Kinejump")));
    const ZDataToken p1 = repo->AddUserEnteredData(QStringLiteral("a"), ZData::DataType::Numbers, false);
    const ZDataToken p2 = repo->AddUserEnteredData(QStringLiteral("b"), ZData::DataType::Numbers, false);
    const ZDataToken v1 = repo->AddUserEnteredData(QStringLiteral("c"), ZData::DataType::Numbers, false);
    auto profile = [](const ZDataToken& target)
    {
        return KJProfile(-3, 10, 0, 2, target.GetDataSourceID(), ExperimentUID::Null, ExperimentUID::Null, 3,
                         10);
    };
    // Two targets are in the position list and one in the velocity list. Counting starts again for
    // the second list, so the third target becomes "Velocity 1" and not "Velocity 3".
    KJProfileSet set(motion->GetEUID(), {profile(p1), profile(p2)}, {profile(v1)});
    set.NameTargets();
    // The string table is needed only while NameTargets runs: the names are stored in the data
    // sources and are read back below after it has been unloaded.
    ZResourceManager::sInstance.UnloadStringTable();
    ZModuleInstance::SetModuleName(oldName);
    ZModuleInstance::SetResourcePath(oldPath);
    EXPECT_EQ(repo->GetDataSource(p1.GetDataSourceID())->GetLongName(), QStringLiteral("Position 1"));
    EXPECT_EQ(repo->GetDataSource(p2.GetDataSourceID())->GetLongName(), QStringLiteral("Position 2"));
    EXPECT_EQ(repo->GetDataSource(v1.GetDataSourceID())->GetLongName(), QStringLiteral("Velocity 1"));
}

// Only the matched measurement delivers: the others never see the stop time, and the run must not wait
// for them.
TEST_F(KJGameRoadTest, ARunOfTheMatchedMeasurementAloneEndsAtItsStopTime)
{
    KJProfileSet set(motion->GetEUID(), {KJProfile()}, {KJProfile()});
    ASSERT_TRUE(Hardware(kVelocityMeasurement)->IsDataSuppressed());
    ArmCountDown();
    // The stop condition watches the same data timer as the count-down and ends the run at 10
    // seconds.
    RecordingRoad::RoadArm(*settings->GetStopCondition(), repo->GetDataTimer()->GetDataSourceID(), 10.0, 0.0);
    Namespaces::ZNumberedObjectID run;
    ASSERT_TRUE(control->StartRecording(run));
    // Feeds blocks of 40 samples until control is Idle. About 60 samples of count-down and 201 of
    // recording need seven blocks; the limit of 320 ends the loop even if the run never stops.
    for (int first = 0; first < 320 && control->GetState() != State::Idle; first += 40)
        FeedWalk(first, 40);
    EXPECT_EQ(control->GetState(), State::Idle);
    ZData::IDataRead* kept = position->GetLatestData(ZData::DataParameter::DataGroup::Run);
    ASSERT_NE(kept, nullptr);
    // Ten seconds at 20 samples a second give 200 steps and, with both ends counted, 201 points.
    // The samples of the count-down are not part of the run.
    EXPECT_EQ(kept->GetDataSize(), 201u);
}
