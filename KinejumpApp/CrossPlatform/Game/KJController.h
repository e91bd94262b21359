#pragma once
#include "ExperimentUID.h"
#include "IKJGameScreen.h"
#include "IDataBundleOwner.h"
#include "ISavable.h"
#include "KJPlayerTable.h"
#include "ZEventHandlerHost.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QAction;
class QDomElement;
class QMenu;
class QTimerEvent;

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

// The spine of the game: its toolbar actions, the motion device it follows, the record road through
// experiment control, who ran which challenge, the naming of finished runs and their high scores.
class KJController : public QObject, public ISavable, public ZEventHandlerHost, public ZData::IDataBundleOwner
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

    explicit KJController(IKJGameScreen* screen, QObject* parent = nullptr);
    ~KJController() override;

    // The file for the normal mode; a file of the same stem with "_Disabled.ico" for the disabled mode.
    static QIcon CreateIconWithDisabledVariant(const QString& fileName);

    QAction* GetAction(int id) const { return mActions.value(id); }
    void SetUserActionText(const QString& text);
    QString GetUserActionText() const;

    // Reads the game's elements of the built-in activity ("SubSystems").
    void Initialize(const QDomElement& subSystems);
    void ReloadTemplate();
    void CreateRunParameters();
    void StartNewActivity();

    // The challenge in play; the profile sets choose it.
    void SetCurrentChallenge(const KJChallenge& challenge);
    KJChallenge GetCurrentChallenge() const { return mChallenge; }
    void ApplyCurrentProfile();

    bool IsSensorConnected() const;
    ExperimentUID GetCurrentSensorId() const { return mCurrentSensorId; }
    // The sensor measurement the current challenge is played against.
    ExperimentUID GetCurrentMeasurementId() const { return mChallenge.measurementId; }
    bool IsReconnectOptionHidden() const { return false; }
    bool HasInitialConnection() const { return mHasInitialConnection; }
    bool IsModified() const { return mModified; }
    void SetModified(bool modified) { mModified = modified; }

    // Players.
    void AddUser(const QString& name);
    void RenameCurrentUser(const QString& name);
    void ClearUsers();
    const KJPlayerTable& GetPlayers() const { return mPlayers; }

    // High scores of the current challenge, best first.
    QList<QPair<double, QString>> GetHighScores() const;
    void ResetHighScores();

    void RetranslateActions();

    // The players' runs of the current challenge beside the time column, as comma-separated text; false
    // when the file cannot be written.
    bool ExportDataToCSV(const QString& path);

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
    void ChangeStateOfToolBar(bool isEnabled);
    void MotionSensorDisconnected(QString sensorID, QString deviceID, QString interfaceName);
    void MotionSensorConnected(QString sensorID);

public slots:
    void SlotRecord(bool isChecked);
    void SlotPickUserName();
    void PopulateNameSelector();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildActions();
    void EnableToolbar(bool enabled);
    void Subscribe();
    void SubscribeToExperimentControl();
    void EnsureTimeSource(const ExperimentUID& id, double seconds);

    void OnInterfaceConnected(Vorlan::IVorlan& hardware, Vorlan::InterfaceEventArgs& args);
    void OnSensorConnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnSensorDisconnected(Vorlan::IVorlan& hardware, Vorlan::SensorEventArgs& args);
    void OnMotionSensorConnected(Vorlan::ISensor& sensor);
    void OnMotionSensorDisconnected(Vorlan::ISensor& sensor);
    void OnExperimentControlStateChanged(ExperimentControls::IExperimentControl& control,
                                         const ExperimentControls::ZExperimentControlEventArgs& args);

    void StartRunBookkeeping();
    void NameCurrentRun();
    // The player's runs of the challenge, newest parameters first as the service orders them.
    QList<unsigned int> FindRuns(const QString& player, const KJChallenge& challenge) const;
    void UpdateHighScores(unsigned int run, const QString& name, const ExperimentUID& playerId,
                          const KJChallenge& challenge);

    struct DeviceSet
    {
        ExperimentUID sensorId;
        ExperimentUID positionId;
        ExperimentUID velocityId;
    };

    IKJGameScreen* mScreen;
    QMap<int, QAction*> mActions;
    QMenu* mPlayerMenu;
    KJPlayerTable mPlayers;
    KJChallenge mChallenge;
    QList<DeviceSet> mDeviceSets;
    ExperimentUID mCurrentSensorId;
    ExperimentUID mPositionScoreId;
    ExperimentUID mVelocityScoreId;
    ExperimentUID mInitialPositionId;
    ExperimentUID mInitialVelocityId;
    ExperimentUID mPlayerParameterId;
    ExperimentUID mMeasurementParameterId;
    ExperimentUID mProfileParameterId;
    int mScorePollTimer = -1;
    bool mHasInitialConnection = false;
    bool mModified = false;
};
