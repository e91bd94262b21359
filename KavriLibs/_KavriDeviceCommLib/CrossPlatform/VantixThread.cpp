/*
 * Hands this thread to the driver's SampleThread and ends when that returns.
 */
#include "VantixThread.h"

#include "VantixDriver.h"

void VantixThread::run()
{
    mDriver->SampleThread();
}
