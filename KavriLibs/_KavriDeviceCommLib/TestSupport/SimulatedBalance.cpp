/*
 * Emulates a balance by turning host bytes into reading lines. Both transports, pseudo-terminal
 * and BLE, end in Feed, which splits the bytes into commands, records them and returns the bytes
 * to send back. Queued replies, the partial command and the history are shared under one mutex, so
 * a script can be extended while a transport is being served. The served handlers keep a pointer
 * to this object, which therefore has to outlive them.
 */
#include "SimulatedBalance.h"

#include "BLEClock.h"
#include "DongleSimulator.h"
#include "FakeBLEStack.h"
#include "IBLEDevice.h"
#include "PtyResponder.h"

#include <QMutexLocker>
#include <QtEndian>

namespace KavriTest
{
namespace
{
// A 128-bit UUID outside the maker's and the base-UUID families whose identifier is `id`: the first
// word makes the complement of the word sum come out right.
QByteArray BalanceUuid(uint32_t id)
{
    const uint32_t tail[] = {0x11223344u, 0x55667788u, 0x99AABBCCu};
    // All four little-endian words must add up to ~id modulo 2^32. For id 1 the tail sums to
    // 0x00336698, so first becomes 0xFFFFFFFE - 0x00336698 = 0xFFCC9966, and complementing the
    // total gives 1 again.
    uint32_t first = ~id;
    for (uint32_t word : tail)
        first -= word;
    QByteArray uuid(16, '\0');
    qToLittleEndian(first, uuid.data());
    for (int i = 0; i < 3; ++i)
        qToLittleEndian(tail[i], uuid.data() + 4 * (i + 1));
    return uuid;
}
} // namespace

SimulatedBalance::SimulatedBalance(const QByteArray& reading) : mReading(reading) {}

// Defined here because destroying the unique_ptr needs the complete PtyResponder, which the header
// only declares.
SimulatedBalance::~SimulatedBalance() = default;

void SimulatedBalance::QueueReply(const QByteArray& line)
{
    QMutexLocker lock(&mMutex);
    mReplies.push_back(line);
}

std::vector<SimulatedBalance::Heard> SimulatedBalance::Commands() const
{
    QMutexLocker lock(&mMutex);
    return mHeard;
}

QByteArray SimulatedBalance::Feed(const QByteArray& bytes)
{
    QMutexLocker lock(&mMutex);
    mPending += bytes;
    QByteArray out;
    // Bytes after the last carriage return stay in mPending, so a command may arrive split over
    // several calls.
    for (int end = mPending.indexOf('\r'); end >= 0; end = mPending.indexOf('\r'))
    {
        const QByteArray command = mPending.left(end);
        mPending.remove(0, end + 1);
        if (mPending.startsWith('\n'))
            mPending.remove(0, 1);
        mHeard.push_back({QString::fromLatin1(command), BLEClock::Instance()->NowMs()});
        if (command != "P")
            continue;
        QByteArray line = mReading;
        // Each queued line serves one "P"; once the queue is empty the default reading is sent
        // again.
        if (!mReplies.empty())
        {
            line = mReplies.front();
            mReplies.pop_front();
        }
        if (!line.isEmpty())
            out += line + "\r\n";
    }
    return out;
}

void SimulatedBalance::ServePty(PtyPeer& peer)
{
    mResponder = std::make_unique<PtyResponder>(peer, [this](const QByteArray& in) { return Feed(in); });
}

QByteArray SimulatedBalance::ServiceUuid()
{
    return BalanceUuid(uint32_t(IBLEDevice::kBalanceService));
}

QByteArray SimulatedBalance::CharacteristicUuid()
{
    return BalanceUuid(uint32_t(IBLEDevice::kBalanceCharacteristic));
}

GenericPeripheral SimulatedBalance::AsPeripheral(std::function<void(const QByteArray& piece)> notify)
{
    GenericPeripheral peripheral;
    peripheral.services = {{ServiceUuid(), {CharacteristicUuid()}}};
    peripheral.onWrite = [this, notify](const QByteArray& characteristic, const QByteArray& value)
    {
        if (characteristic != CharacteristicUuid())
            return;
        const QByteArray answer = Feed(value);
        // A 45-byte answer goes out as 20, 20 and 5 bytes; an empty one causes no notification.
        // Feed has released the mutex by now, so notify may call back into the balance.
        for (int at = 0; at < answer.size(); at += kNotifyBytes)
            notify(answer.mid(at, kNotifyBytes));
    };
    return peripheral;
}

void SimulatedBalance::ServeBLE(FakeBLEStack& stack, const QString& peripheral)
{
    stack.AddGenericPeripheral(peripheral,
                               AsPeripheral([&stack, peripheral](const QByteArray& piece)
                                            { stack.Notify(peripheral, CharacteristicUuid(), piece); }));
}

void SimulatedBalance::ServeDongle(DongleSimulator& dongle, const QByteArray& address)
{
    dongle.AddGenericPeripheral(address,
                                AsPeripheral([&dongle, address](const QByteArray& piece)
                                             { dongle.Notify(address, CharacteristicUuid(), piece); }));
}
} // namespace KavriTest
