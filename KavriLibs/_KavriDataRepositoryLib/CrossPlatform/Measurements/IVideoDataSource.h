#pragma once
#include "IDataSource.h"

namespace Vorlan
{
class IVideoSensor;
class IVideoMeasurement;
} // namespace Vorlan

namespace ZData
{
class IDataInfo;

// The column of a video camera: its data sets are file sets naming video files.
class IVideoDataSource : public IDataSource
{
public:
    ~IVideoDataSource() override = default;

    virtual IDataInfo* GetDataInfo(const ExperimentUID& id) const = 0;
    virtual IDataInfo* GetDataInfo(DataParameter::DataGroup::Enum group, unsigned int number) const = 0;
    virtual int GetNumberOfFileSets() const = 0;
    virtual Vorlan::IVideoSensor* GetVideoSensor() const = 0;
    virtual Vorlan::IVideoMeasurement* GetVideoMeasurement() const = 0;
};
} // namespace ZData
