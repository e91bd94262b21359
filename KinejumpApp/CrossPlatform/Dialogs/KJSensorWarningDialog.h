#pragma once
#include "ExperimentUID.h"
#include "ZAppDialog.h"
#include "ZEventHandlerHost.h"

class QTimerEvent;

namespace ZData
{
class IRepository;
class ISensorMeasurement;
class ZDataSourceReplacedEventArgs;
class ZSensorMeasurementEventArgs;
} // namespace ZData

// Tells the player that the motion sensor is missing or lost and closes by itself with 1 once it is back:
// kReconnectDelayMs after the watched measurement's last connected event, at once when a data source is
// replaced. Its optional button answers kChooseWirelessInterface; OK and closing it answer -1.
class KJSensorWarningDialog : public ZAppDialog, public ZEventHandlerHost
{
    Q_OBJECT
public:
    static const QString kSource;
    static constexpr int kChooseWirelessInterface = 0x75B15A1;
    static constexpr int kReconnectDelayMs = 700;

    KJSensorWarningDialog(const ExperimentUID& measurementId, bool buttonVisible, const QString& message,
                          const QString& title, QQmlEngine* engine, QWidget* parent);
    ~KJSensorWarningDialog() override;

    // The timer that closes the dialog after a connected event; -1 when none is pending.
    int GetPendingTimerId() const { return mTimerId; }
    // On its way out: a connection has its close pending, or the close has begun.
    bool WillClose() const { return mTimerId != -1 || mClosing; }

signals:
    void sensorConnected(int result);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void OnPanelClosing();

private:
    void OnDataSourceReplaced(ZData::IRepository& repository, ZData::ZDataSourceReplacedEventArgs& args);
    void OnMeasurementConnected(ZData::ISensorMeasurement& measurement,
                                ZData::ZSensorMeasurementEventArgs& args);

    ExperimentUID mMeasurementId;
    int mTimerId = -1;
    bool mClosing = false;
};
