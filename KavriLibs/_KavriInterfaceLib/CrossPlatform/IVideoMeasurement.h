#pragma once
#include "ExperimentUID.h"
#include "ZDataEnums.h"
#include "ZUnitType.h"
#include <QString>

namespace Vorlan
{
class IVideoSensor;

// The video stream of a camera, to which a video data source binds. This system has no implementation.
class IVideoMeasurement
{
public:
    virtual ~IVideoMeasurement() = default;

    virtual QString GetName() const = 0;
    virtual ZData::GenericMeasurementType::Enum GetGenericMeasurementType() const = 0;
    virtual ZData::UnitType::Enum GetUnitType() const = 0;
    // Null when the camera is gone.
    virtual IVideoSensor* GetVideoSensor() const = 0;
    virtual ExperimentUID GetEUID() const = 0;
};
} // namespace Vorlan
