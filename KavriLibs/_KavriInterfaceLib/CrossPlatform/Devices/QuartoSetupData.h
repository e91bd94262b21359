#pragma once
#include <cstdint>

// The 32-byte block that sets the larger older interface up for a run or a single reading; numbers
// are big-endian.
class QuartoSetupData
{
public:
    static constexpr int kSize = 32;
    static constexpr int kMaxAnalogEntries = 5;
    static constexpr int kDigitalInputs = 4;
    static constexpr int kBitsPerEntry = 3;
    // Inputs a motion sensor may sit on.
    static constexpr int kMotionInputs = 3;

    // Digital input modes.
    static constexpr int kModeOff = 0;
    static constexpr int kModeEdgeTiming = 1;
    static constexpr int kModeCounter = 2;
    static constexpr int kModeMotion = 3;
    static constexpr int kModeRotaryLow = 4;
    static constexpr int kModeRotaryHigh = 5;

    // Byte positions.
    static constexpr int kEntryCodes = 0;
    static constexpr int kEntryCount = 2;
    static constexpr int kGainBits = 3;
    static constexpr int kDigitalBits = 4;
    static constexpr int kMotionBits = 5;
    static constexpr int kBasePeriod = 6;
    static constexpr int kDivider = 10;
    static constexpr int kMotionPeriod = 14;
    static constexpr int kRotaryBits = 16;
    static constexpr int kTriggerEntry = 17;
    static constexpr int kTriggerRising = 18;
    static constexpr int kTriggerLevel = 19;
    static constexpr int kChecksum = 31;

    void Clear();
    // Entry k's code goes to bits 3k to 3k + 2 of bytes 0-1; byte 2 counts the entries.
    void SetAnalogEntries(const uint32_t* codes, int count);
    // Gain index 1 or 2 of an analog channel (0 to 2); other indexes leave its bits 0.
    void SetGain(int channel, int gainIndex);
    void AddDigitalChannel(int input, int mode);
    void SetTiming(uint32_t basePeriodUs, uint32_t divider, uint16_t motionField);
    void SetTrigger(int entryIndex, bool rising, int16_t level);
    // Folds the motion-sensor bits into the device's codes and writes the checksum.
    void Finish();

    bool HasTimedInputs() const { return (mBytes[kDigitalBits] & 0x0F) != 0 || mBytes[kMotionBits] != 0; }
    const unsigned char* Bytes() const { return mBytes; }
    unsigned char* Bytes() { return mBytes; }
    static unsigned char Checksum(const unsigned char* bytes);

private:
    void PutU16(int at, uint32_t value);
    void PutU32(int at, uint32_t value);

    unsigned char mBytes[kSize] = {};
};
