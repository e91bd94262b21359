/*
 * Joins the configurable-measurement interface to the shared implementation and answers the
 * interface's questions from the choices stored there. Calls that create, delete or recover sets
 * are forwarded to ZConfigurableMeasurementCommon, which does the work. The remaining getters
 * return either a stored field or a constant.
 */
#pragma once
#include "IConfigurableMeasurement.h"
#include "ZConfigurableMeasurementCommon.h"
#include "ZDataMeasurementFamily.h"

// A data measurement of a kind chosen by its creator (data-source type 1011).
class ZConfigurableMeasurement
    : public ZDataMeasurementFamily<ZData::IConfigurableMeasurement, ZConfigurableMeasurementCommon>
{
    typedef ZDataMeasurementFamily<ZData::IConfigurableMeasurement, ZConfigurableMeasurementCommon> Family;

public:
    using Family::Family;
    ~ZConfigurableMeasurement() override;

    // The class name in front of the call is needed here and in the forwarders below: without it
    // the call would be virtual, come back to this override and recurse without end.
    void CreateDataSet(ExperimentUID& id) override { ZConfigurableMeasurementCommon::CreateDataSet(id); }
    void CreateDataSet(ExperimentUID& id, unsigned int run) override
    {
        ZConfigurableMeasurementCommon::CreateDataSet(id, run);
    }
    void CreateDataSet(ExperimentUID& id, const QString& name, unsigned int number) override
    {
        ZConfigurableMeasurementCommon::CreateDataSet(id, name, number);
    }
    using ZConfigurableMeasurementCommon::DeleteDataSet;
    // Declaring this overload hides the inherited ones of the same name, so the using line above
    // has to stay for them to remain callable.
    void DeleteDataSet(const ExperimentUID& id, bool keep) override
    {
        ZConfigurableMeasurementCommon::DeleteDataSet(id, keep);
    }
    void RecoverDataSet(const ExperimentUID& id) override
    {
        ZConfigurableMeasurementCommon::RecoverDataSet(id);
    }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::Configurable;
    }
    // Chosen at construction; NotSet when the measurement was built without a creator's choice.
    ZData::DataType::Enum GetDataType() const override { return mDataType; }
    bool IsUserDefined() const override { return true; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    // Replaced quietly: the creator owns the formatter.
    void SetNumberFormatter(ZNumberFormatter& formatter) override { AssignNumberFormatter(formatter); }
    // Live means not limited to a single set. CreatePredictionDataSet depends on this answer, so
    // changing it also changes which measurements can have predictions.
    bool IsLiveDataSource() const override { return !mSingleDataSet; }
    bool DataSetsTrackRuns() const override { return mDataSetsTrackRuns; }
    bool IsCalculationDerived() const override { return false; }
    // A constant that does not depend on the stored values.
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override { return mBufferStorageType; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return mIndependentType;
    }
    // Both overloads return the stored natural type, the same for each set, and leave the id
    // arguments untouched.
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return mNaturalIndependentType;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return mNaturalIndependentType;
    }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    void CreatePredictionDataSet(ExperimentUID& setID, const QString& nameFormat, unsigned int number,
                                 ZData::IndependentVariableType::Enum type) override;
};
