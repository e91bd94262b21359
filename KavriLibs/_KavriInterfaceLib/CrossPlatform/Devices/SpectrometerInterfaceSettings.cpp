#include "SpectrometerInterface.h"

bool SpectrometerInterface::SetIntegrationTime(int)
{
    return false;
}

bool SpectrometerInterface::SetIntegrationTimeNow(int)
{
    return false;
}

bool SpectrometerInterface::SetAveraging(int)
{
    return false;
}

bool SpectrometerInterface::SetBoxcarWidth(int)
{
    return false;
}

bool SpectrometerInterface::SetTimeAcquisitionWavelength(double)
{
    return false;
}

bool SpectrometerInterface::SetTimeAcquisitionBandwidth(double)
{
    return false;
}

bool SpectrometerInterface::SetLampState(int, bool)
{
    return false;
}

bool SpectrometerInterface::SetLampIntensity(int, int)
{
    return false;
}

bool SpectrometerInterface::SetColorTemperature(double)
{
    return false;
}

bool SpectrometerInterface::SetStoredFlag(bool)
{
    return false;
}

bool SpectrometerInterface::SetAdcGain(int)
{
    return false;
}

bool SpectrometerInterface::SetAdcOffset(int)
{
    return false;
}

int SpectrometerInterface::GetIntegrationTime()
{
    return 0;
}

int SpectrometerInterface::GetAveraging()
{
    return 0;
}

int SpectrometerInterface::GetBoxcarWidth()
{
    return 0;
}

double SpectrometerInterface::GetTimeAcquisitionWavelength()
{
    return 0.0;
}

double SpectrometerInterface::GetTimeAcquisitionBandwidth()
{
    return 0.0;
}

bool SpectrometerInterface::GetLampState(int)
{
    return false;
}

double SpectrometerInterface::GetColorTemperature()
{
    return 0.0;
}

bool SpectrometerInterface::GetStoredFlag()
{
    return false;
}

int SpectrometerInterface::GetAdcGain()
{
    return 0;
}

int SpectrometerInterface::GetAdcOffset()
{
    return 0;
}

bool SpectrometerInterface::SaveReference()
{
    return false;
}

bool SpectrometerInterface::SaveDark()
{
    return false;
}

bool SpectrometerInterface::HasReference()
{
    return false;
}

bool SpectrometerInterface::HasDark()
{
    return false;
}

bool SpectrometerInterface::ClearCalibration()
{
    return false;
}

bool SpectrometerInterface::AutoSetIntegrationTime()
{
    return false;
}

bool SpectrometerInterface::Open(QDomElement& element)
{
    return KavriInterface::Open(element);
}

bool SpectrometerInterface::Save(QDomElement& element)
{
    return KavriInterface::Save(element);
}

bool SpectrometerInterface::WriteCalibrationFile(const QString&)
{
    return false;
}

bool SpectrometerInterface::ReadCalibrationFile(const QString&)
{
    return false;
}
