/*
 * Splits a byte stream into records by the high four bits of each first byte and reports them
 * through a Handler. Decode takes each record's size from RecordLength, steps over kinds it does
 * not report, and returns how many bytes it used. Bytes past that point belong to an incomplete
 * record and have to be passed again, followed by the bytes that come next.
 */
#include "QuartoRecordDecoder.h"
#include "_ByteOrder.h"
#include "QuartoSetupData.h"

#include <algorithm>

namespace
{
constexpr unsigned char kKindMask = 0xF0;
constexpr unsigned char kSampleKind = 0x10;
constexpr unsigned char kEdgeKind = 0x20;
constexpr unsigned char kMotionKind = 0x50;
constexpr unsigned char kSkippedKind = 0xF0;
} // namespace

int QuartoRecordDecoder::RecordLength(unsigned char first, int entries)
{
    switch (first & kKindMask)
    {
    case kSampleKind:
        return 1 + 2 * std::max(0, std::min(entries, kMaxEntries));
    case kEdgeKind:
        return kEdgeLength;
    case kMotionKind:
        return kMotionLength;
    case kSkippedKind:
        return kSkippedLength;
    default:
        return 1;
    }
}

int QuartoRecordDecoder::Decode(const unsigned char* bytes, int length, int entries, Handler& handler)
{
    const int n = std::max(0, std::min(entries, kMaxEntries));
    int at = 0;
    while (at < length)
    {
        const unsigned char first = bytes[at];
        // Tested before the length lookup, because 0x62 would otherwise reach the default case and
        // be skipped as a single unknown byte.
        if (first == kOverflow)
        {
            handler.OnOverflow();
            return length;
        }
        const int size = RecordLength(first, n);
        if (length - at < size)
            break;
        const unsigned char* record = bytes + at;
        switch (first & kKindMask)
        {
        case kSampleKind:
        {
            int16_t values[kMaxEntries];
            for (int k = 0; k < n; ++k)
                values[k] = static_cast<int16_t>(BigEndianU16At(record + 1 + 2 * k));
            handler.OnSample(values, n);
            break;
        }
        case kEdgeKind:
            handler.OnEdge(first & 0x0F, BigEndianU32At(record + 1));
            break;
        case kMotionKind:
            // The highest set bit wins and one input at most is reported: low bits 110 give input
            // 2.
            for (int input = QuartoSetupData::kMotionInputs - 1; input >= 0; --input)
                if (first & (1 << input))
                {
                    handler.OnMotion(input, BigEndianU16At(record + 1));
                    break;
                }
            break;
        default:
            break;
        }
        at += size;
    }
    return at;
}
