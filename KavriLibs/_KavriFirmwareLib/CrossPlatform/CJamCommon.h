#pragma once
#include <functional>

class KavriFirmwareDevice;
class VantixDriver;

// The JTAG port of the logic-file player: it clocks the player's bits through the interface driver and
// turns the number of block transfers into the progress of the firmware device that runs the file. Once
// a transfer fails no more bits are sent, so the player runs to its end on zeros and the caller sees
// IsOK() false.
class CJamCommon
{
public:
    // Blocks the calling thread for that many milliseconds; tests install their own.
    using Sleeper = std::function<void(int ms)>;

    // Every call waits this long after its transfer: the interface needs it between JTAG requests.
    static constexpr int kSettleMs = 1;
    // Progress is reported only once it has grown by more than this.
    static constexpr int kPercentStep = 5;

    CJamCommon() = default;
    virtual ~CJamCommon() = default;
    CJamCommon(const CJamCommon&) = delete;
    CJamCommon& operator=(const CJamCommon&) = delete;

    // Before a run: neither is owned; the count restarts and transfers are allowed again.
    void Setup(KavriFirmwareDevice* owner, VantixDriver* driver, int expectedBlocks);
    void SetSleeper(Sleeper sleeper) { mSleeper = std::move(sleeper); }
    void SetBlockCount(int count) { mBlockCount = count; }
    int GetBlockCount() const { return mBlockCount; }
    bool IsOK() const { return mOK; }

    // One clock; answers TDO, 0 after a failed transfer.
    int jam_jtag_io(int tms, int tdi, int read_tdo);
    // `count` clocks; the TDO bits land in `tdo`. Answers 0.
    int jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo);

protected:
    void Sleep(int ms);

private:
    KavriFirmwareDevice* mOwner = nullptr;
    VantixDriver* mDriver = nullptr;
    int mBlockCount = 0;
    int mExpectedBlocks = 1;
    int mLastPercent = 0;
    bool mOK = true;
    Sleeper mSleeper;
};
