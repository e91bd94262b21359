/*
 * Turns the numbered packets of one sensor channel into a queue of decoded bytes. OnPacket sorts
 * packets by number: the next in order is decoded at once, one beyond a gap waits in mRing, and
 * one that fills a gap releases the waiting packets up to the next hole. ProcessData copies raw
 * payload or runs Decode, writing at mTail, while Read takes whole samples from mHead. Decode
 * carries mState from one payload to the next, so payloads must be decoded once and in order.
 * mMutex guards ring, state and queue; ProcessData and the private helpers rely on their caller
 * holding it.
 */
#include "KavriBLESensorInfo.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// One line per decoded byte or sample: off unless asked for ("kavri.ble.samples.debug=true").
Q_LOGGING_CATEGORY(lcSamples, "kavri.ble.samples", QtInfoMsg)

constexpr int kInitialQueue = 4096;
// A run of zero differences gives the most samples one byte can carry.
constexpr int kMaxSamplesPerByte = 15;
constexpr int kSampleBytes = 2;
constexpr int kHeaderDataBits = 5;
constexpr unsigned char kHeaderDataMask = 0x1F;
constexpr unsigned char kRunMask = 0x0F;
// Headers from here on (Delta5, Delta3) carry their one or two differences whole.
constexpr int kFirstWholeHeader = 0xA0;

struct HeaderKind
{
    const char* name;
    int extensionBytes;
    uint32_t signMask;
};
// Indexed by a header's top three bits, so the order must follow the Header enum. Each extension
// byte adds eight bits above the header's five, and signMask covers the sign bit and all bits
// above it: Delta13 has 5 + 8 = 13 bits, its sign is bit 12 and its mask 0xFFFFF000.
constexpr HeaderKind kHeaders[] = {
    {"RLEZ", 0, 0u},
    {"Delta32", 4, 0u},
    {"Delta29", 3, 0xF0000000u},
    {"Delta21", 2, 0xFFF00000u},
    {"Delta13", 1, 0xFFFFF000u},
    {"Delta5", 0, 0xFFFFFFF0u},
    {"Delta3", 0, 0xFFFFFFFCu},
    {"Delta3", 0, 0xFFFFFFFCu},
};
} // namespace

const char* KavriBLESensorInfo::HeaderName(int kind)
{
    return kHeaders[kind & 7].name;
}

KavriBLESensorInfo::KavriBLESensorInfo()
{
    mDecoded.resize(kInitialQueue);
    Reset();
}

void KavriBLESensorInfo::Reset()
{
    mTriggeredMode = false;
    mTriggered = false;
    QMutexLocker lock(&mMutex);
    // With expected and received both 0 no difference is pending, so the old delta and signMask
    // are not read again.
    mState.previous = 0;
    mState.expected = 0;
    mState.received = 0;
    mRingSize = kRingSize;
    mMask = kSequenceMask;
    mBurstValue = kNoBurst;
    // Starting both at 31 makes packet 0 the next in order: 0 - 31 + 32 = 1.
    mLastProcessed = kSequenceMask;
    mLastReceived = kSequenceMask;
    mInOrder = 0;
    for (QByteArray& slot : mRing)
        slot.clear();
    ClearDecoded();
}

// Keeps the buffer at its size for reuse; the caller holds mMutex.
void KavriBLESensorInfo::ClearDecoded()
{
    mHead = 0;
    mTail = 0;
}

// Takes no lock, as both fields are atomic. ProcessData reads each once per call, so a payload is
// decoded with one shift throughout.
void KavriBLESensorInfo::SetCompression(bool enabled, int shift)
{
    mCompression = enabled;
    mShift = shift;
}

int KavriBLESensorInfo::QueuedBytes() const
{
    QMutexLocker lock(&mMutex);
    return mTail - mHead;
}

namespace
{
// A difference whose sign bit is set fills the bits above it.
constexpr uint32_t Extend(uint32_t delta, uint32_t signMask)
{
    // For Delta5, 0x1E has bit 4 set and becomes 0xFFFFFFFE, that is -2, while 0x0E stays 14. A
    // zero mask leaves the value alone.
    return (delta & signMask) != 0 ? delta | signMask : delta;
}

// The differences a Delta5 or Delta3 header carries, sign-extended, by header byte; a Delta5 header's
// second is 0.
struct WholeHeader
{
    uint32_t first;
    uint32_t second;
};
constexpr int kWholeHeaderCount = 256 - kFirstWholeHeader;
// Must give the same differences as the Delta5 and Delta3 cases in Decode's switch, which the
// tracing variant uses. Header 0xBF yields -1 and 0; 0xCF yields 1 and -1.
constexpr std::array<WholeHeader, kWholeHeaderCount> MakeWholeHeaders()
{
    std::array<WholeHeader, kWholeHeaderCount> table{};
    for (int b = kFirstWholeHeader; b < 256; ++b)
    {
        WholeHeader& h = table[size_t(b - kFirstWholeHeader)];
        if ((b >> kHeaderDataBits) == KavriBLESensorInfo::Delta5)
            h = {Extend(uint32_t(b) & kHeaderDataMask, kHeaders[KavriBLESensorInfo::Delta5].signMask), 0u};
        else
            h = {Extend((uint32_t(b) >> 3) & 7, kHeaders[KavriBLESensorInfo::Delta3].signMask),
                 Extend(uint32_t(b) & 7, kHeaders[KavriBLESensorInfo::Delta3].signMask)};
    }
    return table;
}
constexpr std::array<WholeHeader, kWholeHeaderCount> kWholeHeaders = MakeWholeHeaders();

// Bytes a whole header's samples take: Delta3 headers (kinds 6 and 7) have bit 6 set.
constexpr int WholeHeaderBytes(unsigned char b)
{
    // Bit 6 lands on bit 1 and adds one more sample: 0xBF gives 2 bytes, 0xCF gives 4.
    return kSampleBytes + ((b >> 5) & 2);
}

// A sample, two bytes little-endian.
inline void Store(unsigned char* out, uint32_t value)
{
    const uint16_t sample = qToLittleEndian(static_cast<uint16_t>(value));
    std::memcpy(out, &sample, sizeof sample);
}
} // namespace

template <bool Trace, bool Shifted>
unsigned char* KavriBLESensorInfo::Decode(const unsigned char* data, int length, unsigned char* out,
                                          int shift, DeltaState& state)
{
    // The state lives in locals so that the loop keeps it in registers.
    uint32_t previous = uint32_t(state.previous);
    uint32_t delta = state.delta;
    int expected = state.expected;
    int received = state.received;
    uint32_t signMask = state.signMask;
    auto scaled = [shift](uint32_t difference) { return Shifted ? difference << shift : difference; };
    auto apply = [&](uint32_t difference, uint32_t mask)
    {
        const uint32_t extended = Extend(difference, mask);
        // The sign is extended before the shift, and unsigned addition wraps, so a negative
        // difference subtracts: 0xFFFFFFFF + 100 is 99.
        const uint32_t value = scaled(extended) + previous;
        if constexpr (Trace)
            qCDebug(lcSamples, "Delta: noext=%d, ext=%d, data: prev=%d, new=%d", int(difference),
                    int(extended), int32_t(previous), int32_t(value));
        Store(out, value);
        out += kSampleBytes;
        previous = value;
    };
    auto extension = [&](unsigned char b)
    {
        if constexpr (Trace)
            qCDebug(lcSamples, "Additional delta bits: 0x%02x", b);
        // The header holds the lowest five bits and later bytes go ever higher: 0x81 0x02 gives 1
        // | 2 << 5 = 65. Delta32's fourth byte starts at bit 29, so only its low three bits count.
        delta |= uint32_t(b) << (received * 8 + kHeaderDataBits);
        ++received;
    };
    const unsigned char* p = data;
    const unsigned char* const end = data + length;
    // A difference whose extension bytes began in the packet before.
    for (; received < expected && p < end; ++p)
    {
        extension(*p);
        if (received == expected)
            apply(delta, signMask);
    }
    // A header with `bytes` extension bytes: those in this packet are taken at once, the rest wait for the
    // next one.
    auto extended = [&](unsigned char b, int bytes, uint32_t mask)
    {
        delta = b & kHeaderDataMask;
        expected = bytes;
        received = 0;
        signMask = mask;
        const int available = std::min(bytes, int(end - p));
        for (int k = 0; k < available; ++k)
            extension(p[k]);
        p += available;
        if (available == bytes)
            apply(delta, mask);
    };
    while (p < end)
    {
        const unsigned char b = *p++;
        if constexpr (!Trace)
        {
            // Without a branch on the kind: two samples are written, the second only counts for Delta3.
            if (b >= kFirstWholeHeader)
            {
                const WholeHeader& h = kWholeHeaders[size_t(b - kFirstWholeHeader)];
                const uint32_t first = scaled(h.first) + previous;
                previous = first + scaled(h.second);
                Store(out, first);
                // After a Delta5 this repeats the first sample and the next write covers it. It
                // stays inside the buffer because ProcessData reserves 30 bytes for each input
                // byte.
                Store(out + kSampleBytes, previous);
                out += WholeHeaderBytes(b);
                continue;
            }
        }
        const int kind = b >> kHeaderDataBits;
        if constexpr (Trace)
            qCDebug(lcSamples, "Comp Hdr %d (%s): data=0x%02x", kind, HeaderName(kind), b & kHeaderDataMask);
        switch (kind)
        {
        case RLEZ:
            // A run repeats the previous value: 0x03 writes it three times, 0x00 writes nothing.
            // Bit 4 is ignored.
            for (int n = b & kRunMask; n > 0; --n)
                apply(0, kHeaders[RLEZ].signMask);
            break;
        case Delta5:
            apply(b & kHeaderDataMask, kHeaders[Delta5].signMask);
            break;
        case Delta3:
        case Delta3b:
            apply((b >> 3) & 7, kHeaders[Delta3].signMask);
            apply(b & 7, kHeaders[Delta3].signMask);
            break;
        case Delta13:
            extended(b, kHeaders[Delta13].extensionBytes, kHeaders[Delta13].signMask);
            break;
        case Delta21:
            extended(b, kHeaders[Delta21].extensionBytes, kHeaders[Delta21].signMask);
            break;
        case Delta29:
            extended(b, kHeaders[Delta29].extensionBytes, kHeaders[Delta29].signMask);
            break;
        default:
            extended(b, kHeaders[Delta32].extensionBytes, kHeaders[Delta32].signMask);
            break;
        }
    }
    state.previous = int32_t(previous);
    state.delta = delta;
    state.expected = expected;
    state.received = received;
    state.signMask = signMask;
    return out;
}

// Leaves mTail for the caller to advance. The pointer holds only until the next Reserve, since
// growing may move the buffer.
unsigned char* KavriBLESensorInfo::Reserve(int bytes)
{
    const size_t needed = size_t(mTail) + size_t(bytes);
    if (mDecoded.size() < needed)
        mDecoded.resize(std::max(needed, mDecoded.size() * 2));
    return mDecoded.data() + mTail;
}

void KavriBLESensorInfo::ProcessData(const unsigned char* data, int length)
{
    if (length <= 0)
        return;
    if (!mCompression)
    {
        std::memcpy(Reserve(length), data, size_t(length));
        mTail += length;
        return;
    }
    // Sized for the worst case, 15 samples of two bytes per input byte, so 20 bytes reserve 600.
    // Decode can then write without bounds checks, and mTail advances only by what was written.
    unsigned char* const begin = Reserve(length * kMaxSamplesPerByte * kSampleBytes);
    const int shift = mShift;
    unsigned char* end = nullptr;
    if (lcSamples().isDebugEnabled())
        end = Decode<true, true>(data, length, begin, shift, mState);
    else if (shift != 0)
        end = Decode<false, true>(data, length, begin, shift, mState);
    else
        end = Decode<false, false>(data, length, begin, shift, mState);
    mTail += int(end - begin);
}

// True when s lies strictly between the last decoded and the newest received number, counted
// around the ring. With 30 decoded and 2 received, packet 0 is 2 steps on and the newest 4, so it
// fits. With no gap open toR is 0 and nothing fits.
bool KavriBLESensorInfo::FillsGap(int s) const
{
    const int toS = (s - mLastProcessed) & mMask;
    const int toR = (mLastReceived - mLastProcessed) & mMask;
    return toS > 0 && toS < toR;
}

void KavriBLESensorInfo::DecodePacket(const QByteArray& packet)
{
    ProcessData(reinterpret_cast<const unsigned char*>(packet.constData()) + 1, packet.size() - 1);
}

bool KavriBLESensorInfo::OnPacket(const unsigned char* data, int length, unsigned char (&ack)[kAckSize])
{
    if (data == nullptr || length <= 0)
        return false;
    QMutexLocker lock(&mMutex);
    if (length > 1)
    {
        // The low five bits are the number, so 0x85 is a resend of packet 5.
        const int s = data[0] & mMask;
        if (FillsGap(s))
        {
            mRing[size_t(s)] = QByteArray(reinterpret_cast<const char*>(data), length);
            // Decodes from the oldest hole onward and stops at the next empty slot or after the
            // newest packet. With 5 decoded and 8 waiting, packet 6 is decoded alone; packet 7
            // then releases 8 as well.
            for (int i = (mLastProcessed + 1) & mMask;; i = (i + 1) & mMask)
            {
                QByteArray& slot = mRing[size_t(i)];
                if (slot.isEmpty())
                    break;
                DecodePacket(slot);
                mLastProcessed = uchar(slot[0]) & mMask;
                // An emptied slot marks the number as not received for the next turn of the ring;
                // left full, it would be decoded again and hidden from MakeAck.
                slot.clear();
                if (i == mLastReceived)
                    break;
            }
        }
        else if ((data[0] & kResendFlag) != 0)
        {
            qDebug("Ignoring unexpected retry packet %02x", s);
            return false;
        }
        else
        {
            // Steps forward from the newest packet, wrapping at 32: from 30 to 1 is -29 + 32 = 3.
            int d = s - mLastReceived;
            if (d < 0)
                d += mRingSize;
            if (d == 1 && mLastProcessed == mLastReceived)
            {
                ++mInOrder;
                ProcessData(data + 1, length - 1);
                mLastProcessed = s;
                mLastReceived = s;
                // Packets in order are acknowledged only once eight have come since the last
                // acknowledgement; MakeAck restarts the count.
                if (mInOrder < mRingSize / 4)
                    return false;
            }
            else if (mLastProcessed == mLastReceived && (d == 0 || d >= mRingSize - 3))
            {
                qDebug("Ignoring duplicate packet %02x", s);
                return false;
            }
            else
            {
                // The packet leaves a gap or arrives while one is open, so it waits undecoded, and
                // the acknowledgement sent at once names the missing numbers.
                mRing[size_t(s)] = QByteArray(reinterpret_cast<const char*>(data), length);
                mLastReceived = s;
            }
        }
    }
    MakeAck(ack);
    return true;
}

void KavriBLESensorInfo::MakeAck(unsigned char (&ack)[kAckSize])
{
    // One bit per ring number, which is why the ring fits 32 bits. With 5 decoded and 8 newest,
    // bits 6 and 7 are set: the bytes are 0xC0, 0, 0, 0, 8.
    uint32_t missing = 0;
    for (int i = (mLastProcessed + 1) & mMask; mLastProcessed != mLastReceived && i != mLastReceived;
         i = (i + 1) & mMask)
    {
        if (mRing[size_t(i)].isEmpty())
            missing |= 1u << i;
    }
    ack[0] = static_cast<unsigned char>(missing);
    ack[1] = static_cast<unsigned char>(missing >> 8);
    ack[2] = static_cast<unsigned char>(missing >> 16);
    ack[3] = static_cast<unsigned char>(missing >> 24);
    ack[4] = static_cast<unsigned char>(mLastReceived);
    mInOrder = 0;
}

void KavriBLESensorInfo::Read(void* buffer, int maxBytes, int sampleSize, int& got)
{
    got = 0;
    if (mTriggeredMode && !mTriggered)
        return;
    QMutexLocker lock(&mMutex);
    int n = std::min(mTail - mHead, maxBytes);
    if (sampleSize <= 0 || n < sampleSize)
        return;
    // A partial sample stays queued: with 10 bytes queued, room for 7 and samples of 2, the caller
    // gets 6.
    n -= n % sampleSize;
    got = n;
    if (buffer == nullptr)
        return;
    std::memcpy(buffer, mDecoded.data() + mHead, size_t(n));
    mHead += n;
    // Handed-out bytes are dropped in one move once they are half the queue, so a read costs what it
    // takes, not what is still queued.
    if (mHead == mTail)
        ClearDecoded();
    else if (mHead > mTail / 2)
    {
        std::memmove(mDecoded.data(), mDecoded.data() + mHead, size_t(mTail - mHead));
        mTail -= mHead;
        mHead = 0;
    }
}

void KavriBLESensorInfo::OnBurstBegin(uint32_t value)
{
    QMutexLocker lock(&mMutex);
    mBurstValue = value;
    // Only queued bytes go. Packet numbers and the last decoded value stay, so later differences
    // still build on the right sample.
    ClearDecoded();
}
