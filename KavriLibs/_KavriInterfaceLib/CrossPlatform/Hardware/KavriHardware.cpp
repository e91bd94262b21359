/*
 * Starts, runs and shuts down the hardware manager of the process. Polling is driven by repeating
 * timers or by a HardwareIdleThread: a connection poll looks for devices, lets the interfaces poll
 * and follows time synchronisation, and a data poll feeds sampling and takes a triggered burst
 * from its start to its end. Connection polls return at once while sampling and data polls while
 * not, so the sampling state decides which one works. Sleep and Resume switch to rare keep-alives
 * and back. mHardwareMutex covers the polls and shutdown, mBackgroundMutex the background state.
 */
#include "KavriHardware.h"
#include "BLEDScanner.h"
#include "BLEInterface.h"
#include "HardwareIdleThread.h"
#include "IBLEScanner.h"
#include "IBTScanner.h"
#include "IKavriFirmwareMgr.h"
#include "KavriDigitalInterface.h"
#include "LibUsbDriverMgr.h"
#include "LinuxUsbDeviceDetector.h"
#include "ScannerBLEServices.h"
#include "SystemHardwareClock.h"
#include "USBToSerialDriver.h"
#include "UsbDriverMgrList.h"
#include "VantixDigitalInterface.h"
#include <QMutexLocker>
#include <QtDebug>

KavriHardware* KavriHardware::sInstance = nullptr;
// Static, so the texts outlive Stop and are still set for a manager started later.
QString KavriHardware::mConnectedViaUSBString;
QString KavriHardware::mDisonnectedString;
QString KavriHardware::mGlidegateFormatString;

// Installs the base IBLEServices, whose answers are empty, so that BLEServices() has an object to
// return before InitializeInstance puts the real one in place.
KavriHardware::KavriHardware(bool useTimers)
    : mUseTimers(useTimers), mClock(std::make_unique<SystemHardwareClock>()),
      mBLEServices(std::make_unique<IBLEServices>())
{
}

KavriHardware::~KavriHardware()
{
    ExitInstance();
}

KavriHardware* KavriHardware::Instance()
{
    return sInstance;
}

void KavriHardware::Start(bool useTimers)
{
    Start(useTimers, nullptr);
}

// Calling this on an initialised manager changes nothing: the mode and the clock passed are
// ignored, and that clock is destroyed with the argument.
void KavriHardware::Start(bool useTimers, std::unique_ptr<IHardwareClock> clock)
{
    if (sInstance == nullptr)
        sInstance = new KavriHardware(useTimers);
    else if (sInstance->mIsInitialized)
        return;
    sInstance->SetClock(std::move(clock));
    sInstance->Initialize();
}

void KavriHardware::Stop()
{
    if (sInstance == nullptr)
        return;
    // sInstance still points to the manager while its destructor runs, so code reached from
    // ExitInstance can still find it through Instance().
    delete sInstance;
    sInstance = nullptr;
}

void KavriHardware::Initialize()
{
    InitializeInstance();
    mIsInitialized = true;
    // Registered last, so code that finds the manager through Vorlan::Hardware() meets one whose
    // polling is already set up.
    Vorlan::RegisterHardware(this);
}

void KavriHardware::InitializeInstance()
{
    LinuxUsbDeviceDetector::StartUsbDeviceDetector();
    if (LinuxUsbDeviceDetector::sInstance != nullptr)
        LinuxUsbDeviceDetector::sInstance->RegisterForDeviceNotifications();
    UsbDriverMgrList::Init(true, false);
    // Has to be in place before the timers or the thread start, because their first connection
    // poll asks it for devices.
    mBLEServices = std::make_unique<ScannerBLEServices>();
    if (mUseTimers)
    {
        mConnectionTimer = std::make_unique<ZTimer>(TimerRepeat::Repeat);
        mConnectionTimer->SetInterval(kConnectionPollMs);
        mConnectionTimer->Elapsed.AddDelegate(MakeDelegate(this, &KavriHardware::OnConnectionTimerElapsed));
        mDataTimer = std::make_unique<ZTimer>(TimerRepeat::Repeat);
        mDataTimer->SetInterval(kDataPollMs);
        mDataTimer->Elapsed.AddDelegate(MakeDelegate(this, &KavriHardware::OnDataTimerElapsed));
        mConnectionTimer->Start();
        mDataTimer->Start();
        mOnBoardSensorTimer = std::make_unique<ZTimer>(TimerRepeat::SingleShot);
        mOnBoardSensorTimer->SetInterval(kOnBoardSensorDelayMs);
        mOnBoardSensorTimer->Elapsed.AddDelegate(
            MakeDelegate(this, &KavriHardware::OnAddOnBoardSensorInterfaceTimer));
    }
    else
    {
        mIdleThread = std::make_unique<HardwareIdleThread>(*this);
        mIdleThread->start(QThread::InheritPriority);
    }
    StopSampling(false, false);
}

// Shuts down in a fixed order: background activity, polling, sampling, then sensors, interfaces
// and drivers, and the scanners and the device detector at the end. Polling must have stopped
// before anything it walks is deleted.
void KavriHardware::ExitInstance()
{
    {
        QMutexLocker background(&mBackgroundMutex);
        DoBackgroundActivityFinish();
    }
    QMutexLocker lock(&mHardwareMutex);
    mIsInitialized = false;
    if (Vorlan::Hardware() == this)
        Vorlan::RegisterHardware(nullptr);
    if (mUseTimers)
    {
        mConnectionTimer.reset();
        mDataTimer.reset();
        mOnBoardSensorTimer.reset();
    }
    else if (mIdleThread)
    {
        qDebug() << "Killing Hardware Idle Thread";
        // The thread's polls take this mutex. Holding it during wait() would block a poll that is
        // just starting, and the thread would never finish.
        lock.unlock();
        mIdleThread->mStop.store(true);
        {
            // Taking the mutex makes sure the thread is either inside its wait, where the wake-up
            // reaches it, or has yet to test mStop.
            QMutexLocker background(&mBackgroundMutex);
            mBackgroundCondition.wakeOne();
        }
        mIdleThread->wait();
        lock.relock();
        mIdleThread.reset();
    }
    if (LinuxUsbDeviceDetector::sInstance != nullptr)
        LinuxUsbDeviceDetector::sInstance->StopThread();
    StopSampling(false, false);
    // Every sensor goes, each measurement with its own removal: one batch, so that the time columns
    // recompute their runs once rather than after each measurement.
    Vorlan::SensorEventArgs batch(nullptr);
    BeginRemovingMeasurements.Raise(*this, batch);
    DeleteVantixDigitalInterface();
    ResetUnconnectedSensorList();
    mRemovingAllInterfaces = true;
    // Runs backwards so that removing an entry leaves the lower indexes valid. Each interface
    // leaves the list before it is deleted, so nothing called from its destructor finds it there.
    for (int i = mInterfaces.size() - 1; i >= 0; --i)
    {
        KavriInterface* iface = mInterfaces[i];
        if (iface->GetType() < ZData::InterfaceType::WirelessRangeFirst)
        {
            // The outputs are reset while the drivers are still attached; after the next two calls
            // the interface has no driver to reach the device through.
            iface->ResetExpansionPortOutputs();
            iface->SetUsbDriver(nullptr);
            iface->SetSerialDriver(nullptr);
        }
        mInterfaces.remove(i);
        delete iface;
    }
    mRemovingAllInterfaces = false;
    ResetRemovedInterfaceList();
    DeleteInterfacesAwaitingDeletion();
    // Cleared after the interfaces are gone, since those may have been using these drivers.
    mUsbSerialDrivers.clear();
    mKavriDigitalInterface.reset();
    ResetRemovedSensorList();
    EndRemovingMeasurements.Raise(*this, batch);
    ResetRemovedOutputList();
    ResetUnconnectedDigitalTimerChannels();
    IBTScanner::FreeInstance();
    IBLEScanner::FreeInstance();
    BLEDScanner::FreeInstance();
    UsbDriverMgrList::Clear();
    LinuxUsbDeviceDetector::StopUsbDeviceDetector();
}

void KavriHardware::SetClock(std::unique_ptr<IHardwareClock> clock)
{
    // Null keeps the present clock, so a Start without a clock runs on the system clock.
    if (clock)
        mClock = std::move(clock);
}

void KavriHardware::SetBLEServices(std::unique_ptr<IBLEServices> services)
{
    // Null brings back the empty services, so mBLEServices is never null and BLEServices() can
    // dereference it unchecked.
    mBLEServices = services ? std::move(services) : std::make_unique<IBLEServices>();
}

void KavriHardware::OnConnectionTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    // Shared by both timers: if a poll lets timer events run, a tick of either timer is dropped
    // here and the next one polls again.
    if (mPollInProgress)
        return;
    mPollInProgress = true;
    static_cast<Vorlan::IVorlan*>(this)->PollForConnections();
    mPollInProgress = false;
}

void KavriHardware::OnDataTimerElapsed(ZTimer&, ZTimerElapsedEventArgs&)
{
    if (mPollInProgress)
        return;
    mPollInProgress = true;
    PollForData();
    mPollInProgress = false;
}

void KavriHardware::OnAddOnBoardSensorInterfaceTimer(ZTimer& timer, ZTimerElapsedEventArgs&)
{
    timer.Stop();
    constexpr auto kOnBoardType = static_cast<ZData::InterfaceType::Enum>(23);
    if (!QueryInterfaceSupported(kOnBoardType))
        return;
    // An on-board interface already in the list is enough; the timer must not add a second one.
    for (KavriInterface* iface : mInterfaces)
        if (iface->GetType() == kOnBoardType)
            return;
    AddInterface(kOnBoardType, ZData::InterfaceSubType::None);
}

// Does nothing while sampling, while a file is opening or while another connection poll runs. The
// last test also keeps a poll that leads back here from reaching mHardwareMutex, which its own
// thread already holds and would block on.
void KavriHardware::PollForConnections()
{
    if (mIsSampling || mOpeningFile || mConnectionPollInProgress)
        return;
    mConnectionPollInProgress = true;
    {
        // This scope ends before mHardwareMutex is taken. ExitInstance also takes the two mutexes
        // one at a time, so neither waits for one while holding the other.
        QMutexLocker background(&mBackgroundMutex);
        // With sleep starting at tick 1000000 the deadline is 4300000, and the first poll past
        // that ends the activity. It runs before the keep-alive, which is then no longer sent.
        if (mIsInBackground && mBackgroundActivity && mClock->TickCountMs() > mBackgroundDeadline)
            DoBackgroundActivityFinish();
        KeepAliveLocked();
    }
    // The change flag is asked for last, so a device change is not taken while there is no driver
    // manager to give the rescan budget to.
    if (LibUsbDriverMgr::sInstance != nullptr && LinuxUsbDeviceDetector::sInstance != nullptr &&
        LinuxUsbDeviceDetector::sInstance->TakeDevicesChanged())
        LibUsbDriverMgr::sInstance->SetRescanBudget(LibUsbDriverMgr::kRescanBudgetPerChange);
    QMutexLocker lock(&mHardwareMutex);
    ConnectionPollSteps();
    mConnectionPollInProgress = false;
}

void KavriHardware::ConnectionPollSteps()
{
    UsbDriverMgrList::CheckDevices(this);
    CheckBLEDevices();
    if (IKavriFirmwareMgr* firmware = KavriFirmware::Manager())
        firmware->PollForUpgrade(this);
    // An interface's poll may take interfaces out of the list; they are deleted after the walk.
    const QVector<KavriInterface*> interfaces = mInterfaces;
    mWalkingInterfaces = true;
    // Walks a copy, as a poll may change mInterfaces. The contains test skips an interface that an
    // earlier one's poll has taken out.
    for (KavriInterface* iface : interfaces)
        if (mInterfaces.contains(iface))
            iface->PollForConnections();
    mWalkingInterfaces = false;
    DeleteInterfacesAwaitingDeletion();
    ProcessTimeSync();
}

void KavriHardware::ProcessTimeSync()
{
    bool syncDue = false;
    bool syncBusy = false;
    const QDateTime now = mClock->Now();
    for (KavriInterface* iface : mInterfaces)
    {
        auto* wireless = dynamic_cast<BLEInterface*>(iface);
        if (wireless == nullptr)
            continue;
        // Strictly more than the interval: 300 seconds after the last synchronisation nothing is
        // due, at 301 it is.
        if (wireless->GetLastTimeSync().secsTo(now) > kTimeSyncIntervalSeconds)
            syncDue = true;
        if (wireless->IsTimeSyncInProgress())
            syncBusy = true;
    }
    // A round has been started and no interface is busy any more, so it is over and is reported
    // once. This comes before a new round is started below, which sets the flag again.
    if (!syncBusy && mTimeSyncPending)
    {
        mTimeSyncPending = false;
        Vorlan::BLETimeSynceEventArgs args;
        BLETimeSync.Raise(*this, args);
    }
    if (syncDue)
        DoInterfaceTimeSync();
}

bool KavriHardware::DoInterfaceTimeSync()
{
    for (KavriInterface* iface : mInterfaces)
        if (auto* wireless = dynamic_cast<BLEInterface*>(iface))
            wireless->DetermineTimeOffset();
    // Set even when there is no wireless interface, so the next ProcessTimeSync still raises
    // BLETimeSync and a caller waiting for it is answered.
    mTimeSyncPending = true;
    return true;
}

// Synchronising takes at least two wireless interfaces with a BLE driver. The count is the last
// term of the condition, so an interface that fails an earlier test does not advance it.
bool KavriHardware::CanPerformBLETimesync()
{
    int count = 0;
    for (KavriInterface* iface : mInterfaces)
    {
        const int type = iface->GetType();
        if (type >= ZData::InterfaceType::WirelessRangeFirst &&
            type < ZData::InterfaceType::WirelessRangeLast && iface->GetBLEDriver() != nullptr &&
            ++count == 2)
            return true;
    }
    return false;
}

void KavriHardware::KeepAlive()
{
    QMutexLocker background(&mBackgroundMutex);
    KeepAliveLocked();
}

// The caller holds mBackgroundMutex. A keep-alive sent at tick 20000 makes the next one due at
// 35000 in the foreground and at 260000 in the background.
void KavriHardware::KeepAliveLocked()
{
    const uint64_t now = mClock->TickCountMs();
    if (now < mNextKeepAlive)
        return;
    // Background activity is over: nothing is sent until Resume, and the due time is left for
    // Resume to set.
    if (mIsInBackground && !mBackgroundActivity)
        return;
    mNextKeepAlive = now + (mIsInBackground ? kBackgroundKeepAliveMs : kKeepAliveMs);
    for (KavriInterface* iface : mInterfaces)
        iface->KeepAlive();
}

// Turns connected wireless devices without an owner into interfaces, two at most in one poll; the
// rest wait for the next poll, which keeps each poll short.
void KavriHardware::CheckBLEDevices()
{
    int adopted = 0;
    const QVector<BLEDeviceCandidate> devices = mBLEServices->GetAvailableDevices();
    for (const BLEDeviceCandidate& device : devices)
    {
        if (adopted >= kMaxAdoptionsPerPoll)
            break;
        if (!device.connected || device.owned || device.address.isEmpty())
            continue;
        // The product number is the peer's claim: only wireless types are taken from it.
        if (device.productID < ZData::InterfaceType::WirelessRangeFirst ||
            device.productID > ZData::InterfaceType::WirelessRangeLast)
            continue;
        // Adopted already: its interface takes the device over.
        if (WirelessInterfaceForAddress(device.address) != nullptr)
            continue;
        const auto type = static_cast<ZData::InterfaceType::Enum>(device.productID);
        const auto subType = static_cast<ZData::InterfaceSubType::Enum>(device.subType);
        // The cast gives null both when no interface was made and when the one returned is not
        // wireless; either way the device is skipped below.
        auto* iface = dynamic_cast<BLEInterface*>(AddInterfaceIfNotExists(type, subType, device.address));
        // A waiting interface adopted for another device is not this one's.
        if (iface != nullptr && !iface->GetPeerAddress().isEmpty())
            iface = dynamic_cast<BLEInterface*>(AddInterface(type, subType));
        if (iface == nullptr)
            continue;
        // Counted only once there is an interface, so a device that got none does not use up the
        // allowance.
        ++adopted;
        // Set before connecting, so a second entry with the same address in this list is already
        // recognised by WirelessInterfaceForAddress.
        iface->SetPeerAddress(device.address);
        iface->ConnectToHardware(device.name);
    }
}

// An interface still waiting for a device has an empty address, so an empty argument would match
// it. CheckBLEDevices filters empty addresses out before it asks.
BLEInterface* KavriHardware::WirelessInterfaceForAddress(const QString& address) const
{
    for (KavriInterface* iface : mInterfaces)
    {
        auto* wireless = dynamic_cast<BLEInterface*>(iface);
        if (wireless != nullptr && wireless->GetPeerAddress() == address)
            return wireless;
    }
    return nullptr;
}

// Lets the interfaces deliver their data, then moves the burst along: it starts on the first poll
// that finds the trigger fired and ends on the first poll where no active sensor is still
// collecting.
void KavriHardware::PollForData()
{
    if (!mIsSampling)
        return;
    QMutexLocker lock(&mHardwareMutex);
    const QVector<KavriInterface*> interfaces = mInterfaces;
    for (KavriInterface* iface : interfaces)
        iface->PollForData();
    KavriMeasurementVector measurements;
    GetAllMeasurements(measurements);
    if (mTriggerState.IsTriggered() && !mTriggerState.IsBurstStarted())
    {
        // Set before the events are raised, so the start is announced once for each burst.
        mTriggerState.SetBurstStarted(true);
        // BurstStarted goes out for the enabled measurements before any OnTrigger, so listeners
        // hear of the burst before a measurement acts on it.
        for (KavriMeasurement* measurement : measurements)
        {
            if (!measurement->IsDataStreamEnabled())
                continue;
            Vorlan::MeasurementEventArgs args(measurement);
            measurement->BurstStarted.Raise(*this, args);
        }
        for (KavriMeasurement* measurement : measurements)
            measurement->OnTrigger();
    }
    if (!mTriggerState.IsBurstStarted())
        return;
    KavriSensorVector sensors;
    GetAllSensors(sensors);
    // One sensor that is connected, on and unfinished keeps the burst open. With no such sensor
    // the burst ends in the same poll.
    for (KavriSensor* sensor : sensors)
        if (sensor->IsSensorConnected() && sensor->IsSensorEnabledAndOn() && !sensor->IsBurstDone())
            return;
    for (KavriMeasurement* measurement : measurements)
    {
        if (!measurement->IsDataStreamEnabled())
            continue;
        Vorlan::MeasurementEventArgs args(measurement);
        measurement->BurstDone.Raise(*this, args);
    }
    BurstStopped.Raise(*this, 0);
    // Read once before stopping, so the stop and the restart below follow the same decision
    // whatever StopSampling does to the trigger state.
    const bool repeat = !mTriggerState.IsOneShot();
    if (repeat)
        mTriggerState.SetRestarting(true);
    // mHardwareMutex is still held, so neither StopSampling nor StartSampling may lock it.
    StopSampling(false, false);
    if (repeat)
    {
        StartSampling(false);
        mTriggerState.SetRestarting(false);
    }
}

void KavriHardware::Sleep()
{
    if (IsInBackground())
        return;
    StopSampling(false, false);
    for (KavriInterface* iface : mInterfaces)
        iface->Sleep();
    mBLEServices->Sleep();
    if (mUseTimers && mConnectionTimer)
    {
        // The connection timer now ticks once per background keep-alive; the data timer has
        // nothing to do, as sampling was stopped above.
        mConnectionTimer->Start(static_cast<int>(kBackgroundKeepAliveMs));
        mDataTimer->Stop();
    }
    QMutexLocker background(&mBackgroundMutex);
    mIsInBackground = true;
    mBackgroundActivity = true;
    const uint64_t now = mClock->TickCountMs();
    mBackgroundDeadline = now + kBackgroundActivityMs;
    // Makes a keep-alive due at once. Both background flags are already set, so KeepAliveLocked
    // sends it and schedules the next one 240000 ms later rather than 15000.
    mNextKeepAlive = now;
    KeepAliveLocked();
}

void KavriHardware::Resume()
{
    if (!IsInBackground())
        return;
    for (KavriInterface* iface : mInterfaces)
        iface->Resume();
    mBLEServices->Resume();
    {
        QMutexLocker background(&mBackgroundMutex);
        mNextKeepAlive = mClock->TickCountMs() + kKeepAliveMs;
        // In timer mode this stops both timers, so they can only be restarted after it.
        DoBackgroundActivityFinish();
        // Cleared under the mutex and before the wake-up; the idle thread would otherwise find the
        // background state unchanged and wait again.
        mIsInBackground = false;
        mBackgroundCondition.wakeAll();
    }
    if (mUseTimers && mConnectionTimer)
    {
        // Gives the interval again, because Sleep changed it to the long one.
        mConnectionTimer->Start(kConnectionPollMs);
        mDataTimer->Start();
    }
}

// Runs with mBackgroundMutex held, so handlers of the event must not call anything that locks it,
// such as IsInBackground or KeepAlive. Clearing the flag first makes a second call do nothing, and
// the event is raised once per sleep.
void KavriHardware::DoBackgroundActivityFinish()
{
    if (!mBackgroundActivity)
        return;
    mBackgroundActivity = false;
    mBackgroundDeadline = 0;
    BackgroundActivityFinished.Raise(*this);
    if (mUseTimers && mConnectionTimer)
    {
        mConnectionTimer->Stop();
        mDataTimer->Stop();
    }
}

// Takes mBackgroundMutex, so it must not be called by code that already holds it; Sleep and Resume
// ask before they lock.
bool KavriHardware::IsInBackground()
{
    QMutexLocker background(&mBackgroundMutex);
    return mIsInBackground;
}

bool KavriHardware::IsActiveInBackground()
{
    QMutexLocker background(&mBackgroundMutex);
    return mIsInBackground && mBackgroundActivity;
}

bool KavriHardware::ReservedQuery()
{
    return false;
}

bool KavriHardware::ReservedQuery2()
{
    return false;
}

void KavriHardware::ReservedAction() {}

Vorlan::IFrameMode* KavriHardware::GetFrameMode()
{
    // The same object that PollForData reads, so a change made through it takes effect at the next
    // data poll.
    return &mTriggerState;
}

void KavriHardware::SetDataDeliverySuspended(bool suspended)
{
    mDataDeliverySuspended = suspended;
}

void KavriHardware::SetOpenFileConfiguration(bool openingFile, bool flag)
{
    // While this is true connection polls return at once, so every use needs a later
    // ClearOpenSaveFileConfiguration or devices are no longer picked up.
    mOpeningFile = openingFile;
    mFileConfigurationFlag = flag;
}

void KavriHardware::ClearOpenSaveFileConfiguration()
{
    mOpeningFile = false;
    mFileConfigurationFlag = false;
}

void KavriHardware::SetConnectedViaUSBString(const QString& text)
{
    mConnectedViaUSBString = text;
}

void KavriHardware::SetDisconnectedString(const QString& text)
{
    mDisonnectedString = text;
}

void KavriHardware::SetGlidegateFormatString(const QString& text)
{
    mGlidegateFormatString = text;
}

QString KavriHardware::GetConnectedViaUSBString()
{
    return mConnectedViaUSBString;
}

QString KavriHardware::GetDisconnectedString()
{
    return mDisonnectedString;
}

QString KavriHardware::GetGlidegateFormatString()
{
    return mGlidegateFormatString;
}

IDerivativeSettings& KavriHardware::GetDerivativeSettings()
{
    return mDerivativeSettings;
}

// Copies through the interface, as the other object may be of another class. Just the algorithm,
// the span and the adaptive flag carry over.
void KavriHardware::SetDerivativeSettings(const IDerivativeSettings& other)
{
    mDerivativeSettings.SetAlgorithm(other.GetAlgorithm());
    mDerivativeSettings.SetSpan(other.GetSpan());
    mDerivativeSettings.SetIsAdaptive(other.GetIsAdaptive());
}
