#pragma once
#include "IUserEnteredDataMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// A column of typed-in values (data-source type 1001): its kind (data type, storage, independent
// variable, run following) as the repository asks for it.
class ZUserEnteredDataMeasurement : public ZDataMeasurementFamily<ZData::IUserEnteredDataMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IUserEnteredDataMeasurement> Family;

public:
    ZUserEnteredDataMeasurement();
    ZUserEnteredDataMeasurement(const ExperimentUID& id, ZData::DataType::Enum dataType,
                                ZData::IndependentVariableType::Enum independentType, bool tracksRuns);
    ZUserEnteredDataMeasurement(const ExperimentUID& id, ZData::BufferStorageType::Enum storageType,
                                ZData::IndependentVariableType::Enum independentType, bool tracksRuns,
                                bool toBeSaved);
    ~ZUserEnteredDataMeasurement() override;

    // The name format of data sets made for runs ("%1" the run number).
    static void SetDefaultRunFormatString(const QString& format);
    static QString GetDefaultRunFormatString();

    bool GetDataSetsTrackRuns() const override { return mTracksRuns; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::UserEnteredMeasurement;
    }
    ZData::DataType::Enum GetDataType() const override { return mDataType; }
    bool IsUserDefined() const override { return true; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override;
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return mTracksRuns; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override { return mStorageType; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }

private:
    ZData::BufferStorageType::Enum mStorageType = ZData::BufferStorageType::Text;
    ZData::DataType::Enum mDataType = ZData::DataType::NotSet;
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::RowIndex;
    bool mTracksRuns = false;
};
