// The window's side of the motion device and of firmware updates: the device indicator, the warnings
// when no device is found or it is lost, the firmware question and progress, and the re-connection of a
// Bluetooth device after its update.
#include "MainWindow.h"

#include "Dialogs/KJMessageBox.h"
#include "Dialogs/KJProgressDialog.h"
#include "Dialogs/KJSensorWarningDialog.h"
#include "Dialogs/KJSkyhopDialog.h"
#include "Dialogs/KJWarningBox.h"
#include "KavriFirmwareUpgradeRequestEventArgs.h"
#include "KavriFirmwareUpgradeStatusEventArgs.h"
#include "IRepository.h"
#include "ISensor.h"
#include "ISensorMeasurement.h"
#include "IVorlan.h"
#include "KJBluetoothReconnection.h"
#include "KJController.h"
#include "KJDeviceIcons.h"
#include "KJStrings.h"
#include "_ImagePaths.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QToolButton>

using KJStrings::Text;

namespace
{
// The catalogue ID of the sensor with that identifier; 0 for an unknown sensor.
int SensorIdOf(const QString& sensorID)
{
    Vorlan::IVorlan* hardware = Vorlan::Hardware();
    Vorlan::ISensor* sensor = hardware != nullptr ? hardware->GetSensor(ExperimentUID(sensorID)) : nullptr;
    return sensor != nullptr ? sensor->GetSensorID() : 0;
}

// Only the first two of the four parts are shown: 1, 12, 3, 4 becomes "1.12".
QString VersionText(const int (&version)[4])
{
    return QStringLiteral("%1.%2").arg(version[0]).arg(version[1]);
}

// Puts the first part above the second, so that a plain comparison of numbers orders versions:
// 1.12 gives 65548 and 2.0 gives 131072. The order holds while the second part stays within 0 to
// 65535 and the first below 32768. The last two parts do not count.
int32_t Packed(const int (&version)[4])
{
    return int32_t(uint32_t(version[0]) * 65536u + uint32_t(version[1]));
}

} // namespace

// Must run before the re-connection methods below, which use the object made here without a check.
// Both connections are queued, so whoever emits the signal, often from inside a device callback,
// returns before a dialog opens its own event loop.
void MainWindow::ConnectDeviceFeedback()
{
    mReconnection = new KJBluetoothReconnection(this);
    connect(this, &MainWindow::ShowLostConnectionDialog, this, &MainWindow::SlotShowLostConnectionDialog,
            Qt::QueuedConnection);
    connect(this, &MainWindow::ReestablishBLEConnectionSignal, this,
            &MainWindow::ReestablishBLEConnectionSlot, Qt::QueuedConnection);
}

// --- the device indicator ---

void MainWindow::ResetDeviceIndicator()
{
    // The place holder's check stands for the two buttons as well, which are used without one of
    // their own.
    if (mPlaceHolder == nullptr)
        return;
    const QIcon warning(kImages + KJDeviceIcons::kWarningIcon);
    mWarningButton->setIcon(warning);
    mDeviceButton->setIcon(warning);
    // Must be set before the buttons are placed, because PlaceDeviceButtons goes by it.
    mDeviceShown = false;
    PlaceDeviceButtons();
}

// Both buttons have the full size of the place holder, and one of them lies exactly one height
// outside it. With a height of 40 and the device shown, the warning button is at -40 and the
// device button at 0; otherwise the warning button is at 0 and the device button at 40.
void MainWindow::PlaceDeviceButtons()
{
    if (mPlaceHolder == nullptr)
        return;
    const QSize size = mPlaceHolder->size();
    const int height = size.height();
    const QSize icon = size * kDeviceIconShare;
    mWarningButton->setIconSize(icon);
    mDeviceButton->setIconSize(icon);
    mWarningButton->setGeometry(QRect(QPoint(0, mDeviceShown ? -height : 0), size));
    mDeviceButton->setGeometry(QRect(QPoint(0, mDeviceShown ? 0 : height), size));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons get fixed geometries and no layout moves them, so they have to follow each
    // resize here. The event itself is passed on as usual.
    if (watched == mPlaceHolder && event->type() == QEvent::Resize)
        PlaceDeviceButtons();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SlideDeviceButtons(bool showDevice)
{
    // Takes the new state before anything moves, so that a resize during the slide places the
    // buttons by where they are going.
    mDeviceShown = showDevice;
    const int height = mPlaceHolder->height();
    const QSize size = mPlaceHolder->size();
    auto* group = new QParallelAnimationGroup(this);
    const auto slide = [group, size](QToolButton* button, int top)
    {
        // The group owns both animations and deletes itself when it stops, so no pointer to either
        // may be kept.
        auto* animation = new QPropertyAnimation(button, "geometry", group);
        animation->setDuration(kDeviceSlideMs);
        // Starts from where the button is now and not from its resting place, so a change of
        // direction midway does not make it jump.
        animation->setStartValue(button->geometry());
        animation->setEndValue(QRect(QPoint(0, top), size));
        group->addAnimation(animation);
    };
    slide(mWarningButton, showDevice ? -height : 0);
    slide(mDeviceButton, showDevice ? 0 : height);
    connect(group, &QParallelAnimationGroup::finished, this, &MainWindow::ConnectionAnimationFinished);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::MotionSensorConnected(QString sensorID)
{
    // MotionSensorDisconnected leaves this set. It therefore tells that a device has been
    // connected before, which is how ShowWarningMessage tells a lost device from one that was not
    // found.
    mMotionDeviceConnected = true;
    mLastLostInterfaceName.clear();
    mLastLostDeviceId.clear();
    // An empty name means there is no icon for this sensor, and the button keeps the one it has.
    const QString connected = KJDeviceIcons::ConnectedIcon(SensorIdOf(sensorID));
    if (!connected.isEmpty())
    {
        // The device button stays disabled: its disabled look is the connected icon, undimmed.
        QIcon icon;
        const QString file = kImages + connected;
        icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(file, QSize(), QIcon::Active, QIcon::On);
        icon.addFile(file, QSize(), QIcon::Disabled, QIcon::Off);
        mDeviceButton->setIcon(icon);
    }
    SlideDeviceButtons(true);
}

void MainWindow::MotionSensorDisconnected(QString sensorID, QString deviceID, QString interfaceName)
{
    const QString disconnected = KJDeviceIcons::DisconnectedIcon(SensorIdOf(sensorID));
    if (!disconnected.isEmpty())
    {
        QIcon icon;
        icon.addFile(kImages + disconnected, QSize(), QIcon::Normal, QIcon::Off);
        mWarningButton->setIcon(icon);
    }
    SlideDeviceButtons(false);
    // Kept for ShowWarningMessage, which can bring the warning up again later, when the arguments
    // of this call are gone.
    mLastLostInterfaceName = interfaceName;
    mLastLostDeviceId = deviceID;
    KJController* controller = GetController();
    // The loss of one sensor is worth a warning only when a device had been connected and the
    // controller has no other sensor left.
    if (mMotionDeviceConnected && controller != nullptr && !controller->IsSensorConnected())
    {
        // Open dialogs are told to close first. The warning's signal is queued, so it opens only
        // after this method has returned to the event loop.
        emit ForceCloseDialogs();
        emit ShowLostConnectionDialog(deviceID, interfaceName);
    }
}

void MainWindow::ConnectionAnimationFinished() {}

// --- the warnings ---

QString MainWindow::GetWarningText(int number)
{
    // This one warning is put together from three texts; any other number is itself the number of
    // its text.
    if (number == KJStrings::MotionSensorNotFound)
        return Text(KJStrings::SensorNotFoundText) + QLatin1Char(' ') + Text(KJStrings::ConnectMotionSensor) +
               QLatin1Char(' ') + Text(KJStrings::WirelessInterfaceHint);
    return Text(unsigned(number));
}

void MainWindow::ShowWarningMessage()
{
    if (!mMotionDeviceConnected)
        ShowSensorNotFoundDialog();
    else
        emit ShowLostConnectionDialog(mLastLostDeviceId, mLastLostInterfaceName);
}

// Runs one warning and gives its result. A runner, when one is set, takes the dialog's place; it
// does not learn whether the warning may be closed, and no shown dialog is recorded for it.
int MainWindow::RunSensorWarning(const ExperimentUID& measurement, bool chooserVisible, const QString& text,
                                 const QString& title, bool closable)
{
    // Counted for as long as the warning runs, because its event loop goes on delivering timers
    // and clicks. ShowSensorNotFoundDialog stays silent while the count is above zero.
    ++mSensorWarningsShown;
    int result = -1;
    if (mSensorWarningRunner)
        result = mSensorWarningRunner(measurement, chooserVisible, text, title);
    else
    {
        KJSensorWarningDialog dialog(measurement, chooserVisible, text, title, mEngine, this);
        // Points to a local object, so it is cleared as soon as the dialog returns and before the
        // object is destroyed.
        mShownSensorWarning = &dialog;
        result = closable ? ExecClosable(dialog) : dialog.exec();
        mShownSensorWarning = nullptr;
    }
    --mSensorWarningsShown;
    return result;
}

void MainWindow::ShowSensorNotFoundDialog()
{
    // The check timer and the warning button work on inside a warning's own event loop; the warning on
    // screen already says what a second one would.
    if (mSensorWarningsShown > 0)
        return;
    KJController* controller = GetController();
    const ExperimentUID measurement =
        controller != nullptr ? controller->GetCurrentMeasurementId() : ExperimentUID();
    const QString text = GetWarningText(KJStrings::MotionSensorNotFound);
    mWarningStringNumber = KJStrings::MotionSensorNotFound;
    mWarningButton->setToolTip(Text(KJStrings::SensorNotFoundTitle));
    if (RunSensorWarning(measurement, true, text, Text(KJStrings::SensorNotFoundTitle), true) ==
        kChooseInterfaceResult)
        ShowSkyhopConnections();
}

void MainWindow::SlotShowLostConnectionDialog(QString /*deviceID*/, QString /*interfaceName*/)
{
    KJController* controller = GetController();
    if (controller == nullptr)
        return;
    // The warning's event loop also delivers further losses to this slot; without this check they
    // would stack up warnings.
    if (mLostConnectionDialogShowing)
    {
        // The warning on screen tells of this loss too, unless a short contact is closing it: then it
        // shows again once it has closed.
        if (mShownSensorWarning != nullptr && mShownSensorWarning->WillClose())
            mLostWhileWarningCloses = true;
        return;
    }
    mLostConnectionDialogShowing = true;
    int result = -1;
    do
    {
        // Cleared at the start of each round, so that only a loss during this round's warning can
        // ask for another one.
        mLostWhileWarningCloses = false;
        const ExperimentUID measurement = controller->GetCurrentMeasurementId();
        int number = KJStrings::MotionSensorLost;
        ZData::IRepository* repository = ZData::Repository();
        // Each step of this chain may find nothing, and the general text for a lost sensor then
        // stays. Only a measurement whose sensor is the cart's position sensor gets the cart's
        // text; the number remembered below is the general one in both cases.
        ZData::ISensorMeasurement* sensorMeasurement =
            repository != nullptr ? repository->GetSensorMeasurement(measurement) : nullptr;
        Vorlan::ISensor* sensor =
            sensorMeasurement != nullptr ? sensorMeasurement->GetVorlanSensor() : nullptr;
        if (sensor != nullptr && sensor->GetSensorID() == KJController::CartPosition)
            number = KJStrings::GlideCartLost;
        const QString text = GetWarningText(number);
        mWarningStringNumber = KJStrings::MotionSensorLost;
        mWarningButton->setToolTip(Text(KJStrings::LostSensorConnectionTitle));
        // Shown again only when the user did not go for the connection chooser, a further loss
        // came while the warning was closing, and there is still no sensor connected.
        result = RunSensorWarning(measurement, !controller->IsReconnectOptionHidden(), text,
                                  Text(KJStrings::LostSensorConnectionTitle), false);
    } while (result != kChooseInterfaceResult && mLostWhileWarningCloses && mMotionDeviceConnected &&
             !controller->IsSensorConnected());
    // Released before the chooser opens, so that a loss while the user is choosing can bring up a
    // new warning.
    mLostConnectionDialogShowing = false;
    if (result == kChooseInterfaceResult)
        ShowSkyhopConnections();
}

void MainWindow::ShowSkyhopConnections()
{
    int result = -1;
    if (mChooserRunner)
        result = mChooserRunner();
    else
    {
        KJSkyhopDialog chooser(mEngine, this);
        result = chooser.exec();
    }
    // Only a failed attempt to connect needs a message; a cancelled or successful choice ends
    // here.
    if (result != kFailedToConnectResult)
        return;
    KJWarningBox box(QString(), Text(KJStrings::BluetoothConnectFailed), mEngine, this, false);
    box.exec();
}

// --- firmware ---

void MainWindow::ShowFirmwareUpdateRequest(KavriFirmwareUpgradeRequestEventArgs& args)
{
    // Builds one block of text for each item worth naming, then waits for the user. The answer
    // goes back to the sender through the arguments.
    QString message = Text(KJStrings::FirmwareUpdateFound) + QLatin1Char('\n');
    for (const KavriFirmwareInfo& item : args.items.items)
    {
        const bool shipped = item.shippedVersion[0] != 0 || item.shippedVersion[1] != 0;
        // A voluntary update names only items that would become newer: with 1.12 on the device, a
        // shipped 1.11 or 1.12 is passed over and 1.13 is listed.
        if (!args.mandatory && Packed(item.shippedVersion) <= Packed(item.deviceVersion))
            continue;
        message += QLatin1Char('\n') + item.name + QLatin1Char('\n') +
                   Text(KJStrings::FirmwareExistingVersion).arg(VersionText(item.deviceVersion)) +
                   QLatin1Char('\n');
        // An item that ships no image (a mandatory request lists every item) has no latest version.
        if (shipped)
            message += Text(KJStrings::FirmwareLatestVersion).arg(VersionText(item.shippedVersion)) +
                       QLatin1Char('\n');
    }
    message += QLatin1Char('\n') + Text(KJStrings::FirmwareUpdateDuration);
    KJMessageBox box(Text(KJStrings::FirmwareUpdateTitle), message, Text(KJStrings::FirmwareUpdateButton),
                     Text(KJStrings::Cancel), mEngine, this);
    // Only the update button approves; closing the box counts as a refusal.
    args.approved = box.exec() == 1;
}

void MainWindow::ShowFirmwareUpdateStatus(KavriFirmwareUpgradeStatusEventArgs& args)
{
    // The end of an upgrade closes the progress, whether or not one was shown.
    if (args.completed)
    {
        // The progress goes away before the outcome is shown, and the pointer is cleared so that a
        // later upgrade makes a new dialog. Deleting a null pointer does nothing.
        delete mFirmwareProgress;
        mFirmwareProgress = nullptr;
        // A failure is shown at once. A success goes through the queued signal, so its box opens
        // only after this status call has returned.
        if (args.failed)
        {
            KJWarningBox box(Text(KJStrings::ErrorTitle),
                             QLatin1Char('\n') + Text(KJStrings::FirmwareUpdateFailed) + QLatin1Char('\n'),
                             mEngine, this, false);
            box.exec();
        }
        else
            emit ReestablishBLEConnectionSignal(int(args.interfaceId), args.deviceKey);
        return;
    }
    // A poll that runs no upgrade step reports no progress.
    if (args.percent < 0)
        return;
    // The first step that reports progress only makes the dialog; its bar moves from the next
    // status on. The dialog lives across calls and is therefore not a local object.
    if (mFirmwareProgress == nullptr)
    {
        mFirmwareProgress =
            new KJProgressDialog(Text(KJStrings::FirmwareProgressTitle),
                                 Text(KJStrings::FirmwareDoNotDisconnect) + QStringLiteral("\n\n") +
                                     Text(KJStrings::FirmwareUpdating),
                                 mEngine, this);
        return;
    }
    mFirmwareProgress->SetProgressValue(float(args.percent));
}

// --- re-connection after a Bluetooth update ---

void MainWindow::ReestablishBLEConnectionSlot(int productId, QString portName)
{
    KJMessageBox box(Text(KJStrings::FirmwareUpdateDoneTitle),
                     QLatin1Char('\n') + Text(KJStrings::FirmwareUpdateCompleted) + QLatin1Char('\n'),
                     Text(KJStrings::OK), mEngine, this);
    // Decided once, so that dropping the connection and starting the new one go by the same
    // answer. A device on a cable needs neither.
    const bool wireless = KJBluetoothReconnection::IsWirelessDevice(productId, portName);
    // The device restarted into its new firmware: drop the old connection while the box shows.
    if (wireless)
        KJBluetoothReconnection::DropConnection(portName);
    box.exec();
    // Starts only after the user has closed the box, which gives the device that time to come
    // back.
    if (wireless)
        mReconnection->Start(productId, portName);
}

void MainWindow::CheckReconnection()
{
    mReconnection->Check();
}

bool MainWindow::IsReconnecting() const
{
    return mReconnection->IsActive();
}
