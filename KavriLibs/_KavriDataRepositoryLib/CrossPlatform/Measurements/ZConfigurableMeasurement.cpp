#include "ZConfigurableMeasurement.h"
#include "ZDataIdentifiers.h"

ZConfigurableMeasurement::ZConfigurableMeasurement() : Family(ZData::NullDataSourceID)
{
    SetDataGroup(ZData::DataParameter::DataGroup::NoGroup);
    SetToBeSaved(false);
}

ZConfigurableMeasurement::ZConfigurableMeasurement(
    const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
    ZData::DataParameter::DataGroup::Enum dataGroup, ZData::BufferStorageType::Enum bufferStorageType,
    ZData::DataType::Enum dataType, ZData::IndependentVariableType::Enum independentType,
    ZData::IndependentVariableType::Enum naturalIndependentType, bool singleDataSet, bool dataSetsTrackRuns,
    ZData::RunTrackingMode::Enum runTrackingMode, bool toBeSaved)
    : Family(id), mBufferStorageType(bufferStorageType), mDataType(dataType),
      mIndependentType(independentType), mNaturalIndependentType(naturalIndependentType),
      mSingleDataSet(singleDataSet), mDataSetsTrackRuns(dataSetsTrackRuns), mRunTrackingMode(runTrackingMode)
{
    SetGenericMeasurementType(genericType);
    SetDataGroup(dataGroup);
    SetToBeSaved(toBeSaved);
}

ZConfigurableMeasurement::~ZConfigurableMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}
