#pragma once
#include "ExperimentUID.h"
#include "IDataBundleOwner.h"
#include "IKJGameDocument.h"
#include "IKJGameScreen.h"
#include "KJPlayerTable.h"
#include "KJProfileSet.h"
#include "ZEventHandlerHost.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class KavriFirmwareUpgradeRequestEventArgs;
class KavriFirmwareUpgradeStatusEventArgs;
class QAction;
class QDomElement;
class QMenu;
class QQmlEngine;
class QTimerEvent;
class QWidget;

namespace ExperimentControls
{
class IExperimentControl;
class ZExperimentControlEventArgs;
} // namespace ExperimentControls
namespace Vorlan
{
class IVorlan;
class ISensor;
class InterfaceEventArgs;
class SensorEventArgs;
} // namespace Vorlan

// The spine of the game: its toolbar actions, the profile sets of the built-in activity and the one in
// play, the motion device it follows, the record road through experiment control, who ran which
// challenge, the naming of finished runs and their high scores.
class KJController : public QObject,
                     public IKJGameDocument,
                     public ZEventHandlerHost,
                     public ZData::IDataBundleOwner
{
    Q_OBJECT
public:
    enum ActionId
    {
        RecordAction = 0,
        PlayerAction = 1,
        MeasurementAction = 2,
        ProfilesAction = 3,
        NewPlayerAction = 4,
        RenamePlayerAction = 5,
        SnapshotAction = 6,
        ShareAction = 7
    };
    // The catalogue IDs of the motion devices the game plays with.
    enum MotionSensor
    {
        MotionDetector = 1130,
        MotionDetectorDigital = 21130,
        WirelessMotionDetector = 2048,
        CartPosition = 2027
    };
    static constexpr int kVelocitySmoothing = 7;

    // The screen may be null. A `KinejumpView` screen also receives ProfileChanged.
    explicit KJController(IKJGameScreen* screen, QObject* parent = nullptr);
    ~KJController() override;

    // The engine the profile picker runs on, and the object whose ForceCloseDialogs() signal ends it.
    // Without an engine the picker does not open.
    void SetDialogHost(QQmlEngine* engine, QObject* dialogCloser);

    // The file for the normal mode; a file of the same stem with "_Disabled.ico" for the disabled mode.
    static QIcon CreateIconWithDisabledVariant(const QString& fileName);

    QAction* GetAction(int id) const { return mActions.value(id); }
    void SetUserActionText(const QString& text);
    QString GetUserActionText() const;

    // Reads the game's elements of the built-in activity ("SubSystems").
    void Initialize(const QDomElement& subSystems);
    void ReloadTemplate();
    // Defines three new run parameters for the game's runs, names the targets and enables Record when
    // the sensor is there. While a document is being opened the parameters are left to the document.
    void CreateRunParameters();
    void StartNewActivity();
    void ResetGame();
    void ApplyCurrentProfile();
    // Plays the profile set of that motion device, as when it connects; false when no set has it.
    bool PlayProfileSetOf(const ExperimentUID& sensorId);

    const QList<KJProfileSet>& GetProfileSets() const { return mProfileSets; }
    const KJProfileSet& GetCurrentSet() const { return mCurrentSet; }
    KJProfile GetCurrentProfile() const { return mCurrentSet.GetCurrentProfile(); }
    // The score column of the active list.
    ExperimentUID GetCurrentScoreId() const;

    bool IsSensorConnected() const;
    ExperimentUID GetCurrentSensorId() const { return mCurrentSet.GetSensorId(); }
    ExperimentUID GetCurrentMeasurementId() const override;
    bool HasInitialConnection() const { return mHasInitialConnection; }
    bool IsModified() const { return mModified; }
    void SetModified(bool modified) { mModified = modified; }
    bool IsReconnectOptionHidden() const { return false; }
    bool IsScorePollRunning() const { return mScorePollTimer != -1; }

    // Players.
    void AddUser(const QString& name);
    void RenameCurrentUser(const QString& name);
    void ClearUsers();
    const KJPlayerTable& GetPlayers() const { return mPlayers; }

    // High scores of the current profile, best first.
    QList<QPair<double, QString>> GetHighScores() const;
    void ResetHighScores();

    void RetranslateActions();

    // The players' runs of the current set's profiles beside the time column, as comma-separated text;
    // false, with the reason in `error` when given, when the file cannot be written.
    bool ExportDataToCSV(const QString& path, QString* error = nullptr);

    // --- ZData::IDataBundleOwner (the export's short-lived bundle) ---
    QString GetBundleOwnerDescription() override { return QStringLiteral("KJController"); }
    bool AllowsOffsetAdapter() override { return false; }
    bool AcceptsDataSourceReplacement(const ExperimentUID&, const ExperimentUID&, bool) override
    {
        return false;
    }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // Only the runs of the players, by the three run parameters.
    ExperimentUID GetPlayerParameterId() const { return mPlayerParameterId; }
    ExperimentUID GetMeasurementParameterId() const { return mMeasurementParameterId; }
    ExperimentUID GetProfileParameterId() const { return mProfileParameterId; }

signals:
    void ProfileChanged(const KJProfile& profile);
    void ChangeStateOfToolBar(bool isEnabled);
    void MotionSensorDisconnected(QString sensorID, QString deviceID, QString interfaceName);
    void MotionSensorConnected(QString sensorID);
    // Direct connections only: the receiver answers in the arguments before the raise returns.
    void FirmwareUpdateRequest(KavriFirmwareUpgradeRequestEventArgs& args);
    void FirmwareUpdateStatus(KavriFirmwareUpgradeStatusEventArgs& args);

public slots:
    void SlotRecord(bool isChecked);
    void SlotPickMeasurement();
    void SlotPickProfile(QString guid);
    void SlotPickUserName();
    void ShowProfilePicker();
    void PopulateNameSelector();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Defines the game's three run parameters under the identifiers held, new ones for those that are
    // null; one already defined stays as it is.
    void DefineRunParameters();
    void BuildActions();
    void EnableToolbar(bool enabled);
    void Subscribe();
    void SubscribeToExperimentControl();
    void EnsureTimeSource(const ExperimentUID& id, double seconds);
    // Makes a copy of `set` current and points the score expressions at its measurements and targets.
    void RewireToSet(const KJProfileSet& set);
    // The generic name (position, velocity) of the measured column of the current profile.
    QString MeasurementActionText() const;

    void OnInterfaceConnected(Vorlan::IVorlan& hardware, Vorlan::InterfaceEventArgs& args);
    void OnSensorConnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorDisconnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnMotionSensorConnected(Vorlan::ISensor& sensor);
    void OnMotionSensorDisconnected(Vorlan::ISensor& sensor);
    void OnFirmwareUpgradeRequest(KavriFirmwareUpgradeRequestEventArgs& args);
    void OnFirmwareUpgradeStatus(KavriFirmwareUpgradeStatusEventArgs& args);
    void OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                         const ExperimentControls::ZExperimentControlEventArgs& args);

    void StartRunBookkeeping();
    void NameCurrentRun();
    // The player's runs of the profile, as the run-parameter service finds them.
    QList<unsigned int> FindRuns(const QString& player, const KJProfile& profile) const;
    void UpdateHighScores(unsigned int run, const QString& name, const ExperimentUID& playerId,
                          const ExperimentUID& measurementId, const ExperimentUID& targetId);

    IKJGameScreen* mScreen;
    QWidget* mScreenWidget = nullptr;
    QPointer<QQmlEngine> mEngine;
    QPointer<QObject> mDialogCloser;
    QMap<int, QAction*> mActions;
    QMenu* mPlayerMenu;
    KJPlayerTable mPlayers;
    QList<KJProfileSet> mProfileSets;
    KJProfileSet mCurrentSet;
    ExperimentUID mPositionScoreId;
    ExperimentUID mVelocityScoreId;
    ExperimentUID mInitialPositionId;
    ExperimentUID mInitialVelocityId;
    ExperimentUID mInitialPositionTargetId;
    ExperimentUID mInitialVelocityTargetId;
    ExperimentUID mPlayerParameterId;
    ExperimentUID mMeasurementParameterId;
    ExperimentUID mProfileParameterId;
    int mScorePollTimer = -1;
    bool mHasInitialConnection = false;
    bool mModified = false;
};
