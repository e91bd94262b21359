/*
 * Declares the base that stores the settings of a configurable measurement and the overloads that
 * build its sets. The settings are given once to the constructor and are protected, so that the
 * derived class can answer from them directly.
 */
#pragma once
#include "ZDataConstants.h"
#include "ZDataMeasurement.h"

// What a configurable measurement keeps of its creator's choice and how it makes its sets: empty, named,
// or one per run, each of buffered values. Abstract; ZConfigurableMeasurement adds the interface.
class ZConfigurableMeasurementCommon : public ZDataMeasurement
{
public:
    // The empty measurement that a document fills.
    explicit ZConfigurableMeasurementCommon(ZData::IDataStore* store);
    // Only records the settings; no data set exists until one of the CreateDataSet overloads is
    // called.
    ZConfigurableMeasurementCommon(
        ZData::IDataStore* store, const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
        ZData::DataParameter::DataGroup::Enum dataGroup, ZData::BufferStorageType::Enum bufferStorageType,
        ZData::DataType::Enum dataType, ZData::IndependentVariableType::Enum independentType,
        ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet,
        bool dataSetsTrackRuns, ZData::RunTrackingMode::Enum runTrackingMode, bool toBeSaved);

    // Replaces a null id with a new unique one; any other id is used as given.
    virtual void CreateDataSet(ExperimentUID& id);
    // Here id is output only: its incoming value is overwritten, and it stays null if the run does
    // not qualify.
    virtual void CreateDataSet(ExperimentUID& id, unsigned int run);
    virtual void CreateDataSet(ExperimentUID& id, const QString& name, unsigned int number);
    using ZDataMeasurement::DeleteDataSet;
    virtual void DeleteDataSet(const ExperimentUID& id, bool keep) { DeleteDataSetFromList(id, keep); }
    void RecoverDataSet(const ExperimentUID& id) override { RecoverDeletedDataSet(id); }
    ZData::IDataEdit* GetDataEdit(const ExperimentUID& id) const override;

    bool IsSingleDataSet() const { return mSingleDataSet; }
    ZData::RunTrackingMode::Enum GetRunTrackingMode() const { return mRunTrackingMode; }

    void Open(QDomElement& element) override;

protected:
    // Anything but Numbers or Text makes new sets fall back to numbers.
    ZData::BufferStorageType::Enum mBufferStorageType = ZData::BufferStorageType::Undefined;
    ZData::DataType::Enum mDataType = ZData::DataType::NotSet;
    ZData::IndependentVariableType::Enum mIndependentType = ZData::IndependentVariableType::Undefined;
    ZData::IndependentVariableType::Enum mNaturalIndependentType = ZData::IndependentVariableType::Undefined;
    // When true, a second set is refused and the derived class reports the measurement as not
    // live.
    bool mSingleDataSet = false;
    // When true, the run overload of CreateDataSet makes nothing.
    bool mDataSetsTrackRuns = false;
    ZData::RunTrackingMode::Enum mRunTrackingMode = ZData::RunTrackingMode::Default;

private:
    // The common last step of the public overloads. It does not replace a null id, so callers
    // settle the id first.
    void _CreateDataSet(const ExperimentUID& id, const QString& name, unsigned int number);
    bool RefusesAnotherDataSet() const;
};
