#pragma once
#include "IImmediateCalculation.h"
#include "ZCalculationSourceFamily.h"
#include "ZDataConstants.h"
#include "ZSingleValueDataSourceFamily.h"

class ZImmediateCalculationValueChangedEventArgs;

// An immediate calculation (data-source type 101). Its value comes from its expression, which pushes
// each new result; the value setters of the interface are refused.
class ZImmediateCalculation
    : public ZCalculationSourceFamily<ZSingleValueDataSourceFamily<ZData::IImmediateCalculation>>
{
    typedef ZCalculationSourceFamily<ZSingleValueDataSourceFamily<ZData::IImmediateCalculation>> Family;

public:
    ZImmediateCalculation(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZImmediateCalculation() override;

    // Takes the expression's current value and follows its results; none unbinds and keeps the value.
    void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression, bool first,
                                  bool second) override;
    // Tells the readers of this source that its calculation now publishes through that source.
    void NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag) override;
    void NotifyDepenciesChanged() override {}

    ZData::DataError::Enum SetDataValue(const ZDataValue&) override
    {
        return ZData::DataError::DataIsReadOnly;
    }
    ZData::DataError::Enum SetDataValueInDefaultUnit(const ZDataValue&) override
    {
        return ZData::DataError::DataIsReadOnly;
    }
    ZData::DataError::Enum SetDataValueInSpecifiedUnit(const ZDataValue&, ZData::UnitType::Enum) override
    {
        return ZData::DataError::DataIsReadOnly;
    }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::ImmediateCalculation;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return true; }
    bool IsUserDefined() const override { return false; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::SingleValue;
    }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }

private:
    void OnImmedValueChanged(ZCalculationSupport::ICalculationExpression& expression,
                             ZImmediateCalculationValueChangedEventArgs& args);
    void Unsubscribe();
};
