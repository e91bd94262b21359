/*
 * Drives the dongle over a serial port and turns its packets into a list of devices. The receive
 * thread queues events, and answers meant for listeners, for the event thread; it dispatches other
 * responses itself, and each response releases the command waiting in SendCommand. StartScan
 * creates both threads and waits for the port to open. Scan reports then create or refresh
 * devices, and later events are passed to the device they concern. A third thread scans actively
 * for a limited time once the heart-rate strap is listed. mStop ends the first two threads, and
 * whoever sets it must also wake the event thread.
 */
#include "BLEDScanner.h"

#include "BLEAdvertisement.h"
#include "BLEClock.h"
#include "BLEDDevice.h"
#include "BgApiCommands.h"
#include "BgApiDispatcher.h"
#include "SerialPort.h"

#include <QDebug>
#include <QMutexLocker>

namespace
{
QMutex sInstanceMutex;
std::unique_ptr<BLEDScanner> sInstance;

bool IsAttClientEvent(const QByteArray& packet, int number)
{
    // The size is checked before the header is read: byte 0 holds the event bit, byte 2 the class
    // and byte 3 the number within the class.
    return packet.size() >= BgApiCommands::kHeaderSize &&
           (uchar(packet[0]) & BgApiCommands::kEventBit) != 0 && packet[2] == BgApiCommands::AttClientClass &&
           packet[3] == number;
}

// The connection byte that leads every attclient event's payload.
int ConnectionOf(const QByteArray& packet)
{
    return packet.size() > BgApiCommands::kHeaderSize ? uchar(packet[BgApiCommands::kHeaderSize]) : -1;
}
} // namespace

BLEDScanner* BLEDScanner::GetInstance()
{
    QMutexLocker lock(&sInstanceMutex);
    if (!sInstance)
        sInstance = std::make_unique<BLEDScanner>();
    // The pointer stays owned by sInstance and is valid only until FreeInstance.
    return sInstance.get();
}

void BLEDScanner::FreeInstance()
{
    // Declared outside the locked block, so that the destructor, which waits for threads, runs
    // after sInstanceMutex has been released.
    std::unique_ptr<BLEDScanner> scanner;
    {
        QMutexLocker lock(&sInstanceMutex);
        scanner = std::move(sInstance);
    }
}

BLEDScanner::BLEDScanner() : mPort(std::make_unique<SerialPort>()) {}

BLEDScanner::~BLEDScanner()
{
    // Devices go first, while the port is open and the receive thread still runs, because their
    // disconnect commands need both.
    DeviceList devices = TakeAllDevices();
    for (const std::shared_ptr<IBLEDevice>& device : devices)
        device->Disconnect();
    DropDevices(devices);
    // The event thread starts the active scan, whose commands fail at once on a closed port.
    StopThreads();
    mPort->ClosePort();
    StopActiveScan();
    // StopActiveScan gives up after a limited wait, but the thread uses this object and must have
    // ended before the members go.
    if (mActiveScanThread)
        mActiveScanThread->wait();
}

void BLEDScanner::StopThreads()
{
    // Set before the wake-ups, so that a woken thread finds it and leaves its loop.
    mStop = true;
    WakeEventThread();
    ReleaseResponseWaiter();
    for (QThread* thread : {mEventThread.get(), mRecvThread.get()})
    {
        if (thread == nullptr)
            continue;
        if (!thread->wait(kThreadStopWaitMs))
        {
            qDebug("BLEDScanner: waiting for a thread that does not stop");
            // The limit above only decides when to log; destroying a QThread that still runs would
            // be fatal, so this wait has no end.
            thread->wait();
        }
    }
}

bool BLEDScanner::StartScan()
{
    const QString portName = SerialPort::GetBluegigaSerialPortName();
    qDebug().noquote() << QStringLiteral("Dongle serial port name: ") + portName;
    if (portName.isEmpty())
        return false;
    // Must be reset before the threads are created, or they would end at once.
    mStop = false;
    if (!mEventThread || !mEventThread->isRunning())
    {
        // The event thread can end before the receive thread, which may still be using the port
        // and must not be replaced while it runs.
        if (mRecvThread)
            mRecvThread->wait();
        mPortName = portName;
        // Discards the result of an earlier opening, which the wait below would otherwise take for
        // the new one.
        SetPortState(PortPending);
        mRecvThread.reset(QThread::create([this, portName] { RecvThreadProc(portName); }));
        mEventThread.reset(QThread::create([this] { EventThreadProc(); }));
        mRecvThread->start(QThread::TimeCriticalPriority);
        mEventThread->start(QThread::TimeCriticalPriority);
    }
    if (IsScanning())
        return true;
    ZBLEScanner::StartScan();

    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    PortState state = PortPending;
    {
        QMutexLocker lock(&mPortStateMutex);
        const uint64_t deadline = clock->NowMs() + kPortOpenWaitMs;
        // RecvThreadProc opens the port on its own thread and reports through SetPortState; a port
        // still pending at the deadline counts as failed.
        while (mPortState == PortPending && clock->NowMs() < deadline)
            clock->WaitUntil(mPortStateChanged, mPortStateMutex, deadline);
        state = mPortState;
    }
    if (state == PortOpen)
    {
        mHeartRateSeen = false;
        // The last argument asks for a passive scan; ActiveScanThreadProc passes true for an
        // active one.
        SendCommand(BgApiCommands::GapSetScanParameters(kScanInterval, kScanWindow, false));
        SendCommand(BgApiCommands::GapDiscover(BgApiCommands::kGenericDiscovery));
        return true;
    }
    qDebug("BLEDScanner::StartScan: Failed to open BLED device");
    // Also ends a receive thread that opens the port only after the deadline.
    mStop = true;
    mScanning = false;
    WakeEventThread();
    return false;
}

bool BLEDScanner::StopScan()
{
    if (!IsScanning())
        return true;
    // The active scan begins discovery again when it ends if IsScanning still holds, so the base
    // class is stopped before it, and the dongle's procedure is ended last.
    ZBLEScanner::StopScan();
    StopActiveScan();
    SendCommand(BgApiCommands::GapEndProcedure());
    return true;
}

void BLEDScanner::StopActiveScan()
{
    std::shared_ptr<QThread> thread;
    {
        QMutexLocker lock(&mActiveScanMutex);
        // Changed under the mutex with which the scan thread tests the count, so that the wake-up
        // cannot fall between its test and its wait.
        mActiveScanCount = 0;
        mActiveScanWake.wakeAll();
        // The shared pointer keeps the thread object alive if OnScanResponse replaces it
        // meanwhile. The wait itself runs unlocked, because the thread needs the mutex to leave
        // its own wait.
        thread = mActiveScanThread;
    }
    if (thread && !thread->wait(kActiveScanStopWaitMs))
        qDebug("BLEDScanner: the active scan is still ending");
}

bool BLEDScanner::DoSyncAdvert(const QString& name)
{
    const QByteArray text = name.toUtf8();
    QByteArray data;
    // The length covers the type byte, the name and one digit: a two-letter name gives 4.
    data.append(char(text.size() + 2))
        .append(char(BLEAdvertisement::kCompleteLocalName))
        .append(text)
        .append('0');
    SendCommand(BgApiCommands::GapSetAdvData(BgApiCommands::kAdvertisingData, data));
    SendCommand(BgApiCommands::GapSetAdvParameters(kAdvertisingInterval, kAdvertisingInterval,
                                                   kAllAdvertisingChannels));
    SendCommand(BgApiCommands::GapSetMode(BgApiCommands::kUserDataMode, BgApiCommands::kNotConnectable));
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    for (int digit = 0; digit < kSyncAdvertDigits; ++digit)
    {
        // Only the last byte changes, so the name goes out followed by 0, then 1 and so on. The
        // caller is blocked for kSyncAdvertMs per digit, besides the commands.
        data[data.size() - 1] = char('0' + digit);
        SendCommand(BgApiCommands::GapSetAdvData(BgApiCommands::kAdvertisingData, data));
        clock->SleepMs(kSyncAdvertMs);
    }
    SendCommand(BgApiCommands::GapSetMode(BgApiCommands::kNonDiscoverable, BgApiCommands::kNotConnectable));
    return true;
}

std::shared_ptr<BLEDDevice> BLEDScanner::FindBLEDevice(const QByteArray& address) const
{
    // The casts need every listed device to be a BLEDDevice, which is what OnScanResponse adds.
    return std::static_pointer_cast<BLEDDevice>(FindDevice(
        [&](IBLEDevice& device) { return static_cast<BLEDDevice&>(device).Address() == address; }));
}

std::shared_ptr<BLEDDevice> BLEDScanner::FindBLEDevice(int connection) const
{
    return std::static_pointer_cast<BLEDDevice>(
        FindDevice([&](IBLEDevice& device)
                   { return static_cast<BLEDDevice&>(device).ConnectionHandle() == connection; }));
}

bool BLEDScanner::SendCommand(const QByteArray& packet)
{
    if (packet.isEmpty())
        return false;
    // Held until the response or the timeout, because a response is not matched to its command:
    // only one may be outstanding.
    QMutexLocker command(&mCommandMutex);
    // Without the receive thread no response can come.
    if (mStop || !mPort->IsPortOpen())
        return false;
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    const uint64_t deadline = clock->NowMs() + kResponseWaitMs;
    {
        QMutexLocker lock(&mResponseMutex);
        // Set before writing, since the response can arrive before this thread begins to wait.
        mAwaitingResponse = true;
    }
    if (!mPort->WriteData(packet.constData(), packet.size()))
    {
        ReleaseResponseWaiter();
        return false;
    }
    QMutexLocker lock(&mResponseMutex);
    // The deadline was taken before the write, so the time spent writing counts towards it.
    while (mAwaitingResponse && clock->NowMs() < deadline)
        clock->WaitUntil(mResponseWait, mResponseMutex, deadline);
    if (!mAwaitingResponse)
        return true;
    qDebug("BLEDScanner::BgLibOutput: Timed out waiting for response");
    mAwaitingResponse = false;
    return false;
}

// A completion is moved ahead of unrelated events, so that a waiting Connect is not held up by a
// backlog, but stays behind the discovery results of its own connection, which Connect reads on
// waking. Other packets keep their order of arrival.
void BLEDScanner::QueueEvent(std::deque<QByteArray>& queue, const QByteArray& packet)
{
    if (!IsAttClientEvent(packet, BgApiCommands::kProcedureCompletedEvt))
    {
        queue.push_back(packet);
        return;
    }
    const int connection = ConnectionOf(packet);
    // Without queued results for this connection the completion goes to the front. With a scan
    // report, a group for connection 1 and a value queued, a completion for 1 is inserted between
    // the group and the value.
    auto at = queue.begin();
    for (auto it = queue.begin(); it != queue.end(); ++it)
    {
        const bool discovery = IsAttClientEvent(*it, BgApiCommands::kGroupFoundEvt) ||
                               IsAttClientEvent(*it, BgApiCommands::kInformationFoundEvt);
        if (discovery && ConnectionOf(*it) == connection)
            at = std::next(it);
    }
    queue.insert(at, packet);
}

void BLEDScanner::SetPortState(PortState state)
{
    QMutexLocker lock(&mPortStateMutex);
    mPortState = state;
    mPortStateChanged.wakeAll();
}

void BLEDScanner::ReleaseResponseWaiter()
{
    QMutexLocker lock(&mResponseMutex);
    mAwaitingResponse = false;
    mResponseWait.wakeAll();
}

void BLEDScanner::WakeEventThread()
{
    // The event thread tests mStop under this mutex, so a stop set before this call is either seen
    // by it or followed by this wake-up.
    QMutexLocker lock(&mEventMutex);
    mEventWait.wakeAll();
}

BLEDScanner::ReadResult BLEDScanner::ReadExactly(unsigned char* buffer, int length)
{
    int got = 0;
    // The port may deliver fewer bytes than asked for: if 1 of 4 arrives, the next read asks for 3
    // and stores them behind it. An empty read only leads to another look at mStop.
    while (got < length)
    {
        if (mStop)
            return ReadStopped;
        int count = 0;
        if (!mPort->ReadData(buffer + got, length - got, &count, 0))
            return ReadFailed;
        got += count;
    }
    return ReadDone;
}

void BLEDScanner::RecvThreadProc(const QString& portName)
{
    if (!mPort->OpenPort(portName))
    {
        qDebug("BLEDScanner::run: Could not open serial port %s", qPrintable(portName));
        // Each failure has to be reported, or StartScan would wait until its deadline.
        SetPortState(PortClosed);
        return;
    }
    if (!mPort->SetParams(kBaudRate, ISerialPort::NoParity, 8, 1))
    {
        qDebug("BLEDScanner::run: Could not set baud rate");
        mPort->ClosePort();
        SetPortState(PortClosed);
        return;
    }
    SetPortState(PortOpen);
    while (!mStop)
    {
        ReadResult result = ReadExactly(mReceiveBuffer, BgApiCommands::kHeaderSize);
        // Byte 1 of the header is the payload length; at zero the second read finishes without
        // touching the port.
        if (result == ReadDone)
            result = ReadExactly(mReceiveBuffer + BgApiCommands::kHeaderSize, mReceiveBuffer[1]);
        if (result == ReadStopped)
            return;
        if (result == ReadFailed)
        {
            FailPort();
            return;
        }
        const int length = BgApiCommands::kHeaderSize + mReceiveBuffer[1];
        const QByteArray packet(reinterpret_cast<const char*>(mReceiveBuffer), length);
        const bool event = BgApiDispatcher::IsEvent(mReceiveBuffer, length);
        // Answers that reach a device's listener run on the event thread with the events, so that a
        // listener never holds up this thread, which the waiting command needs.
        if (event || BgApiDispatcher::IsListenerResponse(mReceiveBuffer, length))
        {
            QMutexLocker lock(&mEventMutex);
            QueueEvent(mEventQueue, packet);
            mEventWait.wakeAll();
        }
        else if (BgApiDispatcher::Dispatch(mReceiveBuffer, length, *this) == BgApiDispatcher::Unknown)
        {
            qDebug("Warning: Message not found:%d:%d", mReceiveBuffer[2], mReceiveBuffer[3]);
        }
        // Released only after the response has been dispatched or queued. Events come unasked and
        // must not pass for the answer to a command.
        if (!event)
            ReleaseResponseWaiter();
    }
}

void BLEDScanner::FailPort()
{
    qDebug("BLEDScanner::ReadNextPacket: read data failed");
    // The port is closed and mStop set before the devices are told, so that commands sent by their
    // listeners fail at once instead of waiting for an answer.
    mPort->ClosePort();
    mStop = true;
    mScanning = false;
    SetPortState(PortClosed);
    WakeEventThread();
    // A thread inside BLEDDevice::Send holds that device's host mutex until its wait ends, so it
    // is released before the devices are dealt with.
    ReleaseResponseWaiter();
    DeviceList devices = TakeAllDevices();
    for (const std::shared_ptr<IBLEDevice>& device : devices)
        static_cast<BLEDDevice&>(*device).OnSerialPortError(IBLEDeviceEvents::kPortFailed);
    DropDevices(devices);
}

void BLEDScanner::EventThreadProc()
{
    for (;;)
    {
        QByteArray packet;
        {
            QMutexLocker lock(&mEventMutex);
            // This wait has no time limit, so whoever queues a packet or sets mStop has to wake
            // it.
            while (mEventQueue.empty() && !mStop)
                mEventWait.wait(&mEventMutex);
            if (mStop)
            {
                // Events left over would otherwise be handled in the next session, after a new
                // StartScan.
                mEventQueue.clear();
                return;
            }
            packet = mEventQueue.front();
            mEventQueue.pop_front();
        }
        // Dispatched without the lock, so that the receive thread can go on queueing while a
        // handler or listener runs.
        const auto* bytes = reinterpret_cast<const unsigned char*>(packet.constData());
        if (BgApiDispatcher::Dispatch(bytes, packet.size(), *this) != BgApiDispatcher::Unknown)
            continue;
        if (BgApiDispatcher::IsEvent(bytes, packet.size()))
            qDebug("Warning: Event not found:%d:%d", bytes[2], bytes[3]);
        else
            qDebug("Warning: Message not found:%d:%d", bytes[2], bytes[3]);
    }
}

void BLEDScanner::ActiveScanThreadProc()
{
    if (IsScanning())
    {
        qDebug("Start active scan");
        // Discovery is ended and begun again around the change of scan parameters.
        SendCommand(BgApiCommands::GapEndProcedure());
        SendCommand(BgApiCommands::GapSetScanParameters(kScanInterval, kScanWindow, true));
        SendCommand(BgApiCommands::GapDiscover(BgApiCommands::kGenericDiscovery));
    }
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    // fetch_sub returns the count before the step. From 3, the loop waits with 2 and then 1 left,
    // passes 0 without waiting and ends at the next test. StopActiveScan sets the count to 0,
    // which ends both loops.
    while (mActiveScanCount.fetch_sub(1) >= 1)
    {
        QMutexLocker lock(&mActiveScanMutex);
        const uint64_t deadline = clock->NowMs() + kActiveScanStepMs;
        while (mActiveScanCount > 0 && clock->NowMs() < deadline)
            clock->WaitUntil(mActiveScanWake, mActiveScanMutex, deadline);
    }
    qDebug("Stop active scan");
    SendCommand(BgApiCommands::GapEndProcedure());
    SendCommand(BgApiCommands::GapSetScanParameters(kScanInterval, kScanWindow, false));
    // After StopScan discovery must stay off, so the passive scan resumes only while scanning is
    // still wanted.
    if (IsScanning())
        SendCommand(BgApiCommands::GapDiscover(BgApiCommands::kGenericDiscovery));
}

void BLEDScanner::OnSystemBoot()
{
    // A dongle that has reset answers nothing that was sent before.
    ReleaseResponseWaiter();
}

void BLEDScanner::OnScanResponse(const ScanResponse& event)
{
    const BLEAdvertisement advert = BLEAdvertisement::Parse(
        reinterpret_cast<const unsigned char*>(event.data.constData()), event.data.size());
    if (!advert.mAccepted)
        return;
    if (advert.mHeartRateSeen)
        mHeartRateSeen = true;
    // The flag lasts for the whole scan, so any accepted advertisement can start or stop the
    // active scan, not only the strap's. A strap seen for the first time is listed at the end of
    // this method, so the active scan starts with a later report.
    if (mHeartRateSeen)
    {
        const QString strap = QLatin1String(BLEAdvertisement::kHeartRateName);
        const bool listed =
            FindDevice([&](IBLEDevice& device) { return device.GetName() == strap; }) != nullptr;
        QMutexLocker lock(&mActiveScanMutex);
        const bool running = mActiveScanThread && mActiveScanThread->isRunning();
        if (running && !listed)
        {
            // The strap has left the list, so the countdown is cut short without waiting for the
            // thread here.
            mActiveScanCount = 0;
            mActiveScanWake.wakeAll();
        }
        else if (!running && listed)
        {
            // Set before the thread starts, because its loop reads the count to decide whether to
            // go on.
            mActiveScanCount = kActiveScanSeconds;
            if (mActiveScanThread)
                mActiveScanThread->wait();
            mActiveScanThread.reset(QThread::create([this] { ActiveScanThreadProc(); }));
            mActiveScanThread->start(QThread::TimeCriticalPriority);
        }
    }

    const uint64_t now = BLEClock::Instance()->NowMs();
    // For a known device even an unnamed advertisement renews the time last seen; the name and
    // status change only when a name was accepted.
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.sender))
    {
        device->mLastSeenMs = now;
        if (advert.mNamed)
        {
            device->mSubType = advert.mSubType;
            device->mStatusFlagA = advert.mStatusFlagA;
            device->mStatusFlagB = advert.mStatusFlagB;
            device->SetName(advert.mName);
        }
        // The signal strength is updated only together with a transmit power, whereas a new device
        // without one starts with 0.
        if (advert.mHasTxPower)
            device->SetRSSI(event.rssi, advert.mTxPower);
        return;
    }
    // Only an accepted name makes an unknown sender a device.
    if (!advert.mNamed)
        return;
    auto device = std::make_shared<BLEDDevice>(this, event.sender, event.addressType == 0);
    device->SetName(advert.mName);
    device->mInterfaceType = advert.mInterfaceType;
    device->mSubType = advert.mSubType;
    device->mStatusFlagA = advert.mStatusFlagA;
    device->mStatusFlagB = advert.mStatusFlagB;
    device->mLastSeenMs = now;
    device->mExpiryMs = IBLEDevice::kScannedExpiryMs;
    device->SetRSSI(event.rssi, advert.mHasTxPower ? advert.mTxPower : 0);
    // Added last, so that the list does not show a device that is only half filled in.
    AddDevice(device);
}

void BLEDScanner::OnConnectionStatus(const ConnectionStatus& event)
{
    // Looked up by address, because the device learns its connection handle only from this event;
    // the later events are matched by that handle.
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.address))
        device->OnConnectionStatus(event.connection, event.flags);
}

void BLEDScanner::OnDisconnected(const Disconnected& event)
{
    const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.connection);
    if (!device)
        return;
    // The lookup has to come first, since this call clears the handle it relies on. The shared
    // pointer keeps the device alive through the removal.
    device->OnDisconnected(event.reason);
    // A device closed from this side, or one whose connection was not established, stays listed
    // and can be connected again.
    if (event.reason != kReasonLocalHost && event.reason != kReasonFailedToEstablish)
        RemoveDevice(device.get());
}

void BLEDScanner::OnGroupFound(const GroupFound& event)
{
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.connection))
        device->OnGroupFound(event.first, event.last, event.uuid);
}

void BLEDScanner::OnInformationFound(const InformationFound& event)
{
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.connection))
        device->OnInformationFound(event.handle, event.uuid);
}

void BLEDScanner::OnProcedureCompleted(const ProcedureCompleted& event)
{
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.connection))
        device->OnProcedureCompleted();
}

void BLEDScanner::OnAttributeValue(const AttributeValue& event)
{
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(event.connection))
        device->OnAttributeValue(event.handle, event.value);
}

void BLEDScanner::OnReadByHandleResult(const AttributeResult& response)
{
    if (const std::shared_ptr<BLEDDevice> device = FindBLEDevice(response.connection))
        device->OnAttributeResult(response.result);
}

void BLEDScanner::OnAttributeWriteResult(const AttributeResult& response)
{
    // Both answers carry a connection and a result, and a failure reaches the listener as an error
    // in the same way.
    OnReadByHandleResult(response);
}
