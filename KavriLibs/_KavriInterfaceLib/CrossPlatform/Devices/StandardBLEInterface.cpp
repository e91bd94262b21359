/*
 * Turns a Bluetooth LE heart-rate source that reports at its own pace into readings at a fixed
 * period. OnRecvData overwrites one latest value, the sample thread copies it into a queue at each
 * due time, and PollForData passes queued values to the first channel's sensor as two-byte
 * records. Connection callbacks set flags, which PollForConnections later turns into events on the
 * polling thread. PreStartSampling has to run before StartSampling, because it sets the period the
 * thread reads. One mutex guards the device pointers and the peer address, another the queue, and
 * a third serves the thread's timed wait.
 */
#include "StandardBLEInterface.h"
#include "BLEClock.h"
#include "BLEDScanner.h"
#include "DatasheetManager.h"
#include "ErrorEventArgs.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "InterfaceEventArgs.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include "SensorEventArgs.h"
#include "_TimeUnits.h"
#include <QDomElement>
#include <QMutexLocker>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Keeps a period that is a whole number of microseconds from truncating to the one below.
constexpr double kMicrosecondGuard = 0.001;
constexpr double kMsPerSecond = 1000.0;
// Added before the cast to whole milliseconds, so that a product of 1000.9999999 becomes 1001 and
// not 1000.
constexpr double kMsGuard = 1e-6;
} // namespace

// The sensor IDs are collected here but handed on by the first PollForConnections, where the
// position in the list becomes the channel index. A Channel element without a SensorID is kept as
// 0, so the later positions do not shift.
StandardBLEInterface::StandardBLEInterface(IInterfaceHardware* hardware, ZData::InterfaceType::Enum type)
    : KavriInterface(hardware)
{
    SetType(type);
    BuildFromDatasheet(type);
    QDomElement element;
    if (DatasheetManager::instance()->GetInterfaceDatasheet(type, element))
        for (QDomElement child = element.firstChildElement("Channel"); !child.isNull();
             child = child.nextSiblingElement("Channel"))
            mSensorsToAdd.push_back(child.attribute("SensorID").toInt());
}

StandardBLEInterface::~StandardBLEInterface()
{
    qDebug("StandardBLEInterface destroyed");
    mKeepWhenDisconnected = false;
    ResetInterface();
    // The thread calls into this object: it must have ended before the object goes.
    if (!StopSampling())
        mSampleThread.wait();
    // The device may outlive this object, so its handler is cleared to stop further callbacks into
    // it.
    const std::shared_ptr<IBLEDevice> device = TakeDevice();
    if (device)
        device->SetEventHandler(nullptr);
}

// Returns a copy of the pointer, so a caller can go on using the device even if OnDisconnected
// empties the member meanwhile.
std::shared_ptr<IBLEDevice> StandardBLEInterface::Device() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mDevice;
}

// Empties the member and passes ownership to the caller in one locked step. The caller can then
// detach the handler without holding the lock, and a second call gets null.
std::shared_ptr<IBLEDevice> StandardBLEInterface::TakeDevice()
{
    QMutexLocker lock(&mDeviceMutex);
    std::shared_ptr<IBLEDevice> device = std::move(mDevice);
    mDevice.reset();
    return device;
}

QString StandardBLEInterface::GetPeerAddress() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mPeerAddress;
}

void StandardBLEInterface::SetPeerAddress(const QString& address)
{
    QMutexLocker lock(&mDeviceMutex);
    mPeerAddress = address;
}

// Set it between runs: the sample thread works through a reference to this clock for as long as it
// runs.
void StandardBLEInterface::SetSampleClock(std::shared_ptr<BLEClock> clock)
{
    mSampleClock = std::move(clock);
}

// Asks the second scanner only when the first has no match; null means neither knows the device.
std::shared_ptr<IBLEDevice> StandardBLEInterface::FindDevice(const QString& name, bool dongleFirst) const
{
    const QString address = GetPeerAddress();
    IBLEScanner* const system = IBLEScanner::GetInstance();
    IBLEScanner* const dongle = BLEDScanner::GetInstance();
    std::shared_ptr<IBLEDevice> device = (dongleFirst ? dongle : system)->GetBLEDevice(name, address);
    if (!device)
        device = (dongleFirst ? system : dongle)->GetBLEDevice(name, address);
    return device;
}

// An empty name means disconnect: it turns reconnecting off, drops the attached device and returns
// false. With a name, the old device is detached without a Disconnect call or a disconnected
// event. The name is stored only on success, so the reconnect poll has nothing to look for until
// one connection has worked.
bool StandardBLEInterface::ConnectToHardware(const QString& name)
{
    {
        QMutexLocker lock(&mDeviceMutex);
        // Cancels a release left over from an earlier disconnect; otherwise the next disconnected
        // event would clear from the scanners' lists a device that may be in use again.
        mDeviceToRelease.reset();
    }
    mReconnectEnabled = !name.isEmpty();
    // Detached outside the device lock: detaching waits for a running callback, which may need it.
    if (const std::shared_ptr<IBLEDevice> attached = TakeDevice())
    {
        attached->SetEventHandler(nullptr);
        if (name.isEmpty())
        {
            attached->Disconnect();
            mDisconnectedEventPending = true;
        }
    }
    if (name.isEmpty())
        return false;
    const std::shared_ptr<IBLEDevice> device = FindDevice(name, false);
    if (!device)
    {
        qDebug().noquote() << QStringLiteral("StandardBLEInterface failed to find BLE device for ") + name;
        return false;
    }
    const bool connected = device->Connect(kConnectTimeoutMs);
    device->mClaimed = false;
    if (!connected)
    {
        qDebug().noquote() << QStringLiteral("StandardBLEInterface failed to connect to BLE device ") + name;
        return false;
    }
    {
        QMutexLocker lock(&mDeviceMutex);
        mDevice = device;
        if (mPeerAddress.isEmpty())
            mPeerAddress = device->GetPeerAddress();
    }
    // The handler goes in after mDevice is stored, so a disconnect callback finds a device to
    // release, and before notifications are enabled, so the first value has a receiver.
    device->SetEventHandler(this);
    device->EnableNotifications(IBLEDevice::kHeartRateMeasurement, true);
    qDebug().noquote() << QStringLiteral("StandardBLEInterface successfully connected to ") + name;
    mDeviceName = name;
    mConnectedEventPending = true;
    // A loss not yet reported is dropped, so a quick reconnect shows up as one connected event
    // without a late disconnected event after it.
    mDisconnectedEventPending = false;
    return true;
}

bool StandardBLEInterface::IsConnectedToHardware()
{
    const std::shared_ptr<IBLEDevice> device = Device();
    return device && device->IsConnected();
}

int StandardBLEInterface::GetBatteryPercent(bool*, bool*)
{
    return mBatteryPercent;
}

QString StandardBLEInterface::GetSerialPortName()
{
    const std::shared_ptr<IBLEDevice> device = Device();
    return device ? device->GetName() : QString();
}

void StandardBLEInterface::ResetInterface()
{
    qDebug("StandardBLEInterface::ResetInterface");
}

// A sensor that cannot be removed, or a Bluetooth interface still connecting, keeps this interface
// whatever the flag says.
bool StandardBLEInterface::KeepDisconnectedInterface()
{
    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor != nullptr && !sensor->CanRemoveSensor())
            return true;
    }
    IInterfaceHardware* manager = Manager();
    if (manager != nullptr && manager->GetConnectingBluetoothInterface() != nullptr)
        return true;
    return mKeepWhenDisconnected;
}

double StandardBLEInterface::ValidateSamplePeriod(KavriSensor* sensor, double period, bool)
{
    if (sensor == nullptr || GetSensorChannel(sensor) == nullptr)
        return 0.0;
    // Cuts the period to whole microseconds, then raises it to at least kSlowestValidPeriod, which
    // acts as the lower bound here: 0.25 s becomes 1 s, while 2.5 s stays 2.5 s.
    const double whole =
        std::floor(period * kMicrosecondsPerSecond + kMicrosecondGuard) / kMicrosecondsPerSecond;
    return std::max(whole, kSlowestValidPeriod);
}

KavriSensor* StandardBLEInterface::ChannelZeroSensor() const
{
    const KavriInterfaceChannels& channels = GetChannels();
    return channels.empty() ? nullptr : channels.front()->GetKavriSensor();
}

// Sets the period for the coming run. A sensor that is off gives period 0 and still returns true:
// the thread then runs but queues nothing.
bool StandardBLEInterface::PreStartSampling()
{
    KavriSensor* sensor = ChannelZeroSensor();
    if (!Device() || sensor == nullptr)
        return false;
    if (sensor->IsSensorEnabledAndOn())
    {
        sensor->StartSampling();
        mPeriodMs = static_cast<uint64_t>(sensor->GetSamplePeriod(true) * kMsPerSecond + kMsGuard);
        QMutexLocker lock(&mQueueMutex);
        // PollForData holds back the newest value, so an earlier run can leave one here; it would
        // otherwise be delivered as the first reading of this run.
        mValueQueue.clear();
    }
    else
    {
        mPeriodMs = 0;
    }
    return true;
}

bool StandardBLEInterface::StartSampling(int)
{
    if (!Device() || ChannelZeroSensor() == nullptr)
        return false;
    if (mSampleThread.isRunning())
        StopSampling();
    if (!mSampleClock)
        mSampleClock = BLEClock::Instance();
    // A device loss from before this run must not be raised as an error in it.
    mErrorPending = false;
    mSampling = true;
    // The first sample is due at once, the next one period later.
    mNextSampleTime = static_cast<double>(mSampleClock->NowMs());
    // StopSampling leaves this flag set, and the thread would end at once if it were not cleared
    // before the start.
    mStop = false;
    mSampleThread.start(QThread::InheritPriority);
    return true;
}

bool StandardBLEInterface::StopSampling()
{
    mStop = true;
    {
        // The thread tests mStop under this mutex before it waits, so taking the mutex here keeps
        // the wake from falling between its test and its wait.
        QMutexLocker lock(&mThreadMutex);
        mThreadWait.wakeAll();
    }
    // On a timeout mSampling stays true, and the caller learns that the thread may still be using
    // this object.
    if (!mSampleThread.wait(kThreadStopWaitMs))
        return false;
    mSampling = false;
    return true;
}

void StandardBLEInterface::SampleThread()
{
    BLEClock& clock = *mSampleClock;
    while (!mStop)
    {
        const double due = mNextSampleTime;
        const uint64_t period = mPeriodMs;
        // The next due time is counted from the last due time and not from the clock, so lateness
        // does not add up. Starting at 10000 with a period of 1000, samples are due at 10000,
        // 11000 and 12000 even if one wake comes at 11007.
        mNextSampleTime += static_cast<double>(period);
        {
            QMutexLocker lock(&mThreadMutex);
            // Period 0 has no due time: the largest value keeps the thread waiting until it is
            // stopped.
            const uint64_t dueMs =
                period != 0 ? static_cast<uint64_t>(std::ceil(due)) : std::numeric_limits<uint64_t>::max();
            // A wait can end before the due time, so the clock and the stop flag are tested again
            // after each wake.
            while (!mStop && mSampling && clock.NowMs() < dueMs)
                clock.WaitUntil(mThreadWait, mThreadMutex, dueMs);
        }
        // A stop that woke the thread early takes no value off the schedule.
        if (mStop)
            break;
        if (mSampling && period != 0)
        {
            QMutexLocker lock(&mQueueMutex);
            // One value goes in per period however often the device notifies: a value is repeated
            // when nothing new came, and it is 0 until the first heart rate arrives.
            mValueQueue.push_back(mLatestValue);
        }
    }
}

std::vector<double> StandardBLEInterface::GetQueuedValues() const
{
    QMutexLocker lock(&mQueueMutex);
    return mValueQueue;
}

void StandardBLEInterface::MakeRecord(double value, unsigned char record[kRecordSize])
{
    // The fraction is cut off and the low 16 bits kept: 300.7 becomes 300, or 0x012C, stored as 2C
    // 01.
    const auto bits = static_cast<uint16_t>(static_cast<int64_t>(value));
    record[0] = static_cast<unsigned char>(bits & 0xFF);
    record[1] = static_cast<unsigned char>(bits >> 8);
}

void StandardBLEInterface::PollForData()
{
    IInterfaceHardware* manager = Manager();
    // Reading and clearing the flag in one step makes a lost device raise one error. That poll
    // delivers no values.
    if (mErrorPending.exchange(false))
    {
        if (manager != nullptr)
        {
            Vorlan::ErrorEventArgs args(kDeviceLostError);
            manager->Error.Raise(*manager, args);
        }
        return;
    }
    KavriSensor* sensor = ChannelZeroSensor();
    if (!Device() || sensor == nullptr)
        return;
    // With 70, 71 and 72 queued, 70 and 71 are delivered and 72 stays. The lock is held just to
    // take a value out, so the sample thread can go on queuing while the sensor processes it.
    for (;;)
    {
        double value = 0.0;
        {
            QMutexLocker lock(&mQueueMutex);
            // The newest value stays until a later one arrives.
            if (mValueQueue.size() < 2)
                return;
            value = mValueQueue.front();
            mValueQueue.erase(mValueQueue.begin());
        }
        unsigned char record[kRecordSize];
        MakeRecord(value, record);
        sensor->ProcessData(record, kRecordSize, false);
    }
}

// Uses the latest notified value directly, without the queue or the sample thread, and marks it as
// a single reading. The result comes from the measurement's macro after the sensor has processed
// the record.
double StandardBLEInterface::ReadOneValue(KavriMeasurement* measurement)
{
    KavriSensor* sensor = measurement != nullptr ? measurement->GetKavriSensor() : nullptr;
    if (!Device() || sensor == nullptr || GetSensorChannel(sensor) == nullptr)
        return 0.0;
    unsigned char record[kRecordSize];
    MakeRecord(mLatestValue, record);
    sensor->ProcessData(record, kRecordSize, true);
    KavriMeasurementMacro* macro = measurement->GetMacro();
    return macro != nullptr ? macro->GetValue() : 0.0;
}

uint64_t StandardBLEInterface::TickMs() const
{
    IInterfaceHardware* manager = Manager();
    return manager != nullptr ? manager->Clock().TickCountMs() : BLEClock::Instance()->NowMs();
}

void StandardBLEInterface::PollForConnections()
{
    const uint64_t now = TickMs();
    if (mReconnectEnabled && now > mNextReconnectTick)
    {
        // The interval runs from the start of the attempt. One that uses the full 5000 ms connect
        // timeout has already outlasted the 2000 ms, so the next poll may try again.
        mNextReconnectTick = now + kReconnectIntervalMs;
        const std::shared_ptr<IBLEDevice> attached = Device();
        if ((!attached || !attached->IsConnected()) && !mDeviceName.isEmpty())
        {
            // This lookup just tells whether the device can be found; ConnectToHardware repeats it
            // with the system scanner first, so mClaimed is cleared before that.
            if (const std::shared_ptr<IBLEDevice> found = FindDevice(mDeviceName, true))
            {
                found->mClaimed = false;
                ConnectToHardware(mDeviceName);
            }
        }
    }
    if (!mSensorsToAdd.empty())
    {
        for (size_t i = 0; i < mSensorsToAdd.size(); ++i)
        {
            bool queried = false;
            OnAutoDetectSensorAdded(static_cast<int>(i), mSensorsToAdd[i], queried, false);
        }
        mSensorsToAdd.clear();
    }
    // The flag is cleared before the events go out, so one set again meanwhile is kept for the
    // next poll.
    if (mConnectedEventPending.exchange(false))
        RaiseConnectionEvents(true);
    if (mDisconnectedEventPending.exchange(false))
    {
        RaiseConnectionEvents(false);
        std::shared_ptr<IBLEDevice> released;
        {
            QMutexLocker lock(&mDeviceMutex);
            // Moved out under the lock and used outside it; the local pointer keeps the device
            // alive while both scanners drop it.
            released = std::move(mDeviceToRelease);
            mDeviceToRelease.reset();
        }
        if (released)
        {
            IBLEScanner::GetInstance()->ClearDeviceList(released.get());
            BLEDScanner::GetInstance()->ClearDeviceList(released.get());
        }
    }
}

// Raises the interface event first, then one event for each channel that has a sensor. Without a
// manager nothing is raised.
void StandardBLEInterface::RaiseConnectionEvents(bool connected)
{
    IInterfaceHardware* manager = Manager();
    if (manager == nullptr)
        return;
    Vorlan::InterfaceEventArgs args(this);
    (connected ? manager->InterfaceConnected : manager->InterfaceDisconnected).Raise(*manager, args);
    for (KavriInterfaceChannel* channel : GetChannels())
        if (KavriSensor* sensor = channel->GetKavriSensor())
        {
            Vorlan::SensorEventArgs sensorArgs(sensor);
            (connected ? manager->SensorConnected : manager->SensorDisconnected).Raise(*manager, sensorArgs);
        }
}

// Accepts 00 48 as 72 and 01 2C 01 as 300, low byte first. Bytes after the value are ignored, and
// value is left untouched when the result is false.
bool StandardBLEInterface::ParseMeasurement(const unsigned char* data, int length, int& value)
{
    if (data == nullptr || length < 2)
        return false;
    if ((data[0] & kWideValueFlag) != 0)
    {
        if (length < 3)
            return false;
        value = data[1] | (data[2] << 8);
        return true;
    }
    value = data[1];
    return true;
}

void StandardBLEInterface::OnRecvData(int characteristic, const void* data, int length)
{
    // Only the Heart Rate Measurement carries the value; a peer may notify others too.
    if (characteristic != IBLEDevice::kHeartRateMeasurement)
        return;
    // A rate of zero is ignored, so the last good value stays in use. The store is atomic because
    // the sample thread reads it.
    int value = 0;
    if (ParseMeasurement(static_cast<const unsigned char*>(data), length, value) && value != 0)
        mLatestValue = static_cast<double>(value);
}

void StandardBLEInterface::OnError(int) {}

void StandardBLEInterface::OnError(int, int) {}

void StandardBLEInterface::OnConnected() {}

void StandardBLEInterface::OnDisconnected(int)
{
    // The scanner keeps the device alive; it is dropped from the scanners' lists on the next connection
    // poll, on the polling thread.
    std::shared_ptr<IBLEDevice> device;
    {
        QMutexLocker lock(&mDeviceMutex);
        device = mDevice;
        // Emptying mDevice makes Device() return null at once, which stops delivery in PollForData
        // and lets the reconnect poll act.
        mDeviceToRelease = std::move(mDevice);
        mDevice.reset();
    }
    if (device)
        device->SetEventHandler(nullptr);
    // A connection lost before the poll could report it is reported as a loss alone.
    // PollForConnections takes the disconnected flag and PollForData the error flag.
    mConnectedEventPending = false;
    mDisconnectedEventPending = true;
    mErrorPending = true;
}
