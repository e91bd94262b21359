#pragma once
#include "ExperimentUID.h"
#include "VorlanTypes.h"
#include "ZColor.h"
#include "ZDataEnums.h"
#include "ZUnitType.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace Vorlan
{
class IDataStreamProvider;
class ICalibrationInfo;

// What a hardware measurement tells about itself: names, identity, units, time base, ranges, number
// format, constants and state. The operations keep their slot order.
class IMeasurementInfo
{
public:
    virtual QString GetName() = 0;
    virtual QString GetShortName() = 0;
    virtual QString GetSymbol() = 0;
    virtual QString GetUniqueChannelIDString() = 0;
    virtual QString GetDescription() = 0;
    virtual QString GetCustomName() = 0;
    virtual bool IsUniqueChannelIDStringATitle() = 0;
    virtual int GetMeasurementID() = 0;
    virtual ZData::GenericMeasurementType::Enum GetGenericMeasurementType() = 0;
    virtual QString GetMeasurementTypeName() = 0;
    virtual ExperimentUID GetEUID() = 0;
    virtual IDataStreamProvider* GetDataStreamProvider() = 0;
    virtual void SetName(const QString& name) = 0;
    virtual ISensor* GetSensor() = 0;
    virtual ZData::UnitType::Enum GetUnitType() = 0;
    virtual ZData::UnitType::Enum GetIndependentUnitType() = 0;
    virtual ZData::UnitType::Enum GetDefaultUnit() = 0;
    virtual bool GetSelectableUnitTypes(QList<ZData::UnitType::Enum>& units) = 0;
    virtual bool IsEnabled() = 0;
    virtual bool IsValid() = 0;
    virtual ZData::IndependentVariableType::Enum GetIndependentVariableType() = 0;
    virtual bool HasRegularTimeInterval() = 0;
    virtual double GetRegularTimeInterval() = 0;
    virtual bool IsFirstValueOnInterval() = 0;
    virtual double GetIndependentVariableDefaultAccuracy() = 0;
    virtual double GetMinimum() = 0;
    virtual double GetMaximum() = 0;
    virtual double GetTypicalMin() = 0;
    virtual double GetTypicalMax() = 0;
    virtual double GetResolution() = 0;
    // A digit count, handed out as a double.
    virtual double GetPrecision() = 0;
    virtual double GetAccuracy() = 0;
    virtual int GetOutputFormatMode() = 0;
    virtual void SetConstantValue(double value) = 0;
    virtual double GetConstantValue() = 0;
    virtual int GetConstantType() = 0;
    virtual void RestoreConstantValue() = 0;
    virtual bool GetConstantValues(QStringList& names, QList<double>& values, bool& hasCustom) = 0;
    virtual bool IsConstantEditable() = 0;
    virtual bool SetSmoothing(int count) = 0;
    // While suppressed the measurement drops the samples it receives instead of handing them on.
    virtual void SetDataSuppressed(bool suppressed) = 0;
    virtual bool IsDataSuppressed() = 0;
    virtual void SetDataStreamDisabled(bool disabled) = 0;
    virtual bool IsDataStreamEnabled() = 0;
    virtual bool IsInternal() = 0;
    virtual bool IsISE() = 0;
    virtual bool IsDefaultMeasurement() = 0;
    virtual bool IsPreferredMeasurement() = 0;
    virtual bool HasPreferredColor() = 0;
    virtual ZColor GetPreferredColor() = 0;
    virtual int GetVantixMeasType() = 0;
    virtual double ReadOneValue() = 0;
    virtual ICalibrationInfo* GetCalibrationInfo() = 0;
    virtual IMeasurement* GetInputMeasurement() = 0;

    virtual ~IMeasurementInfo() = default;

    // A measurement whose data stream is switched off drops what it receives.
    bool IsDeliveringData() { return IsDataStreamEnabled(); }
};
} // namespace Vorlan
