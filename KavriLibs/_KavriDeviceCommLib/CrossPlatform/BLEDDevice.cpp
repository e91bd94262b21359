/*
 * Turns the calls of a BLE device into dongle commands and waits for the events that answer them.
 * Connect sends a command, then sleeps until the scanner's event thread reports that the procedure
 * has ended; connecting, service discovery and characteristic discovery follow one another this
 * way. Connect must therefore not run on the event thread, which has to deliver what it waits for.
 * The handles gathered are what reads, writes and notifications look up later. mHostMutex guards
 * the scanner pointer, mListMutex the two lists and mProcedureMutex the completion flag.
 */
#include "BLEDDevice.h"

#include "BLEClock.h"
#include "BLEDScanner.h"
#include "BgApiCommands.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace
{
// The dongle's UUID bytes come least significant first; identifiers read them the other way round.
QByteArray Reversed(const QByteArray& bytes)
{
    QByteArray reversed(bytes);
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

const char kNotificationsOn[] = {0x01, 0x00};
const char kNotificationsOff[] = {0x00, 0x00};
} // namespace

BLEDDevice::BLEDDevice(BLEDScanner* scanner, const QByteArray& address, bool publicAddress)
    : mAddress(address), mPublicAddress(publicAddress), mHost(scanner)
{
}

BLEDDevice::~BLEDDevice()
{
    Disconnect();
}

bool BLEDDevice::Send(const QByteArray& packet)
{
    // Held for the whole command, so DetachFromScanner cannot return while the scanner is still in
    // use here.
    QMutexLocker lock(&mHostMutex);
    return mHost != nullptr && mHost->SendCommand(packet);
}

bool BLEDDevice::HostIsScanning()
{
    QMutexLocker lock(&mHostMutex);
    return mHost != nullptr && mHost->IsScanning();
}

void BLEDDevice::DetachFromScanner()
{
    QMutexLocker lock(&mHostMutex);
    mHost = nullptr;
}

void BLEDDevice::ClearProcedure()
{
    // Must run before the command is sent: the completion may arrive before the wait begins, and
    // clearing the flag later would lose it.
    QMutexLocker lock(&mProcedureMutex);
    mDone = false;
}

bool BLEDDevice::WaitForProcedure()
{
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    QMutexLocker lock(&mProcedureMutex);
    const uint64_t deadline = clock->NowMs() + kProcedureWaitMs;
    // The flag is tested first, so a procedure that has already ended returns true without
    // waiting.
    while (!mDone && clock->NowMs() < deadline)
        clock->WaitUntil(mProcedureDone, mProcedureMutex, deadline);
    return mDone;
}

void BLEDDevice::RestartScan(bool wasScanning)
{
    // A connection attempt stops the dongle's scan.
    if (!wasScanning)
        return;
    Send(BgApiCommands::GapEndProcedure());
    Send(BgApiCommands::GapDiscover(BgApiCommands::kGenericDiscovery));
}

// The timeout argument is not used: each wait has its own limit of kProcedureWaitMs. A first
// connection to a device with two wanted services makes four waits, up to 12 seconds in all
// besides the commands.
bool BLEDDevice::Connect(int)
{
    if (mConnection == kNoConnection)
    {
        const bool wasScanning = HostIsScanning();
        ClearProcedure();
        Send(BgApiCommands::GapConnectDirect(mAddress, mPublicAddress ? 0 : 1, kMinConnectionInterval,
                                             kMaxConnectionInterval, kSupervisionTimeout, kSlaveLatency));
        if (!WaitForProcedure())
        {
            qDebug("Timed out waiting for connection");
            RestartScan(wasScanning);
            return false;
        }
        QVector<Service> services;
        {
            QMutexLocker lock(&mListMutex);
            services = mServices;
        }
        // Services stay listed after a disconnection, so a reconnection goes on with the known
        // handles and skips discovery.
        if (services.isEmpty())
        {
            ClearProcedure();
            Send(BgApiCommands::AttClientReadByGroupType(mConnection, 1, 0xFFFF,
                                                         BgApiCommands::kPrimaryServiceUuid));
            if (!WaitForProcedure())
            {
                qDebug("Timed out waiting for service discovery");
                RestartScan(wasScanning);
                return false;
            }
            {
                QMutexLocker lock(&mListMutex);
                services = mServices;
            }
            // Works on a copy, because OnInformationFound needs mListMutex while this thread
            // waits.
            for (const Service& service : services)
            {
                // Each service is a procedure with a completion of its own.
                ClearProcedure();
                Send(BgApiCommands::AttClientFindInformation(mConnection, service.first, service.last));
                if (!WaitForProcedure())
                {
                    qDebug("Timed out waiting for characteristic discovery");
                    RestartScan(wasScanning);
                    return false;
                }
            }
            mDiscovered = true;
        }
        // The connection procedure has ended by itself, so no GapEndProcedure is needed as in
        // RestartScan.
        if (wasScanning)
            Send(BgApiCommands::GapDiscover(BgApiCommands::kGenericDiscovery));
    }
    mConnected = true;
    mLastSeenMs = Now();
    return true;
}

bool BLEDDevice::Disconnect()
{
    if (mConnection != kNoConnection)
        Send(BgApiCommands::ConnectionDisconnect(mConnection));
    // Drops at once, while the handle stays until the dongle reports the disconnection;
    // IsConnected needs both.
    mConnected = false;
    mLastSeenMs = Now();
    return true;
}

bool BLEDDevice::IsConnected()
{
    return mConnection != kNoConnection && mConnected;
}

bool BLEDDevice::FindValueHandle(int id, int& handle) const
{
    QMutexLocker lock(&mListMutex);
    for (const Characteristic& characteristic : mCharacteristics)
    {
        if (characteristic.id == id)
        {
            handle = characteristic.handle;
            return true;
        }
    }
    return false;
}

bool BLEDDevice::EnableNotifications(int characteristicId, bool enable)
{
    int handle = 0;
    if (!FindValueHandle(characteristicId, handle) || mConnection == kNoConnection)
        return false;
    // The client configuration descriptor follows the value.
    const QByteArray value = enable ? QByteArray(kNotificationsOn, 2) : QByteArray(kNotificationsOff, 2);
    // A value at handle 20 has its descriptor written at 21.
    return Send(BgApiCommands::AttClientAttributeWrite(mConnection, handle + 1, value));
}

bool BLEDDevice::SendData(int characteristicId, const void* data, int length, bool)
{
    int handle = 0;
    // QByteArray would take a negative length as a request to measure a terminated string, so it
    // is refused here.
    if (!FindValueHandle(characteristicId, handle) || mConnection == kNoConnection || length < 0)
        return false;
    return Send(BgApiCommands::AttClientAttributeWrite(mConnection, handle,
                                                       QByteArray(static_cast<const char*>(data), length)));
}

bool BLEDDevice::RecvData(int characteristicId, int)
{
    int handle = 0;
    if (!FindValueHandle(characteristicId, handle) || mConnection == kNoConnection)
        return false;
    // The value is not returned here: it arrives later in OnAttributeValue, which hands it to the
    // listener.
    return Send(BgApiCommands::AttClientReadByHandle(mConnection, handle));
}

QString BLEDDevice::GetPeerAddress() const
{
    QStringList parts;
    // The last byte comes first, as two digits: 0x0A gives "0A". The uchar cast keeps bytes from
    // 0x80 up from turning negative.
    for (int i = mAddress.size() - 1; i >= 0; --i)
        parts.append(QStringLiteral("%1").arg(uchar(mAddress[i]), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(':'));
}

BLEDeviceInfo BLEDDevice::Describe()
{
    BLEDeviceInfo info = IBLEDevice::Describe();
    info.mConnected = IsConnected();
    QMutexLocker lock(&mListMutex);
    info.mServiceIds = IdsOf(mServices);
    info.mCharacteristicIds = IdsOf(mCharacteristics);
    return info;
}

bool BLEDDevice::IsWantedCharacteristic(int id, const QByteArray& uuid)
{
    if (id == kHeartRateMeasurement || id == kBalanceCharacteristic)
        return true;
    // The maker's bytes are looked for only in 128-bit UUIDs, and lead them only once the bytes
    // have been reversed.
    return uuid.size() == 16 && uchar(uuid[0]) == kMakerUuidByte &&
           uchar(uuid[1]) == kMakerCharacteristicByte;
}

void BLEDDevice::OnConnectionStatus(int connection, int flags)
{
    // Stored before the flag is set, so that Connect wakes with a valid handle.
    mConnection = connection;
    QMutexLocker lock(&mProcedureMutex);
    const int connected = kStatusConnected | kStatusCompleted;
    // Both bits are needed: flags of 0x05 end the wait, 0x01 alone does not.
    if (!mDone && (flags & connected) == connected)
    {
        mDone = true;
        mProcedureDone.wakeAll();
    }
}

void BLEDDevice::OnDisconnected(int reason)
{
    // Cleared before the listener is told, so that a listener asking IsConnected gets false.
    mConnection = kNoConnection;
    mConnected = false;
    const int reported = reason == BLEDScanner::kReasonLocalHost ? IBLEDeviceEvents::kClosedByHost : reason;
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnDisconnected(reported); });
}

void BLEDDevice::OnGroupFound(int first, int last, const QByteArray& uuid)
{
    const int id = ConvertUuid(Reversed(uuid));
    // Dropping other services here spares Connect a characteristic discovery for each of them.
    if (!IsWantedService(id))
        return;
    QMutexLocker lock(&mListMutex);
    mServices.append(Service{id, first, last});
}

void BLEDDevice::OnInformationFound(int handle, const QByteArray& uuid)
{
    const QByteArray ordered = Reversed(uuid);
    const int id = ConvertUuid(ordered);
    if (!IsWantedCharacteristic(id, ordered))
        return;
    QMutexLocker lock(&mListMutex);
    mCharacteristics.append(Characteristic{id, handle});
}

void BLEDDevice::OnProcedureCompleted()
{
    // Nothing tells which procedure has ended, so only one may be awaited at a time.
    QMutexLocker lock(&mProcedureMutex);
    mDone = true;
    mProcedureDone.wakeAll();
}

void BLEDDevice::OnAttributeValue(int handle, const QByteArray& value)
{
    int id = 0;
    {
        // The lock ends with this block, because a listener may call SendData or RecvData, which
        // take the same mutex.
        QMutexLocker lock(&mListMutex);
        const auto found = std::find_if(mCharacteristics.cbegin(), mCharacteristics.cend(),
                                        [&](const Characteristic& c) { return c.handle == handle; });
        if (found == mCharacteristics.cend())
            return;
        id = found->id;
    }
    NotifyListener([&](IBLEDeviceEvents& listener)
                   { listener.OnRecvData(id, value.constData(), value.size()); });
}

void BLEDDevice::OnAttributeResult(int result)
{
    // Zero means success and is not passed on.
    if (result != 0)
        NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnError(result); });
}

void BLEDDevice::OnSerialPortError(int code)
{
    // Cleared first, so that Disconnect sends no command to the failed port.
    mConnection = kNoConnection;
    Disconnect();
    NotifyListener([&](IBLEDeviceEvents& listener) { listener.OnDisconnected(code); });
}
