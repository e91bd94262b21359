#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include "ZExperimentUIDManager.h"

KavriMeasurement::KavriMeasurement(int measurementID, KavriSensor* sensor)
    : mMeasurementID(measurementID), mSensor(sensor),
      mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
}

Vorlan::ISensor* KavriMeasurement::GetSensor()
{
    return mSensor;
}
