/*
 * Looks up a sensor's first input channel and user calibration interface, giving -1 or null when
 * there is none, and reloads stored calibrations through its measurements.
 */
#include "DatasheetManager.h"
#include "IInterface.h"
#include "IInterfaceChannel.h"
#include "KavriMeasurementMacro.h"
#include "KavriSensor.h"

int KavriSensor::GetFirstChannelNumber()
{
    const Vorlan::InterfaceChannelCollection channels = GetInputChannels();
    return channels.isEmpty() || channels.front() == nullptr ? -1 : channels.front()->GetChannelID();
}

Vorlan::IInterface* KavriSensor::GetUserCalibrationInterface()
{
    Vorlan::IInterface* iface = GetInterface();
    if (iface == nullptr ||
        !DatasheetManager::instance()->IsInterfaceInGroup(iface->GetType(), kUserCalibrationInterfaceGroup))
        return nullptr;
    return iface;
}

bool KavriSensor::RetrieveInstrumentCalibrations()
{
    bool ok = true;
    // The retrieval call stands before "&& ok", so one failure does not keep the later
    // measurements from being read.
    for (const auto& measurement : mMeasurements)
        if (measurement->GetPolynomialCalibration() != nullptr)
            ok = measurement->RetrieveInstrumentCalibrationsFromSensor() && ok;
    return ok;
}
