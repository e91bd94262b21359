/*
 * Builds the main window, a toolbar above the game view, and acts as the workspace that document
 * code calls to save, open, reset and show progress. The controller is made before the toolbar;
 * the buttons then take over its actions, and their widths are fixed last. A single check timer
 * drives what follows the first show: one tick reports a refused document and opens the pending
 * one, a later tick warns when no sensor is connected. Because opens and messages run their own
 * event loops, the timer code clears its state before it calls them.
 */
#include "MainWindow.h"

#include "KJActivityTemplate.h"
#include "KJController.h"

#include "Dialogs/KJAboutDialog.h"
#include "ISensor.h"
#include "IVorlan.h"
#include "KJAppearance.h"
#include "KJDeviceIcons.h"
#include "KJDocumentManager.h"
#include "KJSiblingLauncher.h"
#include "KJStrings.h"
#include "KJWindowPlacement.h"
#include "KJToolBarLayout.h"
#include "KJWorkspaceElement.h"
#include "KinejumpApp.h"
#include "ZAppDialog.h"
#include "ZAppDocumentManager.h"
#include "ZHWResourceInfo.h"
#include "KinejumpView.h"
#include "ZMenu.h"
#include "ZSnapshotManager.h"
#include "ZToolButton.h"
#include "_ImagePaths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDomDocument>
#include <QDomElement>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QQmlEngine>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

using KJStrings::Text;

namespace
{
const QString kToolButtonName = QStringLiteral("ToolButton");
constexpr int kToolBarSpacing = 15;
constexpr int kToolBarMargin = 5;
// Both the starting width and the minimum width, so FixToolBarWidths shares out the toolbar's room
// on the basis of 1024.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kMinimumHeight = 695;
constexpr int kPlayerMinimumWidth = 120;
constexpr int kPlayerMaximumWidth = 190;
constexpr int kMeasurementMinimumWidth = 100;

// Asks for no width but grows with the window, so the stretches in the row divide the spare room
// and keep the button groups apart. The layout that receives the item owns it.
QSpacerItem* Stretch()
{
    return new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Ignored);
}
} // namespace

MainWindow::MainWindow(const QString& documentToOpen, QWidget* parent)
    : QMainWindow(parent), mAppearance(std::make_unique<KJAppearance>()), mPendingDocument(documentToOpen)
{
    // Set before the view and the controller are built, so that code they run can already find the
    // workspace; the destructor clears it before it deletes them.
    IWorkspace::sInstance = this;
    mEngine = new QQmlEngine(this);

    setWindowIcon(QIcon(kImages + QStringLiteral("Kinejump.ico")));
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(kWindowWidth, kMinimumHeight);

    mGameView = new KinejumpView(this);
    mGameView->setObjectName(QStringLiteral("GameView"));
    mGameView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Needs the view, so it is made after it; the toolbar in turn needs the controller, whose
    // actions the buttons take over below.
    mController = new KJController(mGameView, this);
    mController->SetDialogHost(mEngine, this);
    ConnectController();

    auto* central = new QFrame(this);
    central->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(central);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    mToolBar = new QFrame(central);
    mToolBar->setObjectName(QStringLiteral("ToolBar"));
    mToolBar->setFrameShape(QFrame::NoFrame);
    mToolBar->setAutoFillBackground(true);
    BuildToolBar();
    AttachToolActions([this](int id) { return mController->GetAction(id); });
    // Must follow AttachToolActions: the actions give the buttons their icons and texts, and the
    // widths are read from the size hints these lead to.
    FixToolBarWidths();

    column->addWidget(mToolBar);
    column->addWidget(mGameView);
    setCentralWidget(central);

    // A child of the window that stands in no layout, so nothing resizes it; ShowModalOverlay
    // gives it the window's size each time.
    mOverlay = new QFrame(this);
    mOverlay->setObjectName(QStringLiteral("ModalOverlay"));
    mOverlay->hide();

    ConnectDeviceFeedback();
}

MainWindow::~MainWindow()
{
    IWorkspace::sInstance = nullptr;
    // Deleted by hand and before the view, because the controller was built on that view. Left to
    // the window's base class, both would go only after this class's members. The null matters
    // since other methods test mController before they use it.
    delete mController;
    mController = nullptr;
    // The view's items draw with the appearance, which goes before the window's children.
    delete mGameView;
    mGameView = nullptr;
}

void MainWindow::ConnectController()
{
    connect(mController, &KJController::ChangeStateOfToolBar, this, &MainWindow::UpdateToolState);
    // Queued: the device slots open their dialogs after the event that raised the signal.
    connect(mController, &KJController::MotionSensorDisconnected, this, &MainWindow::MotionSensorDisconnected,
            Qt::QueuedConnection);
    connect(mController, &KJController::MotionSensorConnected, this, &MainWindow::MotionSensorConnected,
            Qt::QueuedConnection);
    // Direct: the firmware slots run inside the firmware manager's event and answer in its arguments.
    connect(mController, &KJController::FirmwareUpdateRequest, this, &MainWindow::ShowFirmwareUpdateRequest,
            Qt::DirectConnection);
    connect(mController, &KJController::FirmwareUpdateStatus, this, &MainWindow::ShowFirmwareUpdateStatus,
            Qt::DirectConnection);
}

ZToolButton* MainWindow::MakeToolButton(const QString& icon, unsigned int toolTip)
{
    auto* button = new ZToolButton(mToolBar);
    button->setObjectName(kToolButtonName);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // An empty icon name and a tooltip id of 0 leave the button bare; the buttons made that way
    // get their look from a controller action in AttachToolActions.
    if (!icon.isEmpty())
        button->setIcon(KJController::CreateIconWithDisabledVariant(kImages + icon));
    if (toolTip != 0)
        button->setToolTip(Text(toolTip));
    return button;
}

ZMenu* MainWindow::MakeMenu(ZToolButton* button, const QList<MenuEntry>& entries, QList<QAction*>& actions)
{
    auto* menu = new ZMenu(button);
    for (const auto& entry : entries)
    {
        QAction* action = menu->addAction(Text(entry.first));
        connect(action, &QAction::triggered, this, entry.second);
        // The actions keep the order of the entries, and BuildToolBar relies on it when it picks
        // single actions by index.
        actions.append(action);
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return menu;
}

void MainWindow::BuildToolBar()
{
    mDocumentButton = MakeToolButton(QStringLiteral("AppDocument.ico"), KJStrings::ExperimentOptions);
    MakeMenu(mDocumentButton,
             {{KJStrings::MenuNew, [this] { NewExperiment(); }},
              {KJStrings::MenuOpen, [this] { OpenExperiment(); }},
              {KJStrings::MenuSave, [this] { SlotSaveExperiment(); }},
              {KJStrings::MenuSaveAs, [this] { SlotSaveAsExperiment(); }},
              {KJStrings::MenuQuit, [this] { QuitExperiment(); }}},
             mDocumentActions);

    mPlayerButton = MakeToolButton(QString(), 0);
    mPlayerButton->setObjectName(QStringLiteral("NameSelector"));
    mPlayerButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    mPlayerButton->setMinimumWidth(kPlayerMinimumWidth);
    mPlayerButton->setMaximumWidth(kPlayerMaximumWidth);
    mPlayerButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mPlayerButton->setPopupMode(QToolButton::InstantPopup);
    mPlayerButton->SetTextElideMode(Qt::ElideRight);

    mNewPlayerButton = MakeToolButton(QString(), 0);
    connect(mNewPlayerButton, &QToolButton::clicked, this, &MainWindow::ShowGetNameDialog);

    mRecordButton = MakeToolButton(QString(), 0);
    mRecordButton->setAutoRaise(false);
    mRecordButton->setText(Text(KJStrings::Record));

    mMeasurementButton = MakeToolButton(QString(), 0);
    mMeasurementButton->setObjectName(QStringLiteral("MeasurementSelector"));
    mMeasurementButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    mMeasurementButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mMeasurementButton->setMinimumWidth(kMeasurementMinimumWidth);
    mMeasurementButton->SetTextElideMode(Qt::ElideRight);
    mMeasurementButton->setCheckable(true);
    mMeasurementButton->setChecked(true);
    mMeasurementButton->setPopupMode(QToolButton::InstantPopup);

    mProfileButton = MakeToolButton(QString(), 0);
    mProfileButton->setPopupMode(QToolButton::InstantPopup);

    mHighScoreButton = MakeToolButton(QStringLiteral("HighScores.ico"), KJStrings::HighScoresToolTip);
    connect(mHighScoreButton, &QToolButton::clicked, this, &MainWindow::ShowHighScores);

    mPlaceHolder = new QFrame(mToolBar);
    mPlaceHolder->setObjectName(QStringLiteral("PlaceHolder"));
    const QIcon warning(kImages + KJDeviceIcons::kWarningIcon);
    mWarningButton = new ZToolButton(mPlaceHolder);
    mWarningButton->setIcon(warning);
    mWarningButton->setAutoRaise(true);
    connect(mWarningButton, &QToolButton::clicked, this, &MainWindow::ShowWarningMessage,
            Qt::UniqueConnection);
    // Only shows a picture: it is disabled and takes no click, unlike the warning button that
    // shares the frame with it.
    mDeviceButton = new QToolButton(mPlaceHolder);
    mDeviceButton->setIcon(warning);
    mDeviceButton->setAutoRaise(true);
    mDeviceButton->setEnabled(false);
    // The style sheet sizes the frame once the window is laid out; the buttons follow it, so that one
    // picture shows at a time. Without a sheet the frame keeps room for one button.
    mPlaceHolder->setMinimumSize(mWarningButton->sizeHint());
    PlaceDeviceButtons();
    mPlaceHolder->installEventFilter(this);

    mSnapshotButton = MakeToolButton(QString(), 0);
    // A child of the button without a layout, so the count lies over the button's own picture.
    mSnapshotCount = new QLabel(mSnapshotButton);
    mSnapshotCount->setObjectName(QStringLiteral("SnapshotCount"));
    mSnapshotCount->setAlignment(Qt::AlignCenter);
    mSnapshotCount->hide();

    mJournalButton = MakeToolButton(QStringLiteral("AppShowJournal.ico"), KJStrings::ShowJournalSnapshots);
    connect(mJournalButton, &QToolButton::clicked, this, &MainWindow::ShowJournalDialog);

    mShareButton = MakeToolButton(QString(), 0);
    mShareMenu = MakeMenu(mShareButton,
                          {{KJStrings::ExportDataToTextFile, [this] { SlotExportData(); }},
                           {KJStrings::OpenInGlintora, [this] { SlotShareKinejumpAsGlint(); }},
                           {KJStrings::OpenInSummitor, [this] { SlotShareKinejumpAsSummitor(); }}},
                          mShareActions);
    // The finders look at the file system only, so they answer before the document manager exists.
    QString program;
    // Indexes 1 and 2 are the second and third entries of the menu just built; an entry added
    // before them shifts both. Only the answer matters here, not the program path the call fills
    // in.
    mShareActions[1]->setEnabled(KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Glintora, program));
    mShareActions[2]->setEnabled(KJSiblingLauncher::Find(KJSiblingLauncher::Sibling::Summitor, program));

    mInfoButton = MakeToolButton(QStringLiteral("AppAbout.ico"), KJStrings::InfoAndSettings);
    MakeMenu(mInfoButton,
             {{KJStrings::SelectLanguage, [this] { SlotShowPickLanguage(); }},
              {KJStrings::AboutFormat, [this] { SlotShowAbout(); }}},
             mInfoActions);
    // The menu's text is a pattern with a place for the program's name, which MakeMenu put in as
    // it stands; here the name is filled in.
    mInfoActions[1]->setText(Text(KJStrings::AboutFormat).arg(Text(KJStrings::ApplicationName)));

    auto* row = new QHBoxLayout;
    row->setSpacing(kToolBarSpacing);
    row->setContentsMargins(kToolBarMargin, kToolBarMargin, kToolBarMargin, kToolBarMargin);
    row->addWidget(mDocumentButton);
    row->addItem(Stretch());
    row->addWidget(mPlayerButton);
    row->addWidget(mNewPlayerButton);
    row->addItem(Stretch());
    row->addWidget(mRecordButton);
    row->addWidget(mMeasurementButton);
    row->addWidget(mProfileButton);
    row->addWidget(mHighScoreButton);
    row->addItem(Stretch());
    row->addWidget(mPlaceHolder);
    row->addWidget(mSnapshotButton);
    row->addWidget(mJournalButton);
    row->addItem(Stretch());
    row->addWidget(mShareButton);
    row->addWidget(mInfoButton);
    mToolBar->setLayout(row);

    // Follows the buttons from left to right as the row shows them. The device button is left out
    // because it is disabled and cannot take the focus.
    const QList<QWidget*> order{mDocumentButton,    mPlayerButton,  mNewPlayerButton, mRecordButton,
                                mMeasurementButton, mProfileButton, mHighScoreButton, mWarningButton,
                                mSnapshotButton,    mJournalButton, mShareButton,     mInfoButton};
    // Starts at 1 because each step links a button to the one before it: the first links the
    // document button to the player button.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Every item of the toolbar keeps its width, so that none moves when the player's name or the measurement
// changes; the two text buttons take what the language needs of the room the narrowest window leaves.
void MainWindow::FixToolBarWidths()
{
    // Applies the style sheet now. Before the first show the border and the size hints would
    // otherwise be those of an unstyled toolbar, and the fixed widths would be wrong for good.
    mToolBar->ensurePolished();
    QLayout* row = mToolBar->layout();
    const QMargins margins = row->contentsMargins();
    KJToolBarLayout::Room room;
    // The difference between the toolbar's width and its contents is the border on both sides.
    // With a border of one pixel and margins of 5 the room is 1024 - 2 - 5 - 5 = 1012.
    room.width = minimumWidth() - (mToolBar->width() - mToolBar->contentsRect().width()) - margins.left() -
                 margins.right();
    room.spacing = row->spacing();
    room.playerMinimum = kPlayerMinimumWidth;
    room.playerMaximum = kPlayerMaximumWidth;
    room.measurementMinimum = kMeasurementMinimumWidth;
    for (int i = 0; i < row->count(); ++i)
    {
        QWidget* item = row->itemAt(i)->widget();
        // A stretch has no widget, hence the null test. The two text buttons are left out because
        // Compute decides their widths from what the others leave.
        if (item == nullptr || item == mPlayerButton || item == mMeasurementButton)
            continue;
        // setFixedWidth overrides the limits a style sheet may have set, so the hint is brought
        // within them first: a hint of 30 with a minimum of 40 gives 40.
        const int width = qBound(item->minimumWidth(), item->sizeHint().width(), item->maximumWidth());
        item->setFixedWidth(width);
        room.fixedWidths.append(width);
    }
    // Without the catalogue measurementWanted stays 0, and Compute has only the minimum to go by
    // for that button.
    if (const ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance())
    {
        for (const QString& tag : {QStringLiteral("Position"), QStringLiteral("Velocity")})
            room.measurementWanted = std::max(
                room.measurementWanted,
                mMeasurementButton->WidthForText(catalogue->GetLocalizedGenericMeasurementName(tag)));
    }
    const KJToolBarLayout::Widths widths = KJToolBarLayout::Compute(room);
    // Replaces the limits of 120 and 190 that BuildToolBar set, so from here on a long name is cut
    // instead of widening the button.
    mPlayerButton->setFixedWidth(widths.player);
    mMeasurementButton->setFixedWidth(widths.measurement);
}

void MainWindow::AttachToolActions(const std::function<QAction*(int)>& actionFor)
{
    // Pairs each button with the id of the action it stands for. An id for which actionFor answers
    // null leaves its button as BuildToolBar made it.
    const std::array<std::pair<ZToolButton*, int>, 7> buttons{
        {{mRecordButton, KJController::RecordAction},
         {mPlayerButton, KJController::PlayerAction},
         {mMeasurementButton, KJController::MeasurementAction},
         {mProfileButton, KJController::ProfilesAction},
         {mNewPlayerButton, KJController::NewPlayerAction},
         {mSnapshotButton, KJController::SnapshotAction},
         {mShareButton, KJController::ShareAction}}};
    for (const auto& [button, id] : buttons)
    {
        if (QAction* action = actionFor(id))
        {
            // An action with a menu would otherwise give the button a separate arrow for it.
            const QToolButton::ToolButtonPopupMode mode = button->popupMode();
            button->setDefaultAction(action);
            button->setPopupMode(mode);
        }
    }
    // The share button keeps the window's own menu.
    mShareButton->setMenu(mShareMenu);
    mShareButton->setPopupMode(QToolButton::InstantPopup);
    // The player menu lists the names in the font the button shows the current one in.
    if (QAction* player = actionFor(KJController::PlayerAction);
        player != nullptr && player->menu() != nullptr)
        connect(player->menu(), &QMenu::aboutToShow, mPlayerButton,
                [menu = player->menu(), button = mPlayerButton] { menu->setFont(button->font()); });
    // Queued, so the dialog opens only after the trigger has been dealt with and not from inside
    // it. The snapshot below is taken directly.
    if (QAction* rename = actionFor(KJController::RenamePlayerAction))
        connect(rename, &QAction::triggered, this, &MainWindow::ShowRenameDialog, Qt::QueuedConnection);
    if (QAction* snapshot = actionFor(KJController::SnapshotAction))
        connect(snapshot, &QAction::triggered, this, &MainWindow::TakeSnapShot);
}

int MainWindow::ExecClosable(ZAppDialog& dialog)
{
    // exec runs its own event loop, in which ForceCloseDialogs can still arrive and end the dialog
    // from outside. The connection goes when the dialog is destroyed, so a caller may keep the
    // dialog on its stack.
    connect(this, &MainWindow::ForceCloseDialogs, &dialog, qOverload<>(&ZAppDialog::ForceClose));
    return dialog.exec();
}

// --- workspace ---

void MainWindow::Save(QDomElement& element)
{
    KJWorkspaceElement::Save(element, mController);
}

void MainWindow::Open(QDomElement& element)
{
    // The controller must have read the element before the next call, which takes the bound
    // sensor's id and its connection history from it.
    KJWorkspaceElement::Open(element, mController);
    ShowOpenedDeviceState();
    UpdateSnapshotCount();
    // Two seconds after the document is open the window warns when no motion sensor is connected.
    if (!IsCheckTimerRunning())
        StartCheckTimer(kCheckIntervalMs);
}

// An opened activity whose game had a device bound shows that device as lost until it connects again.
void MainWindow::ShowOpenedDeviceState()
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    Vorlan::ISensor* sensor = hardware != nullptr && mController != nullptr
                                  ? hardware->GetSensor(mController->GetCurrentSensorId())
                                  : nullptr;
    if (sensor == nullptr)
        return;
    // A game that had its device connected shows the disconnected picture for that sensor; one
    // that had none yet shows the plain warning. A sensor without a picture gives an empty name,
    // and the icon then stays as it was.
    const QString file = mController->HasInitialConnection()
                             ? KJDeviceIcons::DisconnectedIcon(sensor->GetSensorID())
                             : KJDeviceIcons::kWarningIcon;
    if (file.isEmpty())
        return;
    QIcon icon;
    icon.addFile(kImages + file, QSize(), QIcon::Normal, QIcon::Off);
    mWarningButton->setIcon(icon);
}

void MainWindow::TaskStarted(ZProgressTask* task)
{
    mProgress.TaskStarted(task);
}

void MainWindow::TaskCompleted(ZProgressTask* task)
{
    mProgress.TaskCompleted(task);
}

void MainWindow::TaskUpdated(ZProgressTask* task)
{
    mProgress.TaskUpdated(task);
}

QProgressDialog* MainWindow::GetProgressDialog(bool cancellable, QString& title, QString& cancelText)
{
    // The title is overwritten whatever the caller passed in, while a cancel text of the caller's
    // own is kept and only an empty one is filled.
    title = Text(IsOpeningDocument() ? KJStrings::ProgressOpening : KJStrings::ProgressSaving);
    if (cancelText.isEmpty())
        cancelText = Text(KJStrings::ProgressCancel);
    return mProgress.GetProgressDialog(cancellable, Text(KJStrings::ApplicationName), title, cancelText,
                                       this);
}

void MainWindow::RemoveProgressDialog()
{
    mProgress.RemoveProgressDialog();
}

void MainWindow::ShowModalOverlay()
{
    if (mOverlay == nullptr)
        return;
    // Covers the toolbar too, not just the view, and has to be raised above both.
    mOverlay->setGeometry(0, 0, width(), height());
    mOverlay->raise();
    mOverlay->show();
    // Paints at once: the work that follows may keep the event loop from running, and the overlay
    // would then not appear in time.
    mOverlay->repaint();
}

void MainWindow::HideModalOverlay()
{
    if (mOverlay != nullptr)
        mOverlay->hide();
}

bool MainWindow::IsOpeningDocument()
{
    const KinejumpApp* app = KinejumpApp::Instance();
    return app != nullptr && app->GetDocumentManager() != nullptr &&
           app->GetDocumentManager()->IsOpeningDocument();
}

void MainWindow::InitializeNewDocument()
{
    const KinejumpApp* app = KinejumpApp::Instance();
    const ZAppDocumentManager* documents = app != nullptr ? app->GetDocumentManager() : nullptr;
    QString failure;
    // A failed load without a failure text passes in silence; only one that gives a text shows the
    // message. With no document manager the free-space query is an empty default one.
    if (!KJActivityTemplate::Load(KJActivityTemplate::sBuiltInTemplate, &failure,
                                  documents != nullptr ? documents->GetFreeSpaceQuery()
                                                       : ZArchiveReader::FreeSpaceQuery()) &&
        !failure.isEmpty())
        QMessageBox::critical(this, Text(KJStrings::KinejumpError), failure, QMessageBox::Ok);
    // Also when the template could not be read: the game then plays its defaults.
    if (mController != nullptr)
        mController->StartNewActivity();
}

void MainWindow::ResetWorkspace()
{
    mMotionDeviceConnected = false;
    ResetDeviceIndicator();
    if (mController != nullptr)
        mController->ClearUsers();
}

bool MainWindow::PictureWindow(QObject* window, QImage& picture)
{
    auto* widget = qobject_cast<QWidget*>(window);
    if (widget == nullptr)
        return false;
    // A widget of no size gives a null pixmap. The answer is then false and `picture` keeps what
    // it held, as it does for an object that is no widget.
    QPixmap drawn(widget->size());
    if (drawn.isNull())
        return false;
    widget->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    picture = drawn.toImage();
    return true;
}

void MainWindow::ResetCompleted()
{
    mMotionDeviceConnected = false;
    // Cleared before the count is updated, so that the toolbar does not go on showing the number
    // from the previous document.
    ZSnapshotManager::Instance()->ClearSnapshots();
    UpdateSnapshotCount();
    if (mController != nullptr)
        mController->ResetGame();
    ResetDeviceIndicator();
}

// --- commands ---

void MainWindow::UpdateToolState(bool isEnabled)
{
    // These four carry no controller action, so their state has to be set here; the other buttons
    // follow the actions attached to them. The signal is connected before BuildToolBar makes the
    // buttons, hence the null test.
    for (ZToolButton* button : {mHighScoreButton, mInfoButton, mJournalButton, mDocumentButton})
    {
        if (button != nullptr)
            button->setEnabled(isEnabled);
    }
}

// --- window events ---

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (mFirstShow)
    {
        // The document manager is built right after the window, so it is there by the first show.
        const KinejumpApp* app = KinejumpApp::Instance();
        if (auto* manager =
                app != nullptr ? qobject_cast<KJDocumentManager*>(app->GetDocumentManager()) : nullptr)
        {
            connect(manager, &KJDocumentManager::QuitExperiment, this, &MainWindow::QuitExperiment,
                    Qt::UniqueConnection);
            if (mController != nullptr)
                manager->SetController(mController);
        }
        mFirstShow = false;
    }
    // Runs at each show, not only the first, so a window hidden and shown again checks for a
    // sensor once more. A running timer is left alone, because a new start would put its tick off.
    if (!IsCheckTimerRunning())
        StartCheckTimer(kCheckIntervalMs);
}

void MainWindow::ShowOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FitToScreen(screen->availableGeometry());
    // Set before show, since the move events that matter can arrive from then on. The fit above
    // could not yet count the frame, so moveEvent repeats it once the frame is known.
    mFitWhenFramed = true;
    show();
}

void MainWindow::FitToScreen(const QRect& available)
{
    const QWindow* handle = windowHandle();
    const KJWindowPlacement placement = KJWindowPlacement::Fit(
        geometry(), minimumSize(), available, handle != nullptr ? handle->frameMargins() : QMargins());
    // When maximised the size is left to the window manager. Otherwise the geometry is set only if
    // it differs, which spares a needless move.
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (placement.geometry != geometry())
        setGeometry(placement.geometry);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    const QWindow* handle = windowHandle();
    // The margins are null until the window manager has framed the window, so earlier moves pass
    // and the flag stays set for a later one.
    if (!mFitWhenFramed || handle == nullptr || handle->frameMargins().isNull() ||
        handle->screen() == nullptr)
        return;
    // Cleared before the fit, because setGeometry raises another move event that would come back
    // here. It also means that later moves by the user are not corrected.
    mFitWhenFramed = false;
    if (!isMaximized() && !isFullScreen())
        FitToScreen(handle->screen()->availableGeometry());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The question comes last in the condition: a hidden window, or one told to quit without
    // asking, closes without it. A false answer from MaybeSaveChanges keeps the window open.
    if (isVisible() && !mQuitWithoutAsking && !MaybeSaveChanges(false))
        event->ignore();
    else
        event->accept();
}

void MainWindow::StartCheckTimer(int intervalMs)
{
    // A start replaces a running check: the one it would orphan would tick for the program's life.
    StopCheckTimer();
    mCheckTimer = startTimer(intervalMs, Qt::CoarseTimer);
    mCheckTimerInterval = intervalMs;
}

void MainWindow::StopCheckTimer()
{
    if (mCheckTimer != -1)
        killTimer(mCheckTimer);
    // -1 stands for no timer: a second stop then does nothing, and IsCheckTimerRunning and
    // timerEvent do not mistake an old id for a running one.
    mCheckTimer = -1;
}

bool MainWindow::IsOpenUnderWay()
{
    const KinejumpApp* app = KinejumpApp::Instance();
    // Both are asked because the application's flag also spans the messages after the reading,
    // when the document manager may have finished already.
    return IsOpeningDocument() || (app != nullptr && app->IsOpeningExperiment());
}

void MainWindow::SetRefusedDocument(const QString& path, const QString& cause)
{
    mRefusedDocument = path;
    mRefusedDocumentCause = cause;
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mCheckTimer)
        return;
    // An open lets events through while it reads and while its messages show: the pending document
    // waits for it to end, and so does the sensor check.
    if (IsOpenUnderWay())
        return;
    if (!mPendingDocument.isEmpty() || !mRefusedDocument.isEmpty())
    {
        // Never under a dialog or menu the user has open: the open would reset the game behind it and
        // take the click meant for it. The next turn tries again.
        if (QGuiApplication::modalWindow() != nullptr || QApplication::activePopupWidget() != nullptr)
            return;
        // Both are emptied before anything is shown or opened: a document being read calls Open,
        // which starts the timer again, and a tick must not find the same path a second time.
        const QString document = std::exchange(mPendingDocument, QString());
        const QString refused = std::exchange(mRefusedDocument, QString());
        // The refusal message runs its own event loop, and a tick during it would otherwise go on
        // to open or warn behind the message.
        StopCheckTimer();
        if (!refused.isEmpty())
        {
            // The code 0 goes unused as long as the cause has text, since ShowFileError shows the
            // cause first.
            if (KinejumpApp* app = KinejumpApp::Instance())
                app->ShowFileError(refused, 0, std::exchange(mRefusedDocumentCause, QString()));
        }
        if (!document.isEmpty())
            DoOpenExperimentFile(document);
        // Replaces the timer that Open may have started meanwhile. On its tick nothing is pending
        // any more, so that tick goes on to the sensor check below.
        StartCheckTimer(kAfterOpenCheckMs);
        return;
    }
    // Stopped before the warning, so the check runs once per start and no tick can stack a second
    // warning on the first.
    StopCheckTimer();
    if (mController != nullptr && !mController->IsSensorConnected())
        ShowWarningMessage();
}
