/*
 * Polls a sensor ID until four good reads in a row agree, giving up after ten reads or four
 * failures.
 */
#include "SensorIDConfirmation.h"

int SensorIDConfirmation::Confirm(const ReadID& read, const Sleep& sleep)
{
    int current = 0;
    int run = 0;
    int failures = 0;
    for (int reads = 0; reads < kMaxReads; ++reads)
    {
        int id = 0;
        if (!read(id))
        {
            if (++failures == kMaxFailures)
                return 0;
            sleep(failures < kMaxFailures - 1 ? kWaitAfterFailureMs : kWaitAfterThirdFailureMs);
            continue;
        }
        // A failed read neither extends nor breaks the run: 7, failure, 7, 7, 7 still confirms 7.
        run = (run > 0 && id == current) ? run + 1 : 1;
        current = id;
        if (run == kRunNeeded)
            return current;
        if (reads + 1 < kMaxReads)
            sleep(kWaitAfterGoodReadMs);
    }
    return 0;
}
