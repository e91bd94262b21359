/*
 * Exchanges commands, responses and sensor data with one current IBLEDevice, either found through
 * a scanner in Connect or built around a USB cable in SetUsbDriver. WriteGeneric notes which
 * command awaits an answer and sends it; the answer comes back on the device's thread through
 * OnRecvData and OnResponse, which wakes WaitGeneric. OnRecvData also routes samples, burst
 * transfers, sync events and notices for the owner. mDeviceMutex guards the current device and its
 * names, mResponseMutex the response and burst state. Device calls are made on a shared_ptr copy
 * with mDeviceMutex released, because callbacks take that mutex too.
 */
#include "KavriBLEDriver.h"

#include "BLEClock.h"
#include "BLEDScanner.h"
#include "IBLEDevice.h"
#include "IBLEScanner.h"
#include "IKavriBLEDriverEvents.h"
#include "LittleEndianReader.h"
#include "USBBLEDevice.h"
#include "UsbDriver.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kMakerTopByte = IBLEDevice::kMakerUuidByte;

// Channel 3 with role 5 gives 0x4A000305; OnRecvData takes the same two bytes apart again.
int CharacteristicId(int channel, int role)
{
    return IBLEDevice::kMakerIdBase | ((channel & 0xFF) << 8) | (role & 0xFF);
}

} // namespace

KavriBLEDriver::KavriBLEDriver()
{
    // Filled for the driver's whole life, so OnRecvData can use a channel's entry without a null
    // check.
    for (std::unique_ptr<KavriBLESensorInfo>& channel : mChannels)
        channel = std::make_unique<KavriBLESensorInfo>();
}

KavriBLEDriver::~KavriBLEDriver()
{
    {
        QMutexLocker command(&mCommandMutex);
        const std::shared_ptr<IBLEDevice> device = TakeDevice();
        if (device)
            ReleaseDevice(device);
    }
    // Told last, with the device already released and the command lock dropped, so no device
    // callback follows this one.
    if (IKavriBLEDriverEvents* owner = mOwner)
        owner->OnInterfaceRemoved();
}

std::shared_ptr<IBLEDevice> KavriBLEDriver::CurrentDevice() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mDevice;
}

// Moves the device out under the lock, so of two threads letting go at once one gets it and the
// other gets null. Callers release it after the lock is dropped: ReleaseDevice may wait for a
// running callback, and that callback may itself need mDeviceMutex.
std::shared_ptr<IBLEDevice> KavriBLEDriver::TakeDevice()
{
    QMutexLocker lock(&mDeviceMutex);
    mUsbDriver = nullptr;
    return std::move(mDevice);
}

void KavriBLEDriver::ReleaseDevice(const std::shared_ptr<IBLEDevice>& device)
{
    // Waits for a callback of the device that is running on another thread.
    device->SetEventHandler(nullptr);
    // The claim goes last. Once it is cleared the device counts as free, and removing the listener
    // after that could remove a new claimant's.
    device->mClaimed = false;
}

bool KavriBLEDriver::Connect(const QString& name)
{
    return Connect(name, QString());
}

bool KavriBLEDriver::Connect(const QString& name, const QString& requestedPeer)
{
    // The old device goes before the lookup, since the lookup may return the same one and a later
    // release would clear its fresh claim. An empty name therefore just lets the current device go
    // and answers false.
    if (const std::shared_ptr<IBLEDevice> old = TakeDevice())
        ReleaseDevice(old);
    QString peerAddress = requestedPeer;
    {
        QMutexLocker lock(&mDeviceMutex);
        mPortName = name;
        // Several devices can share a display name, so a reconnect by name alone asks for the peer
        // this name last reached. An address given by the caller takes precedence.
        if (peerAddress.isEmpty() && name == mPeerName)
            peerAddress = mPeerAddress;
    }
    if (name.isEmpty())
        return false;

    // The system's stack is asked first, the dongle's scanner only when it has no match.
    std::shared_ptr<IBLEDevice> device = IBLEScanner::GetInstance()->GetBLEDevice(name, peerAddress);
    if (!device)
        device = BLEDScanner::GetInstance()->GetBLEDevice(name, peerAddress);
    if (!device)
    {
        qDebug().noquote() << QStringLiteral("KavriBLEDriver failed to find BLE device for ") + name;
        return false;
    }
    {
        QMutexLocker lock(&mDeviceMutex);
        mDevice = device;
    }
    if (!device->Connect(kConnectTimeoutMs))
    {
        ReleaseDevice(device);
        TakeDevice();
        qDebug().noquote() << QStringLiteral("KavriBLEDriver failed to connect to ") + name;
        return false;
    }
    // Responses arrive through OnRecvData, so the listener and the notifications must be in place
    // before any command that waits for an answer.
    device->SetEventHandler(this);
    EnableNotifications(*device);

    BleConnectionInfo info;
    // A failed query does not fail the connection; defaults replace whatever it left in info.
    if (!GetBleConnectionInfo(info))
        info = BleConnectionInfo();
    mMaxSendPacket = info.maxSendPkt;
    mMaxRecvPacket = info.maxRecvPkt;
    mExtendedPackets = info.ExtdPkts;
    qDebug("BLE Connect: maxSendPkt=%d maxRecvPkt=%d ConnInterval=%dms heap=%d ExtdPkts=%d", info.maxSendPkt,
           info.maxRecvPkt, info.ConnInterval, info.heap, int(info.ExtdPkts));

    // A transport without addresses leaves the remembered name and address pair as it was.
    const QString address = device->GetPeerAddress();
    if (!address.isEmpty())
    {
        QMutexLocker lock(&mDeviceMutex);
        mPeerName = name;
        mPeerAddress = address;
    }
    return true;
}

void KavriBLEDriver::EnableNotifications(IBLEDevice& device)
{
    // Enabling stops at the first refusal. The log line covers the device channel and sensor
    // channel 1; a refusal from channel 2 on passes silently, and Connect succeeds in each case.
    const bool responses = device.EnableNotifications(CharacteristicId(kDeviceChannel, ResponseRole), true);
    bool ok = responses;
    bool firstChannel = false;
    for (int c = 1; c <= kSensorChannels && ok; ++c)
    {
        ok = device.EnableNotifications(CharacteristicId(c, SampleRole), true) &&
             device.EnableNotifications(CharacteristicId(c, ResponseRole), true);
        if (c == 1)
            firstChannel = ok;
    }
    if (!responses || !firstChannel)
        qDebug("KavriBLEDriver could not enable notifications");
}

void KavriBLEDriver::SetUsbDriver(UsbDriver* usb)
{
    std::shared_ptr<IBLEDevice> old;
    UsbDriver* oldUsb = nullptr;
    {
        // Device and cable are swapped out in one locked step, so no other thread sees one without
        // the other.
        QMutexLocker lock(&mDeviceMutex);
        oldUsb = mUsbDriver;
        mUsbDriver = nullptr;
        old = std::move(mDevice);
    }
    // Value 1 goes out when the cable is taken away with null, value 0 once a new cable is
    // attached.
    if (usb == nullptr && oldUsb != nullptr)
        oldUsb->VendorRequestOut(kCableRequest, 1, kCableIndex, nullptr, 0);
    if (old)
        ReleaseDevice(old);
    // The cable's device belongs to this driver; a radio device stays with its scanner.
    old.reset();
    if (usb == nullptr)
        return;
    auto device = std::make_shared<USBBLEDevice>();
    device->SetEventHandler(this);
    device->SetUsbDriver(usb);
    {
        QMutexLocker lock(&mDeviceMutex);
        mUsbDriver = usb;
        mDevice = device;
    }
    // Sent last, so whatever it sets off finds the listener and mDevice in place.
    usb->VendorRequestOut(kCableRequest, 0, kCableIndex, nullptr, 0);
}

bool KavriBLEDriver::Disconnect()
{
    const std::shared_ptr<IBLEDevice> device = CurrentDevice();
    // The device stays current here; it is let go when OnDisconnected reports the end of the link.
    return device && device->Disconnect();
}

UsbDriver* KavriBLEDriver::GetUsbDriver() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mUsbDriver;
}

// Reconnects the current device without a lookup. After OnDisconnected there is none, so this
// answers false until Connect or SetUsbDriver supplies one.
bool KavriBLEDriver::ConnectDevice(int timeoutMs)
{
    const std::shared_ptr<IBLEDevice> device = CurrentDevice();
    return device && (device->IsConnected() || device->Connect(timeoutMs));
}

QString KavriBLEDriver::GetPeerAddress() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mPeerAddress;
}

void KavriBLEDriver::SetEventHandler(IKavriBLEDriverEvents* owner)
{
    QMutexLocker command(&mCommandMutex);
    mOwner = owner;
}

int KavriBLEDriver::GetInterfaceID() const
{
    const std::shared_ptr<IBLEDevice> device = CurrentDevice();
    return device ? int(device->mInterfaceType) : 0;
}

QString KavriBLEDriver::GetPortName() const
{
    QMutexLocker lock(&mDeviceMutex);
    return mPortName;
}

// --- Device callbacks ---

void KavriBLEDriver::OnConnected()
{
    if (IKavriBLEDriverEvents* owner = mOwner)
        owner->OnInterfaceConnected();
}

void KavriBLEDriver::OnDisconnected(int reason)
{
    // A command still running holds its own reference to the device.
    if (const std::shared_ptr<IBLEDevice> device = TakeDevice())
        ReleaseDevice(device);
    if (IKavriBLEDriverEvents* owner = mOwner)
        owner->OnInterfaceDisconnected(reason);
}

void KavriBLEDriver::OnError(int characteristicId, int code)
{
    IKavriBLEDriverEvents* owner = mOwner;
    qDebug("KavriBLEDriver::OnError %s event handler", owner != nullptr ? "with" : "Without");
    if (owner != nullptr)
        owner->OnError(characteristicId, code);
}

void KavriBLEDriver::OnError(int code)
{
    // Only the listener is removed. The device stays current and claimed until TakeDevice fetches
    // it for release.
    if (const std::shared_ptr<IBLEDevice> device = CurrentDevice())
        device->SetEventHandler(nullptr);
    if (IKavriBLEDriverEvents* owner = mOwner)
        owner->OnError(code);
}

void KavriBLEDriver::OnRecvData(int characteristicId, const void* data, int length)
{
    // Shifted as unsigned, because an identifier with its top bit set is a negative int and the
    // shift would carry the sign along.
    if ((uint32_t(characteristicId) >> 24) != uint32_t(kMakerTopByte) || data == nullptr || length <= 0)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int role = characteristicId & 0xFF;
    const int channel = (characteristicId >> 8) & 0xFF;
    const int b = bytes[0];
    const bool response = role == ResponseRole;
    const bool sensor = channel >= 1 && channel <= kSensorChannels;

    if (response && b == BurstDataByte)
        return OnBurstData(bytes, length);
    if (response && b == BurstStatusByte)
        return OnBurstStatus(bytes, length);
    if (response && b == ResponseByte && length >= 3)
        return OnResponse(bytes, length);
    // The event's device time takes bytes 2 to 5.
    if (response && b == SyncEvent && length >= 6)
        return OnSyncEvent(bytes, length);
    // Sample packets have no type byte, so they are passed on whole. Channels count from 1 on the
    // air and from 0 in mChannels and the callbacks.
    if (role == SampleRole && sensor)
        return OnRecvSampleData(channel - 1, data, length);
    // The fields after the first byte.
    LittleEndianReader in(bytes + 1, length - 1);
    if (response && sensor && b == BurstBeginEvent && length >= 5)
        return OnRecvBurstBegin(channel - 1, in.U32());
    if (response && sensor && b == TriggerEvent)
        return mChannels[size_t(channel - 1)]->SetTriggered();

    IKavriBLEDriverEvents* owner = mOwner;
    if (owner == nullptr || !response)
        return;
    if (length >= 3 && channel != 0 && b == SensorIDEvent)
    {
        owner->OnRecvSensorID(channel - 1, in.U16());
    }
    // The battery event's flags are in byte 5.
    else if (length >= 6 && channel == 0 && b == BatteryEvent)
    {
        // Read into locals because the reads must happen in packet order, while the order in which
        // call arguments are evaluated is unspecified.
        const int first = in.U16();
        const int second = in.U16();
        const int flags = in.U8();
        // Flags of 5 (binary 101) give flagA false, flagB true and flagC true.
        owner->OnRecvBatteryInfo(first, second, (flags & 2) != 0, (flags & 1) != 0, (flags & 4) != 0);
    }
    else if (length >= 2 && b == AccessoryEvent)
        owner->OnAccessoryDetected(bytes[1] != 0);
    else if (length >= 2 && b == ErrorEvent)
        owner->OnError(0, bytes[1]);
}

void KavriBLEDriver::OnResponse(const unsigned char* data, int length)
{
    QMutexLocker lock(&mResponseMutex);
    // Byte 2 repeats the command, so a late answer to an earlier, different command is dropped.
    if (data[2] != mAwaitedCommand)
        return;
    // A byte, 0 to 255, so it cannot be mistaken for the -1 that means still waiting.
    mStatus = data[1];
    const bool payload = length >= kMinResponseWithPayload && length <= kMaxResponseWithPayload;
    mResponseLength = payload ? length - 3 : 0;
    if (payload)
        std::memcpy(mResponse, data + 3, size_t(mResponseLength));
    mResponseWait.wakeAll();
}

void KavriBLEDriver::OnBurstData(const unsigned char* data, int length)
{
    QMutexLocker lock(&mResponseMutex);
    if (mTransferSize == 0 || mDestination == nullptr || length < 3)
        return;
    // At least 1 here, so a packet size of 0 returns below, before it is used as a divisor.
    const int n = length - 2;
    if (n > mPacketSize)
        return;
    const int index = data[1] & 0x1F;
    mPending &= ~(1u << index);
    // For 100 bytes in packets of 18, last is 5 and rest is 10: packet 5 may fill offsets 90 to
    // 99. For 90 bytes, last is 4 and rest is a full 18.
    const int last = (mTransferSize - 1) / mPacketSize;
    const int rest = mTransferSize % mPacketSize == 0 ? mPacketSize : mTransferSize % mPacketSize;
    if (index < last || (index == last && n <= rest))
        std::memcpy(mDestination + index * mPacketSize, data + 2, size_t(n));
}

void KavriBLEDriver::OnBurstStatus(const unsigned char* data, int length)
{
    LittleEndianReader in(data + 1, length - 1);
    const uint32_t pending = in.U32();
    const int checksum = in.U16();
    QMutexLocker lock(&mResponseMutex);
    // The device's mask counts only when no destination is set; with one, OnBurstData clears the
    // bits as packets arrive.
    if (mDestination == nullptr && length >= 5)
        mPending = pending;
    if (length >= 7)
        mDeviceChecksum = checksum;
    mDone = true;
    mResponseWait.wakeAll();
}

void KavriBLEDriver::OnSyncEvent(const unsigned char* data, int)
{
    LittleEndianReader in(data + 1, 5);
    const bool more = in.U8() != 0;
    const uint32_t deviceMs = in.U32() / kDeviceTicksPerMs;
    const uint32_t hostMs = uint32_t(BLEClock::Instance()->WallTimeMs());
    // The mask wraps the difference into 0 to kSyncModulus - 1: a device 3 ms behind the host
    // gives kSyncModulus - 3.
    const int offset = int((deviceMs - hostMs) & (kSyncModulus - 1));
    if (offset > mLargestOffset)
        mLargestOffset = offset;
    if (offset < mSmallestOffset)
        mSmallestOffset = offset;
    if (more)
        return;
    // Delay on the way makes the host's time later and the offset smaller, so the largest one
    // comes from the least delayed event.
    mSyncOffset = int(mLargestOffset);
    if (IKavriBLEDriverEvents* owner = mOwner)
        owner->OnSyncDone();
}

// --- Sending ---

bool KavriBLEDriver::SendData(int channel, int role, const void* data, int length, bool needResp)
{
    const std::shared_ptr<IBLEDevice> device = CurrentDevice();
    if (device && device->SendData(CharacteristicId(channel, role), data, length, false))
        return true;
    qDebug("Failed to send data: ch=%d, cmd=%d, size=%d, needResp=%d", channel, role, length, int(needResp));
    return false;
}

bool KavriBLEDriver::WriteGeneric(int channel, int command, const void* payload, int length, bool needResp,
                                  int waitMs, uint64_t& deadline)
{
    const std::shared_ptr<IBLEDevice> device = CurrentDevice();
    if (!device)
        return false;
    const int limit = mMaxSendPacket;
    // The command byte counts towards the limit and a longer payload is cut: with a limit of 20,
    // 19 bytes fit whole and 20 are cut to 19.
    const int n = std::max(0, limit > length ? length : limit - 1);
    QByteArray packet;
    packet.reserve(n + 1);
    packet.append(char(command));
    if (n > 0)
        packet.append(static_cast<const char*>(payload), n);
    // Taken before the write, so the time spent sending counts against the wait.
    deadline = BLEClock::Instance()->NowMs() + uint64_t(std::max(0, waitMs));
    {
        QMutexLocker lock(&mResponseMutex);
        // Armed before sending; a quick answer would otherwise be overwritten by this reset.
        mStatus = -1;
        mResponseLength = 0;
        mAwaitedCommand = command;
    }
    if (device->SendData(CharacteristicId(channel, CommandRole), packet.constData(), packet.size(), false))
        return true;
    qDebug("Failed to send generic data: ch=%d, gcmd=%d, size=%d, needResp=%d", channel, command, length,
           int(needResp));
    return false;
}

bool KavriBLEDriver::WaitGeneric(int command, uint64_t deadline)
{
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    QMutexLocker lock(&mResponseMutex);
    // Checked again after each wake-up, since OnBurstStatus signals the same condition. An answer
    // that came before this call skips the wait.
    while (mStatus == -1 && clock->NowMs() < deadline)
        clock->WaitUntil(mResponseWait, mResponseMutex, deadline);
    if (mStatus == 0)
        return true;
    qDebug("Error %d response to generic BLE cmd 0x%02x", mStatus, command);
    return false;
}

bool KavriBLEDriver::SendGenericData(int channel, int command, const void* payload, int length, bool needResp,
                                     int waitMs)
{
    uint64_t deadline = 0;
    if (!WriteGeneric(channel, command, payload, length, needResp, waitMs, deadline))
        return false;
    // Without a wait, true means only that the packet was handed to the device.
    return waitMs == 0 || WaitGeneric(command, deadline);
}

KavriBLEDriver::Reply KavriBLEDriver::Exchange(int channel, int command, const QByteArray& payload,
                                               int waitMs)
{
    Reply reply;
    uint64_t deadline = 0;
    reply.sent =
        WriteGeneric(channel, command, payload.constData(), payload.size(), waitMs != 0, waitMs, deadline);
    if (!reply.sent)
        return reply;
    if (waitMs == 0)
    {
        // Status 0 stands for sent here, not for a confirmed success.
        reply.status = 0;
        return reply;
    }
    WaitGeneric(command, deadline);
    QMutexLocker lock(&mResponseMutex);
    // After a timeout the status is still -1 and the payload empty, as WriteGeneric reset both.
    // The payload is copied out because the next answer reuses mResponse.
    reply.status = mStatus;
    reply.payload = QByteArray(reinterpret_cast<const char*>(mResponse), mResponseLength);
    return reply;
}
