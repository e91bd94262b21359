/*
 * Gives read access to calibrations in two steps: an enumeration fills a list of IDs, and each ID
 * then goes to the getters for name, coefficients, units and creation time. Results come back
 * through reference parameters, with the bool telling whether the call succeeded. No query is
 * const, so even a reader needs a non-const pointer or reference.
 */
#pragma once
#include "ZUnitType.h"
#include <QDateTime>
#include <QList>
#include <QString>

namespace Vorlan
{
class IMeasurement;

// The read side of a hardware measurement's calibrations: the two-point calibration and the numbered
// polynomial calibrations (IDs 0 to 3 live in the sensor, higher ones in the document).
class ICalibrationInfo
{
public:
    virtual int GetSupportedCalibrationFlags() = 0;
    virtual int GetPreferredCalibrationType() = 0;
    virtual bool GetCalibrationPoint1(double& input, double& calibrated) = 0;
    virtual bool GetCalibrationPoint2(double& input, double& calibrated) = 0;
    virtual bool GetStandardCalibrationPoints(double& input1, double& calibrated1, double& input2,
                                              double& calibrated2) = 0;
    virtual bool CanStoreCalibration() = 0;
    virtual double ReadMeasurementValue() = 0;
    virtual IMeasurement* GetMeasurement() = 0;
    virtual QString GetMeasurementUnitName(bool ofInput) = 0;
    virtual int GetCurrentInstrumentCalibration() = 0;
    virtual bool CalibrationCoefficientsDisabled() = 0;
    virtual int EnumerateInstrumentCalibrations(QList<int>& ids) = 0;
    virtual int EnumerateExperimentCalibrations(QList<int>& ids) = 0;
    virtual bool GetCalibrationName(int id, QString& name) = 0;
    virtual bool GetCalibrationCoefficients(int id, QList<double>& coefficients) = 0;
    virtual bool GetCalibrationUnits(int id, ZData::UnitType::Enum& independent,
                                     ZData::UnitType::Enum& dependent) = 0;
    virtual bool GetCalibrationCreationTime(int id, QDateTime& created) = 0;

    // Being virtual, it lets an implementation be deleted through this read-only base.
    virtual ~ICalibrationInfo() = default;
};
} // namespace Vorlan
