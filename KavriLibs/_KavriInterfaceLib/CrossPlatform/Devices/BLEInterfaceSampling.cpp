#include "BLEInterface.h"
#include "KavriBLEDriver.h"
#include "KavriHardware.h"

double BLEInterface::ValidateSamplePeriod(KavriSensor*, double, bool)
{
    return 0.0;
}

bool BLEInterface::PreStartSampling()
{
    return false;
}

bool BLEInterface::StartSampling(int)
{
    return false;
}

bool BLEInterface::StopSampling()
{
    return false;
}

void BLEInterface::PollForData() {}

double BLEInterface::ReadOneValue(KavriMeasurement*)
{
    return 0.0;
}

bool BLEInterface::SetGain(KavriSensor*, int, int)
{
    return false;
}

bool BLEInterface::DetermineTimeOffset(unsigned int*)
{
    KavriHardware* hardware = Manager();
    if (!mDriver || hardware == nullptr)
        return false;
    mTimeSyncInProgress = true;
    SetLastTimeSync(hardware->Clock().Now());
    hardware->BLEServices().StartTimeSync(mDriver.get());
    return true;
}
