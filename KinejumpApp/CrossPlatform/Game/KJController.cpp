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
#include "IRepository.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "IVorlan.h"
#include "InterfaceEventArgs.h"
#include "KJActivityTemplate.h"
#include "IDataBundle.h"
#include "KJControllerElement.h"
#include "KJCsvTable.h"
#include "QStringHelper.h"
#include "ZDataIdentifiers.h"
#include "ZDataToken.h"
#include "ZStringValue.h"
#include "KJHighScoreTable.h"
#include "KJStrings.h"
#include "Namespace.h"
#include "SensorEventArgs.h"
#include "ZClockTimerMeasurement.h"
#include "ZEvent.h"
#include "ZExperimentControlEventArgs.h"
#include "ZExperimentUIDManager.h"
#include "ZPhysicalQuantity.h"
#include "ZResourceManager.h"

#include <QAction>
#include <QDomElement>
#include <QMenu>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using ExperimentControls::State;
using RunGroup = ZData::DataParameter::DataGroup;

QString Text(unsigned int number)
{
    return ZResourceManager::sInstance.LoadStringResource(number);
}

// The second universal interface, which the interface types do not name yet.
constexpr int kMinkaInterfaceType = 22;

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

KJController::KJController(IKJGameScreen* screen, QObject* parent)
    : QObject(parent), mScreen(screen), mPlayerMenu(new QMenu()), mPlayers(Text(KJStrings::UnknownUser))
{
    connect(mPlayerMenu, &QMenu::aboutToShow, this, &KJController::PopulateNameSelector);
    BuildActions();
    Subscribe();
}

KJController::~KJController()
{
    for (QAction* action : mActions)
    {
        action->setMenu(nullptr);
        delete action;
    }
    delete mPlayerMenu;
}

// The image for the normal mode and, for a name with a ".", its "_Disabled.ico" twin for the disabled one.
QIcon KJController::CreateIconWithDisabledVariant(const QString& fileName)
{
    QIcon icon;
    icon.addFile(fileName, QSize(), QIcon::Normal, QIcon::Off);
    const int point = fileName.indexOf(QLatin1Char('.'));
    if (point >= 0)
        icon.addFile(fileName.left(point) + QStringLiteral("_Disabled.ico"), QSize(), QIcon::Disabled,
                     QIcon::Off);
    return icon;
}

void KJController::BuildActions()
{
    auto make = [this](int id)
    {
        auto* action = new QAction();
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
    connect(record, &QAction::toggled, this, &KJController::SlotRecord);

    QAction* player = make(PlayerAction);
    player->setMenu(mPlayerMenu);
    player->setEnabled(false);

    QAction* measurement = make(MeasurementAction);
    measurement->setCheckable(true);
    measurement->setChecked(true);

    make(ProfilesAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/PickProfile.ico")));
    make(NewPlayerAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/NewUser.ico")));
    make(RenamePlayerAction);
    make(SnapshotAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/AppSnapshot.ico")));
    make(ShareAction)
        ->setIcon(CreateIconWithDisabledVariant(QStringLiteral(":/Resources/Images/AppShare.ico")));
    RetranslateActions();
    player->setText(mPlayers.CurrentName());
}

void KJController::RetranslateActions()
{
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
    mDeviceSets.clear();
    const QDomElement position = subSystems.firstChildElement(QStringLiteral("PositionScore"));
    mPositionScoreId = IdAttribute(position, "PositionScoreID");
    mInitialPositionId = IdAttribute(position, "InitialPositionID");
    const QDomElement velocity = subSystems.firstChildElement(QStringLiteral("VelocityScore"));
    mVelocityScoreId = IdAttribute(velocity, "VelocityScoreID");
    mInitialVelocityId = IdAttribute(velocity, "InitialVelocityID");
    const QDomElement time = subSystems.firstChildElement(QStringLiteral("Time"));
    EnsureTimeSource(IdAttribute(time, "Time10SecondsID"), 10.0);
    EnsureTimeSource(IdAttribute(time, "Time5Seconds"), 5.0);
    for (QDomElement set = subSystems.firstChildElement(QStringLiteral("ProfileSet")); !set.isNull();
         set = set.nextSiblingElement(QStringLiteral("ProfileSet")))
        mDeviceSets.append({IdAttribute(set, "ProfileSetId"), IdAttribute(set, "PositionId"),
                            IdAttribute(set, "VelocityId")});
    if (!mDeviceSets.isEmpty())
        mCurrentSensorId = mDeviceSets.first().sensorId;
    if (mScreen != nullptr)
        mScreen->BuildGameScene();
}

void KJController::EnsureTimeSource(const ExperimentUID& id, double seconds)
{
    ZData::IRepository* repository = ZData::Repository();
    if (repository == nullptr || id.IsNull() || repository->GetDataMeasurement(id) != nullptr)
        return;
    auto* timer = new ZClockTimerMeasurement(id, false, true);
    timer->SetLongName(Text(KJStrings::KinejumpTime));
    timer->SetSamplePeriod(0.05);
    ExperimentUID setId;
    timer->CreateDataSet(setId, QStringLiteral("Set #%1"), seconds);
    repository->AddDataSource(timer);
}

void KJController::ReloadTemplate()
{
    const QDomDocument document = KJActivityTemplate::ReadMainXml();
    if (!document.isNull())
        Initialize(document.documentElement());
}

void KJController::CreateRunParameters()
{
    if (ZData::IDataParameterControl* parameters = ZData::RunParameterControl())
    {
        ZExperimentUIDManager* ids = ZExperimentUIDManager::Instance();
        mPlayerParameterId = ids->GetNextExperimentUniqueID();
        mMeasurementParameterId = ids->GetNextExperimentUniqueID();
        mProfileParameterId = ids->GetNextExperimentUniqueID();
        const auto attribute = ZData::DataParameter::Attribute::Custom;
        parameters->AddRunParameter(mPlayerParameterId, QStringLiteral("KJUserName"), attribute);
        parameters->AddRunParameter(mMeasurementParameterId, QStringLiteral("KJMeasurement"), attribute);
        parameters->AddRunParameter(mProfileParameterId, QStringLiteral("KJProfile"), attribute);
    }
    mActions[MeasurementAction]->setChecked(true);
    mActions[RecordAction]->setEnabled(IsSensorConnected());
}

void KJController::StartNewActivity()
{
    mPlayers.SelectUser(QString());
    ReloadTemplate();
    CreateRunParameters();
    ApplyCurrentProfile();
}

void KJController::SetCurrentChallenge(const KJChallenge& challenge)
{
    mChallenge = challenge;
}

void KJController::ApplyCurrentProfile()
{
    const QList<unsigned int> runs = FindRuns(mPlayers.CurrentName(), mChallenge);
    if (ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl())
    {
        if (ExperimentControls::IExperimentSettings* settings = control->GetCurrentSettings())
        {
            if (Conditions::ICondition* start = settings->GetStartCondition())
                start->SetValueThreshold(
                    ZPhysicalQuantity(mChallenge.startCondition, ZData::UnitType::Unitless));
            if (Conditions::ICondition* stop = settings->GetStopCondition())
                stop->SetValueThreshold(
                    ZPhysicalQuantity(mChallenge.stopCondition, ZData::UnitType::Unitless));
        }
    }
    ExperimentUID earlier;
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (!runs.isEmpty() && parameters != nullptr)
        earlier = parameters->GetUniqueRunGroupID(runs.first());
    if (mScreen != nullptr)
        mScreen->ShowChallenge(mChallenge, earlier);
}

bool KJController::IsSensorConnected() const
{
    ZData::IRepository* repository = ZData::Repository();
    for (const DeviceSet& set : mDeviceSets)
    {
        if (set.sensorId != mCurrentSensorId)
            continue;
        ZData::ISensorMeasurement* measurement =
            repository != nullptr ? repository->GetSensorMeasurement(set.positionId) : nullptr;
        return measurement != nullptr && measurement->IsMeasurementAvailable();
    }
    return false;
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
        for (Vorlan::IInterfaceChannel* channel : sensor->GetInputChannels())
            plugged += channel != nullptr && channel->IsSensorDetected() ? 1 : 0;
        if (plugged != 2)
            return;
    }
    OnMotionSensorConnected(*sensor);
}

void KJController::OnMotionSensorConnected(Vorlan::ISensor& sensor)
{
    if (mHasInitialConnection && sensor.GetEUID() != mCurrentSensorId)
        return;
    mHasInitialConnection = true;
    const DeviceSet* match = nullptr;
    for (const DeviceSet& set : mDeviceSets)
        if (set.sensorId == sensor.GetEUID())
        {
            match = &set;
            break;
        }
    if (match == nullptr)
        return;
    mCurrentSensorId = match->sensorId;
    mActions[RecordAction]->setEnabled(true);
    if (ZData::IRepository* repository = ZData::Repository())
    {
        // The template's score expressions read the first device's columns: point them at this one's.
        if (match->positionId != mInitialPositionId && !mInitialPositionId.IsNull())
            repository->ReplaceDataSource(mInitialPositionId, match->positionId, false);
        if (match->velocityId != mInitialVelocityId && !mInitialVelocityId.IsNull())
            repository->ReplaceDataSource(mInitialVelocityId, match->velocityId, false);
        mInitialPositionId = match->positionId;
        mInitialVelocityId = match->velocityId;
    }
    ApplyCurrentProfile();
    emit MotionSensorConnected(mCurrentSensorId.ToString());
}

void KJController::OnSensorDisconnected(Vorlan::IVorlan&, Vorlan::SensorEventArgs& args)
{
    Vorlan::ISensor* sensor = args.GetSensor();
    if (sensor != nullptr && IsMotionSensor(sensor->GetSensorID()))
        OnMotionSensorDisconnected(*sensor);
}

void KJController::OnMotionSensorDisconnected(Vorlan::ISensor& sensor)
{
    if (sensor.GetEUID() != mCurrentSensorId)
        return;
    Vorlan::IInterface* iface = sensor.GetInterface();
    emit MotionSensorDisconnected(sensor.GetEUID().ToString(),
                                  iface != nullptr ? iface->GetSerialPortName() : QString(),
                                  iface != nullptr ? iface->GetName() : QString());
    QAction* record = mActions[RecordAction];
    if (record->isChecked())
        record->setChecked(false);
    record->setEnabled(false);
}

// ---- The record road ----

void KJController::EnableToolbar(bool enabled)
{
    for (auto it = mActions.begin(); it != mActions.end(); ++it)
    {
        if (it.key() == RecordAction)
            continue;
        it.value()->setEnabled(it.key() == PlayerAction ? enabled && !mPlayers.IsEmpty() : enabled);
    }
    emit ChangeStateOfToolBar(enabled);
}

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
            control->StartRecording(run);
        }
        return;
    }
    control->StopActivity();
}

void KJController::OnExperimentControlStateChanged(
    ExperimentControls::IExperimentControl& control,
    const ExperimentControls::ZExperimentControlEventArgs& args)
{
    const State::Enum now = control.GetState();
    const State::Enum old = args.oldState;
    if (now == State::Idle && old == State::Recording)
    {
        QAction* record = mActions[RecordAction];
        {
            // Unchecking from here is not the user's stop: no second StopActivity.
            const QSignalBlocker blocker(record);
            record->setChecked(false);
        }
        record->setToolTip(Text(KJStrings::Record));
        EnableToolbar(true);
        NameCurrentRun();
        if (mScorePollTimer == -1)
            mScorePollTimer = startTimer(1, Qt::CoarseTimer);
    }
    else if (now == State::Recording &&
             (old == State::Waiting || (old == State::Idle && mChallenge.targetId.IsNull())))
        StartRunBookkeeping();
    else if (now == State::Idle && old == State::Waiting)
    {
        mActions[RecordAction]->setToolTip(Text(KJStrings::Record));
        ApplyCurrentProfile();
    }
    else if (now == State::Waiting && old == State::Idle)
        mActions[RecordAction]->setToolTip(Text(KJStrings::Stop));
}

QList<unsigned int> KJController::FindRuns(const QString& player, const KJChallenge& challenge) const
{
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (parameters == nullptr || mPlayerParameterId.IsNull())
        return {};
    return parameters->SimpleANDQuery({{mMeasurementParameterId, challenge.measurementId.ToString()},
                                       {mProfileParameterId, challenge.targetId.ToString()},
                                       {mPlayerParameterId, player}});
}

void KJController::StartRunBookkeeping()
{
    mModified = true;
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (control == nullptr || parameters == nullptr)
        return;
    // Each player keeps only the latest run of a challenge with a device.
    const QList<unsigned int> earlier = FindRuns(mPlayers.CurrentName(), mChallenge);
    if (!earlier.isEmpty())
        control->DeleteRun(
            Namespaces::ZNumberedObjectID::FromValue(Namespaces::Namespace::Run, earlier.first()), false,
            ZData::DeleteRunReason::Undefined);
    const unsigned int run = control->GetCurrentRunID().GetValue();
    parameters->SetRunParameterValue(run, mPlayerParameterId, mPlayers.CurrentName());
    parameters->SetRunParameterValue(run, mMeasurementParameterId, mChallenge.measurementId.ToString());
    parameters->SetRunParameterValue(run, mProfileParameterId, mChallenge.targetId.ToString());
}

void KJController::NameCurrentRun()
{
    ZData::IRepository* repository = ZData::Repository();
    ExperimentControls::IExperimentControl* control = ExperimentControls::ExperimentControl();
    if (repository == nullptr || control == nullptr)
        return;
    ZData::IDataMeasurement* measured = repository->GetDataMeasurement(mChallenge.measurementId);
    if (measured == nullptr)
        return;
    ZData::IDataInfo* set = measured->GetDataInfo(RunGroup::Run, control->GetCurrentRunID().GetValue());
    if (set == nullptr)
        return;
    ZData::IDataSource* target = repository->GetDataSource(mChallenge.targetId);
    const QString targetName = target != nullptr ? target->GetLongName() : set->GetName();
    set->SetName(Text(KJStrings::PlayerRunNameFormat).arg(mPlayers.CurrentName(), targetName));
}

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
        repository != nullptr ? repository->GetDataMeasurement(mChallenge.scoreId) : nullptr;
    ZData::IDataRead* scoreData = score != nullptr ? score->GetLatestData(RunGroup::Run) : nullptr;
    ZData::IDataMeasurement* measured =
        repository != nullptr ? repository->GetDataMeasurement(mChallenge.measurementId) : nullptr;
    ZData::IDataMeasurement* target =
        repository != nullptr ? repository->GetDataMeasurement(mChallenge.targetId) : nullptr;
    ZData::IDataRead* measuredData = measured != nullptr ? measured->GetLatestData(RunGroup::Run) : nullptr;
    ZData::IDataRead* targetData = target != nullptr ? target->GetLatestData(RunGroup::UserEntered) : nullptr;
    if (scoreData == nullptr || control == nullptr)
    {
        killTimer(mScorePollTimer);
        mScorePollTimer = -1;
        return;
    }
    // The score is complete once it has a row for every measured row.
    if (measuredData != nullptr && scoreData->GetDataSize() < measuredData->GetDataSize())
        return;
    killTimer(mScorePollTimer);
    mScorePollTimer = -1;
    // A run stopped before the end of its target earns no entry.
    if (measuredData != nullptr && targetData != nullptr &&
        measuredData->GetDataSize() == targetData->GetDataSize())
        UpdateHighScores(control->GetCurrentRunID().GetValue(), mPlayers.CurrentName(), mPlayers.CurrentId(),
                         mChallenge);
}

void KJController::UpdateHighScores(unsigned int run, const QString& name, const ExperimentUID& playerId,
                                    const KJChallenge& challenge)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataMeasurement* score =
        repository != nullptr ? repository->GetDataMeasurement(challenge.scoreId) : nullptr;
    ZData::IDataInfo* info = score != nullptr ? score->GetDataInfo(RunGroup::Run, run) : nullptr;
    ZData::IDataRead* read = info != nullptr ? score->GetData(info->GetDataSetID()) : nullptr;
    ZDataValue value;
    // No value, or no number, is no score: the table takes finite numbers only.
    double entered = std::numeric_limits<double>::quiet_NaN();
    if (read != nullptr && read->GetCurrentDataValue(value) == 0 && value.IsReal())
        entered = value.GetValue();
    KJHighScoreTable(challenge.measurementId, challenge.targetId).Enter(entered, name, playerId);
}

QList<QPair<double, QString>> KJController::GetHighScores() const
{
    QList<QPair<double, QString>> out;
    for (const KJHighScoreTable::Entry& entry :
         KJHighScoreTable(mChallenge.measurementId, mChallenge.targetId).Read())
        out.append({entry.score, entry.name});
    return out;
}

void KJController::ResetHighScores()
{
    KJHighScoreTable(mChallenge.measurementId, mChallenge.targetId).Reset();
}

// ---- Players ----

void KJController::AddUser(const QString& name)
{
    const bool first = mPlayers.IsEmpty();
    const bool wasUnknown = mPlayers.CurrentIsUnknown();
    const QString unknown = mPlayers.UnknownName();
    if (!mPlayers.AddUser(name))
        return;
    mModified = true;
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (first && parameters != nullptr && !mPlayerParameterId.IsNull())
    {
        // The runs recorded before anybody was named belong to the first player.
        for (unsigned int run : parameters->SimpleANDQuery({{mPlayerParameterId, unknown}}))
            parameters->SetRunParameterValue(run, mPlayerParameterId, name);
        const QList<unsigned int> runs = FindRuns(name, mChallenge);
        if (!runs.isEmpty())
            UpdateHighScores(runs.first(), name, mPlayers.CurrentId(), mChallenge);
    }
    SetUserActionText(name);
    mActions[PlayerAction]->setEnabled(true);
    ApplyCurrentProfile();
    if (wasUnknown)
        NameCurrentRun();
}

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
    if (!mChallenge.measurementId.IsNull() && !FindRuns(name, mChallenge).isEmpty())
        KJHighScoreTable(mChallenge.measurementId, mChallenge.targetId)
            .RenamePlayer(mPlayers.CurrentId(), name);
    ApplyCurrentProfile();
}

void KJController::SlotPickUserName()
{
    mModified = true;
    if (auto* entry = qobject_cast<QAction*>(sender()))
    {
        mPlayers.SelectUser(entry->data().toString());
        SetUserActionText(mPlayers.CurrentName());
        ApplyCurrentProfile();
    }
}

void KJController::PopulateNameSelector()
{
    QAction* rename = mActions.value(RenamePlayerAction);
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
        entry->setData(name);
        connect(entry, &QAction::triggered, this, &KJController::SlotPickUserName);
    }
}

void KJController::ClearUsers()
{
    mPlayers.Clear();
    mHasInitialConnection = false;
    SetUserActionText(mPlayers.CurrentName());
    mActions[PlayerAction]->setEnabled(false);
    mPlayerMenu->clear();
    mModified = false;
    if (mScreen != nullptr)
        mScreen->ClearGameScene();
}

// ---- The document ----

void KJController::Save(QDomElement& element)
{
    mModified = false;
    KJControllerElement saved;
    saved.currentUser = mPlayers.CurrentName();
    saved.currentMeasurement = mChallenge.measurementId;
    saved.currentProfileId = mChallenge.targetId;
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
        return;
    ReloadTemplate();
    for (const DeviceSet& set : mDeviceSets)
        if (set.positionId == opened.currentMeasurement || set.velocityId == opened.currentMeasurement)
        {
            mCurrentSensorId = set.sensorId;
            break;
        }
    mPlayerParameterId = opened.nameParameterId;
    mMeasurementParameterId = opened.measurementParameterId;
    mProfileParameterId = opened.profileParameterId;
    mHasInitialConnection = opened.hasInitialConnection;
    mPlayers.Restore(opened.players, opened.currentUser);
    SetUserActionText(mPlayers.CurrentName());
    mActions[PlayerAction]->setEnabled(!mPlayers.IsEmpty());
    ApplyCurrentProfile();
    mModified = false;
}

// ---- The export ----

bool KJController::ExportDataToCSV(const QString& path)
{
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataParameterControl* parameters = ZData::RunParameterControl();
    if (repository == nullptr)
        return false;
    ZData::IDataBundle* bundle = repository->CreateDataBundlenD(this);
    if (bundle == nullptr)
        return false;
    bundle->DisableBundleStatistics(true);
    bundle->SetBundleUsage(2);
    bundle->SetAlignmentMode(ZData::ZAlignmentMode::Time_Interleaved);
    bundle->BeginBatchAdd();
    bundle->AddDataInput(repository->GetTimeDataToken());
    bundle->ChangeInputDataConnection(0, ZData::AutoSetID);

    QStringList titles{Text(KJStrings::ExportSet)};
    QStringList names = mPlayers.Names();
    if (names.isEmpty())
        names << mPlayers.UnknownName();
    ZData::IDataMeasurement* measured = repository->GetDataMeasurement(mChallenge.measurementId);
    ZData::IDataSource* target = repository->GetDataSource(mChallenge.targetId);
    for (const QString& name : names)
    {
        const QList<unsigned int> runs = FindRuns(name, mChallenge);
        if (runs.isEmpty() || measured == nullptr || parameters == nullptr)
            continue;
        ZData::IDataInfo* set = measured->GetDataInfo(parameters->GetUniqueRunGroupID(runs.first()));
        if (set == nullptr)
            continue;
        bundle->AddDataInput(repository->GetDataToken(mChallenge.measurementId, set->GetDataSetID()));
        const QString targetName = target != nullptr ? target->GetLongName() : measured->GetLongName();
        titles << Text(KJStrings::PlayerRunNameFormat).arg(name, targetName);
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
        rows = std::max(rows, bundle->GetDataSizeForInput(i));
    }
    table.AddTextRow(columnNames);
    for (unsigned int r = 0; r < rows; ++r)
    {
        QVector<KJCsvTable::Cell> row;
        for (unsigned int i = 0; i < inputs; ++i)
        {
            ZStringValue value;
            const bool read =
                r < bundle->GetDataSizeForInput(i) && bundle->GetDataFromInput(i, r, value) == 0;
            row.append({read ? value.GetString() : QString(), true});
        }
        table.AddRow(row);
    }
    repository->ReleaseBundleInterface(bundle);
    return table.Write(path);
}
