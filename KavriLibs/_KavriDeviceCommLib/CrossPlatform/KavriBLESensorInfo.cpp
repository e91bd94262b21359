#include "KavriBLESensorInfo.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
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

struct HeaderKind
{
    const char* name;
    int extensionBytes;
    uint32_t signMask;
};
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
    mDecoded.reserve(kInitialQueue);
    Reset();
}

void KavriBLESensorInfo::Reset()
{
    mTriggeredMode = false;
    mTriggered = false;
    QMutexLocker lock(&mMutex);
    mState.previous = 0;
    mState.expected = 0;
    mState.received = 0;
    mRingSize = kRingSize;
    mMask = kSequenceMask;
    mBurstValue = kNoBurst;
    mLastProcessed = kSequenceMask;
    mLastReceived = kSequenceMask;
    mInOrder = 0;
    for (QByteArray& slot : mRing)
        slot.clear();
    ClearDecoded();
}

void KavriBLESensorInfo::ClearDecoded()
{
    mHead = 0;
    mDecoded.resize(0);
}

void KavriBLESensorInfo::SetCompression(bool enabled, int shift)
{
    mCompression = enabled;
    mShift = shift;
}

int KavriBLESensorInfo::QueuedBytes() const
{
    QMutexLocker lock(&mMutex);
    return mDecoded.size() - mHead;
}

void KavriBLESensorInfo::DeltaState::ApplyDelta(unsigned char*& out, int shift, bool trace)
{
    uint32_t extended = delta;
    if ((extended & signMask) != 0)
        extended |= signMask;
    const uint32_t value = (extended << shift) + uint32_t(previous);
    if (trace)
        qCDebug(lcSamples, "Delta: noext=%d, ext=%d, data: prev=%d, new=%d", int(delta), int(extended),
                previous, int32_t(value));
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out += kSampleBytes;
    previous = int32_t(value);
}

void KavriBLESensorInfo::ProcessData(const unsigned char* data, int length)
{
    if (length <= 0)
        return;
    if (!mCompression)
    {
        mDecoded.append(reinterpret_cast<const char*>(data), length);
        return;
    }
    const bool trace = lcSamples().isDebugEnabled();
    const int shift = mShift;
    const int start = mDecoded.size();
    const int room = start + length * kMaxSamplesPerByte * kSampleBytes;
    if (mDecoded.capacity() < room)
        mDecoded.reserve(room * 2);
    mDecoded.resize(room);
    auto* const begin = reinterpret_cast<unsigned char*>(mDecoded.data());
    unsigned char* out = begin + start;
    DeltaState state = mState;
    for (int i = 0; i < length; ++i)
    {
        const unsigned char b = data[i];
        if (state.received < state.expected)
        {
            if (trace)
                qCDebug(lcSamples, "Additional delta bits: 0x%02x", b);
            state.delta |= uint32_t(b) << (state.received * 8 + kHeaderDataBits);
            if (++state.received == state.expected)
                state.ApplyDelta(out, shift, trace);
            continue;
        }
        const int kind = b >> kHeaderDataBits;
        if (trace)
            qCDebug(lcSamples, "Comp Hdr %d (%s): data=0x%02x", kind, HeaderName(kind), b & kHeaderDataMask);
        state.signMask = kHeaders[kind].signMask;
        state.expected = kHeaders[kind].extensionBytes;
        state.received = 0;
        switch (kind)
        {
        case RLEZ:
            state.delta = 0;
            for (int n = b & kRunMask; n > 0; --n)
                state.ApplyDelta(out, shift, trace);
            break;
        case Delta5:
            state.delta = b & kHeaderDataMask;
            state.ApplyDelta(out, shift, trace);
            break;
        case Delta3:
        case Delta3b:
            state.delta = (b >> 3) & 7;
            state.ApplyDelta(out, shift, trace);
            state.delta = b & 7;
            state.ApplyDelta(out, shift, trace);
            break;
        default:
            // The difference is complete once its extension bytes are in.
            state.delta = b & kHeaderDataMask;
            break;
        }
    }
    mState = state;
    mDecoded.resize(int(out - begin));
}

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
        const int s = data[0] & mMask;
        if (FillsGap(s))
        {
            mRing[size_t(s)] = QByteArray(reinterpret_cast<const char*>(data), length);
            for (int i = (mLastProcessed + 1) & mMask;; i = (i + 1) & mMask)
            {
                QByteArray& slot = mRing[size_t(i)];
                if (slot.isEmpty())
                    break;
                DecodePacket(slot);
                mLastProcessed = uchar(slot[0]) & mMask;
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
            int d = s - mLastReceived;
            if (d < 0)
                d += mRingSize;
            if (d == 1 && mLastProcessed == mLastReceived)
            {
                ++mInOrder;
                ProcessData(data + 1, length - 1);
                mLastProcessed = s;
                mLastReceived = s;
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
    int n = std::min(mDecoded.size() - mHead, maxBytes);
    if (sampleSize <= 0 || n < sampleSize)
        return;
    n -= n % sampleSize;
    got = n;
    if (buffer == nullptr)
        return;
    std::memcpy(buffer, mDecoded.constData() + mHead, size_t(n));
    mHead += n;
    // Handed-out bytes are dropped in one move once they are half the queue, so a read costs what it
    // takes, not what is still queued.
    if (mHead == mDecoded.size())
        ClearDecoded();
    else if (mHead > mDecoded.size() / 2)
    {
        mDecoded.remove(0, mHead);
        mHead = 0;
    }
}

void KavriBLESensorInfo::OnBurstBegin(uint32_t value)
{
    QMutexLocker lock(&mMutex);
    mBurstValue = value;
    ClearDecoded();
}
