#include "MainWindow.h"

#include "Dialogs/KJHighScores.h"
#include "Dialogs/KJLanguagePicker.h"
#include "Dialogs/KJSensorWarningDialog.h"
#include "Dialogs/KJSkyhopDialog.h"
#include "Dialogs/KJSkyhopDialogData.h"
#include "Dialogs/KJWarningBox.h"
#include "KJController.h"
#include "ZLocaleSettings.h"
#include "ZResourceManager.h"
#include "ZSettings.h"

#include <QMultiMap>
#include <QToolButton>

namespace
{
QString Text(unsigned int number)
{
    return ZResourceManager::sInstance.LoadStringResource(number);
}

// The window owns the game controller as a child object.
KJController* FindController(const MainWindow& window)
{
    return window.findChild<KJController*>();
}
} // namespace

QString MainWindow::GetWarningText(unsigned int stringNumber)
{
    if (stringNumber != KJStrings::MotionSensorNotFound)
        return Text(stringNumber);
    return Text(KJStrings::SensorNotFoundText) + QLatin1Char(' ') + Text(KJStrings::ConnectMotionSensor) +
           QLatin1Char(' ') + Text(KJStrings::WirelessInterfaceHint);
}

void MainWindow::ShowHighScores()
{
    KJController* controller = FindController(*this);
    if (controller == nullptr)
        return;
    // Best first: an earlier entry of an equal score is inserted first and so stays above.
    QMultiMap<double, QString> scores;
    for (const auto& entry : controller->GetHighScores())
        scores.insert(entry.first, entry.second);
    KJHighScores dialog(scores, mEngine, this);
    if (ExecClosable(dialog) == KJHighScores::kResetConfirmed)
        controller->ResetHighScores();
}

void MainWindow::SlotShowPickLanguage()
{
    KJLanguagePicker dialog(mEngine, this);
    if (ExecClosable(dialog) != 1)
        return;
    // The running program keeps its language; the choice takes effect at the next start.
    const QString abbreviation =
        ZLocaleSettings::sLocaleSettingsInstance.GetLanguageAbbreviation(dialog.GetSelectedLanguageIndex());
    if (!abbreviation.isEmpty())
        ZSettings().setValue(QStringLiteral("Language"), abbreviation);
}

void MainWindow::ShowWarningMessage()
{
    if (!mMotionDeviceConnected)
        ShowSensorNotFoundDialog();
    else
        emit ShowLostConnectionDialog(mLastLostDeviceId, mLastLostInterfaceName);
}

void MainWindow::ShowSensorNotFoundDialog()
{
    const KJController* controller = FindController(*this);
    const ExperimentUID measurement =
        controller != nullptr ? controller->GetCurrentChallenge().measurementId : ExperimentUID();
    const QString text = GetWarningText(KJStrings::MotionSensorNotFound);
    mWarningStringNumber = KJStrings::MotionSensorNotFound;
    mWarningButton->setToolTip(Text(KJStrings::SensorNotFound));
    KJSensorWarningDialog dialog(measurement, true, text, Text(KJStrings::SensorNotFound), mEngine, this);
    if (ExecClosable(dialog) == KJSensorWarningDialog::kChooseWirelessInterface)
        ShowSkyhopConnections();
}

void MainWindow::ShowSkyhopConnections()
{
    int result = -1;
    {
        KJSkyhopDialog chooser(mEngine, this);
        result = chooser.exec();
    }
    if (result != KJSkyhopDialogData::FailedToConnect)
        return;
    KJWarningBox box(QString(), Text(KJStrings::BluetoothConnectFailed), mEngine, this, false);
    box.exec();
}
