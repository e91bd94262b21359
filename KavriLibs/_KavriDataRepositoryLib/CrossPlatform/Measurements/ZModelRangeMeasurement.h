#pragma once
#include "IModelRangeMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// The x column of a model (data-source type 1005). Its one data set holds no values: a model-range
// storage computes them from the range, beside an index storage as the independent column.
class ZModelRangeMeasurement : public ZDataMeasurementFamily<ZData::IModelRangeMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IModelRangeMeasurement> Family;

public:
    explicit ZModelRangeMeasurement(const ExperimentUID& id);
    ~ZModelRangeMeasurement() override;

    static void SetRangeDataSetDefaultName(const QString& name);
    static QString GetRangeDataSetDefaultName();

    void SetModelRange(double start, double end, double step) override;
    void SetModelRange(double start, double end, int count) override;
    void SetModelRangeBounds(double start, double end) override;

    // The expression is the calculator's; this column does not own it.
    void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression)
    {
        mExpression = expression;
    }
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const override
    {
        return mExpression;
    }

    bool HasModelRange() const { return GetDataSet(mRangeDataSetID) != nullptr; }
    ExperimentUID GetRangeDataSetID() const { return mRangeDataSetID; }
    bool IsStepMode() const { return mStepMode; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::ModelRange;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return true; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }

private:
    void InstallStorages(IDataStorage* range);

    bool mStepMode = false;
    ZCalculationSupport::ICalculationExpression* mExpression = nullptr;
    unsigned int mRangeDataSetNumber = 1;
    ExperimentUID mRangeDataSetID;
};
