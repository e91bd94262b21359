/*
 * Runs the game: it keeps the profile set, challenge and player in play, and ApplyCurrentProfile()
 * pushes them out to the start and stop conditions, the screen and the toolbar after a new choice.
 * A recording goes from SlotRecord() to OnExperimentControlStateChanged(), which tags the run when
 * it starts and names it when it ends; a polling timer then enters the score once the score column
 * has settled. Runs are found again by the three run parameters they were tagged with, so those
 * IDs must be defined before a recording and are saved with the document.
 */
#include "KJController.h"

#include "ICondition.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataRead.h"
#include "IDataParameterControl.h"
#include "IExperimentControl.h"
#include "IExperimentSettings.h"
#include "IInterface.h"
#include "IInterfaceChannel.h"
#include "IDataStore.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "IVorlan.h"
#include "InterfaceEventArgs.h"
#include "IKavriFirmwareMgr.h"
#include "KJActivityTemplate.h"
#include "IDataBundle.h"
#include "KJControllerElement.h"
#include "KJCsvTable.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataToken.h"
#include "ZStringValue.h"
#include "KJHighScoreTable.h"
#include "KJProfilePicker.h"
#include "KJRuntimeSignal.h"
#include "ZAppDialog.h"
#include "KJStrings.h"
#include "KinejumpView.h"
#include "IWorkspace.h"
#include "ZHWResourceInfo.h"
#include "Namespace.h"
#include "SensorEventArgs.h"
#include "ZClockTimerMeasurement.h"
#include "ZEvent.h"
#include "ZExperimentControlEventArgs.h"
#include "ZExperimentUIDManager.h"
#include "ZPhysicalQuantity.h"

#include <QAction>
#include <QDomElement>
#include <QMenu>
#include <QQmlEngine>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <memory>

using KJStrings::Text;

namespace
{
using ExperimentControls::State;
using RunGroup = ZData::DataParameter::DataGroup;

// The second universal interface, which the interface types do not name yet.
constexpr int kMinkaInterfaceType = 22;

// The four sensor types that can drive the game; connects and disconnects of other sensors are
// ignored.
bool IsMotionSensor(int id)
{
    return id == KJController::MotionDetector || id == KJController::MotionDetectorDigital ||
           id == KJController::WirelessMotionDetector || id == KJController::CartPosition;
}

ExperimentUID IdAttribute(const QDomElement& element, const char* name)
{
    return ExperimentUID(element.attribute(QString::fromLatin1(name)));
}
} // namespace

// Sets up the actions and the hardware subscriptions but loads no activity: the profile sets come
// with Initialize(), and the run parameters with CreateRunParameters(). `screen` may be null.
KJController::KJController(IKJGameScreen* screen, QObject* parent)
    : QObject(parent), mScreen(screen), mPlayerMenu(std::make_unique<QMenu>()),
      mPlayers(Text(KJStrings::UnknownUser))
{
    // Queued signal connections can carry a KJProfile only when the type is registered.
    qRegisterMetaType<KJProfile>("KJProfile");
    connect(mPlayerMenu.get(), &QMenu::aboutToShow, this, &KJController::PopulateNameSelector);
    BuildActions();
    // A screen that is not a KinejumpView still gets ShowProfile(), but no ProfileChanged signal,
    // and the profile picker then has no parent window.
    if (auto* view = dynamic_cast<KinejumpView*>(screen))
    {
        mScreenWidget = view;
        connect(this, &KJController::ProfileChanged, view, &KinejumpView::ProfileChanged);
    }
    Subscribe();
}

// Until this is called ShowProfilePicker() does nothing, because the picker needs the engine. The
// closer may be null; the picker is then not connected to a forced close.
void KJController::SetDialogHost(QQmlEngine* engine, QObject* dialogCloser)
{
    mEngine = engine;
    mDialogCloser = dialogCloser;
}

KJController::~KJController()
{
    // The actions are deleted as children of this object, after the menu the player action shows.
    if (QAction* player = mActions.value(PlayerAction))
        player->setMenu(nullptr);
}

// The image for the normal mode and, for a name with a ".", its "_Disabled.ico" twin for the disabled one.
QIcon KJController::CreateIconWithDisabledVariant(const QString& fileName)
{
    QIcon icon;
    icon.addFile(fileName, QSize(), QIcon::Normal, QIcon::Off);
    // The first point of the whole path counts, so the folder names must not contain one.
    // ":/Resources/Images/NewUser.ico" gives ":/Resources/Images/NewUser_Disabled.ico".
    const int point = fileName.indexOf(QLatin1Char('.'));
    if (point >= 0)
        icon.addFile(fileName.left(point) + QStringLiteral("_Disabled.ico"), QSize(), QIcon::Disabled,
                     QIcon::Off);
    return icon;
}

void KJController::BuildActions()
{
    // Each action is a child of the controller and is stored under its ID; the other methods reach
    // it through mActions.
    auto make = [this](int id)
    {
        auto* action = new QAction(this);
        mActions.insert(id, action);
        return action;
    };
    QAction* record = make(RecordAction);
    QIcon recordIcon;
    recordIcon.addFile(QStringLiteral(":/Resources/Images/AppRecord.ico"), QSize(), QIcon::Normal,
                       QIcon::Off);
    recordIcon.addFile(QStringLiteral(":/Resources/Images/AppRecordStop.ico"), QSize(), QIcon::Active,
                       QIcon::On);
    recordIcon.addFile(QStringLiteral(":/Resources/Images/AppRecordDisabled.ico"), QSize(), QIcon::Disabled,
                       QIcon::Off);
    record->setIcon(recordIcon);
    record->setCheckable(true);
    record->setEnabled(false);
    // Connected to toggled and not to triggered: an uncheck from code, as when the sensor is
    // unplugged, has to reach SlotRecord() and stop the recording as well.
    connect(record, &QAction::toggled, this, &KJController::SlotRecord);

    QAction* player = make(PlayerAction);
    player->setMenu(mPlayerMenu.get());
    player->setEnabled(false);

    QAction* measurement = make(MeasurementAction);
    measurement->setCheckable(true);
    measurement->setChecked(true);
    // Connected to triggered, which setChecked() does not emit. Code can therefore set the button
    // to match the current measurement without switching the measurement itself.
    connect(measurement, &QAction::triggered, this, &KJController::SlotPickMeasurement);

    QAction* profiles = make(ProfilesAction);
    profiles->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/PickProfile.ico")));
    connect(profiles, &QAction::triggered, this, &KJController::ShowProfilePicker);
    make(NewPlayerAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/NewUser.ico")));
    make(RenamePlayerAction);
    make(SnapshotAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/AppSnapshot.ico")));
    make(ShareAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/AppShare.ico")));
    // Must follow the last make(): RetranslateActions() dereferences the actions it looks up, and
    // an ID without an action would give it a null pointer.
    RetranslateActions();
    player->setText(mPlayers.CurrentName());
}

void KJController::RetranslateActions()
{
    // There may be no experiment control yet, since the constructor gets here through
    // BuildActions(); the record button then shows the tool tip for starting.
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    const bool collecting = control != nullptr && control->IsCollecting();
    mActions[RecordAction]->setToolTip(Text(collecting ? KJStrings::Stop : KJStrings::Record));
    mActions[PlayerAction]->setToolTip(Text(KJStrings::SelectOrEditUser));
    mActions[MeasurementAction]->setToolTip(Text(KJStrings::SelectProfileKind));
    mActions[ProfilesAction]->setToolTip(Text(KJStrings::ViewAllProfiles));
    mActions[NewPlayerAction]->setToolTip(Text(KJStrings::AddNewUser));
    mActions[RenamePlayerAction]->setText(Text(KJStrings::EditUserName));
    mActions[RenamePlayerAction]->setToolTip(Text(KJStrings::EditUserName));
    mActions[SnapshotAction]->setToolTip(Text(KJStrings::TakeJournalSnapshot));
    mActions[ShareAction]->setToolTip(Text(KJStrings::Share));
    mActions[MeasurementAction]->setText(MeasurementActionText());
    // Screen readers announce the tool buttons by the tool tips they show.
    for (QAction* action : mActions)
        action->setWhatsThis(action->toolTip());
}

void KJController::SetUserActionText(const QString& text)
{
    mActions[PlayerAction]->setText(text);
}

QString KJController::GetUserActionText() const
{
    return mActions[PlayerAction]->text();
}

void KJController::Subscribe()
{
    if (Vorlan::IVorlan* hardware = Vorlan::Hardware())
    {
        hardware->InterfaceConnected.AddDelegate(MakeDelegate(this, &KJController::OnInterfaceConnected));
        hardware->SensorConnected.AddDelegate(MakeDelegate(this, &KJController::OnSensorConnected));
        hardware->SensorDisconnected.AddDelegate(MakeDelegate(this, &KJController::OnSensorDisconnected));
    }
    if (IKavriFirmwareMgr* firmware = KavriFirmware::Manager())
    {
        firmware->UpgradeRequest.AddDelegate(MakeDelegate(this, &KJController::OnFirmwareUpgradeRequest));
        firmware->UpgradeStatus.AddDelegate(MakeDelegate(this, &KJController::OnFirmwareUpgradeStatus));
    }
}

void KJController::SubscribeToExperimentControl()
{
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
        control->StateChanged.AddDelegate(MakeDelegate(this, &KJController::OnExperimentControlStateChanged));
}

// ---- The built-in activity ----

void KJController::Initialize(const QDomElement& subSystems)
{
    SubscribeToExperimentControl();
    // Starts from an empty list, because this runs again for each new or opened activity and the
    // sets would otherwise pile up.
    mProfileSets.clear();
    const QDomElement position = subSystems.firstChildElement(QStringLiteral("PositionScore"));
    mPositionScoreId = IdAttribute(position, "PositionScoreID");
    // The column and the target that the score expressions read in the template. RewireToSet()
    // falls back on them when the set in play names none.
    mInitialPositionId = IdAttribute(position, "InitialPositionID");
    mInitialPositionTargetId = IdAttribute(position, "InitialPositionUED");
    const QDomElement velocity = subSystems.firstChildElement(QStringLiteral("VelocityScore"));
    mVelocityScoreId = IdAttribute(velocity, "VelocityScoreID");
    mInitialVelocityId = IdAttribute(velocity, "InitialVelocityID");
    mInitialVelocityTargetId = IdAttribute(velocity, "InitialVelocityUED");
    const QDomElement time = subSystems.firstChildElement(QStringLiteral("Time"));
    EnsureTimeSource(IdAttribute(time, "Time10SecondsID"), 10.0);
    EnsureTimeSource(IdAttribute(time, "Time5Seconds"), 5.0);
    for (QDomElement set = subSystems.firstChildElement(QStringLiteral("ProfileSet")); !set.isNull();
         set = set.nextSiblingElement(QStringLiteral("ProfileSet")))
        mProfileSets.append(KJProfileSet::FromElement(set));
    // A template without profile sets leaves the previous set in play.
    if (!mProfileSets.isEmpty())
        mCurrentSet = mProfileSets.first();
    if (mScreen != nullptr)
        mScreen->BuildGameScene();
}

void KJController::EnsureTimeSource(const ExperimentUID& id, double seconds)
{
    ZData::IRepository* repository = ZData::Repository();
    // A column that is already in the repository is kept, so loading the template again does not
    // add a second one under the same ID.
    if (repository == nullptr || id.IsNull() || repository->GetDataMeasurement(id) != nullptr)
        return;
    // The column reports to the repository that keeps it.
    auto timer = std::make_unique<ZClockTimerMeasurement>(dynamic_cast<ZData::IDataStore*>(repository), id,
                                                          false, true);
    timer->SetLongName(Text(KJStrings::KinejumpTime));
    // With 0.05 s between samples, the 10 s time base spans 200 intervals and the 5 s one spans
    // 100.
    timer->SetSamplePeriod(0.05);
    ExperimentUID setId;
    timer->CreateDataSet(setId, QStringLiteral("Set #%1"), seconds);
    // The repository owns the column from here on; `timer` is empty afterwards.
    repository->AddDataSource(std::move(timer));
}

// Loads the built-in activity again. When the template cannot be read, the sets and IDs of the
// last load stay in use.
void KJController::ReloadTemplate()
{
    const QDomDocument document = KJActivityTemplate::ReadMainXml();
    if (!document.isNull())
        Initialize(document.documentElement());
}

// Registers the three parameters that tie a run to its player, measurement and target. IDs that
// are already set are kept, so that Open() can pass in those of the document; a null ID gets a new
// one.
void KJController::DefineRunParameters()
{
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (parameters == nullptr)
        return;
    ZExperimentUIDManager* ids = ZExperimentUIDManager::Instance();
    const auto attribute = ZData::DataParameter::Attribute::Custom;
    // The pairs point at the members themselves, so a new ID made in the loop is stored in the
    // controller.
    const std::pair<ExperimentUID*, QString> definitions[] = {
        {&mPlayerParameterId, QStringLiteral("KJUserName")},
        {&mMeasurementParameterId, QStringLiteral("KJMeasurement")},
        {&mProfileParameterId, QStringLiteral("KJProfile")}};
    for (const auto& definition : definitions)
    {
        if (definition.first->IsNull())
            *definition.first = ids->GetNextExperimentUniqueID();
        parameters->AddRunParameter(*definition.first, definition.second, attribute);
    }
}

void KJController::CreateRunParameters()
{
    // The document being opened brings the game's parameters: three more of its own every time it is
    // opened would make it grow with each open and save.
    if (IWorkspace::sInstance == nullptr || !IWorkspace::sInstance->IsOpeningDocument())
    {
        // Cleared first, because DefineRunParameters() makes new IDs for null ones only. A new
        // activity must not share its parameters with the one before.
        mPlayerParameterId = ExperimentUID();
        mMeasurementParameterId = ExperimentUID();
        mProfileParameterId = ExperimentUID();
        DefineRunParameters();
    }
    for (KJProfileSet& set : mProfileSets)
    {
        set.NameTargets();
        set.SetVelocitySmoothing(kVelocitySmoothing);
    }
    // Position is the measurement a new activity starts with, and a checked button stands for
    // position.
    mActions[MeasurementAction]->setChecked(true);
    // The sensor may have been connected before the activity was set up, in which case no further
    // connect event would enable the button.
    mActions[RecordAction]->setEnabled(IsSensorConnected());
}

// The order matters: the template supplies the current set, CreateRunParameters() the IDs that
// FindRuns() queries by, and ApplyCurrentProfile() uses both.
void KJController::StartNewActivity()
{
    mPlayers.SelectUser(QString());
    ReloadTemplate();
    CreateRunParameters();
    ApplyCurrentProfile();
}

void KJController::ResetGame()
{
    SubscribeToExperimentControl();
    CreateRunParameters();
    if (mScreen != nullptr)
        mScreen->BuildGameScene();
    mPlayers.SelectUser(QString());
    // During an open, Open() applies the profile itself after it has restored the players and the
    // challenge; doing it here would show a state that is about to be replaced.
    if (IWorkspace::sInstance == nullptr || !IWorkspace::sInstance->IsOpeningDocument())
        ApplyCurrentProfile();
    mModified = false;
}

ExperimentUID KJController::GetCurrentScoreId() const
{
    return mCurrentSet.IsPositionActive() ? mPositionScoreId : mVelocityScoreId;
}

ExperimentUID KJController::GetCurrentMeasurementId() const
{
    return mCurrentSet.GetCurrentProfile().DependentAxisId;
}

// The localized name of the quantity being played, from the catalogue. When the column or the
// catalogue is not there, the button keeps the text it has.
QString KJController::MeasurementActionText() const
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* source =
        repository != nullptr ? repository->GetDataSource(GetCurrentMeasurementId()) : nullptr;
    ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance();
    if (source == nullptr || catalogue == nullptr)
        return mActions[MeasurementAction]->text();
    return catalogue->GetLocalizedGenericMeasurementName(int(source->GetGenericMeasurementType()));
}

// Brings the experiment and the screen in line with the current set, challenge and player. Call it
// after changing one of these, and after runs have been given to another player, since it looks up
// the earlier run by the player's name.
void KJController::ApplyCurrentProfile()
{
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    const QList<unsigned int> runs = FindRuns(mPlayers.CurrentName(), profile);
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
    {
        if (ExperimentControls::IExperimentSettings* settings = control->GetCurrentSettings())
        {
            // The thresholds are plain numbers without a unit; a condition the settings do not
            // have is skipped.
            if (Conditions::ICondition* start = settings->GetStartCondition())
                start->SetValueThreshold(
                    ZPhysicalQuantity(profile.startCondition, ZData::UnitType::Unitless));
            if (Conditions::ICondition* stop = settings->GetStopCondition())
                stop->SetValueThreshold(ZPhysicalQuantity(profile.stopCondition, ZData::UnitType::Unitless));
        }
    }
    // The null ID tells the screen that this player has no earlier run of the challenge.
    ExperimentUID earlier = ZData::NullSetID;
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    // The first run is enough, because StartRunBookkeeping() deletes the earlier run before it
    // tags a new one.
    if (!runs.isEmpty() && parameters != nullptr)
        earlier = parameters->GetUniqueRunGroupID(runs.first());
    // Re-pointing the score expressions hands a target the name of the one it replaced.
    mCurrentSet.NameTargets();
    if (mScreen != nullptr)
        mScreen->ShowProfile(profile, GetCurrentScoreId(), earlier);
    mActions[MeasurementAction]->setText(MeasurementActionText());
}

// Asks the position column of the current set whether its device can measure. That column stands
// for the device even while a velocity challenge is active.
bool KJController::IsSensorConnected() const
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::ISensorMeasurement* measurement =
        repository != nullptr && !mCurrentSet.GetPositionId().IsNull()
            ? repository->GetSensorMeasurement(mCurrentSet.GetPositionId())
            : nullptr;
    return measurement != nullptr && measurement->IsMeasurementAvailable();
}

// Moves the score expressions from the set in play to `set`. The four old IDs have to be read
// before mCurrentSet is overwritten, since nothing else here records what the expressions are
// reading.
void KJController::RewireToSet(const KJProfileSet& set)
{
    // The score expressions read the columns and targets of the set in play, which need not be the
    // template's first one: after another device was bound they read that device's.
    const int index = mCurrentSet.GetCurrentIndex();
    // The same index is used on both lists, so it must lie within each of them; otherwise the
    // template's own targets are taken as the old ones.
    const bool indexed = index >= 0 && index < mCurrentSet.GetPositionProfiles().size() &&
                         index < mCurrentSet.GetVelocityProfiles().size();
    const ExperimentUID oldPositionTarget =
        indexed ? mCurrentSet.GetPositionProfile(index).UedId : mInitialPositionTargetId;
    const ExperimentUID oldVelocityTarget =
        indexed ? mCurrentSet.GetVelocityProfile(index).UedId : mInitialVelocityTargetId;
    const ExperimentUID oldPosition =
        mCurrentSet.GetPositionId().IsNull() ? mInitialPositionId : mCurrentSet.GetPositionId();
    const ExperimentUID oldVelocity =
        mCurrentSet.GetVelocityId().IsNull() ? mInitialVelocityId : mCurrentSet.GetVelocityId();
    mCurrentSet = set;
    if (ZData::IRepository* repository = ZData::Repository())
    {
        // Nothing is replaced when either ID is null or both are equal. Going from a set with
        // column A to one with column B replaces A by B.
        if (!oldPosition.IsNull() && !set.GetPositionId().IsNull() && set.GetPositionId() != oldPosition)
            repository->ReplaceDataSource(oldPosition, set.GetPositionId(), false);
        if (!oldVelocity.IsNull() && !set.GetVelocityId().IsNull() && set.GetVelocityId() != oldVelocity)
            repository->ReplaceDataSource(oldVelocity, set.GetVelocityId(), false);
    }
    // Works on the new set but needs the targets of the old one, which is why they were kept
    // above.
    mCurrentSet.ReplaceTargetReferences(oldPositionTarget, oldVelocityTarget);
    mCurrentSet.UpdateDataSuppression();
}

// ---- Following the motion device ----

void KJController::OnInterfaceConnected(Vorlan::IVorlan&, Vorlan::InterfaceEventArgs& args)
{
    Vorlan::IInterface* iface = args.GetInterface();
    if (iface == nullptr)
        return;
    const int type = iface->GetType();
    if (type != ZData::InterfaceType::Quarto && type != ZData::InterfaceType::Trio &&
        type != ZData::InterfaceType::Velka && type != kMinkaInterfaceType)
        return;
    for (Vorlan::IInterfaceChannel* channel : iface->Channels())
    {
        if (channel != nullptr && channel->GetChannelType() == Vorlan::ChannelType::VexoDigital)
        {
            // The detector is added on the first digital channel without knowing whether one is
            // plugged in; OnSensorConnected() settles that by looking at its inputs.
            iface->AddSensor(Vorlan::InterfaceChannelCollection{channel}, MotionDetectorDigital, false,
                             false);
            return;
        }
    }
}

void KJController::OnSensorConnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor == nullptr || !IsMotionSensor(sensor->GetSensorID()))
        return;
    if (sensor->GetSensorID() == MotionDetectorDigital)
    {
        // The second-generation sensor takes two digital inputs; it is there only when both see it.
        int plugged = 0;
        // Counts the inputs that detect a sensor, a null channel counting as none. With one of two
        // detected the sum is 1 and the connection is ignored.
        for (Vorlan::IInterfaceChannel* channel : sensor->GetInputChannels())
            plugged += channel != nullptr && channel->IsSensorDetected() ? 1 : 0;
        if (plugged != 2)
            return;
    }
    OnMotionSensorConnected(*sensor);
}

// The first motion sensor to connect claims the game. After that another sensor is ignored, and
// only the one that belongs to the set in play binds again, for example after it was unplugged and
// put back.
void KJController::OnMotionSensorConnected(Vorlan::ISensor& sensor)
{
    if (mHasInitialConnection && sensor.GetEUID() != mCurrentSet.GetSensorId())
        return;
    // Set before the search for a profile set, so a first sensor without one uses up the free
    // choice too.
    mHasInitialConnection = true;
    const KJProfileSet* match = nullptr;
    for (const KJProfileSet& set : mProfileSets)
        if (set.GetSensorId() == sensor.GetEUID())
        {
            match = &set;
            break;
        }
    // Without a profile set for this device there is nothing to play, and the set in play and the
    // toolbar stay as they are.
    if (match == nullptr)
        return;
    mActions[RecordAction]->setEnabled(true);
    PlayProfileSetOf(sensor.GetEUID());
    // Sent after the rewiring, when mCurrentSet already belongs to the new device.
    emit MotionSensorConnected(mCurrentSet.GetSensorId().ToString());
}

// Puts the first set that belongs to the device into play and applies it. Returns false, with the
// game unchanged, when the template has no set for the device.
bool KJController::PlayProfileSetOf(const ExperimentUID& sensorId)
{
    for (const KJProfileSet& set : mProfileSets)
    {
        if (set.GetSensorId() != sensorId)
            continue;
        const KJProfileSet chosen = set;
        RewireToSet(chosen);
        ApplyCurrentProfile();
        return true;
    }
    return false;
}

void KJController::OnSensorDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor != nullptr && IsMotionSensor(sensor->GetSensorID()))
        OnMotionSensorDisconnected(*sensor);
}

void KJController::OnMotionSensorDisconnected(Vorlan::ISensor& sensor)
{
    // Unplugging a motion sensor that the game is not using must not stop a recording.
    if (sensor.GetEUID() != mCurrentSet.GetSensorId())
        return;
    Vorlan::IInterface* iface = sensor.GetInterface();
    emit MotionSensorDisconnected(sensor.GetEUID().ToString(),
                                  iface != nullptr ? iface->GetSerialPortName() : QString(),
                                  iface != nullptr ? iface->GetName() : QString());
    QAction* record = mActions[RecordAction];
    // Unchecking emits toggled, and so SlotRecord(false) stops the recording. SlotRecord() leaves
    // the enabled state of this button alone, so disabling it below holds.
    if (record->isChecked())
        record->setChecked(false);
    record->setEnabled(false);
}

void KJController::OnFirmwareUpgradeRequest(KavriFirmwareUpgradeRequestEventArgs& args)
{
    emit FirmwareUpdateRequest(args);
}

void KJController::OnFirmwareUpgradeStatus(KavriFirmwareUpgradeStatusEventArgs& args)
{
    // An upgraded device comes back as a new connection that may bind the game again.
    if (args.completed)
        mHasInitialConnection = false;
    emit FirmwareUpdateStatus(args);
}

// ---- The record road ----

void KJController::EnableToolbar(bool enabled)
{
    for (auto it = mActions.begin(); it != mActions.end(); ++it)
    {
        // The record button stays usable while the rest is disabled, as it is also the button that
        // stops the recording.
        if (it.key() == RecordAction)
            continue;
        // The player menu needs a named player: with none, the button stays disabled even when the
        // toolbar is enabled.
        it.value()->setEnabled(it.key() == PlayerAction ? enabled && !mPlayers.IsEmpty() : enabled);
    }
    emit ChangeStateOfToolBar(enabled);
}

// Starts or stops a recording as the button goes down or up, whether the user or code changed it.
// Tagging and naming the run is left to OnExperimentControlStateChanged().
void KJController::SlotRecord(bool isChecked)
{
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    if (control == nullptr)
        return;
    ExperimentControls::IExperimentSettings* settings = control->GetCurrentSettings();
    const bool continuous =
        settings != nullptr && settings->GetRecordingMode() == ZData::RecordingMode::Continuous;
    const State::Enum state = control->GetState();
    EnableToolbar(!isChecked);
    if (continuous && isChecked && state == State::Idle)
    {
        if (control->GetCanStartRecording())
        {
            Namespaces::ZNumberedObjectID run;
            // The ID returned here is not used; the bookkeeping asks the control for the current
            // run once the recording has begun.
            control->StartRecording(run);
        }
        return;
    }
    // Reached by an uncheck, and by a check outside continuous mode or while the control is not
    // idle.
    control->StopActivity();
}

// Follows the control through its states. Entering Recording tags the run: from Waiting in
// general, straight from Idle when the challenge has no target. Going from Recording to Idle names
// the run and starts waiting for its score, while going from Waiting to Idle means that nothing
// was recorded.
void KJController::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl& control,
    const ExperimentControls::ZExperimentControlEventArgs& args)
{
    const State::Enum now = control.GetState();
    const State::Enum old = args.oldState;
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    if (now == State::Idle && old == State::Recording)
    {
        QAction* record = mActions[RecordAction];
        {
            // Unchecking from here is not the user's stop: no second StopActivity.
            const QSignalBlocker blocker(record);
            record->setChecked(false);
        }
        record->setToolTip(Text(KJStrings::Record));
        // Needed because the blocked signal above kept SlotRecord() from enabling the toolbar.
        EnableToolbar(true);
        NameCurrentRun();
        // The score may still be updating when the recording ends, so timerEvent() polls for it.
        // -1 means that no poll is running; a running one is kept, so there are never two.
        if (mScorePollTimer == -1)
            mScorePollTimer = startTimer(1, Qt::CoarseTimer);
    }
    else if (now == State::Recording &&
             (old == State::Waiting || (old == State::Idle && profile.UedId.IsNull())))
        StartRunBookkeeping();
    else if (now == State::Idle && old == State::Waiting)
    {
        mActions[RecordAction]->setToolTip(Text(KJStrings::Record));
        // The earlier run still exists, because it is deleted when a recording begins and not when
        // the button is pressed. This shows it again.
        ApplyCurrentProfile();
    }
    else if (now == State::Waiting && old == State::Idle)
        mActions[RecordAction]->setToolTip(Text(KJStrings::Stop));
}

// The runs a player made of one challenge, matched on all three parameters at once. The IDs are
// compared as text, in the form StartRunBookkeeping() writes them, so both places must change
// together. Without defined parameters the answer is empty.
QList<unsigned int> KJController::FindRuns(const QString& player, const KJProfile& profile) const
{
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (parameters == nullptr || mPlayerParameterId.IsNull())
        return {};
    return parameters->SimpleANDQuery({{mMeasurementParameterId, profile.DependentAxisId.ToString()},
                                       {mProfileParameterId, profile.UedId.ToString()},
                                       {mPlayerParameterId, player}});
}

// Replaces the player's earlier run of this challenge by the one that has just begun. The search
// comes before the tagging, as it would otherwise find the new run too and could delete it.
void KJController::StartRunBookkeeping()
{
    mModified = true;
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (control == nullptr || parameters == nullptr)
        return;
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    // Each player keeps only the latest run of a challenge with a device.
    const QList<unsigned int> earlier = FindRuns(mPlayers.CurrentName(), profile);
    if (!earlier.isEmpty())
        control->DeleteRun(
            Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, earlier.first()), false,
            ZData::DeleteRunReason::Undefined);
    const unsigned int run = control->GetCurrentRunID().GetValue();
    parameters->SetRunParameterValue(run, mPlayerParameterId, mPlayers.CurrentName());
    parameters->SetRunParameterValue(run, mMeasurementParameterId, profile.DependentAxisId.ToString());
    parameters->SetRunParameterValue(run, mProfileParameterId, profile.UedId.ToString());
}

// Gives the data set of the current run a name made of the player and the target. Called when a
// recording ends, and again by AddUser() when the run was made before the player had a name.
void KJController::NameCurrentRun()
{
    ZData::IRepository* repository = ZData::Repository();
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    if (repository == nullptr || control == nullptr)
        return;
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    ZData::IDataMeasurement* measured = repository->GetDataMeasurement(profile.DependentAxisId);
    if (measured == nullptr)
        return;
    ZData::IDataInfo* set = measured->GetDataInfo(RunGroup::Run, control->GetCurrentRunID().GetValue());
    if (set == nullptr)
        return;
    ZData::IDataSource* target = repository->GetDataSource(profile.UedId);
    // A challenge without a target puts the data set's own name in the target's place.
    const QString targetName = target != nullptr ? target->GetLongName() : set->GetName();
    set->SetName(Text(KJStrings::PlayerRunNameFormat).arg(mPlayers.CurrentName(), targetName));
}

// Waits for the score column to finish and then enters the score. Each tick does one of three
// things: it gives up, waits for the next tick, or stops the timer and enters the score.
void KJController::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mScorePollTimer)
    {
        QObject::timerEvent(event);
        return;
    }
    ZData::IRepository* repository = ZData::Repository();
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ZData::IDataMeasurement* score =
        repository != nullptr ? repository->GetDataMeasurement(GetCurrentScoreId()) : nullptr;
    ZData::IDataRead* scoreData = score != nullptr ? score->GetLatestData(RunGroup::Run) : nullptr;
    ZData::IDataInfo* scoreInfo = scoreData != nullptr ? scoreData->GetDataInfo() : nullptr;
    // Without score data there is nothing to wait for, and the timer would otherwise tick on for
    // good.
    if (scoreInfo == nullptr || control == nullptr)
    {
        killTimer(mScorePollTimer);
        mScorePollTimer = -1;
        return;
    }
    // The score is still being worked out; the timer stays alive and asks again at its next tick.
    if (scoreInfo->IsUpdatingData())
        return;
    // Stopped before the score is entered, so that one recording enters its score once.
    killTimer(mScorePollTimer);
    mScorePollTimer = -1;
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    UpdateHighScores(control->GetCurrentRunID().GetValue(), mPlayers.CurrentName(), mPlayers.CurrentId(),
                     profile.DependentAxisId, profile.UedId);
}

// Enters the score of `run` for a named player when the run is as long as its target. The score is
// read from the column of the active measurement, so the measurement and target passed in must be
// those of the current profile.
void KJController::UpdateHighScores(unsigned int run, const QString& name, const ExperimentUID& playerId,
                                    const ExperimentUID& measurementId, const ExperimentUID& targetId)
{
    // Runs of the unnamed player stay out of the table; AddUser() enters such a run once the
    // player gets a name.
    if (name == mPlayers.UnknownName())
        return;
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr)
        return;
    // Only complete runs enter: the run's own measured data against the whole target.
    ZData::IDataMeasurement* measured = repository->GetDataMeasurement(measurementId);
    ZData::IDataMeasurement* target = repository->GetDataMeasurement(targetId);
    ZData::IDataInfo* measuredInfo =
        measured != nullptr ? measured->GetDataInfo(RunGroup::Run, run) : nullptr;
    ZData::IDataRead* measuredData =
        measuredInfo != nullptr ? measured->GetData(measuredInfo->GetDataSetID()) : nullptr;
    ZData::IDataRead* targetData = target != nullptr ? target->GetLatestData(RunGroup::UserEntered) : nullptr;
    // A run stopped early has fewer points than the target: 120 against 200 is not entered. When
    // either side has no data, the lengths are not compared.
    if (measuredData != nullptr && targetData != nullptr &&
        measuredData->GetDataSize() != targetData->GetDataSize())
        return;
    ZData::IDataMeasurement* score = repository->GetDataMeasurement(GetCurrentScoreId());
    ZData::IDataInfo* info = score != nullptr ? score->GetDataInfo(RunGroup::Run, run) : nullptr;
    ZData::IDataRead* read = info != nullptr ? score->GetData(info->GetDataSetID()) : nullptr;
    ZDataValue value;
    // No value, or no number, is no score: the table takes finite numbers only.
    double entered = std::numeric_limits<double>::quiet_NaN();
    if (read != nullptr && read->GetCurrentDataValue(value) == 0 && value.IsReal())
        entered = value.GetValue();
    // Each pair of measurement and target has a table of its own, so the same target played with
    // another device is scored apart.
    KJHighScoreTable(measurementId, targetId).Enter(entered, name, playerId);
}

QList<QPair<double, QString>> KJController::GetHighScores() const
{
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    QList<QPair<double, QString>> out;
    for (const KJHighScoreTable::Entry& entry :
         KJHighScoreTable(profile.DependentAxisId, profile.UedId).Read())
        out.append({entry.score, entry.name});
    return out;
}

// Empties the table of the current challenge; the other challenges keep theirs.
void KJController::ResetHighScores()
{
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    KJHighScoreTable(profile.DependentAxisId, profile.UedId).Reset();
}

// ---- Profile choice ----

void KJController::ShowProfilePicker()
{
    if (mEngine == nullptr)
        return;
    QList<QPair<ExperimentUID, QString>> icons;
    mCurrentSet.GetProfileIcons(icons);
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    KJProfilePicker picker(icons, profile.UedId, mEngine,
                           mScreenWidget != nullptr ? mScreenWidget->window() : nullptr);
    // The closer is known only as a QObject, so its signal is looked up by name at run time and
    // tied to the picker's ForceClose().
    if (mDialogCloser != nullptr)
        connect(mDialogCloser, KJRuntimeSignal::Of(mDialogCloser, "ForceCloseDialogs()"), &picker,
                QMetaMethod::fromSignal(qOverload<>(&ZAppDialog::ForceClose)));
    // -1 is taken as no choice, and the current challenge then stays.
    if (picker.exec() != -1)
        SlotPickProfile(picker.GetSelectedProfileId().ToString());
}

// Switches to the challenge whose target has this ID. ProfileChanged goes out before
// ApplyCurrentProfile(), so the view hears of the new challenge before ShowProfile() reaches it.
void KJController::SlotPickProfile(QString guid)
{
    mModified = true;
    mCurrentSet.SelectProfile(ExperimentUID(guid));
    emit ProfileChanged(mCurrentSet.GetCurrentProfile());
    ApplyCurrentProfile();
}

// Switches between the position and the velocity challenges of the current set, with the same
// order of signal and update as SlotPickProfile().
void KJController::SlotPickMeasurement()
{
    if (!mActions.contains(MeasurementAction))
        return;
    mModified = true;
    mCurrentSet.ToggleMeasurement();
    emit ProfileChanged(mCurrentSet.GetCurrentProfile());
    ApplyCurrentProfile();
}

// ---- Players ----

void KJController::AddUser(const QString& name)
{
    // These three are read before the player is added, because the add changes what they answer.
    const bool first = mPlayers.IsEmpty();
    const bool wasUnknown = mPlayers.CurrentIsUnknown();
    const QString unknown = mPlayers.UnknownName();
    // A name that the player list refuses changes nothing.
    if (!mPlayers.AddUser(name))
        return;
    mModified = true;
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (first && parameters != nullptr && !mPlayerParameterId.IsNull())
    {
        // The runs recorded before anybody was named belong to the first player.
        for (unsigned int run : parameters->SimpleANDQuery({{mPlayerParameterId, unknown}}))
            parameters->SetRunParameterValue(run, mPlayerParameterId, name);
        // The score of the run just handed over was held back while its player had no name. It is
        // entered now: after run 5 was recorded without a name, adding "Ana" tags run 5 with "Ana"
        // and puts its score into the table.
        const KJProfile profile = mCurrentSet.GetCurrentProfile();
        const QList<unsigned int> runs = FindRuns(name, profile);
        if (!runs.isEmpty())
            UpdateHighScores(runs.first(), name, mPlayers.CurrentId(), profile.DependentAxisId,
                             profile.UedId);
    }
    SetUserActionText(name);
    mActions[PlayerAction]->setEnabled(true);
    // Must follow the handing over of the runs, since the earlier run to show is looked up by the
    // new name.
    ApplyCurrentProfile();
    // The latest run still carries the name for an unknown player in its title.
    if (wasUnknown)
        NameCurrentRun();
}

// Runs are tagged with the player's name and not with an ID, so a rename has to rewrite the tag of
// each run under the old name; otherwise FindRuns() would lose them.
void KJController::RenameCurrentUser(const QString& name)
{
    const QString old = mPlayers.CurrentName();
    if (!mPlayers.RenameCurrentUser(name))
        return;
    mModified = true;
    if (ZData::IDataParameterControl* parameters = ZData::RunParameterControl())
        if (!mPlayerParameterId.IsNull())
            for (unsigned int run : parameters->SimpleANDQuery({{mPlayerParameterId, old}}))
                parameters->SetRunParameterValue(run, mPlayerParameterId, name);
    SetUserActionText(name);
    mActions[PlayerAction]->setEnabled(true);
    // Goes through both lists of the set in play and renames the player in the tables of
    // challenges that have a run under the new name. The runs must therefore be retagged first.
    for (const QList<KJProfile>* list :
         {&mCurrentSet.GetPositionProfiles(), &mCurrentSet.GetVelocityProfiles()})
        for (const KJProfile& profile : *list)
            if (!profile.DependentAxisId.IsNull() && !FindRuns(name, profile).isEmpty())
                KJHighScoreTable(profile.DependentAxisId, profile.UedId)
                    .RenamePlayer(mPlayers.CurrentId(), name);
    ApplyCurrentProfile();
}

void KJController::SlotPickUserName()
{
    mModified = true;
    // sender() is null when the slot is called directly; no other player is then selected.
    if (auto* entry = qobject_cast<QAction*>(sender()))
    {
        mPlayers.SelectUser(entry->data().toString());
        SetUserActionText(mPlayers.CurrentName());
        ApplyCurrentProfile();
    }
}

// Rebuilds the menu each time it is about to open, so changes to the player list need no update of
// their own.
void KJController::PopulateNameSelector()
{
    QAction* rename = mActions.value(RenamePlayerAction);
    // The rename action belongs to the controller and is put back below. The clear() that follows
    // deletes the name entries, which the menu owns.
    if (rename != nullptr)
        mPlayerMenu->removeAction(rename);
    mPlayerMenu->clear();
    if (rename != nullptr)
    {
        mPlayerMenu->addAction(rename);
        mPlayerMenu->addSeparator();
    }
    for (const QString& name : mPlayers.Names())
    {
        QAction* entry = mPlayerMenu->addAction(name);
        // The name travels as data, because a menu reads "&" in the visible text as the mark of a
        // shortcut key.
        entry->setData(name);
        connect(entry, &QAction::triggered, this, &KJController::SlotPickUserName);
    }
}

// Forgets the players and returns to the first challenge with an empty scene. The next motion
// sensor may claim the game again, as at the start.
void KJController::ClearUsers()
{
    mPlayers.Clear();
    mHasInitialConnection = false;
    mCurrentSet.SelectFirst();
    SetUserActionText(mPlayers.CurrentName());
    mActions[PlayerAction]->setEnabled(false);
    // The menu fills itself again through PopulateNameSelector() when it is next opened.
    mPlayerMenu->clear();
    mModified = false;
    if (mScreen != nullptr)
        mScreen->ClearGameScene();
}

// ---- The document ----

void KJController::Save(QDomElement& element)
{
    mModified = false;
    const KJProfile profile = mCurrentSet.GetCurrentProfile();
    KJControllerElement saved;
    saved.currentUser = mPlayers.CurrentName();
    // The challenge is stored as the IDs of its column and its target, by which Open() finds the
    // set and the profile again.
    saved.currentMeasurement = profile.DependentAxisId;
    saved.currentProfileId = profile.UedId;
    saved.nameParameterId = mPlayerParameterId;
    saved.measurementParameterId = mMeasurementParameterId;
    saved.profileParameterId = mProfileParameterId;
    saved.hasInitialConnection = mHasInitialConnection;
    for (auto it = mPlayers.Players().begin(); it != mPlayers.Players().end(); ++it)
        saved.players.append({it.key(), it.value()});
    saved.Save(element);
}

void KJController::Open(QDomElement& element)
{
    KJControllerElement opened;
    if (!opened.Open(element, mPlayers.UnknownName()))
    {
        // A document without the game's element plays as the reset left the game; it is still set up
        // as any other document is (the template's time bases, the run parameters, the profile
        // applied), so that its first save holds what every later save holds.
        opened.currentUser = mPlayers.UnknownName();
        opened.nameParameterId = mPlayerParameterId;
        opened.measurementParameterId = mMeasurementParameterId;
        opened.profileParameterId = mProfileParameterId;
        opened.hasInitialConnection = mHasInitialConnection;
    }
    // Loads the template's sets before the search below. The first of them is in play until a set
    // with the saved column is found, and stays so when none is.
    ReloadTemplate();
    for (const KJProfileSet& set : mProfileSets)
        if (set.GetPositionId() == opened.currentMeasurement ||
            set.GetVelocityId() == opened.currentMeasurement)
        {
            const KJProfileSet chosen = set;
            RewireToSet(chosen);
            // A document saved on a velocity challenge reopens on it.
            if (!opened.currentMeasurement.IsNull() && chosen.GetVelocityId() == opened.currentMeasurement &&
                chosen.GetPositionId() != opened.currentMeasurement)
                mCurrentSet.ToggleMeasurement();
            break;
        }
    // An element that gives an index is followed by position in the list; without one (a negative
    // index) the challenge is found by the ID of its target.
    if (opened.currentProfileIndex >= 0)
        mCurrentSet.SetCurrentIndex(opened.currentProfileIndex);
    else
        mCurrentSet.SelectProfile(opened.currentProfileId);
    // The document's runs are tagged under the document's own parameter IDs; with other IDs
    // FindRuns() would not find them.
    mPlayerParameterId = opened.nameParameterId;
    mMeasurementParameterId = opened.measurementParameterId;
    mProfileParameterId = opened.profileParameterId;
    // A document that names them without defining them, or names none, gets them defined.
    DefineRunParameters();
    mHasInitialConnection = opened.hasInitialConnection;
    mPlayers.Restore(opened.players, opened.currentUser);
    SetUserActionText(mPlayers.CurrentName());
    mActions[PlayerAction]->setEnabled(!mPlayers.IsEmpty());
    {
        // Checked means position. The button is set to match the restored challenge, with its
        // signals held back.
        const QSignalBlocker blocker(mActions[MeasurementAction]);
        mActions[MeasurementAction]->setChecked(mCurrentSet.IsPositionActive());
    }
    emit ProfileChanged(mCurrentSet.GetCurrentProfile());
    // Comes after the players, the parameter IDs and the challenge are restored, since the earlier
    // run is looked up by all three.
    ApplyCurrentProfile();
    mModified = false;
}

// ---- The export ----

bool KJController::ExportDataToCSV(const QString& path, QString* error)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    // A failure here or at the bundle below leaves `error` as it was; a cause is given only by the
    // final write.
    if (repository == nullptr)
        return false;
    ZData::IDataBundle* bundle = repository->CreateDataBundlenD(this);
    if (bundle == nullptr)
        return false;
    bundle->DisableBundleStatistics(true);
    bundle->SetBundleUsage(2);
    bundle->SetAlignmentMode(ZData::ZAlignmentMode::Time_Interleaved);
    // The inputs are added as one batch, which ends after the loops and before the alignment is
    // completed.
    bundle->BeginBatchAdd();
    // Time is input 0 and belongs to the first title. Each further input adds one title in the
    // same step, which keeps titles and columns in line.
    bundle->AddDataInput(repository->GetTimeDataToken());
    bundle->ChangeInputDataConnection(0, ZData::AutoSetID);

    QStringList titles{Text(KJStrings::ExportSet)};
    QStringList names = mPlayers.Names();
    // With no named player, the runs recorded under the unknown name are exported.
    if (names.isEmpty())
        names << mPlayers.UnknownName();
    for (const QString& name : names)
    {
        // For each player the position challenges come first, then the velocity ones.
        for (const bool position : {true, false})
        {
            const QList<KJProfile>& profiles =
                position ? mCurrentSet.GetPositionProfiles() : mCurrentSet.GetVelocityProfiles();
            for (const KJProfile& profile : profiles)
            {
                const QList<unsigned int> runs = FindRuns(name, profile);
                ZData::IDataMeasurement* measured = repository->GetDataMeasurement(profile.DependentAxisId);
                // A challenge the player has not run gets no column and no title; both are added
                // together further down or not at all.
                if (runs.isEmpty() || measured == nullptr || parameters == nullptr)
                    continue;
                ZData::IDataInfo* set = measured->GetDataInfo(parameters->GetUniqueRunGroupID(runs.first()));
                if (set == nullptr)
                    continue;
                bundle->AddDataInput(repository->GetDataToken(profile.DependentAxisId, set->GetDataSetID()));
                ZData::IDataSource* target = repository->GetDataSource(profile.UedId);
                const QString targetName =
                    target != nullptr ? target->GetLongName() : measured->GetLongName();
                // The two measurements have different title forms: a velocity title is the name, a
                // hyphen and the target, as in "Ana-Ramp".
                titles << (position ? Text(KJStrings::PlayerRunNameFormat).arg(name, targetName)
                                    : name + QLatin1Char('-') + targetName);
            }
        }
    }
    bundle->EndBatchAdd();
    bundle->CompleteAlignment();

    KJCsvTable table;
    table.AddTextRow(titles);
    QStringList columnNames;
    unsigned int rows = 0;
    const unsigned int inputs = bundle->GetNumberOfInputs();
    for (unsigned int i = 0; i < inputs; ++i)
    {
        ZData::IDataSource* source = bundle->GetDataMeasurementAccess(i);
        const QString name =
            i == 0 || source == nullptr ? Text(KJStrings::KinejumpTime) : source->GetLongName();
        const QString unit = source != nullptr ? source->GetDefaultUnitString() : QString();
        columnNames << QStringHelper::BuildMeasurementUnitName(name, unit, false, true);
        // The longest column sets the number of rows.
        rows = std::max(rows, bundle->GetDataSizeForInput(i));
    }
    table.AddTextRow(columnNames);
    for (unsigned int r = 0; r < rows; ++r)
    {
        QVector<KJCsvTable::Cell> row;
        for (unsigned int i = 0; i < inputs; ++i)
        {
            ZStringValue value;
            // Shorter columns are filled up with empty cells: next to a column of 200 points, one
            // of 120 leaves its last 80 cells empty. A value that cannot be read gives an empty
            // cell too.
            const bool read =
                r < bundle->GetDataSizeForInput(i) && bundle->GetDataFromInput(i, r, value) == 0;
            row.append({read ? value.GetString() : QString(), true});
        }
        table.AddRow(row);
    }
    // The values are already in the table as text, so the bundle can go before the file is
    // written, and it is released even when the write fails.
    repository->ReleaseBundleInterface(bundle);
    return table.Write(path, error);
}
