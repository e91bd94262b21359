#pragma once
#include "ExperimentUID.h"
#include "IWorkspace.h"
#include "KJStrings.h"
#include "ZProgressDialogHelper.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class KJAppearance;
class KJBluetoothReconnection;
class KJController;
class KJProgressDialog;
class KJSensorWarningDialog;
class KavriFirmwareUpgradeRequestEventArgs;
class KavriFirmwareUpgradeStatusEventArgs;
class KinejumpView;
class QAction;
class QCloseEvent;
class QMoveEvent;
class QFrame;
class QLabel;
class QQmlEngine;
class QShowEvent;
class QTimerEvent;
class QToolButton;
class ZAppDialog;
class ZMenu;
class ZToolButton;

// The program's one window: a toolbar over the game view. It is the libraries' workspace (progress
// dialog, overlay, document resets, the "Workspace" element) and runs every dialog on its one
// declarative engine.
class MainWindow : public QMainWindow, public IWorkspace
{
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 2000;
    static constexpr int kAfterOpenCheckMs = 10;

    MainWindow(const QString& documentToOpen, QWidget* parent);
    ~MainWindow() override;

    // Puts the game's actions (by `KJController::ActionId`) on their buttons: each button shows its
    // action and triggers it.
    void AttachToolActions(const std::function<QAction*(int)>& actionFor);

    QQmlEngine* GetEngine() const { return mEngine; }
    KinejumpView* GetGameView() const { return mGameView; }
    KJController* GetController() const { return mController; }
    QFrame* GetToolBar() const { return mToolBar; }
    QFrame* GetOverlay() const { return mOverlay; }
    QLabel* GetSnapshotCounter() const { return mSnapshotCount; }
    bool IsCheckTimerRunning() const { return mCheckTimer != -1; }
    // The check timer's id (-1 when it does not run) and the interval it was last started with.
    int GetCheckTimerId() const { return mCheckTimer; }
    int GetCheckTimerInterval() const { return mCheckTimerInterval; }
    QString GetPendingDocument() const { return mPendingDocument; }
    // A document named at start that cannot be opened: the check timer tells the user once, when it
    // would have opened it, with `cause` under the path.
    void SetRefusedDocument(const QString& path, const QString& cause);
    QString GetRefusedDocument() const { return mRefusedDocument; }

    // Shows the window fitted to its screen's free area (FitToScreen), the program's first show.
    void ShowOnScreen();
    // Keeps the window and the window manager's frame inside `available`: smaller and moved in where it
    // does not fit, maximised where not even its minimum size fits.
    void FitToScreen(const QRect& available);

    // Runs a dialog that ForceCloseDialogs ends with -1.
    int ExecClosable(ZAppDialog& dialog);
    // True when the window may close: nothing unsaved, or the user has decided.
    bool MaybeSaveChanges(bool newActivity);

    // IWorkspace
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    void TaskStarted(ZProgressTask* task) override;
    void TaskCompleted(ZProgressTask* task) override;
    void TaskUpdated(ZProgressTask* task) override;
    QProgressDialog* GetProgressDialog(bool cancellable, QString& title, QString& cancelText) override;
    void RemoveProgressDialog() override;
    void ShowModalOverlay() override;
    void HideModalOverlay() override;
    bool IsOpeningDocument() override;
    bool PictureWindow(QObject* window, QImage& picture) override;
    void InitializeNewDocument() override;
    void ResetWorkspace() override;
    void ResetCompleted() override;

    ZProgressDialogHelper& GetProgressHelper() { return mProgress; }

    // --- the motion device and the firmware feedback (MainWindowDevice.cpp) ---
    static constexpr int kDeviceSlideMs = 250;
    // The indicator's pictures fill as much of it as the other tool buttons' pictures fill theirs.
    static constexpr double kDeviceIconShare = 0.75;
    static constexpr int kChooseInterfaceResult = 0x75B15A1;
    static constexpr int kFailedToConnectResult = 0xBC5C01;
    // The sensor warning (measurement, chooser button shown, text, title) and the wireless interface
    // chooser, each answering its dialog result; tests put their own in place.
    using SensorWarningRunner =
        std::function<int(const ExperimentUID&, bool, const QString&, const QString&)>;
    using InterfaceChooserRunner = std::function<int()>;
    void SetSensorWarningRunner(SensorWarningRunner runner) { mSensorWarningRunner = std::move(runner); }
    void SetInterfaceChooserRunner(InterfaceChooserRunner runner) { mChooserRunner = std::move(runner); }
    // The text of a warning; the not-found number gives the composed text with the chooser hint.
    static QString GetWarningText(int number);
    unsigned int GetWarningStringNumber() const { return unsigned(mWarningStringNumber); }
    void ShowSensorNotFoundDialog();
    // One turn of the re-connection timer: looks for the updated Bluetooth device among the offered
    // connections.
    void CheckReconnection();
    bool IsReconnecting() const;
    QToolButton* GetWarningButton() const { return mWarningButton; }
    QToolButton* GetDeviceButton() const { return mDeviceButton; }
    KJProgressDialog* GetFirmwareProgressDialog() const { return mFirmwareProgress; }

signals:
    void ForceCloseDialogs();
    void ShowLostConnectionDialog(QString deviceID, QString interfaceName);
    void ReestablishBLEConnectionSignal(int productId, QString portName);

public slots:
    void NewExperiment();
    void OpenExperiment();
    void DoOpenExperimentFile(const QString& fileName);
    bool SlotSaveAsExperiment();
    bool SlotSaveExperiment();
    void QuitExperiment();
    void ShowHighScores();
    void ShowGetNameDialog();
    void ShowRenameDialog();
    void SlotShareKinejumpAsGlint();
    void SlotShareKinejumpAsSummitor();
    void SlotExportData();
    void SlotShowAbout();
    void SlotShowPickLanguage();
    void ShowJournalDialog();
    void TakeSnapShot();
    void UpdateSnapshotCount();
    void UpdateToolState(bool isEnabled);

    void ShowSkyhopConnections();
    void ShowWarningMessage();
    void ShowFirmwareUpdateRequest(KavriFirmwareUpgradeRequestEventArgs& args);
    void ShowFirmwareUpdateStatus(KavriFirmwareUpgradeStatusEventArgs& args);
    void MotionSensorConnected(QString sensorID);
    void MotionSensorDisconnected(QString sensorID, QString deviceID, QString interfaceName);
    void ConnectionAnimationFinished();
    void SlotShowLostConnectionDialog(QString deviceID, QString interfaceName);
    void ReestablishBLEConnectionSlot(int productId, QString portName);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZToolButton* MakeToolButton(const QString& icon, unsigned int toolTip);
    // A menu entry: its string number and what choosing it runs.
    using MenuEntry = QPair<unsigned int, std::function<void()>>;
    ZMenu* MakeMenu(ZToolButton* button, const QList<MenuEntry>& entries, QList<QAction*>& actions);
    void BuildToolBar();
    void FixToolBarWidths();
    void StartCheckTimer(int intervalMs);
    void StopCheckTimer();
    // A document is being opened, or a message of its open shows.
    bool IsOpenUnderWay();
    void ResetDeviceIndicator();
    void ConnectController();
    void ShowOpenedDeviceState();

    // The motion device and the firmware feedback.
    void ConnectDeviceFeedback();
    void SlideDeviceButtons(bool showDevice);
    // Both buttons fill the indicator, the one in sight at its origin and the other out of sight.
    void PlaceDeviceButtons();
    int RunSensorWarning(const ExperimentUID& measurement, bool chooserVisible, const QString& text,
                         const QString& title, bool closable);

    // Registered as the application's appearance before the view that draws with it exists.
    std::unique_ptr<KJAppearance> mAppearance;
    KinejumpView* mGameView = nullptr;
    KJController* mController = nullptr;
    ZProgressDialogHelper mProgress;
    int mCheckTimer = -1;
    int mCheckTimerInterval = 0;
    QFrame* mToolBar = nullptr;
    bool mFirstShow = true;
    // The window manager's frame is not known before it has framed the shown window: fit once it is.
    bool mFitWhenFramed = false;
    bool mMotionDeviceConnected = false;
    QFrame* mPlaceHolder = nullptr;
    QToolButton* mWarningButton = nullptr;
    QToolButton* mDeviceButton = nullptr;
    // The device button, not the warning, is in sight.
    bool mDeviceShown = false;
    ZToolButton* mDocumentButton = nullptr;
    ZToolButton* mPlayerButton = nullptr;
    ZToolButton* mNewPlayerButton = nullptr;
    ZToolButton* mRecordButton = nullptr;
    ZToolButton* mMeasurementButton = nullptr;
    ZToolButton* mProfileButton = nullptr;
    ZToolButton* mHighScoreButton = nullptr;
    ZToolButton* mSnapshotButton = nullptr;
    ZToolButton* mJournalButton = nullptr;
    ZToolButton* mShareButton = nullptr;
    ZToolButton* mInfoButton = nullptr;
    ZMenu* mShareMenu = nullptr;
    QLabel* mSnapshotCount = nullptr;
    QFrame* mOverlay = nullptr;
    QList<QAction*> mDocumentActions;
    QList<QAction*> mInfoActions;
    QList<QAction*> mShareActions;
    QQmlEngine* mEngine = nullptr;
    QString mPendingDocument;
    QString mRefusedDocument;
    QString mRefusedDocumentCause;
    bool mQuitWithoutAsking = false;

    // The motion device and the firmware feedback.
    int mWarningStringNumber = KJStrings::MotionSensorNotFound;
    QString mLastLostInterfaceName;
    QString mLastLostDeviceId;
    bool mLostConnectionDialogShowing = false;
    // A loss came while the lost-connection warning was closing.
    bool mLostWhileWarningCloses = false;
    // The sensor warning on screen, while its own event loop runs.
    KJSensorWarningDialog* mShownSensorWarning = nullptr;
    // Sensor warnings of either kind on screen.
    int mSensorWarningsShown = 0;
    KJProgressDialog* mFirmwareProgress = nullptr;
    KJBluetoothReconnection* mReconnection = nullptr;
    SensorWarningRunner mSensorWarningRunner;
    InterfaceChooserRunner mChooserRunner;

    // --- Document, journal and player commands (MainWindowCommands.cpp) ---
public:
    static constexpr int kSnapshotWidth = 1024;
    static constexpr int kSnapshotHeight = 768;
    // True while a snapshot of the game view is drawn in printer colours.
    bool IsRenderingSnapshot() const { return mRenderingSnapshot; }

public slots:
    void SlotClearJournal();

private:
    // Shows the progress of a sibling export from Save As and removes what the export leaves open.
    bool ExportWithProgress(const std::function<bool()>& exportFile);
    bool mRenderingSnapshot = false;
};
