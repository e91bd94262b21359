/*
 * Declares a column whose values follow from a range, so the collection, replay and storage calls
 * of the measurement interface are empty overrides. The range set's ID and number locate its data
 * set in the list kept by the base, mStepMode records which form of range was installed last, and
 * the bound expression supplies new ranges. Type and interval queries answer with constants that
 * fit a column indexed by row, while IsDiscreteData asks the expression.
 */
#pragma once
#include "ICalculationExpression.h"
#include "IModelRangeMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// The x column of a model (data-source type 1005). Its one data set holds no values: a model-range
// storage computes them from the range, beside an index storage as the independent column. The range
// comes from the calculator's model-range expression bound to it.
class ZModelRangeMeasurement : public ZDataMeasurementFamily<ZData::IModelRangeMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::IModelRangeMeasurement> Family;

public:
    // Draws an ID for the range set but adds no set; HasModelRange stays false until a range is
    // set or a document with one is opened.
    ZModelRangeMeasurement(ZData::IDataStore* store, const ExperimentUID& id);
    ~ZModelRangeMeasurement() override;

    // The name is shared by all columns of this class and is read when a set is created, so sets
    // that already exist keep theirs.
    static void SetRangeDataSetDefaultName(const QString& name);
    static QString GetRangeDataSetDefaultName();

    // The type of the third argument picks the overload: SetModelRange(0.0, 10.0, 2.0) asks for a
    // step of 2, SetModelRange(0.0, 10.0, 2) for a count of 2.
    void SetModelRange(double start, double end, double step) override;
    void SetModelRange(double start, double end, int count) override;
    void SetModelRangeBounds(double start, double end) override;
    void UseAllRealValues() override {}
    void UpdateModelRange() override;

    // The expression is the calculator's; this column does not own it. The two flags are not used.
    void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression, bool first,
                                  bool second) override;
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const override
    {
        return mExpression;
    }
    void NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag) override;
    void NotifyExpressionTextChanged() override;
    // The flag is only held for callers; no method of this class acts on it.
    void SetCalculationFlag(bool flag) override { mCalculationFlag = flag; }
    bool GetCalculationFlag() const override { return mCalculationFlag; }
    void OnExpressionChanged(ZCalculationSupport::ICalculationExpression& expression,
                             ZExpressionChangedEventArgs& args);

    // A lookup in the list rather than a stored flag, so the answer follows the list when the set
    // is removed.
    bool HasModelRange() const { return GetDataSet(mRangeDataSetID) != nullptr; }
    ExperimentUID GetRangeDataSetID() const { return mRangeDataSetID; }
    unsigned int GetRangeDataSetNumber() const { return mRangeDataSetNumber; }
    // False covers three cases: a range by count, a range with bounds only, and a column that has
    // no range yet.
    bool IsStepMode() const { return mStepMode; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::ModelRange;
    }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    // A column with no expression counts as discrete; only an expression that is a model range and
    // also continuous gives false.
    bool IsDiscreteData() const override;
    bool CanSetCustomUnit() const override { return true; }
    bool CanSetGenericTypeAndBaseUnit() const override { return true; }
    bool CanSetGenericTypeAndCustomUnit() const override { return true; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return true; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    void ResetDefaults() override {}
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    ZData::IndependentVariableType::Enum GetNaturalIndependentVariableType(const ExperimentUID&,
                                                                           ExperimentUID&) const override
    {
        return ZData::IndependentVariableType::RowIndex;
    }
    // The interval is that of the row index, not of the range: a range with a step of 0.5 still
    // reports 1.0.
    bool HasRegularInterval() const override { return true; }
    double GetRegularInterval() const override { return 1.0; }
    bool IsStartValueOnInterval(const ExperimentUID&) const override { return true; }
    void CreatePredictionDataSet(ExperimentUID&, const QString&, unsigned int,
                                 ZData::IndependentVariableType::Enum) override
    {
    }

    // The range is computed, never collected or replayed.
    void StartCollectingData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum, unsigned int,
                             ZData::RecordingMode::Enum, double, bool, double, bool) override
    {
    }
    void ResumeCollectingData(const ExperimentUID&, ZData::RecordingMode::Enum) override {}
    void StopCollectingData(double) override {}
    void StartDataReplay(const ExperimentUID&, ZData::IDataReplayControl*) override {}
    void StopDataReplay() override {}
    void CreateDataStorage(ZData::IndependentVariableType::Enum, IDataStorage**, IDataStorage**, double,
                           bool) override
    {
    }
    // The stored ID and number are kept, so setting a range after the set is gone adds a set again
    // under the same ID. The flag and the reason are not used.
    void DeleteDataSet(const ExperimentUID& setID, bool, ZData::DeleteRunReason::Enum) override
    {
        DeleteDataSetFromList(setID, false);
    }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    // range must not be null, as its size is read at once. It is handed on to the data set, so
    // each call needs a newly made storage.
    void InstallStorages(IDataStorage* range);
    // Passing null only removes the delegate from the present expression.
    void BindExpression(ZCalculationSupport::ICalculationExpression* expression);

    bool mStepMode = false;
    bool mCalculationFlag = false;
    ZCalculationSupport::ICalculationExpression* mExpression = nullptr;
    // Drawn in the constructor and replaced by the ID of the opened set in Open.
    ExperimentUID mRangeDataSetID;
    unsigned int mRangeDataSetNumber = 1;
};
