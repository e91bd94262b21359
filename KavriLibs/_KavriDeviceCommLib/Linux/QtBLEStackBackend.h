/*
 * Declares a back end whose data is split by thread. The stack objects and the peripheral table
 * are touched by posted work and signal handlers on one thread, so they have no lock. The state
 * and list caches, which callers on other threads read, share a mutex. The listener pointer has a
 * second one, so that a listener can run queries from inside a report.
 */
#pragma once
#include "IBLEStackBackend.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <map>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// The system's Bluetooth LE stack through QtBluetooth (BlueZ). Every QtBluetooth object lives on a
// thread of its own with an event loop; requests are posted to it, reports come from it, and the
// queries read what it has reported so far.
class QtBLEStackBackend : public IBLEStackBackend
{
public:
    QtBLEStackBackend();
    ~QtBLEStackBackend() override;

    void SetListener(IBLEStackEvents* listener) override;
    void StartScan() override;
    void StopScan() override;
    bool HasPeripheral(const QString& peripheral) override;
    int GetPeripheralState(const QString& peripheral) override;
    void Connect(const QString& peripheral) override;
    void CancelConnection(const QString& peripheral) override;
    void DiscoverServices(const QString& peripheral) override;
    QVector<QByteArray> GetServices(const QString& peripheral) override;
    void DiscoverCharacteristics(const QString& peripheral, const QByteArray& service) override;
    QVector<QByteArray> GetCharacteristics(const QString& peripheral, const QByteArray& service) override;
    void SetNotifyValue(const QString& peripheral, const QByteArray& service,
                        const QByteArray& characteristic, bool enable) override;
    void WriteValue(const QString& peripheral, const QByteArray& service, const QByteArray& characteristic,
                    const QByteArray& value, bool withResponse) override;
    void ReadValue(const QString& peripheral, const QByteArray& service,
                   const QByteArray& characteristic) override;
    void StartAdvertising(const QString& localName) override;
    void StopAdvertising() override;

private:
    // Stack-thread state of one peripheral.
    struct Peripheral
    {
        // Info of the latest sighting; an existing controller keeps the one it was created with.
        QBluetoothDeviceInfo info;
        // Child of mContext, kept across disconnections for the next Connect.
        QLowEnergyController* controller = nullptr;
        // Objects of the current connection, deleted and removed when it ends.
        QMap<QBluetoothUuid, QLowEnergyService*> services;
        // Decides whether an error is reported as a failed connect or kept for the disconnection.
        bool connected = false;
        bool closing = false;
        int lastError = 0;
    };

    template <typename Work> void Post(Work&& work);
    template <typename Report> void Tell(Report&& report);
    void OnDeviceSeen(const QBluetoothDeviceInfo& info);
    void SetState(const QString& peripheral, int state);
    QLowEnergyService* ServiceOf(const QString& peripheral, const QByteArray& service);
    // The service holding the characteristic, which `found` receives; null when either is unknown.
    QLowEnergyService* CharacteristicOf(const QString& peripheral, const QByteArray& service,
                                        const QByteArray& characteristic, QLowEnergyCharacteristic& found);
    void WatchService(const QString& peripheral, QLowEnergyService* service);

    static QByteArray BytesOf(const QBluetoothUuid& uuid);
    static QBluetoothUuid UuidOf(const QByteArray& bytes);
    static QString IdOf(const QBluetoothDeviceInfo& info);

    QThread mThread;
    // Lives on mThread; target of the posted work and parent of the QtBluetooth objects.
    QObject* mContext = nullptr;

    // Stack thread only.
    QBluetoothDeviceDiscoveryAgent* mAgent = nullptr;
    QLowEnergyController* mAdvertiser = nullptr;
    // Entries are never erased, and a reference to one stays valid while others are added.
    std::map<QString, Peripheral> mPeripherals;

    // Held during the whole of a listener call.
    QMutex mListenerMutex;
    IBLEStackEvents* mListener = nullptr;

    QMutex mCacheMutex;
    // Ids seen by the scans so far; nothing is removed.
    QSet<QString> mKnown;
    QHash<QString, int> mStates;
    QHash<QString, QVector<QByteArray>> mServices;
    // Keyed by peripheral and service together, see CharacteristicKey.
    QHash<QString, QVector<QByteArray>> mCharacteristics;
};
