#include "BLEInterface.h"

bool BLEInterface::ReadSensorFactoryCalData(int, int, QVector<double>&)
{
    return false;
}

bool BLEInterface::TareSensor(int)
{
    return false;
}

bool BLEInterface::ReadRawUserCalDataFromSensor(int, int, void*)
{
    return false;
}

bool BLEInterface::WriteRawUserCalDataToSensor(int, int, const void*)
{
    return false;
}

bool BLEInterface::RemoveUserCalForChannel(int)
{
    return false;
}

bool BLEInterface::ReadSpiDataFromSensor(int, int, void*)
{
    return false;
}

bool BLEInterface::WriteSpiDataToSensor(int, int, const void*)
{
    return false;
}

bool BLEInterface::ReadOneSpiSampleFromSensor(int, int, void*)
{
    return false;
}

bool BLEInterface::ReadConstantValueFromSensor(double&)
{
    return false;
}

bool BLEInterface::WriteConstantValueToSensor(double)
{
    return false;
}

bool BLEInterface::RemoveConstantValueFromSensor()
{
    return false;
}

int BLEInterface::GetValidityBits(KavriSensor*)
{
    return -1;
}

bool BLEInterface::SetDigitalAdapterMode(KavriSensor*, int, int)
{
    return false;
}

bool BLEInterface::UpdateStoredSensorProperties()
{
    return false;
}

bool BLEInterface::SaveUserCalsToDevice()
{
    return false;
}

bool BLEInterface::RestoreUserCalsFromDevice()
{
    return false;
}

bool BLEInterface::SaveUserCalForChannel(int)
{
    return false;
}

bool BLEInterface::RestoreUserCalForChannel(int)
{
    return false;
}

bool BLEInterface::RestoreConstantsFromDevice()
{
    return false;
}

int BLEInterface::GetCurrentRangeIndex(int)
{
    return -1;
}

bool BLEInterface::SetCurrentRange(int, int)
{
    return false;
}
