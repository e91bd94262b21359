#include "ZUserEnteredDataMeasurement.h"
#include "ZDataIdentifiers.h"

namespace
{
QString sDefaultRunFormat;

ZData::DataType::Enum DataTypeOfStorage(ZData::BufferStorageType::Enum storageType)
{
    if (storageType == ZData::BufferStorageType::Numbers)
        return ZData::DataType::Numbers;
    if (storageType == ZData::BufferStorageType::Text)
        return ZData::DataType::Text;
    return ZData::DataType::DecidedByValues;
}
} // namespace

ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement() : Family(ZData::NullDataSourceID) {}

ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement(const ExperimentUID& id,
                                                         ZData::DataType::Enum dataType,
                                                         ZData::IndependentVariableType::Enum independentType,
                                                         bool tracksRuns)
    : Family(id), mDataType(dataType), mIndependentType(independentType), mTracksRuns(tracksRuns)
{
}

ZUserEnteredDataMeasurement::ZUserEnteredDataMeasurement(const ExperimentUID& id,
                                                         ZData::BufferStorageType::Enum storageType,
                                                         ZData::IndependentVariableType::Enum independentType,
                                                         bool tracksRuns, bool toBeSaved)
    : Family(id), mStorageType(storageType), mDataType(DataTypeOfStorage(storageType)),
      mIndependentType(independentType), mTracksRuns(tracksRuns)
{
    SetToBeSaved(toBeSaved);
}

ZUserEnteredDataMeasurement::~ZUserEnteredDataMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

void ZUserEnteredDataMeasurement::SetDefaultRunFormatString(const QString& format)
{
    sDefaultRunFormat = format;
}

QString ZUserEnteredDataMeasurement::GetDefaultRunFormatString()
{
    return sDefaultRunFormat;
}

ZData::DataParameter::DataGroup::Enum ZUserEnteredDataMeasurement::GetDataGroup() const
{
    return mTracksRuns ? ZData::DataParameter::DataGroup::Run : ZData::DataParameter::DataGroup::UserEntered;
}
