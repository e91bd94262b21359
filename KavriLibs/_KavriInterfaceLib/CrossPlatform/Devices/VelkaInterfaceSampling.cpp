#include "VelkaInterface.h"

#include "VelkaDriver.h"

double VelkaInterface::ValidateSamplePeriod(KavriSensor*, double, bool)
{
    return 0.0;
}

double VelkaInterface::GetValidVexoSamplePeriod(double, int, bool, int*, int*) const
{
    return 0.0;
}

bool VelkaInterface::PreStartSampling()
{
    return false;
}

bool VelkaInterface::StartSampling(int)
{
    return false;
}

bool VelkaInterface::StopSampling()
{
    mSampling = false;
    return KavriUsbInterface::StopSampling();
}
