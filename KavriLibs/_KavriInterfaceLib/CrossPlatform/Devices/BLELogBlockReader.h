#pragma once
#include <cstdint>

// Walks the blocks of a wireless sensor's log memory: a tag byte, a length byte (0 for 256) and that
// many payload bytes. The bytes come from the device: the walk stops at a block that runs past the bytes
// it was given or is too short for its fields, so nothing outside them is read.
class BLELogBlockReader
{
public:
    static constexpr int kHeaderSize = 2;
    static constexpr int kZeroLength = 256;

    struct Tag
    {
        enum Enum
        {
            Skipped = 1,
            StartTime = 2,
            SkippedToo = 3,
            ChannelConfig = 4,
            TimeOffset = 5,
            FirstData = 64,
            LastData = 68,
        };
    };
    static constexpr int kStartTimeSize = 8;
    static constexpr int kChannelConfigSize = 5;
    static constexpr int kTimeOffsetSize = 4;

    // Each answers whether the walk goes on.
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual bool OnStartTime(uint64_t startMs) = 0;
        virtual bool OnTimeOffset(uint32_t offset) = 0;
        virtual bool OnChannelPeriod(int channel, uint32_t periodMicroseconds) = 0;
        virtual bool OnChannelData(int channel, int address, const unsigned char* data, int length) = 0;
    };

    // False when the walk stopped at a malformed block; true when it reached `length` or a handler
    // ended it.
    static bool Read(const unsigned char* data, int length, Handler& handler);
};
