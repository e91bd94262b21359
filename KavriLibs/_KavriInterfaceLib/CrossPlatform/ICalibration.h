/*
 * Adds the changing operations to the read interface it derives from, so one object serves both.
 * They cover the two-point calibration, the numbered calibrations, and the type and unit of a
 * custom measurement. Most report success as a bool, but the last three setters return nothing, so
 * a caller gets no word of a refusal from them.
 */
#pragma once
#include "ICalibrationInfo.h"
#include "ZDataEnums.h"

namespace Vorlan
{
// Changes a hardware measurement's calibrations; a user-defined custom measurement also takes its
// generic type and unit from here, so that the hardware converts into them.
class ICalibration : public ICalibrationInfo
{
public:
    virtual bool SetCalibrationPoint1(double input, double calibrated) = 0;
    virtual bool SetCalibrationPoint2(double input, double calibrated) = 0;
    virtual bool RestoreFactoryDefault() = 0;
    virtual bool StoreCalibration() = 0;
    virtual bool DeleteCalibration() = 0;
    virtual bool DisableCalibrationCoefficients() = 0;
    virtual bool RestoreCalibrationCoefficients() = 0;
    // The independent unit comes before the dependent one, as in GetCalibrationUnits; both have
    // the same type, so swapped arguments still compile.
    virtual int AddExperimentCalibration(const QString& name, const QList<double>& coefficients,
                                         ZData::UnitType::Enum independent, ZData::UnitType::Enum dependent,
                                         const QDateTime& created, bool activate, int id) = 0;
    virtual bool ChooseInstrumentCalibration(int id) = 0;
    virtual bool RenameInstrumentCalibration(int id, const QString& name) = 0;
    virtual bool DeleteInstrumentCalibration(int id) = 0;
    virtual bool StoreInstrumentCalibration(int source, int slot) = 0;
    virtual void SetGenericMeasurementType(ZData::GenericMeasurementType::Enum type,
                                           const QString& customText) = 0;
    virtual void SetCalibrationUnitType(ZData::UnitType::Enum unit) = 0;
    virtual void SetCustomCalibrationUnit(const QString& unit) = 0;

    ~ICalibration() override = default;
};
} // namespace Vorlan
