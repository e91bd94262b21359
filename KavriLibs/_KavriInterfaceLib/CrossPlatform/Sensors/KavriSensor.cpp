#include "KavriSensor.h"
#include "KavriHardware.h"
#include "KavriInterface.h"
#include "ZExperimentUIDManager.h"

KavriSensor::KavriSensor(int sensorID)
    : mSensorID(sensorID), mEUID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID())
{
}

KavriSensor::~KavriSensor() = default;

bool KavriSensor::IsDigitalAdapterID(int sensorID)
{
    return sensorID == 1128 || sensorID == 1129 || sensorID == 266 || sensorID == 2055;
}

void KavriSensor::RemoveAllMeasurements(KavriSensor* sensor, bool keep)
{
    if (sensor == nullptr)
        return;
    if (keep)
        for (auto& measurement : sensor->mMeasurements)
            sensor->mRemovedMeasurements.push_back(std::move(measurement));
    sensor->mMeasurements.clear();
}

double KavriSensor::GetSamplePeriod(bool)
{
    return mSamplePeriod;
}

bool KavriSensor::SetSamplePeriod(double period)
{
    mSamplePeriod = period;
    return false;
}

bool KavriSensor::IsSensorConnected() const
{
    auto* iface = dynamic_cast<KavriInterface*>(mInterface);
    if (iface == nullptr)
        return false;
    KavriInterfaceChannel* channel = iface->GetSensorChannel(const_cast<KavriSensor*>(this));
    return channel != nullptr && iface->IsSensorConnected(channel);
}

Vorlan::InterfaceChannelCollection KavriSensor::GetInputChannels()
{
    Vorlan::InterfaceChannelCollection out;
    if (auto* iface = dynamic_cast<KavriInterface*>(mInterface))
        for (KavriInterfaceChannel* channel : iface->GetChannels())
            if (channel->GetKavriSensor() == this)
                out.append(channel);
    return out;
}

Vorlan::MeasurementCollection KavriSensor::Measurements() const
{
    Vorlan::MeasurementCollection out;
    for (const auto& measurement : mMeasurements)
        out.append(measurement.get());
    return out;
}

void KavriSensor::SetSensorTurnedOn(bool on)
{
    if (on == mTurnedOn)
        return;
    mTurnedOn = on;
    if (KavriHardware* hardware = KavriHardware::Instance())
    {
        Vorlan::SensorEventArgs args(this);
        (on ? hardware->SensorTurnedOn : hardware->SensorTurnedOff).Raise(*hardware, args);
    }
}

void KavriSensor::GetMeasurements(KavriMeasurementVector& out) const
{
    out.clear();
    for (const auto& measurement : mMeasurements)
        out.push_back(measurement.get());
}

KavriMeasurement* KavriSensor::AddMeasurement(int measurementID)
{
    mMeasurements.push_back(std::make_unique<KavriMeasurement>(measurementID, this));
    return mMeasurements.back().get();
}

void KavriSensor::FinalizeMeasurements()
{
    ++mFinalizeCount;
}
