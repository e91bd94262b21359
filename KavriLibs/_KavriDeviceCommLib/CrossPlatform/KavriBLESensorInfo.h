#pragma once
#include <QByteArray>
#include <QMutex>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The sample stream of one sensor channel: numbered packets put back in order, their payload
// decoded (raw bytes, or differences between successive 16-bit samples), and the decoded bytes queued
// until the owner takes whole samples. Packets arrive on the device's thread, reads come from the
// owner's.
class KavriBLESensorInfo
{
public:
    static constexpr int kRingSize = 32;
    static constexpr int kSequenceMask = kRingSize - 1;
    static constexpr int kResendFlag = 0x80;
    // In-order packets between two acknowledgements.
    static constexpr int kAckInterval = kRingSize / 4;
    static constexpr int kAckSize = 5;
    static constexpr uint32_t kNoBurst = 0xFFFFFFFFu;

    // The compression header's kind, its top three bits.
    enum Header : int
    {
        RLEZ = 0,
        Delta32 = 1,
        Delta29 = 2,
        Delta21 = 3,
        Delta13 = 4,
        Delta5 = 5,
        Delta3 = 6,
        Delta3b = 7
    };
    static const char* HeaderName(int kind);

    KavriBLESensorInfo();

    void Reset();
    void SetCompression(bool enabled, int shift);
    bool CompressionEnabled() const { return mCompression; }
    int Shift() const { return mShift; }
    void SetTriggeredMode(bool on) { mTriggeredMode = on; }
    void SetTriggered() { mTriggered = true; }

    // One sample packet, header byte first. Answers true when the device is to be acknowledged, with
    // the acknowledgement's bytes in `ack`.
    bool OnPacket(const unsigned char* data, int length, unsigned char (&ack)[kAckSize]);
    // Hands out whole samples; a null buffer only counts them.
    void Read(void* buffer, int maxBytes, int sampleSize, int& got);
    void OnBurstBegin(uint32_t value);
    uint32_t BurstValue() const { return mBurstValue; }
    int QueuedBytes() const;

    // Decodes a packet's payload onto the queue; the caller holds the channel's lock.
    void ProcessData(const unsigned char* data, int length);

private:
    // The difference being assembled and the last decoded value.
    struct DeltaState
    {
        int32_t previous = 0;
        uint32_t delta = 0;
        int expected = 0;
        int received = 0;
        uint32_t signMask = 0;
    };

    // Decodes compressed bytes to samples at `out`, answering the end of what it wrote; tracing logs
    // every byte and sample, and without `Shifted` the shift is 0.
    template <bool Trace, bool Shifted>
    static unsigned char* Decode(const unsigned char* data, int length, unsigned char* out, int shift,
                                 DeltaState& state);
    // Room for `bytes` more at the queue's tail.
    unsigned char* Reserve(int bytes);

    bool FillsGap(int s) const;
    void DecodePacket(const QByteArray& packet);
    void MakeAck(unsigned char (&ack)[kAckSize]);
    void ClearDecoded();

    std::atomic<bool> mCompression{false};
    std::atomic<int> mShift{0};
    DeltaState mState;
    std::atomic<bool> mTriggeredMode{false};
    std::atomic<bool> mTriggered{false};
    mutable QMutex mMutex;
    // Decoded bytes from mHead up to mTail are queued; those before mHead have been handed out.
    std::vector<unsigned char> mDecoded;
    int mHead = 0;
    int mTail = 0;
    std::atomic<uint32_t> mBurstValue{kNoBurst};
    int mLastProcessed = kSequenceMask;
    int mLastReceived = kSequenceMask;
    int mInOrder = 0;
    int mRingSize = kRingSize;
    int mMask = kSequenceMask;
    std::array<QByteArray, kRingSize> mRing;
};
