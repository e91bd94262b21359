#pragma once
#include "IConfigurableMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// A data measurement of a kind chosen by its creator (data-source type 1011): it carries that kind.
class ZConfigurableMeasurement : public ZDataMeasurementFamily<ZData::IConfigurableMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IConfigurableMeasurement> Family;

public:
    ZConfigurableMeasurement();
    ZConfigurableMeasurement(const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
                             ZData::DataParameter::DataGroup::Enum dataGroup,
                             ZData::BufferStorageType::Enum bufferStorageType, ZData::DataType::Enum dataType,
                             ZData::IndependentVariableType::Enum independentType,
                             ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet,
                             bool dataSetsTrackRuns, ZData::RunTrackingMode::Enum runTrackingMode,
                             bool toBeSaved);
    ~ZConfigurableMeasurement() override;

    bool IsSingleDataSet() const override { return mSingleDataSet; }
    ZData::RunTrackingMode::Enum GetRunTrackingMode() const { return mRunTrackingMode; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::Configurable;
    }
    ZData::DataType::Enum GetDataType() const override { return mDataType; }
    bool IsUserDefined() const override { return true; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return !mSingleDataSet; }
    bool DataSetsTrackRuns() const override { return mDataSetsTrackRuns; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override { return mBufferStorageType; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return mNaturalIndependentType;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return mNaturalIndependentType;
    }

private:
    ZData::BufferStorageType::Enum mBufferStorageType = ZData::BufferStorageType::Undefined;
    ZData::DataType::Enum mDataType = ZData::DataType::NotSet;
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Undefined;
    ZData::IndependentVariableType::Enum mNaturalIndependentType = ZData::IndependentVariableType::Undefined;
    bool mSingleDataSet = false;
    bool mDataSetsTrackRuns = false;
    ZData::RunTrackingMode::Enum mRunTrackingMode = ZData::RunTrackingMode::Default;
};
