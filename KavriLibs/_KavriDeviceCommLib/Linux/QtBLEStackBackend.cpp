/*
 * Runs Bluetooth LE connections, scans and advertising on QtBluetooth objects that live on one
 * worker thread. Public requests are posted to that thread and return at once; Qt signals bring
 * the results, which go into the caches and then to the listener. Queries read the caches on the
 * calling thread. The usual order is scan, connect, discover services, discover characteristics,
 * then read, write or switch notifications, since each step uses what the one before it made.
 * Apart from scan failures, a report's code is 0 for success, -1 when an object is not known here,
 * or else a QtBluetooth error number.
 */
#include "QtBLEStackBackend.h"

#include "BLEStackBackendFactory.h"
#include "IBLEStackEvents.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QDebug>
#include <QLowEnergyAdvertisingData>
#include <QLowEnergyAdvertisingParameters>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QMutexLocker>

namespace
{
// Values for the client characteristic configuration descriptor, low byte first: 0x0001 turns
// notifications on, 0x0000 turns them off.
const QByteArray kNotifyOn = QByteArray::fromHex("0100");
const QByteArray kNotifyOff = QByteArray::fromHex("0000");

// Peripheral P and the service bytes 18 0F give the key "P/180f". The two-byte and the
// sixteen-byte form of one UUID give different keys.
QString CharacteristicKey(const QString& peripheral, const QByteArray& service)
{
    return peripheral + QLatin1Char('/') + QString::fromLatin1(service.toHex());
}

// Without BlueZ, or without the system's message bus, QtBluetooth reports an input or output error.
int ScanFailureOf(QBluetoothDeviceDiscoveryAgent::Error error)
{
    switch (error)
    {
    case QBluetoothDeviceDiscoveryAgent::NoError:
        return IBLEStackEvents::NoScanFailure;
    // For the listener, an adapter that is off, absent or unable to do this scan is the same case.
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        return IBLEStackEvents::AdapterUnavailable;
    default:
        return IBLEStackEvents::ServiceMissing;
    }
}
} // namespace

template <> std::unique_ptr<IBLEStackBackend> BLEStackBackendFactory::CreatePlatformBackend()
{
    return std::make_unique<QtBLEStackBackend>();
}

QtBLEStackBackend::QtBLEStackBackend()
{
    // The context gets no parent, because an object with a parent cannot be moved to another
    // thread. Work posted to it, and the QtBluetooth objects created later as its children, then
    // belong to the worker thread.
    mContext = new QObject;
    mContext->moveToThread(&mThread);
    mThread.start();
}

// Clearing the listener first waits for a report in progress and stops further ones; then the
// event loop is ended and waited for. Requests still queued may never run. Destroying the object
// inside a listener's callback would block, as that thread already holds the listener mutex.
QtBLEStackBackend::~QtBLEStackBackend()
{
    SetListener(nullptr);
    mThread.quit();
    mThread.wait();
    // Its thread has ended, so nothing runs on the context any more.
    delete mContext;
}

// Queues the work and returns before it runs, even when called on the worker thread itself.
// Requests from one thread therefore run in the order they were made.
template <typename Work> void QtBLEStackBackend::Post(Work&& work)
{
    QMetaObject::invokeMethod(mContext, std::forward<Work>(work), Qt::QueuedConnection);
}

// Holds the mutex for the whole call, so SetListener cannot return while the old listener is still
// in use. A listener must not call SetListener from a callback, since the mutex is not recursive;
// requests and queries do not take it.
template <typename Report> void QtBLEStackBackend::Tell(Report&& report)
{
    QMutexLocker lock(&mListenerMutex);
    if (mListener != nullptr)
        report(*mListener);
}

void QtBLEStackBackend::SetListener(IBLEStackEvents* listener)
{
    QMutexLocker lock(&mListenerMutex);
    mListener = listener;
}

// Gives the bytes high byte first: two where the UUID has a 16-bit form, sixteen otherwise. For
// 0x180F the shift yields 18 and the mask 0F.
QByteArray QtBLEStackBackend::BytesOf(const QBluetoothUuid& uuid)
{
    bool shortForm = false;
    const quint16 value = uuid.toUInt16(&shortForm);
    if (shortForm)
        return QByteArray().append(char(value >> 8)).append(char(value & 0xFF));
    const quint128 full = uuid.toUInt128();
    return QByteArray(reinterpret_cast<const char*>(full.data), 16);
}

// Reverses BytesOf: 18 0F gives (0x18 << 8) | 0x0F = 0x180F. The uchar casts keep bytes of 0x80
// and above from being sign-extended.
QBluetoothUuid QtBLEStackBackend::UuidOf(const QByteArray& bytes)
{
    if (bytes.size() == 2)
        return QBluetoothUuid(quint16((uchar(bytes[0]) << 8) | uchar(bytes[1])));
    // Any other length is taken as the full form; missing bytes at the end stay zero and bytes
    // past the sixteenth are ignored.
    quint128 full{};
    for (int i = 0; i < 16 && i < bytes.size(); ++i)
        full.data[i] = quint8(bytes[i]);
    return QBluetoothUuid(full);
}

// Uses the address where the system gives one, else the device UUID. The result is the key of the
// per-peripheral tables.
QString QtBLEStackBackend::IdOf(const QBluetoothDeviceInfo& info)
{
    return info.address().isNull() ? info.deviceUuid().toString() : info.address().toString();
}

void QtBLEStackBackend::SetState(const QString& peripheral, int state)
{
    QMutexLocker lock(&mCacheMutex);
    mStates[peripheral] = state;
}

void QtBLEStackBackend::StartScan()
{
    Post(
        [this]
        {
            // Created here and not in the constructor, because its parent lives on the worker
            // thread. Later scans reuse it, so its signals are connected once.
            if (mAgent == nullptr)
            {
                mAgent = new QBluetoothDeviceDiscoveryAgent(mContext);
                // Zero removes the time limit: the scan goes on until it is stopped or fails.
                mAgent->setLowEnergyDiscoveryTimeout(0);
                QObject::connect(mAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, mContext,
                                 [this](const QBluetoothDeviceInfo& info) { OnDeviceSeen(info); });
                QObject::connect(mAgent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, mContext,
                                 [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields)
                                 { OnDeviceSeen(info); });
                // Connected before the first start, which reports a missing service from inside itself.
                QObject::connect(mAgent,
                                 QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(
                                     &QBluetoothDeviceDiscoveryAgent::error),
                                 mContext,
                                 [this](QBluetoothDeviceDiscoveryAgent::Error error)
                                 {
                                     const int failure = ScanFailureOf(error);
                                     qDebug().noquote() << "Bluetooth scan failed:" << mAgent->errorString();
                                     if (failure != IBLEStackEvents::NoScanFailure)
                                         Tell([&](IBLEStackEvents& listener)
                                              { listener.OnScanFailed(failure); });
                                 });
            }
            mAgent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        });
}

void QtBLEStackBackend::StopScan()
{
    Post(
        [this]
        {
            if (mAgent != nullptr)
                mAgent->stop();
        });
}

void QtBLEStackBackend::OnDeviceSeen(const QBluetoothDeviceInfo& info)
{
    // Drops devices that offer classic Bluetooth only; those with both kinds pass.
    if ((info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration) == 0)
        return;
    const QString id = IdOf(info);
    mPeripherals[id].info = info;
    {
        // Entered before the report, so HasPeripheral already answers true inside OnAdvertisement.
        // The lock is released first, since that query takes it again.
        QMutexLocker lock(&mCacheMutex);
        mKnown.insert(id);
    }
    // QtBluetooth does not report the advertised transmit power.
    Tell([&](IBLEStackEvents& listener) { listener.OnAdvertisement(id, info.name(), 0, int(info.rssi())); });
}

bool QtBLEStackBackend::HasPeripheral(const QString& peripheral)
{
    QMutexLocker lock(&mCacheMutex);
    return mKnown.contains(peripheral);
}

int QtBLEStackBackend::GetPeripheralState(const QString& peripheral)
{
    QMutexLocker lock(&mCacheMutex);
    return mStates.value(peripheral, Disconnected);
}

void QtBLEStackBackend::Connect(const QString& peripheral)
{
    // Set before posting, so a query straight after the call sees Connecting and not the old
    // state.
    SetState(peripheral, Connecting);
    Post(
        [this, peripheral]
        {
            Peripheral& p = mPeripherals[peripheral];
            // One controller serves all connections to a peripheral, so its signals are connected
            // once. It is built from the info OnDeviceSeen stored, so a scan should have seen the
            // peripheral first.
            if (p.controller == nullptr)
            {
                p.controller = QLowEnergyController::createCentral(p.info, mContext);
                QLowEnergyController* controller = p.controller;
                QObject::connect(controller, &QLowEnergyController::connected, mContext,
                                 [this, peripheral]
                                 {
                                     mPeripherals[peripheral].connected = true;
                                     SetState(peripheral, Connected);
                                     Tell([&](IBLEStackEvents& l) { l.OnConnect(peripheral, 0); });
                                 });
                QObject::connect(controller,
                                 QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error),
                                 mContext,
                                 [this, peripheral](QLowEnergyController::Error error)
                                 {
                                     // Before the connection is up, an error means the attempt
                                     // failed, and OnConnect reports it. Later errors are kept for
                                     // the disconnected handler.
                                     Peripheral& p = mPeripherals[peripheral];
                                     p.lastError = int(error);
                                     // After the connection is up, the disconnection reports the error.
                                     if (p.connected)
                                         return;
                                     SetState(peripheral, Disconnected);
                                     Tell([&](IBLEStackEvents& l) { l.OnConnect(peripheral, int(error)); });
                                 });
                QObject::connect(controller, &QLowEnergyController::disconnected, mContext,
                                 [this, peripheral]
                                 {
                                     Peripheral& p = mPeripherals[peripheral];
                                     // A disconnection that CancelConnection asked for reports 0,
                                     // whatever error was stored. Otherwise the last error is
                                     // reported or, with lastError still 0, RemoteHostClosedError,
                                     // so an unrequested disconnection does not look like a
                                     // requested one.
                                     const int code =
                                         p.closing ? 0
                                                   : (p.lastError != 0
                                                          ? p.lastError
                                                          : int(QLowEnergyController::RemoteHostClosedError));
                                     p.closing = false;
                                     p.connected = false;
                                     p.lastError = 0;
                                     // Service objects serve one connection.
                                     // DiscoverCharacteristics creates new ones after the next
                                     // connect; until then reads and writes report -1. The cached
                                     // lists stay until another discovery replaces them.
                                     qDeleteAll(p.services);
                                     p.services.clear();
                                     SetState(peripheral, Disconnected);
                                     Tell([&](IBLEStackEvents& l) { l.OnDisconnect(peripheral, code); });
                                 });
                QObject::connect(controller, &QLowEnergyController::discoveryFinished, mContext,
                                 [this, peripheral]
                                 {
                                     QVector<QByteArray> services;
                                     for (const QBluetoothUuid& uuid :
                                          mPeripherals[peripheral].controller->services())
                                         services.append(BytesOf(uuid));
                                     {
                                         // Stored before the report, and unlocked again, so the
                                         // listener can call GetServices from OnServicesDiscovered
                                         // and get the new list.
                                         QMutexLocker lock(&mCacheMutex);
                                         mServices[peripheral] = services;
                                     }
                                     Tell([&](IBLEStackEvents& l) { l.OnServicesDiscovered(peripheral, 0); });
                                 });
            }
            // Clears what an earlier attempt left behind; otherwise the error of a failed attempt
            // could be reported as the reason of a later disconnection.
            p.closing = false;
            p.lastError = 0;
            p.controller->connectToDevice();
        });
}

void QtBLEStackBackend::CancelConnection(const QString& peripheral)
{
    SetState(peripheral, Disconnecting);
    Post(
        [this, peripheral]
        {
            Peripheral& p = mPeripherals[peripheral];
            if (p.controller == nullptr)
                return;
            // Marks the coming disconnection as requested; the disconnected handler clears the
            // mark.
            p.closing = true;
            p.controller->disconnectFromDevice();
        });
}

void QtBLEStackBackend::DiscoverServices(const QString& peripheral)
{
    Post(
        [this, peripheral]
        {
            // The result comes through discoveryFinished. Before the first Connect there is no
            // controller, and the request is dropped without a report.
            Peripheral& p = mPeripherals[peripheral];
            if (p.controller != nullptr)
                p.controller->discoverServices();
        });
}

QVector<QByteArray> QtBLEStackBackend::GetServices(const QString& peripheral)
{
    QMutexLocker lock(&mCacheMutex);
    return mServices.value(peripheral);
}

// Worker thread only. Using find keeps an unknown peripheral from gaining an empty entry. The
// table is keyed by UUID, so the short and the full byte form of a service find the same object.
QLowEnergyService* QtBLEStackBackend::ServiceOf(const QString& peripheral, const QByteArray& service)
{
    const auto found = mPeripherals.find(peripheral);
    if (found == mPeripherals.end())
        return nullptr;
    return found->second.services.value(UuidOf(service), nullptr);
}

QLowEnergyService* QtBLEStackBackend::CharacteristicOf(const QString& peripheral, const QByteArray& service,
                                                       const QByteArray& characteristic,
                                                       QLowEnergyCharacteristic& found)
{
    QLowEnergyService* object = ServiceOf(peripheral, service);
    if (object == nullptr)
        return nullptr;
    // The service knows its characteristics only once its details are discovered; before that the
    // result is invalid and the caller gets null, as for an unknown UUID.
    found = object->characteristic(UuidOf(characteristic));
    return found.isValid() ? object : nullptr;
}

void QtBLEStackBackend::DiscoverCharacteristics(const QString& peripheral, const QByteArray& service)
{
    Post(
        [this, peripheral, service]
        {
            Peripheral& p = mPeripherals[peripheral];
            if (p.controller == nullptr)
                return;
            QLowEnergyService* object = ServiceOf(peripheral, service);
            if (object == nullptr)
            {
                object = p.controller->createServiceObject(UuidOf(service), mContext);
                // Null when the controller has not found this service, for example before
                // DiscoverServices has finished.
                if (object == nullptr)
                {
                    Tell([&](IBLEStackEvents& l) { l.OnCharacteristicsDiscovered(peripheral, service, -1); });
                    return;
                }
                // Entered and watched before discoverDetails, so that the state change carrying
                // the result has a receiver. A later request finds this object, and its signals
                // are not connected twice.
                p.services.insert(UuidOf(service), object);
                WatchService(peripheral, object);
            }
            object->discoverDetails();
        });
}

// Turns the signals of one service object into listener reports. The connections end when the
// object is deleted on disconnection.
void QtBLEStackBackend::WatchService(const QString& peripheral, QLowEnergyService* service)
{
    const QByteArray uuid = BytesOf(service->serviceUuid());
    QObject::connect(service, &QLowEnergyService::stateChanged, mContext,
                     [this, peripheral, service, uuid](QLowEnergyService::ServiceState state)
                     {
                         if (state != QLowEnergyService::ServiceDiscovered)
                             return;
                         QVector<QByteArray> characteristics;
                         for (const QLowEnergyCharacteristic& c : service->characteristics())
                             characteristics.append(BytesOf(c.uuid()));
                         {
                             QMutexLocker lock(&mCacheMutex);
                             mCharacteristics[CharacteristicKey(peripheral, uuid)] = characteristics;
                         }
                         Tell([&](IBLEStackEvents& l)
                              { l.OnCharacteristicsDiscovered(peripheral, uuid, 0); });
                     });
    // Serves both notified and requested values; the listener cannot tell them apart by the call.
    auto value = [this, peripheral](const QLowEnergyCharacteristic& c, const QByteArray& bytes)
    { Tell([&](IBLEStackEvents& l) { l.OnValueUpdated(peripheral, BytesOf(c.uuid()), bytes, 0); }); };
    QObject::connect(service, &QLowEnergyService::characteristicChanged, mContext, value);
    QObject::connect(service, &QLowEnergyService::characteristicRead, mContext, value);
    QObject::connect(
        service, &QLowEnergyService::descriptorWritten, mContext,
        [this, peripheral](const QLowEnergyDescriptor& d, const QByteArray&)
        { Tell([&](IBLEStackEvents& l) { l.OnNotifyStateUpdated(peripheral, BytesOf(d.uuid()), 0); }); });
    QObject::connect(service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error),
                     mContext,
                     [this, peripheral, uuid](QLowEnergyService::ServiceError error)
                     {
                         // The signal names the kind of error but not the characteristic, so the
                         // reports for failed reads and writes pass an empty id. The listener has
                         // to match them with its own pending request.
                         const int code = int(error);
                         Tell(
                             [&](IBLEStackEvents& l)
                             {
                                 switch (error)
                                 {
                                 case QLowEnergyService::CharacteristicWriteError:
                                     l.OnValueWritten(peripheral, QByteArray(), code);
                                     break;
                                 case QLowEnergyService::CharacteristicReadError:
                                     l.OnValueUpdated(peripheral, QByteArray(), QByteArray(), code);
                                     break;
                                 case QLowEnergyService::DescriptorWriteError:
                                     l.OnNotifyStateUpdated(peripheral, QByteArray(), code);
                                     break;
                                 default:
                                     l.OnCharacteristicsDiscovered(peripheral, uuid, code);
                                     break;
                                 }
                             });
                     });
}

QVector<QByteArray> QtBLEStackBackend::GetCharacteristics(const QString& peripheral,
                                                          const QByteArray& service)
{
    // The key compares bytes, so the service must be given in the form GetServices returned. The
    // result is empty until its characteristics are discovered.
    QMutexLocker lock(&mCacheMutex);
    return mCharacteristics.value(CharacteristicKey(peripheral, service));
}

void QtBLEStackBackend::SetNotifyValue(const QString& peripheral, const QByteArray& service,
                                       const QByteArray& characteristic, bool enable)
{
    Post(
        [=]
        {
            QLowEnergyCharacteristic c;
            QLowEnergyService* object = CharacteristicOf(peripheral, service, characteristic, c);
            // An unknown characteristic leaves c invalid, which gives an invalid descriptor, so no
            // check is needed before this line. A known characteristic can also lack the
            // descriptor; both cases report -1.
            const QLowEnergyDescriptor d =
                c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
            if (object == nullptr || !d.isValid())
            {
                Tell([&](IBLEStackEvents& l) { l.OnNotifyStateUpdated(peripheral, characteristic, -1); });
                return;
            }
            object->writeDescriptor(d, enable ? kNotifyOn : kNotifyOff);
        });
}

void QtBLEStackBackend::WriteValue(const QString& peripheral, const QByteArray& service,
                                   const QByteArray& characteristic, const QByteArray& value,
                                   bool withResponse)
{
    Post(
        [=]
        {
            QLowEnergyCharacteristic c;
            QLowEnergyService* object = CharacteristicOf(peripheral, service, characteristic, c);
            if (object == nullptr)
            {
                Tell([&](IBLEStackEvents& l) { l.OnValueWritten(peripheral, characteristic, -1); });
                return;
            }
            // A failed write comes back later through the service's error signal, as
            // OnValueWritten with a nonzero code.
            object->writeCharacteristic(c, value,
                                        withResponse ? QLowEnergyService::WriteWithResponse
                                                     : QLowEnergyService::WriteWithoutResponse);
        });
}

void QtBLEStackBackend::ReadValue(const QString& peripheral, const QByteArray& service,
                                  const QByteArray& characteristic)
{
    Post(
        [=]
        {
            QLowEnergyCharacteristic c;
            QLowEnergyService* object = CharacteristicOf(peripheral, service, characteristic, c);
            if (object == nullptr)
            {
                Tell([&](IBLEStackEvents& l)
                     { l.OnValueUpdated(peripheral, characteristic, QByteArray(), -1); });
                return;
            }
            // The value arrives through characteristicRead, a failure through the error signal;
            // both end in OnValueUpdated.
            object->readCharacteristic(c);
        });
}

void QtBLEStackBackend::StartAdvertising(const QString& localName)
{
    Post(
        [this, localName]
        {
            // Advertising needs a controller in the peripheral role, apart from the central ones
            // that Connect creates. It is kept for later calls.
            if (mAdvertiser == nullptr)
                mAdvertiser = QLowEnergyController::createPeripheral(mContext);
            QLowEnergyAdvertisingData data;
            data.setLocalName(localName);
            mAdvertiser->startAdvertising(QLowEnergyAdvertisingParameters(), data);
        });
}

void QtBLEStackBackend::StopAdvertising()
{
    Post(
        [this]
        {
            if (mAdvertiser != nullptr)
                mAdvertiser->stopAdvertising();
        });
}
