/*
 * Passes the player's clocks to the driver, one bit or one block at a time, and counts the blocks
 * to report progress to the owner. After a failed transfer mOK stays false until the next Setup;
 * later calls still sleep but send nothing.
 */
#include "CJamCommon.h"

#include "KavriFirmwareDevice.h"
#include "VantixDriver.h"
#include "ZSystemUtility.h"

#include <cstdint>

void CJamCommon::Setup(KavriFirmwareDevice* owner, VantixDriver* driver, int expectedBlocks)
{
    mOwner = owner;
    mDriver = driver;
    mBlockCount = 0;
    // A count of 0 would divide by zero.
    mExpectedBlocks = expectedBlocks > 0 ? expectedBlocks : 1;
    mLastPercent = 0;
    mOK = true;
}

void CJamCommon::Sleep(int ms)
{
    if (mSleeper)
        mSleeper(ms);
    else
        ZSystemUtility::SleepMilliseconds(unsigned(ms));
}

int CJamCommon::jam_jtag_io(int tms, int tdi, int)
{
    bool tdo = false;
    if (mOK && mDriver != nullptr)
        mOK = mDriver->SendJTAGBit(tms != 0 ? 1 : 0, tdi != 0 ? 1 : 0, &tdo);
    Sleep(kSettleMs);
    return mOK && tdo ? 1 : 0;
}

int CJamCommon::jam_jtag_block_io(int count, unsigned char* tms, unsigned char* tdi, unsigned char* tdo)
{
    if (mOK && mDriver != nullptr)
    {
        mOK = mDriver->SendJTAGBits(count, tms, tdi, tdo);
        if (mBlockCount == 0)
            mLastPercent = 0;
        ++mBlockCount;
        // With 820 expected blocks the first report is 6, at block 50, and the next is 12, at
        // block 99.
        const int percent = int(int64_t(mBlockCount) * 100 / mExpectedBlocks);
        if (percent > mLastPercent + kPercentStep)
        {
            if (mOwner != nullptr)
                mOwner->OnProgrammerPercent(percent);
            mLastPercent = percent;
        }
    }
    Sleep(kSettleMs);
    return 0;
}
