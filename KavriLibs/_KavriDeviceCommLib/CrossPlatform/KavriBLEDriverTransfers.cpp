// The driver's burst transfers and sample stream.
#include "KavriBLEDriver.h"

#include "BLEClock.h"
#include "LittleEndianWriter.h"

#include <QDebug>
#include <QMutexLocker>

namespace
{
constexpr int kSmallPacketLimit = 21;
constexpr int kSmallPacket = 16;
constexpr int kLargePacketLimit = 130;
constexpr int kLargePacket = 128;
constexpr int kPacketOverhead = 2;
constexpr int kBurstSmall = 256;
constexpr int kBurstMedium = 512;
constexpr int kBurstLarge = 1024;
constexpr int kMediumPacketAbove = 33;
constexpr int kLargePacketAbove = 65;
constexpr int kStatusRequestBytes = 4;

uint32_t AllPackets(int count)
{
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. Three packets
    // give binary 111, and the 31 that the transfers allow give 0x7FFFFFFF.
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
}

int Checksum(const unsigned char* data, int size)
{
    unsigned sum = 0;
    for (int i = 0; i < size; ++i)
        sum += data[i];
    // One's complement of the byte sum, cut to 16 bits: bytes 1, 2, 3 sum to 6 and give 0xFFF9. It
    // must match the device's own calculation, as DoBurstWriteTransfer compares the two.
    return int(~sum & 0xFFFFu);
}
} // namespace

int KavriBLEDriver::BurstPacketSize(int limit) const
{
    // Limits below 21 use 16 bytes, 21 to 130 use the limit less 2 (21 gives 19, 130 gives 128),
    // and larger ones stay at 128. With 16-byte packets, 31 packets carry only 496 bytes, so
    // larger blocks are refused by the transfers.
    if (limit < kSmallPacketLimit)
        return kSmallPacket;
    return limit <= kLargePacketLimit ? limit - kPacketOverhead : kLargePacket;
}

int KavriBLEDriver::GetRecommendedBurstSize(bool forRead) const
{
    // The device lock is held just long enough to look at the cable pointer.
    bool cable = false;
    {
        QMutexLocker lock(&mDeviceMutex);
        cable = mUsbDriver != nullptr;
    }
    if (!mExtendedPackets || cable)
        return kBurstSmall;
    const int limit = forRead ? mMaxRecvPacket : mMaxSendPacket;
    // The thresholds keep the packet count low: a limit of 66 gives 64-byte packets, so 1024 bytes
    // take 16; a limit of 34 gives 32-byte packets, so 512 bytes also take 16. The 256 default
    // takes 16 packets even at the smallest size.
    if (limit > kLargePacketAbove)
        return kBurstLarge;
    return limit > kMediumPacketAbove ? kBurstMedium : kBurstSmall;
}

bool KavriBLEDriver::StartBurst(bool read, int size, int packetSize)
{
    const QByteArray start = LittleEndianWriter().U8(read ? 1 : 0).U16(size).U8(packetSize).Get();
    return Exchange(kDeviceChannel, BurstStartCmd, start, 0).Ok();
}

bool KavriBLEDriver::WaitForBurstDone(int waitMs)
{
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    QMutexLocker lock(&mResponseMutex);
    const uint64_t deadline = clock->NowMs() + uint64_t(waitMs);
    // The flag is tested under the lock before waiting, so a completion that came earlier is not
    // missed, and again after each wake-up, as a condition may wake without cause. Callers must
    // clear mDone themselves before the step they wait for, and must not hold the response lock
    // here.
    while (!mDone && clock->NowMs() < deadline)
        clock->WaitUntil(mResponseWait, mResponseMutex, deadline);
    return mDone;
}

bool KavriBLEDriver::DoBurstWriteTransfer(const void* data, int size)
{
    if (data == nullptr || size <= 0 || size > kMaxBurstSize)
        return false;
    QMutexLocker command(&mCommandMutex);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int packetSize = BurstPacketSize(mMaxSendPacket);
    const int packets = (size + packetSize - 1) / packetSize;
    // The device's bitmap of missing packets has one bit per packet.
    if (packets > kMaxBurstPackets)
    {
        qDebug("Burst write of %d bytes needs %d packets, more than %d", size, packets, kMaxBurstPackets);
        return false;
    }
    // The last packet carries the remainder: 1000 bytes in 64-byte packets make 16, the last with
    // 40. An exact multiple has remainder 0 and needs a full last packet instead.
    const int lastSize = size % packetSize == 0 ? packetSize : size % packetSize;
    const uint32_t all = AllPackets(packets);
    {
        // Transfer state is set before StartBurst, so device messages that follow the start find
        // it ready. The response lock is taken after the command lock and let go before any
        // exchange, which itself depends on responses coming in.
        QMutexLocker lock(&mResponseMutex);
        mPending = all;
        mDestination = nullptr;
        mTransferSize = size;
        mPacketSize = packetSize;
    }
    if (!StartBurst(false, size, packetSize))
    {
        qDebug("Failed to start burst write transfer");
        return false;
    }
    const std::shared_ptr<BLEClock> clock = BLEClock::Instance();
    for (int pass = 1;; ++pass)
    {
        uint32_t pending = 0;
        {
            QMutexLocker lock(&mResponseMutex);
            // Cleared before the packets go out, so a completion that arrives during sending
            // counts for this pass. The copy of mPending fixes which packets are sent: all in the
            // first pass, later only those still missing.
            mDone = false;
            pending = mPending;
        }
        for (int i = 0; i < packets; ++i)
        {
            if ((pending & (1u << i)) == 0)
                continue;
            const int length = i == packets - 1 ? lastSize : packetSize;
            // Repeats the same packet until its write succeeds. The count starts afresh for each
            // packet; two failures are each followed by a 20 ms pause, and the third ends the
            // transfer.
            for (int failures = 0; !WriteBurstData(i, bytes + i * packetSize, length);)
            {
                if (++failures == kMaxBurstWriteFailures)
                {
                    qDebug("Failed write burst transfer due to excessive BLE write failures");
                    return false;
                }
                clock->SleepMs(kBurstRetryMs);
            }
        }
        bool done = false;
        {
            QMutexLocker lock(&mResponseMutex);
            done = mDone;
        }
        // The device is asked for its status only if it has not already reported completion. The
        // result of the exchange is ignored, because the wait after it decides; three requests
        // allow about 3 s.
        for (int request = 0; !done && request < kMaxStatusRequests; ++request)
        {
            Exchange(kDeviceChannel, BurstStatusCmd, QByteArray(kStatusRequestBytes, '\0'), 0);
            done = WaitForBurstDone(kShortWaitMs);
        }
        if (!done)
        {
            qDebug("Failed write burst transfer due to DONE request not being received");
            return false;
        }
        {
            QMutexLocker lock(&mResponseMutex);
            pending = mPending;
        }
        if (pending == 0)
            break;
        qDebug("Not all burst packets made it to the device.  Retrying: 0x%08x/%08x", pending, all);
        // The fifth pass is the last. Failing here, after the bitmap was checked, means that a
        // fifth pass which fills the gaps still succeeds.
        if (pass == kMaxBurstPasses)
            return false;
    }
    int deviceChecksum = 0;
    {
        QMutexLocker lock(&mResponseMutex);
        deviceChecksum = mDeviceChecksum;
    }
    const int hostChecksum = Checksum(bytes, size);
    // An empty bitmap only shows that each packet arrived; the checksum also covers their content.
    if (deviceChecksum != hostChecksum)
    {
        qDebug("Failed write burst transfer due to checksum failure: %04x/%04x", deviceChecksum,
               hostChecksum);
        return false;
    }
    return true;
}

bool KavriBLEDriver::DoBurstReadTransfer(void* buffer, int size)
{
    if (buffer == nullptr || size <= 0 || size > kMaxBurstSize)
        return false;
    QMutexLocker command(&mCommandMutex);
    const int packetSize = BurstPacketSize(mMaxRecvPacket);
    const int packets = (size + packetSize - 1) / packetSize;
    if (packets > kMaxBurstPackets)
    {
        qDebug("Burst read of %d bytes needs %d packets, more than %d", size, packets, kMaxBurstPackets);
        return false;
    }
    const uint32_t all = AllPackets(packets);
    {
        QMutexLocker lock(&mResponseMutex);
        // The destination, size and cleared flag must be in place before StartBurst, since the
        // device can begin sending at once. The caller's buffer has to stay valid until this
        // method returns.
        mPending = all;
        mDestination = static_cast<unsigned char*>(buffer);
        mTransferSize = size;
        mPacketSize = packetSize;
        mDone = false;
    }
    // Packets that come after the transfer has ended must not reach the caller's buffer.
    struct EndTransfer
    {
        KavriBLEDriver& driver;
        // Runs on every return path below. Being declared after the command lock, it is destroyed
        // first, so the destination is cleared before another thread can begin a transfer.
        ~EndTransfer()
        {
            QMutexLocker lock(&driver.mResponseMutex);
            driver.mDestination = nullptr;
            driver.mTransferSize = 0;
        }
    } endTransfer{*this};

    if (!StartBurst(true, size, packetSize))
    {
        qDebug("Failed to start burst read transfer");
        return false;
    }
    for (int pass = 1;; ++pass)
    {
        // Each pass waits up to 3 s for the device to finish sending. Completion alone is not
        // success: the pending mask read next shows whether packets were lost on the way.
        if (!WaitForBurstDone(kBurstReadWaitMs))
        {
            qDebug("Failed read burst transfer due to DONE request not being received");
            return false;
        }
        uint32_t pending = 0;
        {
            QMutexLocker lock(&mResponseMutex);
            pending = mPending;
        }
        if (pending == 0)
            return true;
        qDebug("Not all burst packets made it from the device.  Retrying: 0x%08x/%08x", pending, all);
        if (pass == kMaxBurstPasses)
            return false;
        {
            QMutexLocker lock(&mResponseMutex);
            // Without this the next wait would return at once on the flag of the pass just ended.
            // It has to come before the request, or a quick answer could be wiped out.
            mDone = false;
        }
        if (!Exchange(kDeviceChannel, BurstStatusCmd, QByteArray(kStatusRequestBytes, '\0'), 0).Ok())
        {
            qDebug("Failed to request resending of missing packets for burst read transfer");
            return false;
        }
    }
}

void KavriBLEDriver::OnRecvSampleData(int channel, const void* data, int length)
{
    if (!SensorChannel(channel))
        return;
    unsigned char ack[KavriBLESensorInfo::kAckSize];
    // OnPacket decides whether an acknowledgement is due and fills it in. It goes out through
    // SendData, which takes no command lock, so a command waiting for its response does not hold
    // up the stream.
    if (mChannels[size_t(channel)]->OnPacket(static_cast<const unsigned char*>(data), length, ack))
        SendData(channel + 1, AckRole, ack, KavriBLESensorInfo::kAckSize, false);
}

void KavriBLEDriver::ReadSampleData(int channel, void* buffer, int maxBytes, int sampleSize, int& got)
{
    // Set first, so an invalid channel reports 0 bytes.
    got = 0;
    if (SensorChannel(channel))
        mChannels[size_t(channel)]->Read(buffer, maxBytes, sampleSize, got);
}

void KavriBLEDriver::OnRecvBurstBegin(int channel, unsigned value)
{
    // The channel number is checked before it indexes the array; a value outside 0 to 3 is
    // ignored.
    if (SensorChannel(channel))
        mChannels[size_t(channel)]->OnBurstBegin(value);
}
