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

void KavriMeasurement::OnReceiveData(ZPointEx<double>* points, int count)
{
    if (!mStreamEnabled || mInternal || count <= 0)
        return;
    Vorlan::ZNewDataEventArgs args(points, count);
    NewData.Raise(*this, args);
}
