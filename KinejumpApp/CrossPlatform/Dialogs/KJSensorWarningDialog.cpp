/*
 * Turns repository events into the closing of the dialog. A replaced data source emits
 * sensorConnected at once, while a connected measurement starts a timer that emits it on expiry.
 * That signal is passed on to the panel's close(int), which in turn calls OnPanelClosing, so
 * mClosing gets set whichever side began the close.
 */
#include "KJSensorWarningDialog.h"

#include "IRepository.h"
#include "ISensorMeasurement.h"
#include "KJMessageBox.h"
#include "KJRuntimeSignal.h"
#include "KJStrings.h"
#include "ZResourceManager.h"

#include <QTimerEvent>

const QString KJSensorWarningDialog::kSource = QStringLiteral("qrc:/Resources/QML/KJSensorWarningDailog.qml");

KJSensorWarningDialog::KJSensorWarningDialog(const ExperimentUID& measurementId, bool buttonVisible,
                                             const QString& message, const QString& title, QQmlEngine* engine,
                                             QWidget* parent)
    : ZAppDialog(kSource, engine, parent), mMeasurementId(measurementId)
{
    // Without a repository neither event arrives; without the measurement only a replaced data
    // source can close the dialog by itself.
    if (ZData::IRepository* repository = ZData::Repository())
    {
        repository->DataSourceReplaced.AddDelegate(
            MakeDelegate(this, &KJSensorWarningDialog::OnDataSourceReplaced));
        if (ZData::ISensorMeasurement* measurement = repository->GetSensorMeasurement(measurementId))
            measurement->MeasurementConnected.AddDelegate(
                MakeDelegate(this, &KJSensorWarningDialog::OnMeasurementConnected));
    }
    KJMessageBox::SetPanelProperty(*this, "message", message);
    KJMessageBox::SetPanelProperty(
        *this, "buttonText",
        ZResourceManager::sInstance.LoadStringResource(KJStrings::ChooseWirelessInterface));
    KJMessageBox::SetPanelProperty(*this, "okButtonText",
                                   ZResourceManager::sInstance.LoadStringResource(KJStrings::OK));
    KJMessageBox::SetPanelProperty(*this, "title", title);
    KJMessageBox::SetPanelProperty(*this, "buttonVisible", buttonVisible);
    KJMessageBox::SetPanelProperty(*this, "measurementID", measurementId.ToString());
    // Queued: the panel closes once the library's event handler has returned.
    if (QObject* panel = FindPanel())
    {
        connect(this, QMetaMethod::fromSignal(&KJSensorWarningDialog::sensorConnected), panel,
                KJRuntimeSignal::Of(panel, "close(int)"), Qt::QueuedConnection);
        // The slot is looked up by its text, so renaming OnPanelClosing compiles but breaks this
        // connection. It takes no argument, so the result code is dropped.
        connect(panel, KJRuntimeSignal::Of(panel, "close(int)"), this,
                metaObject()->method(metaObject()->indexOfSlot("OnPanelClosing()")));
    }
}

KJSensorWarningDialog::~KJSensorWarningDialog()
{
    // The delegates made in the constructor carry this object's pointer and must not outlive it.
    DisconnectAllEvents();
}

void KJSensorWarningDialog::OnDataSourceReplaced(ZData::IRepository&, ZData::ZDataSourceReplacedEventArgs&)
{
    // Set before the signal, because the queued close reaches OnPanelClosing only later and
    // WillClose() must answer true until then.
    mClosing = true;
    emit sensorConnected(1);
}

void KJSensorWarningDialog::OnPanelClosing()
{
    mClosing = true;
}

void KJSensorWarningDialog::OnMeasurementConnected(ZData::ISensorMeasurement&,
                                                   ZData::ZSensorMeasurementEventArgs&)
{
    // A later event restarts the delay; the earlier timer would otherwise keep firing unseen.
    if (mTimerId != -1)
        killTimer(mTimerId);
    // With connected events at 0 and 500 ms the dialog closes at about 1200 ms, not 700.
    mTimerId = startTimer(kReconnectDelayMs, Qt::CoarseTimer);
}

void KJSensorWarningDialog::timerEvent(QTimerEvent* event)
{
    ZAppDialog::timerEvent(event);
    // Timers other than the pending one arrive here too and must not close the dialog.
    if (mTimerId == -1 || event->timerId() != mTimerId)
        return;
    // Qt timers repeat until killed, so without this the signal would be emitted again every 700
    // ms.
    killTimer(mTimerId);
    mTimerId = -1;
    // The close is queued: the dialog is on its way out from here.
    mClosing = true;
    emit sensorConnected(1);
}
