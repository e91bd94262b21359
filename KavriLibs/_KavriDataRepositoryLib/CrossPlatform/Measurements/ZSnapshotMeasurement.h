#pragma once
#include "ISnapshotMeasurement.h"
#include "ZDataConstants.h"
#include "ZDataMeasurementFamily.h"

// The snapshots taken of one base source (data-source type 1010): its base source and snapshot kind.
class ZSnapshotMeasurement : public ZDataMeasurementFamily<ZData::ISnapshotMeasurement>
{
    typedef ZDataMeasurementFamily<ZData::ISnapshotMeasurement> Family;

public:
    ZSnapshotMeasurement();
    ZSnapshotMeasurement(const ExperimentUID& id, ZData::GenericMeasurementType::Enum genericType,
                         ExperimentUID baseSourceID, ZData::MeasurementSnapshotType::Enum snapshotType);
    ~ZSnapshotMeasurement() override;

    ExperimentUID GetBaseSourceID() const { return mBaseSourceID; }
    ZData::MeasurementSnapshotType::Enum GetMeasurementSnapshotType() const override { return mSnapshotType; }
    // The group of the snapshot data sets; fixed by the kind, not saved.
    ZData::DataParameter::DataGroup::Enum GetSnapshotDataGroup() const { return mSnapshotDataGroup; }

    ZData::DataSourceType::Enum GetDataSourceType() const override { return ZData::DataSourceType::Snapshot; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Numbers; }
    bool CanSetCustomUnit() const override { return false; }
    bool CanSetGenericTypeAndBaseUnit() const override { return false; }
    bool CanSetGenericTypeAndCustomUnit() const override { return false; }
    bool IsLiveDataSource() const override { return false; }
    bool DataSetsTrackRuns() const override { return false; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return ZData::MaxMeasurementResolution; }
    ZData::BufferStorageType::Enum GetBufferStorageType() const override
    {
        return ZData::BufferStorageType::Numbers;
    }

private:
    ExperimentUID mBaseSourceID;
    ZData::MeasurementSnapshotType::Enum mSnapshotType = ZData::MeasurementSnapshotType::None;
    ZData::DataParameter::DataGroup::Enum mSnapshotDataGroup = ZData::DataParameter::DataGroup::NoGroup;
};
