#pragma once
#include <functional>
#include <vector>

// Collects the link's packets from a byte stream: a sync byte 0x55, a one-byte length (or 0 and a
// big-endian 16-bit length), the payload and a checksum that makes every byte after the sync sum to 0.
class SkyhopPacketCollector
{
public:
    static constexpr int kMaxPosition = 8191;
    static constexpr int kMaxSize = 8192;

    enum Result
    {
        Collecting,
        PacketReady, // Payload() holds a sound packet's payload
        ChecksumFailed,
        TooLarge
    };

    SkyhopPacketCollector();

    // Takes one byte; a finished packet is reported once and the next byte starts a new one.
    Result Add(unsigned char byte);
    const unsigned char* Payload() const;
    int PayloadSize() const;
    // The bytes held when a packet was dropped as too large.
    int DroppedCount() const { return mDropped; }

private:
    std::vector<unsigned char> mPacket;
    int mPosition = 0;
    int mSize = 0;
    unsigned char mSum = 0;
    bool mLongForm = false;
    int mDropped = 0;
};
