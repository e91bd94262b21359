#pragma once
#include "IDataMeasurement.h"

namespace Vorlan
{
class IVideoSensor;
}

namespace ZData
{
class IAnalysisObjectInfo;

// Values obtained by analysing a video, for one analysed object.
class IVideoAnalysisMeasurement : public IDataMeasurement
{
public:
    ~IVideoAnalysisMeasurement() override = default;

    virtual void SetVideoSensor(Vorlan::IVideoSensor* sensor) = 0;
    virtual Vorlan::IVideoSensor* GetVideoSensor() const = 0;
    virtual void SetAnalysisObjectInfo(IAnalysisObjectInfo* info) = 0;
    virtual IAnalysisObjectInfo* GetAnalysisObjectInfo() const = 0;
    virtual void SetDataSourceNameQualifier(const QString& objectName) = 0;
};
} // namespace ZData
