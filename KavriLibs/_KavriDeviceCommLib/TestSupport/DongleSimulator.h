#pragma once
#include "GenericPeripheral.h"
#include "PtyPeer.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace KavriTest
{
class SimulatedBLESensor;

// The BLE dongle at the far end of a pseudo-terminal: it reads the host's commands, answers each,
// and raises the events a real dongle would (connection, service and characteristic discovery, write
// completions, notifications of the sensors it is connected to). The test makes it report
// advertisements and drop connections. While it lives, the device folder and sysfs point at a
// fake tree in which its port is the dongle's.
class DongleSimulator
{
public:
    struct Command
    {
        int messageClass;
        int number;
        QByteArray payload;
        QByteArray packet;
        uint64_t atMs;
    };

    DongleSimulator();
    ~DongleSimulator();

    bool IsValid() const;
    PtyPeer& Peer() { return mPeer; }

    // A peripheral the dongle can connect; `address` least significant byte first.
    void AddPeripheral(const QByteArray& address, std::shared_ptr<SimulatedBLESensor> sensor);
    // A peripheral of another kind, laid out service after service like the sensor's.
    void AddGenericPeripheral(const QByteArray& address, const GenericPeripheral& generic);
    // A notification of a generic peripheral; sent only while connected and switched on by the host.
    void Notify(const QByteArray& address, const QByteArray& characteristic, const QByteArray& value);
    // A scan response carrying a complete local name and, when not 127, a TX power level.
    void Advertise(const QByteArray& address, const QString& name, int rssi, int txPower = 127);
    void SendScanResponse(int rssi, const QByteArray& address, int addressType, const QByteArray& data);
    void DropConnection(const QByteArray& address, int reason);
    void SendEvent(int messageClass, int number, const QByteArray& payload);
    void SendBoot();
    // While off, commands are read and recorded but not answered.
    void SetAnswering(bool on);

    std::vector<Command> Commands() const;
    std::vector<Command> CommandsOf(int messageClass, int number) const;
    // Attribute handles whose notifications the host switched on.
    QSet<int> NotifyingHandles() const;
    static QByteArray Address(int last);

private:
    struct Link
    {
        std::shared_ptr<SimulatedBLESensor> sensor;
        int connection = -1;
        GenericPeripheral generic;
    };
    struct Attribute
    {
        int characteristicId;
        int valueHandle;
        QByteArray uuid;
    };
    struct ServiceRange
    {
        int first;
        int last;
        QByteArray uuid;
    };

    void Run();
    void Handle(const QByteArray& packet);
    void Write(bool event, int messageClass, int number, const QByteArray& payload);
    void Respond(int messageClass, int number, const QByteArray& payload);
    QByteArray AddressOf(int connection) const;
    static QVector<Attribute> Attributes();
    // The layout of the peripheral at `address`: a generic one's own, else the sensor's.
    QVector<ServiceRange> ServicesOf(const QByteArray& address) const;
    QVector<Attribute> AttributesOf(const QByteArray& address) const;
    static int ServiceFirst(int channel);
    static int ServiceLast(int channel);

    QTemporaryDir mDev;
    QTemporaryDir mSys;
    PtyPeer mPeer;
    QString mPtyPath;
    mutable QMutex mMutex;
    QMutex mWriteMutex;
    QHash<QByteArray, Link> mLinks;
    std::vector<Command> mCommands;
    QSet<int> mNotifying;
    bool mAnswering = true;
    int mNextConnection = 0;
    std::atomic<bool> mStop{false};
    std::unique_ptr<QThread> mThread;
};
} // namespace KavriTest
