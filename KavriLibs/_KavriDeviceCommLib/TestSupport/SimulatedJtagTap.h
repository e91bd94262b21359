#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace KavriTest
{
// A programmable-logic device behind a JTAG port: the sixteen-state TAP controller, a 10-bit instruction
// register, the IDCODE, BYPASS, address, erase, program and read instructions, and a store of 32-bit
// words that behaves as flash: an erase needs a number of clocks in Run-Test/Idle, and a word latched by
// an update needs its own clocks there before it is programmed (programming only clears bits). Clocks
// that come too early leave the store as it was.
class SimulatedJtagTap
{
public:
    enum State : int
    {
        Reset,
        Idle,
        DrSelect,
        DrCapture,
        DrShift,
        DrExit1,
        DrPause,
        DrExit2,
        DrUpdate,
        IrSelect,
        IrCapture,
        IrShift,
        IrExit1,
        IrPause,
        IrExit2,
        IrUpdate
    };
    static constexpr int kIrLength = 10;
    static constexpr uint32_t kIdcode = 0x006;
    static constexpr uint32_t kAddress = 0x003;
    static constexpr uint32_t kErase = 0x2F2;
    static constexpr uint32_t kProgram = 0x2F4;
    static constexpr uint32_t kRead = 0x205;
    static constexpr uint32_t kBypass = 0x3FF;
    static constexpr int kAddressBits = 16;
    static constexpr int kWordBits = 32;
    static constexpr int kEraseClocks = 200;
    static constexpr int kProgramClocks = 10;

    SimulatedJtagTap(uint32_t idcode, int words);

    // One TCK: answers TDO as it stood before the rising edge.
    bool Clock(bool tms, bool tdi);

    State GetState() const { return mState; }
    uint32_t GetInstruction() const { return mInstruction; }
    void SetIdcode(uint32_t idcode) { mIdcode = idcode; }
    const std::vector<uint32_t>& Store() const { return mStore; }
    void SetWord(int address, uint32_t word) { mStore.at(size_t(address)) = word; }
    // A worn cell: these bits of the word stay 0 whatever is programmed.
    void StickAtZero(int address, uint32_t bits) { mStuck = {address, bits}; }
    long Clocks() const { return mClocks; }

private:
    void Capture();
    void Update();
    void IdleClock();

    State mState = Reset;
    uint32_t mIdcode;
    std::vector<uint32_t> mStore;
    uint32_t mInstruction = kIdcode;
    uint64_t mShift = 0;
    int mShiftLength = 0;
    int mAddressRegister = 0;
    int mIdleClocks = 0;
    bool mPending = false;
    uint32_t mPendingWord = 0;
    long mClocks = 0;
    std::pair<int, uint32_t> mStuck{-1, 0};
};
} // namespace KavriTest
