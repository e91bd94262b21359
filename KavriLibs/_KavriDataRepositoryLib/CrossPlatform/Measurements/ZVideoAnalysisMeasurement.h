#pragma once
#include "IVideoAnalysisMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// Values of one analysed video object (data-source type 1009). The object's name is the name
// qualifier; the video sensor and the object description are kept for the analysis, not owned.
class ZVideoAnalysisMeasurement : public ZDataMeasurementFamily<ZData::IVideoAnalysisMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IVideoAnalysisMeasurement> Family;

public:
    ZVideoAnalysisMeasurement();
    ZVideoAnalysisMeasurement(const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
                              ZData::IndependentVariableType::Enum independentType);
    ~ZVideoAnalysisMeasurement() override;

    void SetVideoSensor(Vorlan::IVideoSensor* sensor) override { mVideoSensor = sensor; }
    Vorlan::IVideoSensor* GetVideoSensor() const override { return mVideoSensor; }
    void SetAnalysisObjectInfo(ZData::IAnalysisObjectInfo* info) override { mObjectInfo = info; }
    ZData::IAnalysisObjectInfo* GetAnalysisObjectInfo() const override { return mObjectInfo; }
    void SetDataSourceNameQualifier(const QString& objectName) override;
    QString GetDataSourceNameQualifier() const override { return mObjectName; }
    bool GetShowDataSourceNameQualifier() const override { return !mObjectName.isEmpty(); }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::VideoAnalysis;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }

private:
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Time;
    Vorlan::IVideoSensor* mVideoSensor = nullptr;
    ZData::IAnalysisObjectInfo* mObjectInfo = nullptr;
    QString mObjectName;
};
