/*
 * Finds the magnetic declination for a position and today's date in a model file, then stores it
 * as a constant on the first magnetic field sensor among the channels. The sensor stays untouched
 * when the file can't be read, has a maximum degree below 1, or gives no field for the position
 * and date.
 */
#include "BLEInterface.h"
#include "IInterfaceHardware.h"
#include "IHardwareClock.h"
#include "KavriInterfaceChannel.h"
#include "KavriMeasurement.h"
#include "KavriSensor.h"
#include "WorldMagneticModel.h"
#include "ZDateTime.h"
#include "ZModuleInstance.h"

#include <QDebug>

void BLEInterface::HandleMagneticDeclination(double longitude, double latitude, double altitude)
{
    // Cleared before any step that can fail, so an unreadable model or an absent sensor doesn't
    // leave the request pending.
    mDeclinationPending = false;

    WorldMagneticModel model;
    const QString path =
        ZModuleInstance::GetCommonResourcePath() + QStringLiteral("/WorldMagneticModel/WMM.COF");
    if (model.Read(path).status != WorldMagneticModel::ReadStatus::Ok)
    {
        qDebug("WMM.COF not found.  Magnetic Declenation can not be found.");
        return;
    }
    if (model.MaxDegree() < 1)
    {
        qDebug("Magnetic model not loaded or timed magnetic model can't allocate memory.");
        return;
    }

    // Today in the configured zone; the altitude above sea level is taken as the ellipsoid height, which
    // moves the declination by less than 0.01 degree anywhere.
    IInterfaceHardware* hardware = Manager();
    const QDateTime now = hardware != nullptr ? hardware->Clock().Now() : QDateTime::currentDateTime();
    const double year = WorldMagneticModel::DecimalYear(ZDateTime(now).GetDate());
    WorldMagneticModel::FieldElements field;
    if (!model.FieldAt(latitude, longitude, altitude, year, field))
        return;

    for (KavriInterfaceChannel* channel : GetChannels())
    {
        KavriSensor* sensor = channel->GetKavriSensor();
        if (sensor == nullptr || sensor->GetSensorID() != kMagneticFieldSensorID)
            continue;
        if (KavriMeasurement* measurement =
                sensor->FindMeasurementByConstType(KavriMeasurement::ConstantType::Declination))
            measurement->SetConstantValue(field.declination);
        // The search ends at the first matching sensor, even if it has no declination measurement
        // to set.
        return;
    }
}
