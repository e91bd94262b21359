#pragma once
#include "GenericPeripheral.h"
#include "IBLEStackBackend.h"
#include "IBLEStackEvents.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace KavriTest
{
class SimulatedBLESensor;

// The system's Bluetooth stack in place of BlueZ: it records every request, and either answers on
// a thread of its own as a working stack would (connect, discovery, notifications, writes reaching
// a simulated sensor whose notifications come back) or leaves the reports to the test, which raises
// them through Listener().
class FakeBLEStack
{
public:
    struct Call
    {
        explicit Call(const QString& what = QString(), const QString& peripheral = QString(),
                      const QByteArray& service = QByteArray(),
                      const QByteArray& characteristic = QByteArray(), const QByteArray& value = QByteArray(),
                      const QString& text = QString())
            : what(what), peripheral(peripheral), service(service), characteristic(characteristic),
              value(value), text(text)
        {
        }

        QString what;
        QString peripheral;
        QByteArray service;
        QByteArray characteristic;
        QByteArray value;
        QString text;
        uint64_t atMs = 0;
    };

    FakeBLEStack();
    ~FakeBLEStack();

    // A back end over this stack; the stack must outlive it.
    std::unique_ptr<IBLEStackBackend> CreateBackend();

    // A peripheral carrying the sensor's services and characteristics.
    void AddPeripheral(const QString& peripheral, std::shared_ptr<SimulatedBLESensor> sensor);
    // A peripheral whose services never finish their discovery unless the test says so.
    void AddBarePeripheral(const QString& peripheral, const QVector<QByteArray>& services);
    // A peripheral of another kind, its writes handed on on the stack's thread.
    void AddGenericPeripheral(const QString& peripheral, const GenericPeripheral& generic);
    // A notification of a generic peripheral; it reaches the host only while the host has it switched on.
    void Notify(const QString& peripheral, const QByteArray& characteristic, const QByteArray& value);
    void SetAutoRespond(bool on);
    void SetPeripheralState(const QString& peripheral, int state);

    // The scanner listening to the back end; null without one.
    IBLEStackEvents* Listener();
    void Advertise(const QString& peripheral, const QString& name, int txPower, int rssi);
    // Waits until every report queued by the stack has been delivered.
    void Drain();
    // Whether every report queued by the stack has been delivered.
    bool HasDelivered();

    std::vector<Call> Calls() const;
    int CountOf(const QString& what) const;

private:
    class Backend;
    friend class Backend;

    struct Peripheral
    {
        std::shared_ptr<SimulatedBLESensor> sensor;
        QVector<QByteArray> services;
        QSet<QByteArray> discovered;
        int state = IBLEStackBackend::Disconnected;
        QHash<QByteArray, QVector<QByteArray>> characteristics;
        GenericPeripheral::WriteHandler onWrite;
        QSet<QByteArray> notifying;
    };

    void Record(const Call& call);
    void Queue(std::function<void(IBLEStackEvents&)> report);
    void Run();
    void SetListener(IBLEStackEvents* listener);

    // Back-end requests.
    void Request(const Call& call);
    bool HasPeripheral(const QString& peripheral);
    int State(const QString& peripheral);
    QVector<QByteArray> Services(const QString& peripheral);
    QVector<QByteArray> Characteristics(const QString& peripheral, const QByteArray& service);

    mutable QMutex mMutex;
    QHash<QString, Peripheral> mPeripherals;
    std::vector<Call> mCalls;
    bool mAutoRespond = true;

    QMutex mListenerMutex;
    IBLEStackEvents* mListener = nullptr;

    QMutex mQueueMutex;
    QWaitCondition mQueueChanged;
    std::deque<std::function<void(IBLEStackEvents&)>> mQueue;
    bool mBusy = false;
    bool mStop = false;
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
