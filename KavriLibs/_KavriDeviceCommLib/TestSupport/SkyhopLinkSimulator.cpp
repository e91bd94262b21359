/*
 * Plays the device end of a serial line. A worker thread gathers bytes from the pseudo-terminal,
 * cuts whole packets out of them, records each as a request and writes back what the current
 * script answers; stream packets are written from the caller's thread instead. The script and the
 * recorded requests are shared between the threads under one mutex. The thread runs from
 * construction until the destructor has stopped and joined it.
 */
#include "SkyhopLinkSimulator.h"

#include <QMutexLocker>

namespace KavriTest
{
namespace
{
constexpr unsigned char kSync = 0x55;
constexpr int kHeaderBytes = 4; // sync, 0, length high, length low
} // namespace

SkyhopLinkSimulator::SkyhopLinkSimulator()
{
    mThread.reset(QThread::create([this] { Run(); }));
    mThread->start();
}

SkyhopLinkSimulator::~SkyhopLinkSimulator()
{
    // Run looks at the flag between reads, so the join ends once the current read returns. It has
    // to come before the members the thread uses are destroyed.
    mStop = true;
    mThread->wait();
}

void SkyhopLinkSimulator::SetScript(Script script)
{
    QMutexLocker lock(&mMutex);
    mScript = std::move(script);
}

std::vector<SkyhopLinkSimulator::Request> SkyhopLinkSimulator::Requests() const
{
    QMutexLocker lock(&mMutex);
    return mRequests;
}

QByteArray SkyhopLinkSimulator::DevicePacket(int flags, int requestCode, const QByteArray& data,
                                             bool shortForm, bool badChecksum)
{
    QByteArray payload;
    payload.append(char(0x00)).append(char(0x42)); // lingo, data from the device
    payload.append(char(0x00)).append(char(0x01)); // transaction
    payload.append(char(0x00)).append(char(0x01)); // session
    payload.append(char(0xAF)).append(char(0x78)).append(char(0xE6));
    payload.append(char(flags)).append(char(requestCode));
    // The data size goes low byte first, unlike the frame length below: 300 is 2C 01 here and 01
    // 2C there.
    payload.append(char(data.size() & 0xFF)).append(char((data.size() >> 8) & 0xFF));
    payload.append(char(0x00));
    for (int k = 0; k < (flags & 0x07); ++k)
        payload.append(char(0x00)).append(char(0x00));
    payload.append(data);

    QByteArray packet;
    packet.append(char(kSync));
    // The payload has at least 14 bytes, so a zero after the sync byte can mark the long form.
    // Above 255 bytes the long form is used even if the short one was asked for.
    if (shortForm && payload.size() <= 255)
        packet.append(char(payload.size()));
    else
        packet.append(char(0x00))
            .append(char((payload.size() >> 8) & 0xFF))
            .append(char(payload.size() & 0xFF));
    packet.append(payload);
    unsigned char sum = 0;
    for (int i = 1; i < packet.size(); ++i)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(packet[i]));
    // Brings the sum of the bytes after the sync byte to zero modulo 256: a sum of 0x30 gets 0xD0.
    packet.append(char(static_cast<unsigned char>(-sum) + (badChecksum ? 1 : 0)));
    return packet;
}

void SkyhopLinkSimulator::PushStream(const QByteArray& samples, int requestCode)
{
    mPeer.Write(DevicePacket(0x40, requestCode, samples, false, false));
}

void SkyhopLinkSimulator::Run()
{
    QByteArray pending;
    while (!mStop)
    {
        pending.append(mPeer.Read(1, 5));
        // Host packets always use the two-byte length form.
        while (!pending.isEmpty())
        {
            const int sync = pending.indexOf(char(kSync));
            if (sync < 0)
            {
                pending.clear();
                break;
            }
            pending.remove(0, sync);
            if (pending.size() < kHeaderBytes)
                break;
            const int L =
                (static_cast<unsigned char>(pending[2]) << 8) | static_cast<unsigned char>(pending[3]);
            // Four header bytes, L payload bytes and the checksum make L + 5; an incomplete packet
            // stays in pending for the next read.
            if (pending.size() < L + 5)
                break;
            Handle(pending.left(L + 5));
            pending.remove(0, L + 5);
        }
    }
}

void SkyhopLinkSimulator::Handle(const QByteArray& packet)
{
    auto byte = [&](int i) { return static_cast<unsigned char>(packet[i]); };
    Request request;
    request.packet = packet;
    request.transaction = (byte(6) << 8) | byte(7);
    request.requestType = byte(13);
    request.in = (request.requestType & 0x80) != 0;
    request.request = byte(14);
    request.length = byte(15) | (byte(16) << 8);
    request.value = byte(17) | (byte(18) << 8);
    request.index = byte(19) | (byte(20) << 8);
    if (!request.in)
        request.data = packet.mid(22, request.length);
    Script script;
    {
        // The script is copied out and called unlocked, so it may itself call Requests or
        // SetScript without a deadlock.
        QMutexLocker lock(&mMutex);
        mRequests.push_back(request);
        script = mScript;
    }
    const Answer answer = script ? script(request) : Answer();
    if (!answer.reply)
        return;
    const int code = answer.requestCode >= 0 ? answer.requestCode : request.request;
    mPeer.Write(DevicePacket(0x00, code, answer.data, answer.shortForm, answer.badChecksum));
}
} // namespace KavriTest
