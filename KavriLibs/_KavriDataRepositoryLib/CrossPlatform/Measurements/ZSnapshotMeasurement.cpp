#include "ZSnapshotMeasurement.h"
#include "ZDataIdentifiers.h"

namespace
{
ZData::DataParameter::DataGroup::Enum GroupOfSnapshotType(ZData::MeasurementSnapshotType::Enum type)
{
    switch (type)
    {
    case ZData::MeasurementSnapshotType::Histogram:
        return ZData::DataParameter::DataGroup::HistogramSnapshot;
    case ZData::MeasurementSnapshotType::FFT:
        return ZData::DataParameter::DataGroup::FFTSnapshot;
    default:
        return ZData::DataParameter::DataGroup::NoGroup;
    }
}
} // namespace

ZSnapshotMeasurement::ZSnapshotMeasurement()
    : Family(ZData::NullDataSourceID), mBaseSourceID(ZData::NullDataSourceID)
{
}

ZSnapshotMeasurement::ZSnapshotMeasurement(const ExperimentUID& id,
                                           ZData::GenericMeasurementType::Enum genericType,
                                           ExperimentUID baseSourceID,
                                           ZData::MeasurementSnapshotType::Enum snapshotType)
    : Family(id), mBaseSourceID(baseSourceID), mSnapshotType(snapshotType),
      mSnapshotDataGroup(GroupOfSnapshotType(snapshotType))
{
    SetGenericMeasurementType(genericType);
}

ZSnapshotMeasurement::~ZSnapshotMeasurement()
{
    ClearDataSetList();
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}
