#include "VelkaInterface.h"

#include "VelkaDriver.h"

void VelkaInterface::PollForData() {}

double VelkaInterface::ReadOneValue(KavriMeasurement*)
{
    return 0.0;
}
