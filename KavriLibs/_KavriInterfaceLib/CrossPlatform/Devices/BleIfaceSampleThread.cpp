/*
 * Runs the owner's SampleThread on this thread until it returns.
 */
#include "BleIfaceSampleThread.h"
#include "StandardBLEInterface.h"

void BleIfaceSampleThread::run()
{
    mOwner.SampleThread();
}
