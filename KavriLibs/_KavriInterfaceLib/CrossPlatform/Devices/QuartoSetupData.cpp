/*
 * Fills a fixed block of setup bytes field by field and closes it with a checksum. Several setters
 * OR their bits into shared bytes, so a block that is used again needs Clear first. Finish has to
 * come last, since it rewrites the motion byte that AddDigitalChannel builds up and sums
 * everything before the checksum.
 */
#include "QuartoSetupData.h"

#include <cstring>

namespace
{
constexpr int kEntryCodeMask = 7;
// The device's codes of two or three motion sensors among inputs 0 to 2.
constexpr unsigned char kMotionInputsZeroOne = 3;
constexpr unsigned char kMotionInputsOneTwo = 6;
constexpr unsigned char kMotionInputsAll = 7;
constexpr unsigned char kMotionCodeZeroOne = 1;
constexpr unsigned char kMotionCodeOneTwo = 2;
constexpr unsigned char kMotionCodeAll = 5;
} // namespace

void QuartoSetupData::Clear()
{
    std::memset(mBytes, 0, sizeof mBytes);
}

void QuartoSetupData::PutU16(int at, uint32_t value)
{
    mBytes[at] = static_cast<unsigned char>(value >> 8);
    mBytes[at + 1] = static_cast<unsigned char>(value);
}

void QuartoSetupData::PutU32(int at, uint32_t value)
{
    PutU16(at, value >> 16);
    PutU16(at + 2, value & 0xFFFF);
}

void QuartoSetupData::SetAnalogEntries(const uint32_t* codes, int count)
{
    // Runs from the last entry down so that entry 0 ends in the lowest bits: codes 1, 2, 3 give 3,
    // then 26, then 209 (0x00D1). Five entries take 15 of the 16 bits.
    uint32_t word = 0;
    for (int k = count - 1; k >= 0; --k)
        word = (word << kBitsPerEntry) | (codes[k] & kEntryCodeMask);
    PutU16(kEntryCodes, word);
    mBytes[kEntryCount] = static_cast<unsigned char>(count);
}

void QuartoSetupData::SetGain(int channel, int gainIndex)
{
    if (channel < 0 || channel > 2 || gainIndex < 1 || gainIndex > 2)
        return;
    // Two bits per channel: index 2 on channel 1 sets 2 << 2 = 8.
    mBytes[kGainBits] |= static_cast<unsigned char>(gainIndex << (2 * channel));
}

void QuartoSetupData::AddDigitalChannel(int input, int mode)
{
    if (input < 0 || input >= kDigitalInputs)
        return;
    switch (mode)
    {
    case kModeEdgeTiming:
        mBytes[kDigitalBits] |= static_cast<unsigned char>(1 << input);
        break;
    case kModeCounter:
        mBytes[kDigitalBits] |= static_cast<unsigned char>(1 << (4 + input));
        break;
    case kModeMotion:
        if (input < kMotionInputs)
            mBytes[kMotionBits] |= static_cast<unsigned char>(1 << input);
        break;
    case kModeRotaryLow:
    case kModeRotaryHigh:
        // A rotary input also takes the counter bit of its input. Input 1 in the high mode gives
        // 0x20 here and 0x22 in the rotary byte.
        mBytes[kDigitalBits] |= static_cast<unsigned char>(1 << (4 + input));
        mBytes[kRotaryBits] |= static_cast<unsigned char>(1 << input);
        if (mode == kModeRotaryHigh)
            mBytes[kRotaryBits] |= static_cast<unsigned char>(1 << (4 + input));
        break;
    default:
        break;
    }
}

void QuartoSetupData::SetTiming(uint32_t basePeriodUs, uint32_t divider, uint16_t motionField)
{
    PutU32(kBasePeriod, basePeriodUs);
    PutU32(kDivider, divider);
    PutU16(kMotionPeriod, motionField);
}

void QuartoSetupData::SetTrigger(int entryIndex, bool rising, int16_t level)
{
    // Stored from 1 up, so entry 0 differs from the 0 of a cleared block.
    mBytes[kTriggerEntry] = static_cast<unsigned char>(entryIndex + 1);
    mBytes[kTriggerRising] = rising ? 1 : 0;
    PutU16(kTriggerLevel, static_cast<uint16_t>(level));
}

void QuartoSetupData::Finish()
{
    unsigned char& motion = mBytes[kMotionBits];
    // Bit patterns 3, 6 and 7 become 1, 2 and 5; other patterns stay as they are.
    if (motion == kMotionInputsZeroOne)
        motion = kMotionCodeZeroOne;
    else if (motion == kMotionInputsOneTwo)
        motion = kMotionCodeOneTwo;
    else if (motion == kMotionInputsAll)
        motion = kMotionCodeAll;
    mBytes[kChecksum] = Checksum(mBytes);
}

unsigned char QuartoSetupData::Checksum(const unsigned char* bytes)
{
    unsigned sum = 0;
    for (int i = 0; i < kChecksum; ++i)
        sum += bytes[i];
    // The complement makes the low byte of the sum over all 32 bytes 0xFF: a sum of 0x105 gives
    // 0xFA.
    return static_cast<unsigned char>(~sum & 0xFF);
}
