#include "VelkaInterface.h"

#include "VelkaDriver.h"

void VelkaInterface::PollForConnections() {}

void VelkaInterface::BuildAnalogSourceList()
{
    mAnalogSources.clear();
}

void VelkaInterface::OnSensorAddedOrRemoved()
{
    BuildAnalogSourceList();
}

bool VelkaInterface::CalibrateVexoAnalogChannels(bool)
{
    return false;
}

double VelkaInterface::GetActualVexoVoltage(double volts, int) const
{
    return volts;
}

int VelkaInterface::MirrorOf(int analogChannel) const
{
    return analogChannel + (mIsVelka ? kLargerMirrorOffset : kSmallerMirrorOffset);
}

bool VelkaInterface::GetPossibleSensors(int, NameValuePairVector&)
{
    return true;
}

bool VelkaInterface::CanAutoAddSensor(int, int)
{
    return true;
}

Vorlan::SensorCollection VelkaInterface::GetSensorsWithAssociatedSampleRates(const Vorlan::ISensor*) const
{
    return {};
}

bool VelkaInterface::ParseConverterCalibration(const unsigned char*, int, double*)
{
    return false;
}

int VelkaInterface::DataSheetSize(const unsigned char*, int)
{
    return 0;
}

bool VelkaInterface::ReadSensorFactoryCalData(int, int, QVector<double>&)
{
    return false;
}

bool VelkaInterface::ReadSensorDatasheet(int, QDomElement&)
{
    return false;
}

bool VelkaInterface::CanWriteSensorIDToSensor(int)
{
    return false;
}

int VelkaInterface::ReadSensorIDFromSensor(int)
{
    return 0;
}

bool VelkaInterface::WriteSensorIDToSensor(int, int)
{
    return false;
}

bool VelkaInterface::TareSensor(int)
{
    return false;
}

bool VelkaInterface::ReadRawUserCalDataFromSensor(int, int, void*)
{
    return false;
}

bool VelkaInterface::WriteRawUserCalDataToSensor(int, int, const void*)
{
    return false;
}

bool VelkaInterface::ReadSpiDataFromSensor(int, int, void*)
{
    return false;
}

bool VelkaInterface::WriteSpiDataToSensor(int, int, const void*)
{
    return false;
}

bool VelkaInterface::ReadOneSpiSampleFromSensor(int, int, void*)
{
    return false;
}

int VelkaInterface::GetValidityBits(KavriSensor*)
{
    return -1;
}

bool VelkaInterface::SetDigitalAdapterMode(KavriSensor*, int, int)
{
    return false;
}
