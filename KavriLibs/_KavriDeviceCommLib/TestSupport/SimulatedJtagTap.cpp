/*
 * Steps a JTAG TAP one clock at a time and acts on a small flash store as the controller passes
 * through its states. Clock captures on the edge that leaves a capture state, shifts on each edge
 * taken in a shift state, and latches on entering an update state. Update restarts the idle count
 * that IdleClock uses to decide when an erase or a program takes effect.
 */
#include "SimulatedJtagTap.h"

namespace KavriTest
{
namespace
{
using S = SimulatedJtagTap::State;

// IEEE 1149.1: the next state for TMS 0 and TMS 1.
S NextState(S state, bool tms)
{
    switch (state)
    {
    case S::Reset:
        return tms ? S::Reset : S::Idle;
    case S::Idle:
        return tms ? S::DrSelect : S::Idle;
    case S::DrSelect:
        return tms ? S::IrSelect : S::DrCapture;
    // Capture and shift share their exits, so a scan can leave straight after capture without
    // shifting a bit.
    case S::DrCapture:
    case S::DrShift:
        return tms ? S::DrExit1 : S::DrShift;
    case S::DrExit1:
        return tms ? S::DrUpdate : S::DrPause;
    case S::DrPause:
        return tms ? S::DrExit2 : S::DrPause;
    case S::DrExit2:
        return tms ? S::DrUpdate : S::DrShift;
    case S::DrUpdate:
    case S::IrUpdate:
        return tms ? S::DrSelect : S::Idle;
    case S::IrSelect:
        return tms ? S::Reset : S::IrCapture;
    case S::IrCapture:
    case S::IrShift:
        return tms ? S::IrExit1 : S::IrShift;
    case S::IrExit1:
        return tms ? S::IrUpdate : S::IrPause;
    case S::IrPause:
        return tms ? S::IrExit2 : S::IrPause;
    case S::IrExit2:
        return tms ? S::IrUpdate : S::IrShift;
    }
    return S::Reset;
}
} // namespace

// The store starts as zeros and programming only clears bits, so a word can take data only after
// an erase or SetWord has raised its bits.
SimulatedJtagTap::SimulatedJtagTap(uint32_t idcode, int words) : mIdcode(idcode), mStore(size_t(words), 0) {}

bool SimulatedJtagTap::Clock(bool tms, bool tdi)
{
    ++mClocks;
    const bool shifting = mState == DrShift || mState == IrShift;
    const bool tdo = shifting && (mShift & 1) != 0;
    if (shifting && mShiftLength > 0)
    {
        // Bits enter at the top and move down, least significant first. The edge that leaves with
        // TMS high shifts too, so a 10-bit instruction takes ten edges, the last with TMS high.
        mShift >>= 1;
        if (tdi)
            mShift |= uint64_t(1) << (mShiftLength - 1);
    }
    else if (mState == DrCapture || mState == IrCapture)
        Capture();
    else if (mState == Idle)
        IdleClock();
    mState = NextState(mState, tms);
    if (mState == DrUpdate || mState == IrUpdate)
        Update();
    else if (mState == Reset)
        mInstruction = kIdcode;
    return tdo;
}

void SimulatedJtagTap::Capture()
{
    if (mState == IrCapture)
    {
        mShiftLength = kIrLength;
        // IEEE 1149.1 fixes the two lowest captured instruction bits at 01, which lets a host
        // check the chain.
        mShift = 0x1;
        return;
    }
    switch (mInstruction)
    {
    case kIdcode:
        mShiftLength = kWordBits;
        mShift = mIdcode;
        break;
    case kAddress:
        mShiftLength = kAddressBits;
        mShift = uint64_t(mAddressRegister);
        break;
    case kProgram:
        mShiftLength = kWordBits;
        mShift = 0;
        break;
    case kRead:
        mShiftLength = kWordBits;
        mShift = mAddressRegister < int(mStore.size()) ? mStore[size_t(mAddressRegister)] : 0;
        break;
    default:
        // Any other instruction, erase included, selects a one-bit register, so data comes back
        // one clock late behind a 0.
        mShiftLength = 1;
        mShift = 0;
        break;
    }
}

void SimulatedJtagTap::Update()
{
    mIdleClocks = 0;
    const uint64_t mask = (uint64_t(1) << mShiftLength) - 1;
    if (mState == IrUpdate)
    {
        mInstruction = uint32_t(mShift & mask);
        mPending = false;
        return;
    }
    switch (mInstruction)
    {
    case kAddress:
        mAddressRegister = int(mShift & mask);
        break;
    case kProgram:
        // A word latched before the last one was programmed replaces it.
        mPending = true;
        mPendingWord = uint32_t(mShift & mask);
        break;
    case kRead:
        // Stepping after each scan lets repeated scans read consecutive words without reloading
        // the address.
        ++mAddressRegister;
        break;
    default:
        break;
    }
}

void SimulatedJtagTap::IdleClock()
{
    ++mIdleClocks;
    // Equality makes the erase happen once, on the 200th idle clock since the last update.
    if (mInstruction == kErase && mIdleClocks == kEraseClocks)
        mStore.assign(mStore.size(), 0xFFFFFFFFu);
    if (mInstruction == kProgram && mPending && mIdleClocks >= kProgramClocks)
    {
        // Programming 0F0FFFFF over FFFF0000 leaves 0F0F0000. Past the end nothing is stored, but
        // the address still advances.
        if (mAddressRegister < int(mStore.size()))
            mStore[size_t(mAddressRegister)] &=
                mPendingWord & (mAddressRegister == mStuck.first ? ~mStuck.second : 0xFFFFFFFFu);
        ++mAddressRegister;
        mPending = false;
    }
}
} // namespace KavriTest
