/*
 * Drives the game controller the way a window and a sensor would, through its actions, slots and
 * signals, and checks what it reports back. Most tests use the fixture's controller with a
 * recording screen; two build one of their own, over the real game view or without a view.
 * Plugging the sensor enables recording, picking or switching a challenge changes the target and
 * the measurement that delivers, and saving followed by opening brings players and challenge back.
 */
#include "ControllerFixture.h"
#include "CsvOracle.h"
#include "IKavriFirmwareMgr.h"
#include "KJHighScoreTable.h"
#include "KJLineGraph.h"
#include "KinejumpView.h"

#include "SourcePath.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QImage>
#include <QSignalSpy>
#include <QUuid>
#include <QTemporaryDir>

using KJTest::ControllerFixture;

namespace
{
class KJControllerTest : public ControllerFixture
{
protected:
    QAction* Action(int id) const { return controller->GetAction(id); }
};
} // namespace

// The colours tell the two files apart. Qt would otherwise derive a disabled look from the normal
// picture, so a red pixel proves that Pick_Disabled.ico was loaded although the path given ends in
// Pick.png.
TEST(KJControllerIconTest, TheDisabledModeTakesTheFileWithTheDisabledSuffix)
{
    QTemporaryDir dir;
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(Qt::green);
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(green.save(dir.filePath("Pick.png"), "PNG"));
    ASSERT_TRUE(red.save(dir.filePath("Pick_Disabled.ico"), "ICO"));
    const QIcon icon = KJController::CreateIconWithDisabledVariant(dir.filePath("Pick.png"));
    EXPECT_EQ(icon.pixmap(16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(icon.pixmap(16, QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(KJControllerTest, EightActionsWithTheirTextsAndStates)
{
    EXPECT_EQ(Action(KJController::RecordAction)->toolTip(), "Record");
    EXPECT_TRUE(Action(KJController::RecordAction)->isCheckable());
    EXPECT_FALSE(Action(KJController::RecordAction)->isEnabled()) << "no motion sensor yet";
    EXPECT_EQ(Action(KJController::PlayerAction)->text(), "Unknown");
    EXPECT_FALSE(Action(KJController::PlayerAction)->isEnabled());
    EXPECT_EQ(Action(KJController::MeasurementAction)->toolTip(), "Select Position or Velocity Profiles");
    // Checked stands for position and unchecked for velocity.
    EXPECT_TRUE(Action(KJController::MeasurementAction)->isChecked());
    EXPECT_EQ(Action(KJController::ProfilesAction)->toolTip(), "View All Profiles");
    EXPECT_EQ(Action(KJController::NewPlayerAction)->toolTip(), "Add New User");
    EXPECT_EQ(Action(KJController::RenamePlayerAction)->text(), "Edit User Name");
    EXPECT_EQ(Action(KJController::SnapshotAction)->toolTip(), "Take Journal Snapshot");
    EXPECT_EQ(Action(KJController::ShareAction)->toolTip(), "Share");
    // The eight actions have the ids 0 to 7; the next id gives null.
    EXPECT_EQ(controller->GetAction(8), nullptr);
    EXPECT_TRUE(screen.calls.contains("BuildGameScene"));
}

TEST_F(KJControllerTest, TheMotionSensorBindsOnceAndASecondDeviceIsIgnored)
{
    // A second motion sensor the game would also play with.
    Vorlan::ISensor* spare = hardware->AddUnconnectedSensor(KJController::MotionDetector);
    ASSERT_NE(spare, nullptr);
    // The spare sensor gets a profile set of its own and the controller is initialised again with
    // it. Without that set, ignoring the spare would not show that the existing binding is the
    // reason.
    QDomElement subSystems = activity.documentElement();
    QDomElement spareSet = activity.createElement("ProfileSet");
    spareSet.setAttribute("ProfileSetId", spare->GetEUID().ToString());
    subSystems.appendChild(spareSet);
    controller->Initialize(subSystems);

    QSignalSpy connected(controller.get(), &KJController::MotionSensorConnected);
    PlugMotionSensor();
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(connected.first().first().toString(), kMotionSensor);
    EXPECT_TRUE(controller->HasInitialConnection());
    EXPECT_TRUE(Action(KJController::RecordAction)->isEnabled());
    EXPECT_TRUE(controller->IsSensorConnected());

    PlugMotionSensor(true);
    EXPECT_EQ(connected.count(), 1) << "a second device while one is bound";
    EXPECT_EQ(controller->GetCurrentSensorId(), ExperimentUID(kMotionSensor));
}

TEST_F(KJControllerTest, UnpluggingTheBoundSensorDisablesAndUnchecksRecord)
{
    PlugMotionSensor();
    // Created after plugging in, so it counts only what unplugging raises.
    QSignalSpy disconnected(controller.get(), &KJController::MotionSensorDisconnected);
    UnplugMotionSensor();
    ASSERT_EQ(disconnected.count(), 1);
    EXPECT_EQ(disconnected.first().first().toString(), kMotionSensor);
    EXPECT_FALSE(Action(KJController::RecordAction)->isEnabled());
    EXPECT_FALSE(Action(KJController::RecordAction)->isChecked());
}

TEST_F(KJControllerTest, StoppingDuringTheCountDownLeavesTheRunWithoutBookkeeping)
{
    PlugMotionSensor();
    controller->AddUser("Ann");
    // Adding a player marks the document as modified. Clearing the mark here lets the later check
    // see only what the stopped run did.
    controller->SetModified(false);
    QSignalSpy toolbar(controller.get(), &KJController::ChangeStateOfToolBar);
    // Checking the action starts the experiment control, which is in its count-down while the
    // state is Waiting.
    Action(KJController::RecordAction)->setChecked(true);
    ASSERT_EQ(control->GetState(), ExperimentControls::State::Waiting);
    EXPECT_EQ(Action(KJController::RecordAction)->toolTip(), "Stop");
    EXPECT_FALSE(Action(KJController::ProfilesAction)->isEnabled());
    EXPECT_FALSE(Action(KJController::PlayerAction)->isEnabled());

    Action(KJController::RecordAction)->setChecked(false);
    EXPECT_EQ(control->GetState(), ExperimentControls::State::Idle);
    EXPECT_EQ(Action(KJController::RecordAction)->toolTip(), "Record");
    EXPECT_TRUE(Action(KJController::ProfilesAction)->isEnabled());
    EXPECT_TRUE(Action(KJController::PlayerAction)->isEnabled());
    EXPECT_FALSE(controller->IsModified()) << "no run was booked";
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    // Asks for runs that carry this player's name; an empty answer shows that the stopped run was
    // not tagged.
    EXPECT_TRUE(
        parameters->SimpleANDQuery({{controller->GetPlayerParameterId(), QStringLiteral("Ann")}}).isEmpty());
    // One signal for the start, which turns the toolbar off, and one for the stop, which turns it
    // on again.
    ASSERT_EQ(toolbar.count(), 2);
    EXPECT_FALSE(toolbar.at(0).first().toBool());
    EXPECT_TRUE(toolbar.at(1).first().toBool());
}

TEST_F(KJControllerTest, TheDefaultPlayerNeverEntersATableAndPlayersRoundTripThroughTheDocument)
{
    // The default name is not stored as a player, and trying to add it does not mark the document
    // as modified.
    controller->AddUser("Unknown");
    EXPECT_TRUE(controller->GetPlayers().IsEmpty());
    EXPECT_FALSE(controller->IsModified());
    controller->AddUser("Ann");
    controller->AddUser("Bob");
    // The player added last becomes the current one.
    EXPECT_EQ(controller->GetUserActionText(), "Bob");
    EXPECT_TRUE(Action(KJController::PlayerAction)->isEnabled());

    QDomDocument document;
    QDomElement workspace = document.createElement("Workspace");
    document.appendChild(workspace);
    controller->Save(workspace);
    EXPECT_FALSE(controller->IsModified());
    const QDomElement saved = workspace.firstChildElement("Controller");
    EXPECT_EQ(saved.attribute("CurrentUser"), "Bob");
    EXPECT_EQ(saved.elementsByTagName("UserName").count(), 2);

    // Empties the player table first, so the names found after Open can only come from the saved
    // element.
    controller->ClearUsers();
    EXPECT_EQ(controller->GetUserActionText(), "Unknown");
    EXPECT_FALSE(Action(KJController::PlayerAction)->isEnabled());
    controller->Open(workspace);
    EXPECT_EQ(controller->GetPlayers().Names(), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(controller->GetUserActionText(), "Bob");
    EXPECT_TRUE(Action(KJController::PlayerAction)->isEnabled());
}

TEST_F(KJControllerTest, AnExportWithoutPlayersHoldsTheTimeColumnAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("runs.csv");
    ASSERT_TRUE(controller->ExportDataToCSV(path));
    const QJsonArray rows = KJTest::ReadCsvWithPython(path);
    // Two header rows come first, the set names and then the column titles; the rows from index 2
    // on hold the values.
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"Set"}));
    // The unit as the time column names it (the catalogue's unit texts are not loaded here).
    const QString unit =
        repo->GetDataSource(repo->GetTimeDataToken().GetDataSourceID())->GetDefaultUnitString();
    EXPECT_EQ(rows[1].toArray(), QJsonArray({QStringLiteral("Kinejump Time (%1)").arg(unit)}));
    for (int i = 2; i < rows.size(); ++i)
    {
        // One cell in each row shows that no column besides time was written.
        ASSERT_EQ(rows[i].toArray().size(), 1) << i;
        bool number = false;
        rows[i].toArray().first().toString().toDouble(&number);
        EXPECT_TRUE(number) << i;
    }
    // The export does not create missing folders, so this path cannot be opened and the call
    // reports false.
    EXPECT_FALSE(controller->ExportDataToCSV(dir.filePath("missing/runs.csv")));
}

TEST_F(KJControllerTest, OverTheGameViewItBuildsTheSceneForwardsProfileChangesAndServesTheDocuments)
{
    KinejumpView view;
    view.resize(1000, 800);
    KJController game(&view);
    QSignalSpy viewChanged(&view, &KinejumpView::ProfileChanged);
    game.StartNewActivity();
    ASSERT_NE(view.GetGraph(), nullptr);
    EXPECT_EQ(view.GetGraph()->GetTargetToken().GetDataSourceID(), game.GetCurrentProfile().UedId);

    // List positions count from zero, so 4 is the fifth challenge.
    const KJProfile fifth = game.GetCurrentSet().GetPositionProfile(4);
    game.SlotPickProfile(fifth.UedId.ToString());
    ASSERT_EQ(viewChanged.count(), 1);
    EXPECT_EQ(viewChanged.first().first().value<KJProfile>(), fifth);
    EXPECT_EQ(view.GetGraph()->GetTargetToken().GetDataSourceID(), fifth.UedId);
    EXPECT_TRUE(game.IsModified());

    // Goes through QObject on purpose: code that holds only a QObject pointer must be able to
    // reach the document interface by a dynamic cast.
    auto* document = dynamic_cast<IKJGameDocument*>(static_cast<QObject*>(&game));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetCurrentMeasurementId(), ExperimentUID(kMotionPosition));
}

namespace
{
// A firmware manager that only raises its events.
class EventOnlyFirmware : public IKavriFirmwareMgr
{
public:
    // The overrides do nothing or report that nothing was found, so the controller can react only
    // to the two events the test raises itself.
    void PollForUpgrade(UsbDriverEventHandler*) override {}
    bool OnDeviceAdded(UsbDriver*, KavriBLEDriver*) override { return false; }
    void OnDeviceRemoved(UsbDriver*, KavriBLEDriver*) override {}
    bool IsDeviceUpgrading(UsbDriver*) override { return false; }
    IKavriFirmwareDevice* FindDevice(UsbDriver*) override { return nullptr; }
    IKavriFirmwareDevice* FindDevice(KavriBLEDriver*) override { return nullptr; }
    std::unique_ptr<IKavriFirmwareDevice> CreateDevice() override { return nullptr; }
};
} // namespace

TEST_F(KJControllerTest, FirmwareRequestsReachTheWindowAndAFinishedUpgradeUnbindsTheDevice)
{
    EventOnlyFirmware firmware;
    // Registered before the game is built. The inner block then destroys the game while the
    // manager is still registered and alive, and the registration is cleared afterwards because
    // the manager is a local object.
    KavriFirmware::RegisterManager(&firmware);
    {
        KJController game(nullptr);
        game.StartNewActivity();
        PlugMotionSensor();
        ASSERT_TRUE(game.HasInitialConnection());
        // The window answers during the raise.
        QObject::connect(&game, &KJController::FirmwareUpdateRequest,
                         [](KavriFirmwareUpgradeRequestEventArgs& args) { args.approved = true; });
        int statuses = 0;
        QObject::connect(&game, &KJController::FirmwareUpdateStatus,
                         [&statuses](KavriFirmwareUpgradeStatusEventArgs&) { ++statuses; });
        KavriFirmwareUpgradeRequestEventArgs request;
        // The arguments travel by reference and the handler runs inside Raise, so the answer can
        // be read as soon as the call returns.
        firmware.UpgradeRequest.Raise(request);
        EXPECT_TRUE(request.approved);

        KavriFirmwareUpgradeStatusEventArgs progress;
        progress.percent = 40;
        firmware.UpgradeStatus.Raise(progress);
        // A status that is not completed, here at 40 percent, leaves the connection as it is; only
        // the completed one below ends it.
        EXPECT_TRUE(game.HasInitialConnection());
        KavriFirmwareUpgradeStatusEventArgs finished;
        finished.completed = true;
        firmware.UpgradeStatus.Raise(finished);
        EXPECT_FALSE(game.HasInitialConnection()) << "the upgraded device binds again when it comes back";
        // Progress and completion are both passed on to the window.
        EXPECT_EQ(statuses, 2);
    }
    KavriFirmware::RegisterManager(nullptr);
}

TEST_F(KJControllerTest, SwitchingToVelocityKeepsTheChallengeNumberAndLetsOnlyVelocityDeliver)
{
    PlugMotionSensor();
    const KJProfileSet& set = controller->GetCurrentSet();
    Vorlan::IVorlan* manager = Vorlan::Hardware();
    // Looks through the sensor's measurements for the id. An id that is not there records a
    // failure, so the false returned with it cannot pass unnoticed as "not suppressed".
    auto suppressed = [&](const ExperimentUID& id)
    {
        for (Vorlan::IMeasurement* m : manager->GetSensor(set.GetSensorId())->Measurements())
            if (m->GetEUID() == id)
                return m->IsDataSuppressed();
        ADD_FAILURE() << "no measurement " << id.ToString().toStdString();
        return false;
    };
    // Starts from a challenge other than the first, so that keeping the number differs from
    // falling back to the start of the list.
    controller->SlotPickProfile(set.GetPositionProfile(3).UedId.ToString());
    EXPECT_FALSE(suppressed(set.GetPositionId()));
    EXPECT_TRUE(suppressed(set.GetVelocityId()));

    QSignalSpy changed(controller.get(), &KJController::ProfileChanged);
    // Switches from position to velocity at the same list position, 3, and with it the score id
    // and the measurement that is suppressed.
    Action(KJController::MeasurementAction)->trigger();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(controller->GetCurrentProfile(), set.GetVelocityProfile(3));
    EXPECT_EQ(controller->GetCurrentScoreId(), ExperimentUID("{8ed68882-f7bd-4627-8cf4-9bb6cd231db7}"));
    EXPECT_TRUE(suppressed(set.GetPositionId()));
    EXPECT_FALSE(suppressed(set.GetVelocityId()));
    // Only the beginning of the recorded call is compared; whatever follows the target's id does
    // not matter here.
    EXPECT_TRUE(screen.calls.last().startsWith("ShowProfile " + set.GetVelocityProfile(3).UedId.ToString()));
    // Each target keeps its own number, whichever challenge the score expressions read.
    EXPECT_EQ(repo->GetDataSource(set.GetVelocityProfile(3).UedId)->GetLongName(), "Velocity 4");
    EXPECT_EQ(repo->GetDataSource(set.GetPositionProfile(0).UedId)->GetLongName(), "Position 1");

    // An identifier from no list leaves the challenge as it is.
    controller->SlotPickProfile(ExperimentUID(QUuid::createUuid()).ToString());
    EXPECT_EQ(controller->GetCurrentProfile(), set.GetVelocityProfile(3));
}

TEST_F(KJControllerTest, ADocumentSavedOnAVelocityChallengeReopensOnIt)
{
    PlugMotionSensor();
    const KJProfile velocity = controller->GetCurrentSet().GetVelocityProfile(6);
    // Picks position 7 and then switches, which keeps list position 6 and so lands on velocity 7.
    controller->SlotPickProfile(controller->GetCurrentSet().GetPositionProfile(6).UedId.ToString());
    controller->SlotPickMeasurement();
    ASSERT_EQ(controller->GetCurrentProfile(), velocity);

    QDomDocument document;
    QDomElement workspace = document.createElement("Workspace");
    document.appendChild(workspace);
    controller->Save(workspace);
    // Also returns the challenge to the first position one, so the velocity challenge found after
    // Open must come from the document.
    controller->ClearUsers();
    ASSERT_EQ(controller->GetCurrentProfile(), controller->GetCurrentSet().GetPositionProfile(0));

    controller->Open(workspace);
    EXPECT_EQ(controller->GetCurrentProfile(), velocity);
    // The action has to follow the reopened challenge too, or the next switch would start from the
    // wrong side.
    EXPECT_FALSE(Action(KJController::MeasurementAction)->isChecked());
    EXPECT_EQ(controller->GetCurrentMeasurementId(), velocity.DependentAxisId);
}
