/*
 * Describes the numeric per-run column that a video analysis fills for one object. Many of its
 * answers are constants, so callers learn the kind of column without looking at a data set; the
 * independent variable type, the object name and two borrowed pointers are the state that the
 * inline getters report. The analysis hands in its sensor and object description through the
 * setters, and the matching getters return those same pointers unchecked.
 */
#pragma once
#include "IVideoAnalysisMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// Values of one analysed video object (data-source type 1009), one set per run, made and filled by the
// analysis. The object's name qualifies every name; the video sensor and the object description are kept
// for the analysis, not owned.
class ZVideoAnalysisMeasurement : public ZDataMeasurementFamily<ZData::IVideoAnalysisMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IVideoAnalysisMeasurement> Family;

public:
    explicit ZVideoAnalysisMeasurement(ZData::IDataStore* store);
    ZVideoAnalysisMeasurement(ZData::IDataStore* store, const ExperimentUID& id,
                              ZData::GenericMeasurementType::Enum genericType,
                              ZData::IndependentVariableType::Enum independentType);
    ~ZVideoAnalysisMeasurement() override;

    void CreateDataSet(ExperimentUID& id, unsigned int run, double interval) override;
    using ZDataMeasurement::DeleteDataSet;
    // The using-declaration above keeps the other DeleteDataSet overloads of ZDataMeasurement
    // callable; without it this override would hide them by name.
    void DeleteDataSet(const ExperimentUID& id, bool keep) override;
    void RecoverDataSet(const ExperimentUID& id) override;
    // Null is accepted and simply unbinds. The pointer is stored bare, so the caller has to
    // replace or null it before the sensor is destroyed.
    void SetVideoSensor(Vorlan::IVideoSensor* sensor) override { mVideoSensor = sensor; }
    Vorlan::IVideoSensor* GetVideoSensor() const override { return mVideoSensor; }
    void SetAnalysisObjectInfo(ZData::IAnalysisObjectInfo* info) override { mObjectInfo = info; }
    ZData::IAnalysisObjectInfo* GetAnalysisObjectInfo() const override { return mObjectInfo; }
    void SetDataSourceNameQualifier(const QString& objectName) override;
    ZData::IFullReplayDataReadAccess* GetFullReplayDataReadAccess(const ExperimentUID& id) const override;
    ZData::IDataEdit* GetDataEdit(const ExperimentUID& setID) const override;

    QString GetDataSourceNameQualifier() const override { return mObjectName; }
    bool GetShowDataSourceNameQualifier() const override { return true; }
    // The qualifier is shown unconditionally, so a request to hide it is ignored and
    // GetShowDataSourceNameQualifier still answers true.
    void SetShowDataSourceNameQualifier(bool) override {}
    QString GetQualifiedName(ZData::NamingConventionID::Enum convention,
                             ZData::NamingQualifierMask::Enum mask) const override;
    QString GetQualifiedLongName() const override;
    QString GetQualifiedShortName() const override;
    QString GetQualifiedSymbolName() const override;

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::VideoAnalysis;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::Run;
    }
    bool CanSetCustomUnit() const override { return false; }
    // Refuses without changing anything, in step with CanSetCustomUnit, so the arguments are not
    // looked at.
    bool SetCustomUnit(const QString&, bool) override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool SetGenericTypeAndCustomUnit(ZData::GenericMeasurementType::Enum, const QString&, bool) override
    {
        return false;
    }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    void ResetDefaults() override {}
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    // The variable type belongs to the whole column, not to a data set, so the ID is ignored and
    // an unknown ID gets the same answer.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return mIndependentType;
    }
    // The second ID is a non-const reference but is not written here, so a caller must not read a
    // result from it.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return mIndependentType;
    }
    bool IsStartValueOnInterval(const ExperimentUID& setID) const override;
    // The answer is 0.0 whatever the ID, so a caller must not divide by it to get a sample
    // interval.
    double GetSampleRate(const ExperimentUID&) const override { return 0.0; }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // Reported by all three type getters; it stays Undefined until something assigns it.
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Undefined;
    ZData::BufferStorageType::Enum mStorageType = ZData::BufferStorageType::Undefined;
    Vorlan::IVideoSensor* mVideoSensor = nullptr;
    ZData::IAnalysisObjectInfo* mObjectInfo = nullptr;
    QString mObjectName;
};
