/*
 * Connects one Bluetooth peripheral to the stack's backend: requests go out through WithBackend,
 * and the OnStack callbacks update the state and pass events to the listener. After a connect,
 * services are discovered, then the characteristics of the wanted ones, and CheckDiscoveryComplete
 * publishes the lists and sets mDiscovered, which a waiting Connect polls for. A watchdog thread
 * disconnects if that takes too long. Separate mutexes guard the backend pointer, the lists, the
 * notification counter and the watchdog's wake-up.
 */
#include "SystemBLEDevice.h"

#include "BLEClock.h"
#include "IBLEStackBackend.h"

#include <QDebug>
#include <QMutexLocker>

SystemBLEDevice::SystemBLEDevice(IBLEStackBackend* backend, const QString& peripheral)
    : mBackend(backend), mPeripheral(peripheral)
{
}

SystemBLEDevice::~SystemBLEDevice()
{
    // The watchdog thread works on this object, so it must be dealt with before the members go.
    StopWatchdog();
}

// Runs the request under the lock, so DetachFromScanner cannot take the backend away in the middle
// of it. True means only that the request was run, not that it succeeded.
template <typename Request> bool SystemBLEDevice::WithBackend(Request&& request)
{
    QMutexLocker lock(&mBackendMutex);
    if (mBackend == nullptr)
        return false;
    request(*mBackend);
    return true;
}

int SystemBLEDevice::PeripheralState()
{
    // This value stands when the backend has been detached, so a detached device reads as
    // disconnected.
    int state = IBLEStackBackend::Disconnected;
    WithBackend([&](IBLEStackBackend& backend) { state = backend.GetPeripheralState(mPeripheral); });
    return state;
}

bool SystemBLEDevice::Connect(int timeoutMs)
{
    const int state = PeripheralState();
    qDebug("Connect to peripheral %s: state=%d", qPrintable(GetName()), state);
    if (state == IBLEStackBackend::Connected)
        return true;
    bool known = false;
    WithBackend([&](IBLEStackBackend& backend) { known = backend.HasPeripheral(mPeripheral); });
    if (!known)
    {
        qDebug("Connect: Could not find requested peripheral object (%d)", 0);
        return false;
    }
    WithBackend([&](IBLEStackBackend& backend) { backend.Connect(mPeripheral); });
    // The connection has been asked for by now. Zero returns at once without waiting for it, a
    // negative timeout reports false, and only a positive one polls.
    if (timeoutMs == 0)
        return true;
    if (timeoutMs < 0)
        return false;
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    const uint64_t start = clock->NowMs();
    for (;;)
    {
        // The link alone is not enough: until discovery is done, FindCharacteristic has nothing to
        // find for the caller.
        if (mDiscovered && PeripheralState() == IBLEStackBackend::Connected)
        {
            mConnected = true;
            return true;
        }
        if (clock->NowMs() - start >= uint64_t(timeoutMs))
            return false;
        clock->SleepMs(kConnectPollMs);
    }
}

// Only asks the stack to cancel. The lists and mDiscovered are cleared later, when
// OnStackDisconnect arrives.
bool SystemBLEDevice::Disconnect()
{
    const int state = PeripheralState();
    qDebug("Disconnect from peripheral: state=%d", state);
    if (state == IBLEStackBackend::Connected)
        WithBackend([&](IBLEStackBackend& backend) { backend.CancelConnection(mPeripheral); });
    mConnected = false;
    return true;
}

bool SystemBLEDevice::IsConnected()
{
    return PeripheralState() == IBLEStackBackend::Connected && mDiscovered;
}

bool SystemBLEDevice::FindCharacteristic(int id, Characteristic& found) const
{
    QMutexLocker lock(&mListMutex);
    for (const Characteristic& characteristic : mCharacteristics)
    {
        if (characteristic.id == id)
        {
            // A copy is handed out, because a disconnect may clear the list once the lock is
            // released.
            found = characteristic;
            return true;
        }
    }
    return false;
}

bool SystemBLEDevice::EnableNotifications(int characteristicId, bool enable)
{
    Characteristic characteristic;
    if (!FindCharacteristic(characteristicId, characteristic))
        return false;
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    QMutexLocker lock(&mNotifyMutex);
    const uint64_t before = mNotifyConfirmations;
    const uint64_t deadline = clock->NowMs() + kNotifyWaitMs;
    // The confirmation may come on the stack's thread before this one waits: it is counted under the
    // lock, so an early one is not lost.
    lock.unlock();
    WithBackend(
        [&](IBLEStackBackend& backend)
        { backend.SetNotifyValue(mPeripheral, characteristic.service, characteristic.uuid, enable); });
    lock.relock();
    // The loop absorbs wake-ups that bring no new confirmation, and the fixed deadline keeps them
    // from stretching the wait. Running into the deadline is not reported: true says only that the
    // characteristic was known.
    while (mNotifyConfirmations == before && clock->NowMs() < deadline)
        clock->WaitUntil(mNotifyConfirmed, mNotifyMutex, deadline);
    return true;
}

bool SystemBLEDevice::SendData(int characteristicId, const void* data, int length, bool withResponse)
{
    Characteristic characteristic;
    // A negative length must stop here, as QByteArray would take it to mean zero-terminated text
    // and look for the end itself.
    if (!FindCharacteristic(characteristicId, characteristic) || length < 0)
        return false;
    const QByteArray value(static_cast<const char*>(data), length);
    return WithBackend(
        [&](IBLEStackBackend& backend) {
            backend.WriteValue(mPeripheral, characteristic.service, characteristic.uuid, value, withResponse);
        });
}

// Only starts the read; the value comes later through OnStackValueUpdated and reaches the listener
// as OnRecvData.
bool SystemBLEDevice::RecvData(int characteristicId, int)
{
    Characteristic characteristic;
    if (!FindCharacteristic(characteristicId, characteristic))
        return false;
    return WithBackend([&](IBLEStackBackend& backend)
                       { backend.ReadValue(mPeripheral, characteristic.service, characteristic.uuid); });
}

void SystemBLEDevice::OnError(int code)
{
    // The disconnect comes first, so the listener is told about a device that is already being let
    // go.
    Disconnect();
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(code); });
}

QString SystemBLEDevice::GetPeerAddress() const
{
    return mPeripheral;
}

BLEDeviceInfo SystemBLEDevice::Describe()
{
    BLEDeviceInfo info = IBLEDevice::Describe();
    QMutexLocker lock(&mListMutex);
    info.mServiceIds = IdsOf(mServices);
    info.mCharacteristicIds = IdsOf(mCharacteristics);
    return info;
}

void SystemBLEDevice::DetachFromScanner()
{
    QMutexLocker lock(&mBackendMutex);
    // From here on WithBackend refuses requests. Taking the lock waits for one that is still
    // running.
    mBackend = nullptr;
}

void SystemBLEDevice::OnStackConnect(int error)
{
    if (error != 0)
    {
        qDebug("OnMacConnect: err=%d", error);
        if (HasEventHandler())
        {
            mDiscovered = false;
            NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(0, error); });
        }
        return;
    }
    bool noServices = false;
    {
        QMutexLocker lock(&mListMutex);
        // The lock covers just this look at the list and is released before the watchdog, the
        // backend and the listener are called.
        noServices = mServices.isEmpty();
    }
    if (noServices)
    {
        // Started ahead of the request, so the time limit covers the whole discovery.
        StartWatchdog();
        WithBackend([&](IBLEStackBackend& backend) { backend.DiscoverServices(mPeripheral); });
    }
    // The listener hears of the link while discovery may still be running, so IsConnected can be
    // false at this point.
    NotifyListener([](IBLEDeviceEvents& listener) { listener.OnConnected(); });
}

void SystemBLEDevice::OnStackDisconnect(int error)
{
    {
        QMutexLocker lock(&mListMutex);
        // An empty list is what makes the next OnStackConnect discover again. If old services
        // stayed, discovery would be skipped, mDiscovered would remain false and a waiting Connect
        // would time out.
        mServices.clear();
        mCharacteristics.clear();
    }
    mDiscovered = false;
    mLastSeenMs = Now();
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnDisconnected(error); });
}

void SystemBLEDevice::OnStackServicesDiscovered(int error)
{
    if (error != 0)
    {
        qDebug("Error %d discovering services for %s", error, qPrintable(GetName()));
        return;
    }
    WithBackend(
        [&](IBLEStackBackend& backend)
        {
            for (const QByteArray& service : backend.GetServices(mPeripheral))
            {
                if (IsWantedService(ConvertUuid(service)))
                    backend.DiscoverCharacteristics(mPeripheral, service);
            }
        });
    // Needed when no service is wanted: no characteristics are requested then, and discovery is
    // complete with an empty characteristic list.
    CheckDiscoveryComplete();
}

void SystemBLEDevice::OnStackCharacteristicsDiscovered(int error)
{
    if (error != 0)
    {
        qDebug("Error %d discovering characteristics for %s", error, qPrintable(GetName()));
        return;
    }
    CheckDiscoveryComplete();
}

// Rebuilds both lists from the backend at each call and publishes them only when every wanted
// service has characteristics. With two wanted services, one with three characteristics and one
// with none yet, nothing is stored and the next callback tries again.
void SystemBLEDevice::CheckDiscoveryComplete()
{
    QVector<Service> services;
    QVector<Characteristic> characteristics;
    bool complete = true;
    const bool reached = WithBackend(
        [&](IBLEStackBackend& backend)
        {
            for (const QByteArray& service : backend.GetServices(mPeripheral))
            {
                const int id = ConvertUuid(service);
                services.append(Service{id, service});
                if (!IsWantedService(id))
                    continue;
                const QVector<QByteArray> found = backend.GetCharacteristics(mPeripheral, service);
                // Empty is taken as not yet discovered, so a wanted service that stays empty holds
                // discovery open until the watchdog ends it.
                if (found.isEmpty())
                    complete = false;
                for (const QByteArray& characteristic : found)
                    characteristics.append(
                        Characteristic{ConvertUuid(characteristic), service, characteristic});
            }
        });
    if (!reached || !complete || mDiscovered)
        return;
    {
        QMutexLocker lock(&mListMutex);
        mServices = services;
        mCharacteristics = characteristics;
    }
    // Set after the lists are stored, because Connect may return as soon as it sees the flag and
    // its caller may look up a characteristic at once.
    mDiscovered = true;
}

void SystemBLEDevice::OnStackValueUpdated(const QByteArray& characteristic, const QByteArray& value,
                                          int error)
{
    const int id = ConvertUuid(characteristic);
    if (error != 0)
    {
        qDebug() << "Error receiving data from characteristic id:" << id << "Error code =" << error;
        NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(id, error); });
        return;
    }
    // The pointer leads into the value's own bytes, so a listener that needs them after the call
    // has to copy them.
    NotifyListener([&](IBLEDeviceEvents& listener)
                   { listener.OnRecvData(id, value.constData(), value.size()); });
}

void SystemBLEDevice::OnStackValueWritten(const QByteArray& characteristic, int error)
{
    // Successful writes are not reported to the listener.
    if (error == 0)
        return;
    const int id = ConvertUuid(characteristic);
    qDebug() << "Error writting to characteristic id:" << id << "Error code =" << error;
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(id, error); });
}

void SystemBLEDevice::OnStackNotifyStateUpdated()
{
    QMutexLocker lock(&mNotifyMutex);
    // Counting and waking under the lock keeps a confirmation from slipping between the waiter's
    // test and its sleep.
    ++mNotifyConfirmations;
    mNotifyConfirmed.wakeAll();
}

void SystemBLEDevice::StartWatchdog()
{
    if (mWatchdog && mWatchdog->isRunning())
        return;
    // The old thread must have fully ended before the reset below deletes its object; destroying a
    // running QThread is fatal.
    if (mWatchdog)
        mWatchdog->wait();
    // Cleared before the start, or a flag left from an earlier stop would end the new thread at
    // once.
    mStopWatchdog = false;
    mWatchdog.reset(QThread::create([this] { RunWatchdog(); }));
    mWatchdog->start(QThread::TimeCriticalPriority);
}

void SystemBLEDevice::StopWatchdog()
{
    {
        // The lock is released before the wait further down, since the watchdog needs this mutex
        // to wake up and leave.
        QMutexLocker lock(&mWatchdogMutex);
        mStopWatchdog = true;
        mWatchdogWake.wakeAll();
    }
    if (!mWatchdog)
        return;
    // A thread cannot wait for its own end, so the watchdog itself takes the other way out.
    if (QThread::currentThread() != mWatchdog.get())
    {
        mWatchdog->wait();
        return;
    }
    // The device is going away from inside its own watchdog (its last owner let go during the
    // watchdog's disconnect): the thread object outlives it and goes when the thread has ended.
    QThread* self = mWatchdog.release();
    QObject::connect(self, &QThread::finished, self, &QObject::deleteLater);
}

void SystemBLEDevice::RunWatchdog()
{
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    for (int round = 0;; ++round)
    {
        // Discovery does not wake the watchdog; it is noticed at the start of the next round, up
        // to one step later. The test precedes the round limit, so success during the last step
        // still counts.
        if (mDiscovered || mStopWatchdog)
            return;
        if (round == kWatchdogRounds)
            break;
        QMutexLocker lock(&mWatchdogMutex);
        const uint64_t deadline = clock->NowMs() + kWatchdogStepMs;
        // Only a stop ends the step early; other wake-ups go back to waiting for the same
        // deadline.
        while (!mStopWatchdog && clock->NowMs() < deadline)
            clock->WaitUntil(mWatchdogWake, mWatchdogMutex, deadline);
    }
    qDebug().noquote() << QStringLiteral("BLE device discovery timed out for device: ") + GetName();
    Disconnect();
}
