/*
 * Plays a platform BLE stack: commands arrive through a Backend, are recorded and change the
 * peripheral's state at once, while the answer is queued as a function. A single thread in Run
 * takes the answers off the queue in order and passes them the listener, so they arrive on another
 * thread than the command. mMutex guards the peripherals and recorded calls, mQueueMutex the queue
 * with mBusy and mStop, and mListenerMutex the listener. Tests use Drain or HasDelivered to learn
 * that the queue has been worked off. The stack must outlive its backends, which hold a reference
 * to it.
 */
#include "FakeBLEStack.h"

#include "BLEClock.h"
#include "IBLEDevice.h"
#include "SimulatedBLESensor.h"

#include <QMutexLocker>

namespace KavriTest
{
// Commands go through Request, which records them; the queries read the stack's state directly and
// leave no record.
class FakeBLEStack::Backend : public IBLEStackBackend
{
public:
    explicit Backend(FakeBLEStack& stack) : mStack(stack) {}
    // Run holds the listener lock during a report, so this waits for a report in progress on that
    // thread; afterwards no queued answer reaches the old listener.
    ~Backend() override { mStack.SetListener(nullptr); }

    void SetListener(IBLEStackEvents* listener) override { mStack.SetListener(listener); }
    void StartScan() override { mStack.Request(Call{QStringLiteral("StartScan")}); }
    void StopScan() override { mStack.Request(Call{QStringLiteral("StopScan")}); }
    bool HasPeripheral(const QString& peripheral) override { return mStack.HasPeripheral(peripheral); }
    int GetPeripheralState(const QString& peripheral) override { return mStack.State(peripheral); }
    void Connect(const QString& peripheral) override
    {
        mStack.Request(Call{QStringLiteral("Connect"), peripheral});
    }
    void CancelConnection(const QString& peripheral) override
    {
        mStack.Request(Call{QStringLiteral("CancelConnection"), peripheral});
    }
    void DiscoverServices(const QString& peripheral) override
    {
        mStack.Request(Call{QStringLiteral("DiscoverServices"), peripheral});
    }
    QVector<QByteArray> GetServices(const QString& peripheral) override
    {
        return mStack.Services(peripheral);
    }
    void DiscoverCharacteristics(const QString& peripheral, const QByteArray& service) override
    {
        mStack.Request(Call{QStringLiteral("DiscoverCharacteristics"), peripheral, service});
    }
    QVector<QByteArray> GetCharacteristics(const QString& peripheral, const QByteArray& service) override
    {
        return mStack.Characteristics(peripheral, service);
    }
    void SetNotifyValue(const QString& peripheral, const QByteArray& service,
                        const QByteArray& characteristic, bool enable) override
    {
        // The switch travels as a one-byte value, 1 for on and 0 for off, which Request compares
        // to tell the two apart.
        mStack.Request(Call{QStringLiteral("SetNotifyValue"), peripheral, service, characteristic,
                            QByteArray(1, enable ? '\1' : '\0')});
    }
    void WriteValue(const QString& peripheral, const QByteArray& service, const QByteArray& characteristic,
                    const QByteArray& value, bool withResponse) override
    {
        // The kind of write is only recorded for the test to check; Request treats both kinds
        // alike.
        mStack.Request(Call{QStringLiteral("WriteValue"), peripheral, service, characteristic, value,
                            withResponse ? QStringLiteral("with response") : QString()});
    }
    void ReadValue(const QString& peripheral, const QByteArray& service,
                   const QByteArray& characteristic) override
    {
        // Request has no answer for a read, so it is recorded and no value comes back by itself.
        mStack.Request(Call{QStringLiteral("ReadValue"), peripheral, service, characteristic});
    }
    void StartAdvertising(const QString& localName) override
    {
        // The local name goes into the same last field as the kind of write. With the peripheral
        // left empty, Request records the call and stops there.
        mStack.Request(Call{QStringLiteral("StartAdvertising"), QString(), QByteArray(), QByteArray(),
                            QByteArray(), localName});
    }
    void StopAdvertising() override { mStack.Request(Call{QStringLiteral("StopAdvertising")}); }

private:
    FakeBLEStack& mStack;
};

FakeBLEStack::FakeBLEStack()
{
    mThread.reset(QThread::create([this] { Run(); }));
    mThread->start();
}

FakeBLEStack::~FakeBLEStack()
{
    {
        // The flag is set under the queue lock, so Run cannot miss the wake-up between its check
        // and its wait. Reports still queued are dropped, because Run looks at mStop before it
        // takes the next one.
        QMutexLocker lock(&mQueueMutex);
        mStop = true;
        mQueueChanged.wakeAll();
    }
    mThread->wait();
}

std::unique_ptr<IBLEStackBackend> FakeBLEStack::CreateBackend()
{
    return std::make_unique<Backend>(*this);
}

void FakeBLEStack::AddPeripheral(const QString& peripheral, std::shared_ptr<SimulatedBLESensor> sensor)
{
    QVector<QByteArray> services;
    for (int channel = 0; channel < SimulatedBLESensor::kChannels; ++channel)
        services.append(SimulatedBLESensor::ServiceUuid(channel));
    // The sensor's values are queued rather than delivered directly, so they reach the listener on
    // the stack's thread and in order with the other answers. The arguments are captured by copy
    // because the report runs later.
    sensor->SetNotify(
        [this, peripheral](int id, const QByteArray& value)
        {
            Queue(
                [=](IBLEStackEvents& listener) {
                    listener.OnValueUpdated(peripheral, SimulatedBLESensor::CharacteristicUuid(id), value, 0);
                });
        });
    Peripheral added;
    added.sensor = std::move(sensor);
    added.services = services;
    QMutexLocker lock(&mMutex);
    mPeripherals[peripheral] = added;
}

// With neither a sensor nor characteristics, discovery of a service succeeds but yields an empty
// list, and writes reach nobody.
void FakeBLEStack::AddBarePeripheral(const QString& peripheral, const QVector<QByteArray>& services)
{
    Peripheral added;
    added.services = services;
    QMutexLocker lock(&mMutex);
    mPeripherals[peripheral] = added;
}

void FakeBLEStack::AddGenericPeripheral(const QString& peripheral, const GenericPeripheral& generic)
{
    Peripheral added;
    for (const GenericPeripheral::Service& service : generic.services)
    {
        // The service list keeps the order given, while the characteristics are looked up by
        // service UUID.
        added.services.append(service.uuid);
        added.characteristics.insert(service.uuid, service.characteristics);
    }
    added.onWrite = generic.onWrite;
    QMutexLocker lock(&mMutex);
    mPeripherals[peripheral] = added;
}

void FakeBLEStack::Notify(const QString& peripheral, const QByteArray& characteristic,
                          const QByteArray& value)
{
    {
        QMutexLocker lock(&mMutex);
        // Nothing is sent until the host has switched this characteristic on with SetNotifyValue;
        // an unknown peripheral has an empty set and is dropped here too.
        if (!mPeripherals.value(peripheral).notifying.contains(characteristic))
            return;
    }
    Queue([=](IBLEStackEvents& listener) { listener.OnValueUpdated(peripheral, characteristic, value, 0); });
}

// While off, Request still records commands but changes no state and queues no answer, which lets
// a test play a stack that hangs.
void FakeBLEStack::SetAutoRespond(bool on)
{
    QMutexLocker lock(&mMutex);
    mAutoRespond = on;
}

// Changes the state without telling the listener. An unknown peripheral is created by this, with
// no services.
void FakeBLEStack::SetPeripheralState(const QString& peripheral, int state)
{
    QMutexLocker lock(&mMutex);
    mPeripherals[peripheral].state = state;
}

void FakeBLEStack::SetListener(IBLEStackEvents* listener)
{
    QMutexLocker lock(&mListenerMutex);
    mListener = listener;
}

IBLEStackEvents* FakeBLEStack::Listener()
{
    QMutexLocker lock(&mListenerMutex);
    return mListener;
}

void FakeBLEStack::Advertise(const QString& peripheral, const QString& name, int txPower, int rssi)
{
    // Advertisements bypass the queue: the listener is called on the test's own thread and has
    // finished when this returns.
    if (IBLEStackEvents* listener = Listener())
        listener->OnAdvertisement(peripheral, name, txPower, rssi);
}

void FakeBLEStack::Record(const Call& call)
{
    Call stamped = call;
    // Stamped with the BLE clock at the moment of the request, not of the answer, so tests can
    // check the timing of commands.
    stamped.atMs = BLEClock::Instance()->NowMs();
    QMutexLocker lock(&mMutex);
    mCalls.push_back(stamped);
}

std::vector<FakeBLEStack::Call> FakeBLEStack::Calls() const
{
    QMutexLocker lock(&mMutex);
    return mCalls;
}

int FakeBLEStack::CountOf(const QString& what) const
{
    int n = 0;
    for (const Call& call : Calls())
        n += call.what == what ? 1 : 0;
    return n;
}

bool FakeBLEStack::HasPeripheral(const QString& peripheral)
{
    QMutexLocker lock(&mMutex);
    return mPeripherals.contains(peripheral);
}

int FakeBLEStack::State(const QString& peripheral)
{
    QMutexLocker lock(&mMutex);
    return mPeripherals.value(peripheral).state;
}

QVector<QByteArray> FakeBLEStack::Services(const QString& peripheral)
{
    QMutexLocker lock(&mMutex);
    return mPeripherals.value(peripheral).services;
}

QVector<QByteArray> FakeBLEStack::Characteristics(const QString& peripheral, const QByteArray& service)
{
    QMutexLocker lock(&mMutex);
    const Peripheral found = mPeripherals.value(peripheral);
    QVector<QByteArray> characteristics;
    // As on a real stack, characteristics are unknown until DiscoverCharacteristics was requested
    // for the service.
    if (!found.discovered.contains(service))
        return characteristics;
    if (!found.sensor)
        return found.characteristics.value(service);
    // The fourth byte of a sensor's service UUID serves as the channel number.
    for (int id : SimulatedBLESensor::CharacteristicIds(uchar(service[3])))
        characteristics.append(SimulatedBLESensor::CharacteristicUuid(id));
    return characteristics;
}

void FakeBLEStack::Request(const Call& call)
{
    // Recording comes before the checks, so calls without a peripheral, to an unknown one or with
    // answers switched off are counted too.
    Record(call);
    std::shared_ptr<SimulatedBLESensor> sensor;
    GenericPeripheral::WriteHandler onWrite;
    {
        QMutexLocker lock(&mMutex);
        if (!mAutoRespond || call.peripheral.isEmpty() || !mPeripherals.contains(call.peripheral))
            return;
        Peripheral& peripheral = mPeripherals[call.peripheral];
        // Taken out under the lock, for use in a report that runs after it is released.
        sensor = peripheral.sensor;
        onWrite = peripheral.onWrite;
        // The state changes now and the callback comes later, so a state query right after Connect
        // already says connected, before OnConnect has arrived.
        if (call.what == QLatin1String("Connect"))
            peripheral.state = IBLEStackBackend::Connected;
        else if (call.what == QLatin1String("CancelConnection"))
        {
            peripheral.state = IBLEStackBackend::Disconnected;
            // A new connection starts with notifications off, so the host has to switch them on
            // again; discovered services are kept.
            peripheral.notifying.clear();
        }
        else if (call.what == QLatin1String("SetNotifyValue") && call.value == QByteArray(1, '\1'))
            peripheral.notifying.insert(call.characteristic);
        else if (call.what == QLatin1String("SetNotifyValue"))
            peripheral.notifying.remove(call.characteristic);
        else if (call.what == QLatin1String("DiscoverCharacteristics"))
            peripheral.discovered.insert(call.service);
    }
    const QString p = call.peripheral;
    if (call.what == QLatin1String("Connect"))
        Queue([p](IBLEStackEvents& listener) { listener.OnConnect(p, 0); });
    else if (call.what == QLatin1String("CancelConnection"))
        Queue([p](IBLEStackEvents& listener) { listener.OnDisconnect(p, 0); });
    else if (call.what == QLatin1String("DiscoverServices"))
        Queue([p](IBLEStackEvents& listener) { listener.OnServicesDiscovered(p, 0); });
    else if (call.what == QLatin1String("DiscoverCharacteristics"))
        Queue([p, call](IBLEStackEvents& listener)
              { listener.OnCharacteristicsDiscovered(p, call.service, 0); });
    else if (call.what == QLatin1String("SetNotifyValue"))
        Queue([p, call](IBLEStackEvents& listener)
              { listener.OnNotifyStateUpdated(p, call.characteristic, 0); });
    else if (call.what == QLatin1String("WriteValue") && sensor)
    {
        const int id =
            IBLEDevice::ConvertUuid(reinterpret_cast<const unsigned char*>(call.characteristic.constData()),
                                    call.characteristic.size());
        // The write runs on the stack's thread in its place in the queue, and the captured pointer
        // keeps the sensor alive until then. No write confirmation is reported.
        Queue([sensor, id, call](IBLEStackEvents&) { sensor->OnWrite(id, call.value); });
    }
    else if (call.what == QLatin1String("WriteValue") && onWrite)
        Queue([onWrite, call](IBLEStackEvents&) { onWrite(call.characteristic, call.value); });
}

void FakeBLEStack::Queue(std::function<void(IBLEStackEvents&)> report)
{
    // A report may itself queue more, as a sensor does when it notifies from OnWrite; this works
    // because Run does not hold the queue lock during a report.
    QMutexLocker lock(&mQueueMutex);
    mQueue.push_back(std::move(report));
    mQueueChanged.wakeAll();
}

void FakeBLEStack::Drain()
{
    QMutexLocker lock(&mQueueMutex);
    // An empty queue is not enough: the last report may have been taken off and still be running,
    // which mBusy shows. Never call this from inside a report, since mBusy falls only after that
    // report returns and the wait would not end.
    while (!mQueue.empty() || mBusy)
        mQueueChanged.wait(&mQueueMutex, 10);
}

bool FakeBLEStack::HasDelivered()
{
    QMutexLocker lock(&mQueueMutex);
    return mQueue.empty() && !mBusy;
}

void FakeBLEStack::Run()
{
    for (;;)
    {
        std::function<void(IBLEStackEvents&)> report;
        {
            QMutexLocker lock(&mQueueMutex);
            // Reaching this point means the previous report has returned, so waiting Drain calls
            // are woken to look again.
            mBusy = false;
            mQueueChanged.wakeAll();
            while (mQueue.empty() && !mStop)
                mQueueChanged.wait(&mQueueMutex);
            if (mStop)
                return;
            // Taking the report and raising mBusy happen under one lock, so Drain cannot see an
            // empty queue and an idle thread while a report is about to run.
            report = std::move(mQueue.front());
            mQueue.pop_front();
            mBusy = true;
        }
        QMutexLocker lock(&mListenerMutex);
        // Without a listener the report is discarded, and that includes queued writes to a sensor
        // or handler, although they do not use the listener.
        if (mListener != nullptr)
            report(*mListener);
    }
}
} // namespace KavriTest
