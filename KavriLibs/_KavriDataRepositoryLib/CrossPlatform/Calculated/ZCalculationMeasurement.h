#pragma once
#include "ICalculationMeasurement.h"
#include "ZCalculationSourceFamily.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

namespace ZData
{
class IDataBundlenD;
} // namespace ZData

// A calculated column (data-source type 1007): construction, the expression link and the class-wide
// default names of its model and set data sets. It computes nothing and holds no data sets of its own: the
// calls that would start, stop or draw its calculation are recorded.
class ZCalculationMeasurement
    : public ZCalculationSourceFamily<ZDataMeasurementFamily<ZData::ICalculationMeasurement>>
{
    typedef ZCalculationSourceFamily<ZDataMeasurementFamily<ZData::ICalculationMeasurement>> Family;

public:
    explicit ZCalculationMeasurement(const ExperimentUID& id);
    ~ZCalculationMeasurement() override;

    static void SetModelDataSetDefaultName(const QString& name);
    static QString GetModelDataSetDefaultName();
    static void SetSetDataSetDefaultName(const QString& name);
    static QString GetSetDataSetDefaultName();

    void ReevaluateExpression(bool asData) override
    {
        ++mCalls.reevaluations;
        mCalls.lastReevaluationAsData = asData;
    }
    void AbortExpressionEvaluation() override { ++mCalls.aborts; }
    void ShowBundleDiagram(IDiagramScene*) override { ++mCalls.bundleDiagrams; }
    ZCalculationMeasurement* GetCalculationMeasurement() const override
    {
        return const_cast<ZCalculationMeasurement*>(this);
    }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::Calculation;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool IsUserDefined() const override { return true; }
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return true; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }

    // This column evaluates nothing, so no calculation of it reads user-entered data or keeps an input
    // bundle.
    bool CalculationBasedOnUED(bool recurse, bool examine, bool& runTracked) const;
    ZData::IDataBundlenD* GetDataBundle(const ExperimentUID& setID) const;
};
