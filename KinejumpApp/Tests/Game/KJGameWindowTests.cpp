#include "CsvOracle.h"
#include "ControllerFixture.h"
#include "Dialogs/ProfilePickerButtons.h"
#include "EventPump.h"
#include "IDataBundle2D.h"
#include "KJCountDownClock.h"
#include "KJDataDigits.h"
#include "KJLineGraph.h"
#include "KJPlotArea.h"
#include "KJTwoDimensionDataRender.h"
#include "KinejumpView.h"
#include "SourcePath.h"
#include "WindowTest.h"
#include "ThreadWithMessageQueue.h"
#include "ZCalcManager.h"
#include "ZCalculationThread.h"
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
#include <vector>

using ExperimentControls::State;

namespace
{
constexpr double kCountDown = 3.0;
constexpr int kSamplesPerPoll = 20;
const ExperimentUID kPosition5Target(QStringLiteral("{7a1a0001-6b1e-4c3a-9d01-000000000005}"));

// A walker who keeps `offset` metres beyond the target curve (values one sample period apart from the
// run's start) at every instant; the sensor's clock runs through the count-down before the run starts.
RecordingRoad::Walk OffTarget(const std::vector<double>& target, double offset)
{
    return [target, offset](double seconds)
    {
        const double at = std::max(0.0, seconds - kCountDown) / RecordingRoad::kRoadPeriod;
        const size_t last = target.size() - 1;
        const size_t i = std::min(size_t(at), last);
        const size_t j = std::min(i + 1, last);
        return target[i] + (target[j] - target[i]) * (at - double(i)) + offset;
    };
}

bool AllAre(const std::vector<QColor>& colours, const QColor& expected, int tolerance = 0)
{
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
        auto* column = new QVBoxLayout(this);
        bar = new QHBoxLayout;
        column->addLayout(bar);
        view = new KinejumpView(this);
        column->addWidget(view);
        resize(1024, 768);
    }
    void Attach(KJController& controller)
    {
        for (int id : {KJController::PlayerAction, KJController::NewPlayerAction, KJController::RecordAction,
                       KJController::MeasurementAction, KJController::ProfilesAction,
                       KJController::SnapshotAction, KJController::ShareAction})
        {
            auto* button = new QToolButton(this);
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
class KJGameWindowTest : public KJTest::ControllerFixture
{
protected:
    IKJGameScreen* Screen() override
    {
        host = std::make_unique<GameHost>();
        return host->view;
    }
    void OpenMoreOfTheActivity(QDomElement& root) override
    {
        // Calculation threads hand their results to this thread's queue.
        mainQueue.AdoptThread(QThread::currentThread());
        ZCalculationThread::SetIdlePollInterval(1);
        ZCalcManager::Start();
        ZCalcManager::Instance()->Reset();
        QDomElement calculations = root.firstChildElement(QStringLiteral("DataRepository"))
                                       .firstChildElement(QStringLiteral("CalculationManager"));
        ZCalcManager::Instance()->Open(calculations);
    }
    void SetUp() override
    {
        KAVRI_REQUIRE_WINDOW();
        ControllerFixture::SetUp();
        if (HasFatalFailure())
            return;
        host->Attach(*controller);
        controller->SetDialogHost(&engine, nullptr);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        controller.reset();
        host.reset();
        ZCalcManager::Stop();
        ZCalculationThread::SetIdlePollInterval(ZCalculationThread::kDefaultIdlePollMs);
        ControllerFixture::TearDown();
    }

    std::vector<double> TargetValues(const ExperimentUID& id) const
    {
        std::vector<double> values;
        ZData::IDataMeasurement* target = repo->GetDataMeasurement(id);
        ZData::IDataRead* read =
            target != nullptr ? target->GetLatestData(ZData::DataParameter::DataGroup::UserEntered) : nullptr;
        for (unsigned int i = 0; read != nullptr && i < read->GetDataSize(); ++i)
        {
            ZDataValue value;
            read->GetDataAtIndex(i, value);
            values.push_back(value.GetValue());
        }
        return values;
    }

    // Hands the sensor's next echoes to the hardware manager in one data poll.
    void Feed(int count)
    {
        const QByteArray stream = RecordingRoad::RoadWalkBlock(nextEcho, count, walk);
        nextEcho += count;
        iface->GetVantixDriver()->QueueMultichannelData(
            reinterpret_cast<const unsigned char*>(stream.constData()), stream.size());
        hardware->PollForData();
        QCoreApplication::processEvents();
    }

    QToolButton* Button(int id) const { return host->buttons.value(id); }

    // Presses Record, walks `offset` metres off the current target until the stop condition ends the run,
    // and waits for its score.
    void PlayRun(double offset)
    {
        walk = OffTarget(TargetValues(controller->GetCurrentProfile().UedId), offset);
        nextEcho = 0;
        QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
        ASSERT_EQ(control->GetState(), State::Waiting);
        for (int polls = 0; polls < 20 && control->GetState() != State::Idle; ++polls)
        {
            Feed(kSamplesPerPoll);
            if (polls == 8)
                ExpectTargetDrawn();
        }
        ASSERT_EQ(control->GetState(), State::Idle);
        ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    }

    // The black target with all its rows, as the screen shows it now.
    void ExpectTargetDrawn()
    {
        KavriTest::PumpFor(250);
        KJTwoDimensionDataRender* target = Renderer(false);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetDataBundle()->GetAlignedDataSize(), 201u);
        // A sloping line's middle is a shade off black where antialiasing touches it.
        EXPECT_TRUE(AllAre(SegmentColours(*target, host->view->viewport()->grab().toImage()), Qt::black, 8));
    }

    double ScoreBox() const
    {
        bool number = false;
        const double score = host->view->GetScoreDigits()->GetDigitsText()->text().toDouble(&number);
        return number ? score : -1.0;
    }

    // The newest trace of the run, or null.
    KJTwoDimensionDataRender* Renderer(bool live) const
    {
        KJPlotArea* plotArea = host->view->GetGraph()->GetPlotArea();
        for (ZTwoDimensionDataRender* renderer : plotArea->GetRenderSets().first()->GetCurrentRenderers())
            if (auto* game = dynamic_cast<KJTwoDimensionDataRender*>(renderer);
                game != nullptr && game->IsLive() == live)
                return game;
        return nullptr;
    }

    // The colours at the middles of the trace's segments, as the screen shows them.
    std::vector<QColor> SegmentColours(KJTwoDimensionDataRender& renderer, const QImage& screen) const
    {
        std::vector<QColor> colours;
        ZData::IDataBundle2D* bundle = renderer.GetDataBundle();
        // Up to the last row the bundle gives, aligned or not (a target is read as it stands).
        for (unsigned int row = 3;; row += 7)
        {
            ZDataValue x0, y0, x1, y1;
            QPointF from, to;
            if (bundle->GetDataPoint(row, x0, y0) != 0 || bundle->GetDataPoint(row + 1, x1, y1) != 0)
                break;
            if (!renderer.ComputeEffectivePixelLocation(x0, y0, from) ||
                !renderer.ComputeEffectivePixelLocation(x1, y1, to))
                continue;
            const QPoint at = host->view->mapFromScene(renderer.mapToScene((from + to) / 2));
            if (screen.rect().contains(at))
                colours.push_back(screen.pixelColor(at));
        }
        return colours;
    }

    // Runs `step` on the dialog once it is shown and takes input; a dialog still open 3 s later is
    // ended.
    static void WhenDialogShows(const std::function<void(ZAppDialog&)>& step)
    {
        QTimer::singleShot(0,
                           [step]
                           {
                               ZAppDialog* dialog = nullptr;
                               ASSERT_TRUE(KavriTest::PumpUntil(
                                   [&dialog]
                                   {
                                       dialog = KJTest::ShownDialog();
                                       QObject* panel = dialog != nullptr ? dialog->FindPanel() : nullptr;
                                       return dialog != nullptr && dialog->isExposed() &&
                                              dialog->activeFocusItem() != nullptr && panel != nullptr &&
                                              panel->property("height").toDouble() >=
                                                  panel->property("desiredHeight").toDouble();
                                   }));
                               KavriTest::PumpFor(50);
                               step(*dialog);
                               QTimer::singleShot(3000, dialog, [dialog] { emit dialog->ForceClose(-99); });
                           });
    }

    ThreadWithMessageQueue mainQueue;
    QQmlEngine engine;
    std::unique_ptr<GameHost> host;
    RecordingRoad::Walk walk = RecordingRoad::RoadWalk;
    int nextEcho = 0;
};

} // namespace

TEST_F(KJGameWindowTest, APlayerPicksAChallengeRecordsItAndEntersTheBestScores)
{
    QSignalSpy connected(controller.get(), &KJController::MotionSensorConnected);
    PlugMotionSensor();
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(controller->GetCurrentSensorId(), ExperimentUID(kMotionSensor));
    EXPECT_TRUE(Button(KJController::RecordAction)->isEnabled());

    controller->AddUser("Ann");
    const ExperimentUID ann = controller->GetPlayers().IdOf("Ann");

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
    ASSERT_TRUE(KavriTest::PumpUntil(
        [&]
        {
            target = Renderer(false);
            return target != nullptr && target->GetDataBundle()->GetAlignedDataSize() == 201;
        }));
    KavriTest::PumpFor(250);
    EXPECT_TRUE(AllAre(SegmentColours(*target, host->view->viewport()->grab().toImage()), Qt::black));

    // The first run, 0.25 m beyond the target, watched on its way.
    walk = OffTarget(TargetValues(kPosition5Target), 0.25);
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    ASSERT_EQ(control->GetState(), State::Waiting);
    EXPECT_EQ(controller->GetAction(KJController::RecordAction)->toolTip(), "Stop");
    KJCountDownClock* clock = host->view->GetCountDownClock();
    ASSERT_TRUE(KavriTest::PumpUntil([clock] { return clock->isVisible(); }));
    Feed(kSamplesPerPoll);
    EXPECT_EQ(
        KJCountDownClock::ComputeDial(control->GetExperimentTime().GetValue(), clock->GetStartThreshold())
            .text,
        "3");

    // Past 3 s of the run (6 s of the sensor's clock) the red trace lies over the black target.
    while (nextEcho < 120)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Recording);
    KJTwoDimensionDataRender* live = nullptr;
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
    ASSERT_EQ(liveData->GetDataPoint(liveData->GetAlignedDataSize() - 1, lastX, lastY), 0u);
    EXPECT_GT(lastX.GetValue(), 2.9);

    for (int polls = 0; polls < 10 && control->GetState() != State::Idle; ++polls)
        Feed(kSamplesPerPoll);
    ASSERT_EQ(control->GetState(), State::Idle);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    const unsigned int firstRun = control->GetCurrentRunID().GetValue();
    ZData::IDataMeasurement* position = repo->GetDataMeasurement(ExperimentUID(kMotionPosition));
    ZData::IDataInfo* firstSet = position->GetDataInfo(ZData::DataParameter::DataGroup::Run, firstRun);
    ASSERT_NE(firstSet, nullptr);
    EXPECT_EQ(firstSet->GetName(), "Ann - Position 5");
    EXPECT_EQ(controller->GetAction(KJController::RecordAction)->toolTip(), "Record");
    EXPECT_FALSE(controller->GetAction(KJController::RecordAction)->isChecked());
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return std::abs(ScoreBox() - 75.0) < 0.1; }));

    {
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
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    ASSERT_EQ(table.size(), 2);
    EXPECT_NEAR(table[0].first, 90.0, 0.1);
    EXPECT_NEAR(table[1].first, 75.0, 0.1);
    EXPECT_EQ(table[0].second, "Ann");

    // More than a metre off on average leaves nothing to score.
    PlayRun(1.5);
    EXPECT_TRUE(KavriTest::PumpUntil([this] { return ScoreBox() == 0.0; }));
    EXPECT_NEAR(controller->GetHighScores().first().first, 90.0, 0.1);
}

TEST_F(KJGameWindowTest, TabReachesRecordSpaceTogglesItAndEscapeLeavesTheChallenge)
{
    PlugMotionSensor();
    Button(KJController::NewPlayerAction)->setFocus();
    ASSERT_TRUE(KavriTest::PumpUntil(
        [this] { return host->focusWidget() == Button(KJController::NewPlayerAction); }));
    for (int tabs = 0; tabs < 8 && host->focusWidget() != Button(KJController::RecordAction); ++tabs)
        QTest::keyClick(host->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(host->focusWidget(), Button(KJController::RecordAction));
    QTest::keyClick(Button(KJController::RecordAction), Qt::Key_Space);
    EXPECT_EQ(control->GetState(), State::Waiting);
    QTest::keyClick(Button(KJController::RecordAction), Qt::Key_Space);
    EXPECT_EQ(control->GetState(), State::Idle);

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

TEST_F(KJGameWindowTest, AnEarlyStopScoresNothingAndTheExportHoldsEveryPlayersRun)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    PlayRun(0.25);
    controller->AddUser("Bob");
    walk = OffTarget(TargetValues(controller->GetCurrentProfile().UedId), 0.1);
    nextEcho = 0;
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    while (nextEcho < 160)
        Feed(kSamplesPerPoll);
    QTest::mouseClick(Button(KJController::RecordAction), Qt::LeftButton);
    ASSERT_EQ(control->GetState(), State::Idle);
    ASSERT_TRUE(KavriTest::PumpUntil([this] { return !controller->IsScorePollRunning(); }, 5000));
    ZData::IDataMeasurement* position = repo->GetDataMeasurement(ExperimentUID(kMotionPosition));
    ZData::IDataInfo* bobs =
        position->GetDataInfo(ZData::DataParameter::DataGroup::Run, control->GetCurrentRunID().GetValue());
    ASSERT_NE(bobs, nullptr);
    EXPECT_EQ(bobs->GetName(), "Bob - Position 1");
    const QList<QPair<double, QString>> table = controller->GetHighScores();
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first().second, "Ann");

    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(controller->ExportDataToCSV(path));
    const QJsonArray rows = KJTest::ReadCsvWithPython(path);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"Set", "Ann - Position 1", "Bob - Position 1"}));
    EXPECT_EQ(rows.size(), 2 + 201) << "the longest column, Ann's whole run";
    EXPECT_EQ(rows[2].toArray().size(), 3);
}
