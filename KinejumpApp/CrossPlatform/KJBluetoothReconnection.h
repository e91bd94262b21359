#pragma once
#include "ZInterfaceType.h"

#include <QObject>
#include <QString>
#include <QTimer>

// Brings a wireless device back after a firmware update restarted it: its old connection is dropped,
// discovery runs, and the offered connections are searched every interval until the device is offered
// again under its port name; then discovery stops and the device is connected. Nothing else ends the
// search.
class KJBluetoothReconnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2500;

    explicit KJBluetoothReconnection(QObject* parent = nullptr);

    // Only a wireless interface id with a port name names a device to drop and look for: an empty name
    // would match whichever interface has none.
    static bool IsWirelessDevice(int productId, const QString& portName);
    // Disconnects the first interface on that port; false when none is.
    static bool DropConnection(const QString& portName);

    // Starts discovery and the search (again, for a new device); false, starting nothing, for a device
    // that is not wireless or without a hardware manager.
    bool Start(int productId, const QString& portName);
    // One turn of the search.
    void Check();
    bool IsActive() const { return mTimer.isActive(); }
    int GetIntervalMs() const { return mTimer.interval(); }

private:
    QTimer mTimer;
    QString mPortName;
    ZData::InterfaceType::Enum mType = ZData::InterfaceType::None;
};
