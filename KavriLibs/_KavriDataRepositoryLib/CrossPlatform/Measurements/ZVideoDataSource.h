#pragma once
#include "IVideoDataSource.h"
#include "ZDataSourceFamily.h"
#include "ZFixedUnitColumn.h"

// The column of a video camera (data-source type 200). This system has no video hardware, so no
// measurement is ever bound and no file set is ever made: binding fails and the run steps do nothing.
class ZVideoDataSource : public ZFixedUnitColumn<ZDataSourceFamily<ZDataSource, ZData::IVideoDataSource>>
{
    typedef ZFixedUnitColumn<ZDataSourceFamily<ZDataSource, ZData::IVideoDataSource>> Family;

public:
    explicit ZVideoDataSource(const ExperimentUID& id);
    ~ZVideoDataSource() override;

    // Always false: no video measurement can be bound here.
    bool ConnectToMeasurement(Vorlan::IVideoMeasurement* measurement);
    void DisconnectFromMeasurement() {}
    void StartRecordingData(const ExperimentUID&, ZData::DataParameter::DataGroup::Enum, unsigned int,
                            ZData::RecordingMode::Enum)
    {
    }
    void StartKeepingData(double, bool, ZData::RecordingMode::Enum) {}
    void StopRecordingData() {}
    void StartDataReplay(const ExperimentUID&) {}
    void StopDataReplay() {}
    void DeleteFileSet(const ExperimentUID&, bool) {}
    void RecoverFileSet(const ExperimentUID&) {}

    ZData::IDataInfo* GetDataInfo(const ExperimentUID&) const override { return nullptr; }
    ZData::IDataInfo* GetDataInfo(ZData::DataParameter::DataGroup::Enum, unsigned int) const override
    {
        return nullptr;
    }
    int GetNumberOfFileSets() const override { return 0; }
    Vorlan::IVideoSensor* GetVideoSensor() const override { return nullptr; }
    Vorlan::IVideoMeasurement* GetVideoMeasurement() const override { return nullptr; }

    ZData::DataSourceType::Enum GetDataSourceType() const override
    {
        return ZData::DataSourceType::VideoDataSource;
    }
    int GetDataSourceCategory() const override { return 2; }
    ZData::DataType::Enum GetDataType() const override { return ZData::DataType::Video; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override
    {
        return ZData::DataParameter::DataGroup::Run;
    }
    bool HasDataSets() const override { return true; }
    bool IsLiveDataSource() const override { return true; }
    bool DataSetsTrackRuns() const override { return true; }
    bool IsCalculationDerived() const override { return false; }
    double GetResolution() const override { return 0.0; }
};
