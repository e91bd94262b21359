/*
 * Drives the game screen in a real window: echoes are fed by hand, buttons are clicked, and
 * results are read back from the screen, the repository, the stored scores and the exported CSV.
 * The fixture builds the screen before the controller that follows it, joins the two through the
 * tool buttons, and takes them down controller first. A run goes from a click on Record through
 * repeated calls of Feed until the experiment control is idle again, after which the score poll
 * must finish before scores are read. The inherited walk and nextEcho carry the simulated motion
 * and its progress between helpers and tests. Trace checks pick points from the data bundle, map
 * them through the scene to pixels and compare colours, on the viewport or in a rendered snapshot.
 */
#include "CsvOracle.h"
#include "DigitsBoxPixels.h"
#include "ScoredGameFixture.h"
#include "Dialogs/ProfilePickerButtons.h"
#include "EventPump.h"
#include "IDataBundle2D.h"
#include "KJAppearance.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "KJTwoDimensionDataRender.h"
#include "ZRenderSet.h"
#include "KinejumpView.h"
#include "SourcePath.h"
#include "WindowTest.h"
#include "ZLinearAxis.h"
#include "ZRenderSet.h"
#include "ZSettings.h"
#include "ZRenderSet.h"
#include "ZTextElement.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

using ExperimentControls::State;

namespace
{
using KJTest::kSamplesPerPoll;
// The same identifier serves as the profile's id and as the id of the target's data source, so the
// picker test compares both with it.
const ExperimentUID kPosition5Target(QStringLiteral("{7a1a0001-6b1e-4c3a-9d01-000000000005}"));

// The pixel that holds a point.
QPoint Pixel(const QPointF& point)
{
    // Floor keeps a point in the pixel that covers it: (10.9, 4.2) gives (10, 4), where rounding
    // would give (11, 4). For negative values a plain cast would go towards zero and pull -0.5
    // into column 0, while floor gives -1, which the bounds checks drop.
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

// An empty list counts as a failure, so a trace that has no points on the screen cannot pass as
// correctly coloured.
bool AllAre(const std::vector<QColor>& colours, const QColor& expected, int tolerance = 0)
{
    // The tolerance applies to each channel by itself. With 8, the colour (8, 8, 8) still counts
    // as black and (9, 0, 0) does not.
    const auto near = [&](const QColor& c)
    {
        return std::abs(c.red() - expected.red()) <= tolerance &&
               std::abs(c.green() - expected.green()) <= tolerance &&
               std::abs(c.blue() - expected.blue()) <= tolerance;
    };
    return !colours.empty() && std::all_of(colours.begin(), colours.end(), near);
}

// The game screen below the controller's tool buttons, laid out as the main window lays them.
class GameHost : public QWidget
{
public:
    GameHost()
    {
        // The layouts, the view and the later buttons all end up owned by this widget through Qt's
        // parent relation, so the raw pointers below stay valid as long as the host does.
        auto* column = new QVBoxLayout(this);
        bar = new QHBoxLayout;
        column->addLayout(bar);
        view = new KinejumpView(this);
        column->addWidget(view);
        resize(1024, 768);
    }
    // Needs a controller that already has its actions, which is why SetUp calls it after the base
    // set-up and not from the constructor.
    void Attach(KJController& controller)
    {
        for (int id : {KJController::PlayerAction, KJController::NewPlayerAction, KJController::RecordAction,
                       KJController::MeasurementAction, KJController::ProfilesAction,
                       KJController::SnapshotAction, KJController::ShareAction})
        {
            auto* button = new QToolButton(this);
            // The default action supplies the button's text, tool tip, enabled and checked state,
            // and a click triggers it. The tests can therefore click the button and read the
            // outcome from either side.
            button->setDefaultAction(controller.GetAction(id));
            bar->addWidget(button);
            buttons.insert(id, button);
        }
    }

    QHBoxLayout* bar = nullptr;
    KinejumpView* view = nullptr;
    QMap<int, QToolButton*> buttons;
};

// The game on the record road in a real window: the built-in activity with its score calculations, the
// data logger's motion sensor, the controller over the game view and its tool buttons.
class KJGameWindowTest : public KJTest::ScoredGameFixture
{
protected:
    IKJGameScreen* Screen() override
    {
        // As the program does, the appearance comes before the screen that follows it.
        if (withAppearance)
            appearance = std::make_unique<KJAppearance>();
        // The host has to exist once the base set-up is done, since SetUp uses it straight
        // afterwards. The fixture keeps ownership and hands out only the view.
        host = std::make_unique<GameHost>();
        return host->view;
    }
    void SetUp() override
    {
        KAVRI_REQUIRE_WINDOW();
        ControllerFixture::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base set-up has to
        // be noticed here before the controller is used.
        if (HasFatalFailure())
            return;
        host->Attach(*controller);
        controller->SetDialogHost(&engine, nullptr);
        host->show();
        // Clicks, focus changes and grabs of the viewport need a window that is really on the
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), KavriTest::Scaled(5000)));
    }
    void TearDown() override
    {
        // The controller goes first because it works with the view, the buttons and the QML
        // engine. It is an inherited member, so without this reset it would outlive the members of
        // this class, the engine among them. The appearance was made before the host and goes
        // after it.
        controller.reset();
        host.reset();
        appearance.reset();
        ScoredGameFixture::TearDown();
    }

    // Gives null for an id that Attach has not put in the map.
    QToolButton* Button(int id) const { return host->buttons.value(id); }

    // Presses Record, walks `offset` metres off the current target until the stop condition ends the run,
    // and waits for its score.
    void PlayRun(double offset) { PlayWalk(FollowCurrentTarget(offset)); }
    void PlayWalk(const RecordingRoad::Walk& walker)
    {
        // Feeding starts again from echo 0 with the new walk, since an earlier run has left
        // nextEcho at its end.
        walk = walker;
        nextEcho = 0;
        QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
        ASSERT_EQ(control->GetState(), State::Waiting);
        // The limit of 20 polls keeps a run whose stop condition never fires from looping for
        // ever; the state check after the loop then reports it.
        for (int polls = 0; polls < 20 && control->GetState() != State::Idle; ++polls)
        {
            // The ninth poll falls inside the run, so the target is also checked while a live
            // trace is being drawn.
            Feed(kSamplesPerPoll);
            if (polls == 8)
                ExpectTargetDrawn();
        }
        ASSERT_EQ(control->GetState(), State::Idle);
        // The run ends before its score is final. Callers read the score box and the high scores,
        // so the controller's polling has to be over first.
        ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    }

    // The black target with all its rows, as the screen shows it now.
    void ExpectTargetDrawn()
    {
        // Lets pending layout and painting happen before the viewport is grabbed.
        KavriTest::PumpFor(250);
        KJTwoDimensionDataRender* target = Renderer(false);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetDataBundle()->GetAlignedDataSize(), 201u);
        // A sloping line's middle is a shade off black where antialiasing touches it.
        EXPECT_TRUE(AllAre(SegmentColours(*target, host->view->viewport()->grab().toImage()), Qt::black, 8));
    }

    double ScoreBox() const
    {
        // A box without a number gives -1, which keeps it apart from a real score of 0. The run
        // that is 1.5 m off relies on this difference.
        bool number = false;
        const double score = host->view->GetScoreDigits()->GetDigitsText()->text().toDouble(&number);
        return number ? score : -1.0;
    }

    // The newest trace of the run, or null.
    KJTwoDimensionDataRender* Renderer(bool live) const
    {
        // Only the first render set is searched, and renderers of other types are passed over.
        // Passing false finds the black target, true the red trace of the run; until such a
        // renderer exists the result is null, so tests wait for it.
        KJPlotArea* plotArea = host->view->GetGraph()->GetPlotArea();
        for (ZTwoDimensionDataRender* renderer : plotArea->GetRenderSets().first()->GetCurrentRenderers())
            if (auto* game = dynamic_cast<KJTwoDimensionDataRender*>(renderer);
                game != nullptr && game->IsLive() == live)
                return game;
        return nullptr;
    }

    // The middles of the trace's segments in scene co-ordinates, as the scene is laid out now.
    std::vector<QPointF> SegmentMiddles(KJTwoDimensionDataRender& renderer) const
    {
        std::vector<QPointF> middles;
        // A return value of 0 from GetDataPoint means the row was read, and the first failure ends
        // the loop. Each sample needs a row and its successor: with 201 rows the samples start at
        // 3, 10, 17 and so on to 199, whose partner 200 is the last row. That makes 29 segments.
        ZData::IDataBundle2D* bundle = renderer.GetDataBundle();
        // Up to the last row the bundle gives, aligned or not (a target is read as it stands).
        for (unsigned int row = 3;; row += 7)
        {
            ZDataValue x0, y0, x1, y1;
            QPointF from, to;
            if (bundle->GetDataPoint(row, x0, y0) != 0 || bundle->GetDataPoint(row + 1, x1, y1) != 0)
                break;
            // A segment counts only if both ends can be placed on the plot; otherwise it is left
            // out and the list gets shorter.
            if (renderer.ComputeEffectivePixelLocation(x0, y0, from) &&
                renderer.ComputeEffectivePixelLocation(x1, y1, to))
                middles.push_back(renderer.mapToScene((from + to) / 2));
        }
        return middles;
    }

    // The colours at the middles of the trace's segments, as the screen shows them.
    std::vector<QColor> SegmentColours(KJTwoDimensionDataRender& renderer, const QImage& screen) const
    {
        std::vector<QColor> colours;
        for (const QPointF& middle : SegmentMiddles(renderer))
        {
            // The pixel that holds the middle, not the one nearest to it.
            const QPoint at = Pixel(host->view->viewportTransform().map(middle));
            // Points scrolled or laid out beyond the grabbed image are skipped. If that leaves
            // none, AllAre fails on the empty list.
            if (screen.rect().contains(at))
                colours.push_back(screen.pixelColor(at));
        }
        return colours;
    }

    // Runs `step` on the dialog once it is shown and takes input; a dialog still open 3 s later is
    // ended.
    static void WhenDialogShows(const std::function<void(ZAppDialog&)>& step)
    {
        // Must be called before the click that opens the dialog, because that click does not
        // return until the dialog has closed. The timer fires from the event loop that runs
        // meanwhile. The step is captured by value, as this function has returned by then.
        QTimer::singleShot(0,
                           [step]
                           {
                               ZAppDialog* dialog = nullptr;
                               const bool open = KavriTest::PumpUntil(
                                   [&dialog]
                                   {
                                       dialog = KJTest::ShownDialog();
                                       QObject* panel = dialog != nullptr ? dialog->FindPanel() : nullptr;
                                       // Being shown is not enough: the window must be exposed, an
                                       // item must hold the focus, and the panel must have reached
                                       // its desired height. A key or click sent earlier could
                                       // miss its target.
                                       return dialog != nullptr && dialog->isExposed() &&
                                              dialog->activeFocusItem() != nullptr && panel != nullptr &&
                                              panel->property("height").toDouble() >=
                                                  panel->property("desiredHeight").toDouble();
                                   },
                                   10000);
                               // Without a step to close it, a dialog that appears late would
                               // block the click for good, so it is ended as well as reported.
                               if (!open)
                               {
                                   ADD_FAILURE() << "no dialog took input";
                                   KJTest::EndTheDialogShownLate(-99);
                                   return;
                               }
                               KavriTest::PumpFor(50);
                               step(*dialog);
                               // The dialog is the timer's context object, so Qt drops the call if
                               // the dialog is destroyed before the time is up.
                               QTimer::singleShot(KavriTest::Scaled(3000), dialog,
                                                  [dialog] { emit dialog->ForceClose(-99); });
                           });
    }

    // The scene rectangles of both boxes and of their digits areas, as the scene is laid out now.
    QList<QPair<QRectF, QRectF>> BoxRects() const
    {
        // The order matters: ExpectBoxesLabelled names the first pair "measured" and the second
        // "score". In each pair the whole box comes first and its digits area second.
        QList<QPair<QRectF, QRectF>> rects;
        for (KJDataDigits* box : {host->view->GetMeasuredDigits(), host->view->GetScoreDigits()})
            rects.append({box->sceneBoundingRect(), box->GetDigitsArea()->sceneBoundingRect()});
        return rects;
    }

    // Both boxes show their captions and keep all their text clear of their edges.
    static void ExpectBoxesLabelled(const QImage& image, const QTransform& toImage,
                                    const QList<QPair<QRectF, QRectF>>& rects, bool printer,
                                    const QString& when)
    {
        KavriTest::KeepScreenshot(image, "KJGameWindowTest-boxes-" + when);
        for (int i = 0; i < rects.size(); ++i)
        {
            // The box is widened to whole pixels and clipped to the image, so the pixel checks do
            // not read outside it. In printer colours the text is looked for as dark pixels, on
            // the screen as light ones.
            const KJTest::DigitsBoxPixels shown{
                image, toImage.mapRect(rects[i].first).toAlignedRect() & image.rect(),
                toImage.mapRect(rects[i].second).toRect(),
                printer ? KJTest::DigitsBoxPixels::IsDark : KJTest::DigitsBoxPixels::IsLight};
            const char* name = i == 0 ? "measured" : "score";
            EXPECT_GE(shown.CaptionSpan(), 30) << qPrintable(when) << " " << name << " caption";
            // Comparing the joined names with an empty text makes a failure list the sides that
            // were touched.
            EXPECT_EQ(shown.EdgesTouched(6).join(", ").toStdString(), "") << qPrintable(when) << " " << name;
            if (printer)
            {
                EXPECT_EQ(shown.SidesWithoutOutline().join(", ").toStdString(), "")
                    << qPrintable(when) << " " << name;
            }
        }
    }
    void ExpectBoxesLabelledOnScreen(const QString& when)
    {
        KavriTest::PumpFor(250);
        // The viewport transform takes scene rectangles to pixels of the grabbed viewport. It is
        // read after the wait, together with the rectangles, so that both belong to the layout in
        // the image.
        ExpectBoxesLabelled(host->view->viewport()->grab().toImage(), host->view->viewportTransform(),
                            BoxRects(), false, when);
    }

    QQmlEngine engine;
    bool withAppearance = false;
    std::unique_ptr<KJAppearance> appearance;
    std::unique_ptr<GameHost> host;
};

// The game window with the program's own appearance, which the journal's printer colours switch.
class KJGameSnapshotWindowTest : public KJGameWindowTest
{
protected:
    // The flag is set in the constructor because Screen reads it during SetUp, which the test
    // framework calls later.
    KJGameSnapshotWindowTest() { withAppearance = true; }
};

} // namespace

TEST_F(KJGameWindowTest, APlayerPicksAChallengeRecordsItAndEntersTheBestScores)
{
    // The spy has to be in place before the sensor is plugged in, or the signal would go
    // uncounted.
    QSignalSpy connected(controller.get(), &KJController::MotionSensorConnected);
    PlugMotionSensor();
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(controller->GetCurrentSensorId(), ExperimentUID(kMotionSensor));
    EXPECT_TRUE(Button(KJController::RecordAction)->isEnabled());

    controller->AddUser("Ann");
    const ExperimentUID ann = controller->GetPlayers().IdOf("Ann");

    // Filled inside the dialog before button 5 is clicked, so it shows the choice the picker
    // opened with.
    QStringList checkedAtOpen;
    WhenDialogShows(
        [&](ZAppDialog& picker)
        {
            checkedAtOpen = KJTest::CheckedPickerButtons(picker);
            KavriTest::KeepScreenshot(picker.grabWindow(), "KJGameWindowTest-picker");
            KJTest::ClickPickerButton(picker, 5);
        });
    QTest::mouseClick(Button(KJController::ProfilesAction), Qt::LeftButton);
    EXPECT_EQ(checkedAtOpen, QStringList{"1"});
    ASSERT_EQ(controller->GetCurrentProfile().UedId, kPosition5Target);
    const ExperimentUID shownTarget = host->view->GetGraph()->GetTargetToken().GetDataSourceID();
    ASSERT_EQ(shownTarget, kPosition5Target);
    EXPECT_EQ(repo->GetDataSource(shownTarget)->GetLongName(), "Position 5");
    KJTwoDimensionDataRender* target = nullptr;
    // The renderer may not exist yet or may still be filling after the pick, so it is looked up
    // afresh on each pass until all 201 rows are there.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            target = Renderer(false);
            return target != nullptr && target->GetDataBundle()->GetAlignedDataSize() == 201;
        }));
    KavriTest::PumpFor(250);
    // No tolerance is given here, so each sampled pixel must be pure black.
    EXPECT_TRUE(AllAre(SegmentColours(*target, host->view->viewport()->grab().toImage()), Qt::black));

    // The first run, 0.25 m beyond the target, watched on its way.
    walk = KJTest::OffTarget(TargetValues(kPosition5Target), 0.25);
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    ASSERT_EQ(control->GetState(), State::Waiting);
    EXPECT_EQ(controller->GetAction(KJController::RecordAction)->toolTip(), "Stop");
    KJCountDownClock* clock = host->view->GetCountDownClock();
    ASSERT_TRUE(KavriTest::PumpUntil([clock] { return clock->isVisible(); }));
    Feed(kSamplesPerPoll);
    // The dial's text is computed from the experiment time and the clock's own threshold, which
    // checks the countdown value without reading painted digits.
    EXPECT_EQ(
        KJCountDownClock::ComputeDial(control->GetExperimentTime().GetValue(), clock->GetStartThreshold())
            .text,
        "3");

    // Past 3 s of the run (6 s of the sensor's clock) the red trace lies over the black target.
    while (nextEcho < 120)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Recording);
    KJTwoDimensionDataRender* live = nullptr;
    // 120 echoes in 6 s are 20 a second, so 3 s of the run are about 60 echoes. Asking for more
    // than 55 aligned rows leaves a little room for data still on its way.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            live = Renderer(true);
            return live != nullptr && live->GetDataBundle()->GetAlignedDataSize() > 55;
        }));

    KavriTest::PumpFor(250);
    const QImage screen = host->view->viewport()->grab().toImage();
    KavriTest::KeepScreenshot(screen, "KJGameWindowTest-run");
    EXPECT_TRUE(AllAre(SegmentColours(*live, screen), Qt::red));
    // The target stays drawn while the run records.
    ExpectTargetDrawn();
    ZDataValue lastX, lastY;
    ZData::IDataBundle2D* liveData = live->GetDataBundle();
    // Rows count from 0, so the last one is at the size less 1.
    ASSERT_EQ(liveData->GetDataPoint(liveData->GetAlignedDataSize() - 1, lastX, lastY), 0u);
    EXPECT_GT(lastX.GetValue(), 2.9);

    for (int polls = 0; polls < 10 && control->GetState() != State::Idle; ++polls)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Idle);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    // Kept so that the next run can be shown to have removed this data set.
    const unsigned int firstRun = control->GetCurrentRunID().GetValue();
    ZData::IDataMeasurement* position = repo->GetDataMeasurement(ExperimentUID(kMotionPosition));
    ZData::IDataInfo* firstSet = position->GetDataInfo(ZData::DataParameter::DataGroup::Run, firstRun);
    ASSERT_NE(firstSet, nullptr);
    EXPECT_EQ(firstSet->GetName(), "Ann - Position 5");
    EXPECT_EQ(controller->GetAction(KJController::RecordAction)->toolTip(), "Record");
    EXPECT_FALSE(controller->GetAction(KJController::RecordAction)->isChecked());
    // The expected scores lose one point for each centimetre of distance: 0.25 m off gives 100 -
    // 25 = 75, and 0.1 m off gives 90.
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 75.0) < 0.1; }));

    {
        // Reads the table as stored, under the measurement's id followed by the challenge's id.
        // The block ends the settings object, with its open group, before the next run.
        ZSettings settings;
        settings.beginGroup(QStringLiteral("%1/%2").arg(kMotionPosition, kPosition5Target.ToString()));
        ASSERT_EQ(settings.beginReadArray("Scores"), 1);
        settings.setArrayIndex(0);
        EXPECT_NEAR(settings.value("Score").toDouble(), 75.0, 0.1);
        EXPECT_EQ(settings.value("Name").toString(), "Ann");
        EXPECT_EQ(ExperimentUID(settings.value("ID").toString()), ann);
        settings.endArray();
    }

    // Ann's second run takes the place of her first; both scores stay in the table.
    PlayRun(0.1);
    EXPECT_EQ(position->GetDataInfo(ZData::DataParameter::DataGroup::Run, firstRun), nullptr);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 90.0) < 0.1; }));
    // The best score comes first, so the later 90 stands above the earlier 75.
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    ASSERT_EQ(table.size(), 2);
    EXPECT_NEAR(table[0].first, 90.0, 0.1);
    EXPECT_NEAR(table[1].first, 75.0, 0.1);
    EXPECT_EQ(table[0].second, "Ann");

    // More than a metre off on average leaves nothing to score.
    PlayRun(1.5);
    // At a point per centimetre, 1.5 m would give -50; the score stops at 0. The comparison can be
    // exact because an empty box would read -1.
    EXPECT_TRUE(KavriTest::PumpUntil([this] { return ScoreBox() == 0.0; }));
    EXPECT_NEAR(controller->GetHighScores().first().first, 90.0, 0.1);
}

TEST_F(KJGameWindowTest, TabReachesRecordSpaceTogglesItAndEscapeLeavesTheChallenge)
{
    PlugMotionSensor();
    Button(KJController::NewPlayerAction)->setFocus();
    // Focus is awaited because the Tab presses go to whichever widget holds it at that moment.
    ASSERT_TRUE(KavriTest::PumpUntil(
        [this] { return host->focusWidget() == Button(KJController::NewPlayerAction); }));
    // The bound of 8 ends the search if Record cannot be reached by Tab; the assertion below then
    // fails.
    for (int tabs = 0; tabs < 8 && host->focusWidget() != Button(KJController::RecordAction); ++tabs)
        QTest::keyClick(host->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(host->focusWidget(), Button(KJController::RecordAction));
    QTest::keyClick(Button(KJController::RecordAction), Qt::Key_Space);
    EXPECT_EQ(control->GetState(), State::Waiting);
    // The second press comes while the run is still waiting to start, so this also covers leaving
    // during the countdown.
    QTest::keyClick(Button(KJController::RecordAction), Qt::Key_Space);
    EXPECT_EQ(control->GetState(), State::Idle);

    // Adding or changing anything may have marked the document before; clearing the mark lets the
    // last check show that the cancelled picker did not set it.
    controller->SetModified(false);
    QSignalSpy changed(controller.get(), &KJController::ProfileChanged);
    const KJProfile before = controller->GetCurrentProfile();
    WhenDialogShows([](ZAppDialog& picker) { QTest::keyClick(&picker, Qt::Key_Escape); });
    QTest::mouseClick(Button(KJController::ProfilesAction), Qt::LeftButton);
    EXPECT_EQ(KJTest::ShownDialog(), nullptr);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(controller->GetCurrentProfile(), before);
    EXPECT_FALSE(controller->IsModified());
}

TEST_F(KJGameWindowTest, AnEarlyStopKeepsItsRunningScoreOnScreenButEntersNoHighScoreAndTheExportHoldsEveryRun)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    PlayRun(0.25);
    controller->AddUser("Bob");
    // PlayRun would go on to the stop condition, so this run is fed by hand. The echo count is
    // reset because Ann's run has used it.
    walk = KJTest::OffTarget(TargetValues(controller->GetCurrentProfile().UedId), 0.1);
    nextEcho = 0;
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    while (nextEcho < 160)
        Feed(kSamplesPerPoll);
    // 160 echoes are 8 s, of which 3 s are countdown, so Bob stops about 5 s into his run. The
    // same button that started it now stops it.
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    ASSERT_EQ(control->GetState(), State::Idle);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    ZData::IDataMeasurement* position = repo->GetDataMeasurement(ExperimentUID(kMotionPosition));
    ZData::IDataInfo* bobs =
        position->GetDataInfo(ZData::DataParameter::DataGroup::Run, control->GetCurrentRunID().GetValue());
    ASSERT_NE(bobs, nullptr);
    EXPECT_EQ(bobs->GetName(), "Bob - Position 1");
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    // Only Ann's complete run is entered, although Bob's part scores higher, at about 90 against
    // 75.
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first().second, "Ann");
    // The score box keeps the score of the part Bob ran, a tenth of a metre off throughout.
    EXPECT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 90.0) < 0.5; })) << ScoreBox();

    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(controller->ExportDataToCSV(path));
    const QJsonArray rows = KJTest::ReadCsvWithPython(path);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"Set", "Ann - Position 1", "Bob - Position 1"}));
    // Two heading rows come before the data. The number of rows follows the longest run, so Bob's
    // shorter column must not cut the table off.
    EXPECT_EQ(rows.size(), 2 + 201) << "the longest column, Ann's whole run";
    // The first data row has one cell before the two runs' values.
    EXPECT_EQ(rows[2].toArray().size(), 3);
}

TEST_F(KJGameWindowTest, APositionAndAVelocityChallengeEachRecordToTheirEndAndScore)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    // A few centimetres off, so that the red trace leaves the black target in view.
    PlayRun(0.05);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 95.0) < 0.5; })) << ScoreBox();

    QTest::mouseClick(Button(KJController::MeasurementAction), Qt::LeftButton);
    ASSERT_FALSE(controller->GetCurrentSet().IsPositionActive());
    EXPECT_TRUE(Button(KJController::MeasurementAction)->text().contains("Velocity"));
    // Read after the switch, so it is the velocity profile, and its dependent axis says which
    // measurement holds the run.
    const KJProfile velocity = controller->GetCurrentProfile();
    PlayRun(0.05);
    ZData::IDataMeasurement* measured = repo->GetDataMeasurement(velocity.DependentAxisId);
    ZData::IDataInfo* run =
        measured->GetDataInfo(ZData::DataParameter::DataGroup::Run, control->GetCurrentRunID().GetValue());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetName(), "Ann - Velocity 1");
    EXPECT_EQ(run->GetDataRead()->GetDataSize(), 201u);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return ScoreBox() > 93.0; })) << ScoreBox();
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    // One entry although Ann has finished two runs: the position score belongs to another
    // challenge's table.
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first().second, "Ann");
    EXPECT_GT(table.first().first, 93.0);

    // Standing still is no match for a steady 0.2 m/s.
    PlayWalk([](double) { return 1.0; });
    // Standing at 1.0 m is a velocity of 0, which is 0.2 m/s off the target throughout: 100 - 20 =
    // 80. The best score must stay above it.
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 80.0) < 1.0; })) << ScoreBox();
    EXPECT_GT(controller->GetHighScores().first().first, 93.0);

    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(controller->ExportDataToCSV(path));
    const QJsonArray rows = KJTest::ReadCsvWithPython(path);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"Set", "Ann - Position 1", "Ann-Velocity 1"}));
}

TEST_F(KJGameSnapshotWindowTest, ASnapshotTakenMidRunHoldsTheTargetTheTraceAndTheTimeAxisLabels)
{
    // A screen larger than the snapshot, so the scene is laid out anew for it.
    host->resize(1260, 990);
    KavriTest::PumpFor(100);
    PlugMotionSensor();
    walk = FollowCurrentTarget(0.25);
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    // 140 echoes are 7 s, so the snapshot is taken about 4 s into the run, with the trace part of
    // the way along the target.
    while (nextEcho < 140)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Recording);
    ASSERT_TRUE(KavriTest::PumpUntil(
        [this]
        { return Renderer(true) != nullptr && Renderer(true)->GetDataBundle()->GetAlignedDataSize() > 55; }));

    // Where things lie while the scene has the snapshot's layout: its scene is the image.
    std::vector<QPointF> target, trace;
    QList<QRectF> labels;
    double boxesTop = 0.0;
    // The callback runs while the scene is laid out for the image. Positions read before or after
    // would belong to the window's layout and miss the lines in the picture.
    const QPixmap snapshot = host->view->RenderSnapshot(
        QSize(1024, 768), QString(),
        [&](QPainter&)
        {
            target = SegmentMiddles(*Renderer(false));
            trace = SegmentMiddles(*Renderer(true));
            ZLinearAxis* time = host->view->GetGraph()->GetHorizontalAxis();
            // The label rectangles are in the axis's own co-ordinates and have to be mapped before
            // they can be compared with the boxes or the image.
            for (const QRectF& label : time->GetScaleValueRectangles())
                labels << time->mapRectToScene(label);
            // The smaller top is that of the higher box, so a label that clears it clears both.
            boxesTop = std::min(host->view->GetScoreDigits()->sceneBoundingRect().top(),
                                host->view->GetMeasuredDigits()->sceneBoundingRect().top());
        });
    const QImage image = snapshot.toImage();
    KavriTest::KeepScreenshot(image, "KJGameWindowTest-snapshot");
    // Scene co-ordinates are image pixels here, so unlike SegmentColours no viewport transform is
    // applied.
    const auto colours = [&image](const std::vector<QPointF>& points)
    {
        std::vector<QColor> found;
        for (const QPointF& point : points)
            if (image.rect().contains(Pixel(point)))
                found.push_back(image.pixelColor(Pixel(point)));
        return found;
    };
    EXPECT_GT(target.size(), 20u);
    EXPECT_TRUE(AllAre(colours(target), Qt::black, 8));
    // More than 55 aligned rows give at least eight samples, starting at rows 3, 10 and so on to
    // 52; the limit of 5 leaves room for segments that cannot be placed.
    EXPECT_GT(trace.size(), 5u);
    EXPECT_TRUE(AllAre(colours(trace), Qt::red));
    // Each time label lies above the boxes and is inked: more than a tick mark through it would give.
    ASSERT_GE(labels.size(), 5);
    for (const QRectF& label : labels)
    {
        EXPECT_LE(label.bottom(), boxesTop) << label.x();
        // Counts pixels darker than mid grey within the label's rectangle, leaving out what lies
        // beyond the image.
        int ink = 0;
        for (int y = int(label.top()); y < int(label.bottom()); ++y)
            for (int x = int(label.left()); x < int(label.right()); ++x)
                ink += image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(ink, 20) << label.x();
    }
    // The run is still recording at this point and is ended before the fixture is taken down.
    control->StopActivity();
}

TEST_F(KJGameSnapshotWindowTest, ASnapshotRightAfterAChallengeIsPickedHoldsItsWholeTarget)
{
    PlugMotionSensor();
    controller->SlotPickProfile(kPosition5Target.ToString());
    std::vector<QPointF> target;
    // No events are pumped between the pick and this call, so the snapshot itself has to come out
    // with the complete target, not one that is still loading.
    const QImage image = host->view
                             ->RenderSnapshot(QSize(1024, 768), QString(),
                                              [&](QPainter&) { target = SegmentMiddles(*Renderer(false)); })
                             .toImage();
    ASSERT_EQ(Renderer(false)->GetDataBundle()->GetAlignedDataSize(), 201u);
    std::vector<QColor> colours;
    for (const QPointF& point : target)
        colours.push_back(image.pixelColor(Pixel(point)));
    // All samples of a 201-row target: rows 3 to 199 in steps of 7 are (199 - 3) / 7 + 1 = 29. A
    // target cut short would give fewer.
    EXPECT_EQ(colours.size(), 29u);
    EXPECT_TRUE(AllAre(colours, Qt::black, 8));
}

// The captions name what each box shows before, during and after a run and in the journal's picture,
// and neither they nor the digits touch a box's edges; in the picture each box keeps its whole outline.
TEST_F(KJGameSnapshotWindowTest, TheBoxesKeepTheirCaptionsAndMarginsThroughARunAndInASnapshot)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    ExpectBoxesLabelledOnScreen("before");

    walk = FollowCurrentTarget(0.25);
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    ASSERT_EQ(control->GetState(), State::Waiting);
    // Taken before any echo of this run has been fed.
    ExpectBoxesLabelledOnScreen("counting-down");
    while (nextEcho < 140)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Recording);
    ExpectBoxesLabelledOnScreen("recording");

    for (int polls = 0; polls < 20 && control->GetState() != State::Idle; ++polls)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Idle);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    // Waits for a score above 0, so that the next picture has digits in the score box to check
    // against its edges.
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return ScoreBox() > 0.0; }));
    ExpectBoxesLabelledOnScreen("after");

    QList<QPair<QRectF, QRectF>> rects;
    // The rectangles are collected inside the callback for the same reason as the trace points:
    // the window's layout does not fit the image.
    const QImage snapshot =
        host->view->RenderSnapshot(QSize(1024, 768), QString(), [&](QPainter&) { rects = BoxRects(); })
            .toImage();
    // The identity transform is right because the snapshot's scene is the image. Printer colours
    // mean dark text, and they also turn on the outline check.
    ExpectBoxesLabelled(snapshot, QTransform(), rects, true, "snapshot");
}
