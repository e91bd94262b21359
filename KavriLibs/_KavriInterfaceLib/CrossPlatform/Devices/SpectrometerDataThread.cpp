/*
 * Hands the thread to the interface's sample loop until that returns.
 */
#include "SpectrometerDataThread.h"
#include "SpectrometerInterface.h"

void SpectrometerDataThread::run()
{
    mInterface->SampleThread();
}
