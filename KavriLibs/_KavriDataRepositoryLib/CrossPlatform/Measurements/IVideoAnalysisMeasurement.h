#pragma once
#include "IDataMeasurement.h"

namespace Vorlan
{
class IVideoSensor;
}

namespace ZData
{
class IAnalysisObjectInfo;
class IFullReplayDataReadAccess;

// Values obtained by analysing a video, for one analysed object.
class IVideoAnalysisMeasurement : public IDataMeasurement
{
public:
    ~IVideoAnalysisMeasurement() override = default;

    // The run's set under the run's group identifier; id stays null for a run without parameters. An
    // interval of 0 stores the independent values one by one.
    virtual void CreateDataSet(ExperimentUID& id, unsigned int run, double interval) = 0;
    virtual void DeleteDataSet(const ExperimentUID& id, bool keep) = 0;
    virtual void RecoverDataSet(const ExperimentUID& id) = 0;
    virtual void SetVideoSensor(Vorlan::IVideoSensor* sensor) = 0;
    virtual Vorlan::IVideoSensor* GetVideoSensor() const = 0;
    virtual void SetAnalysisObjectInfo(IAnalysisObjectInfo* info) = 0;
    virtual IAnalysisObjectInfo* GetAnalysisObjectInfo() const = 0;
    virtual void SetDataSourceNameQualifier(const QString& objectName) = 0;
    virtual IFullReplayDataReadAccess* GetFullReplayDataReadAccess(const ExperimentUID& id) const = 0;
};
} // namespace ZData
