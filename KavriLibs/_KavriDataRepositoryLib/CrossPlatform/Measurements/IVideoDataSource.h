/*
 * Contract for a source that keeps file names per run instead of measured values. File sets are
 * created, deleted and recovered by identifier, and events announce each of these changes as well
 * as a new measurement name. Readers look a set up by identifier or by group and number, or fetch
 * the whole list.
 */
#pragma once
#include "IDataSource.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZNameChangedEventArgs.h"
#include <QList>

namespace Vorlan
{
// Only pointers to these types appear below, so code that calls into them must include their own
// headers.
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

    virtual void CreateFileSet(ExperimentUID& id, unsigned int number) = 0;
    virtual void DeleteFileSet(const ExperimentUID& id, bool keep) = 0;
    virtual void RecoverFileSet(const ExperimentUID& id) = 0;
    virtual bool SetFileName(const ExperimentUID& id, const QString& name) = 0;
    // The name comes back through the reference, so look at the bool answer first.
    virtual bool GetFileName(const ExperimentUID& id, QString& name) const = 0;
    virtual void SetMeasurementName(const QString& name) = 0;
    virtual IDataInfo* GetDataInfo(const ExperimentUID& id) const = 0;
    virtual IDataInfo* GetDataInfo(DataParameter::DataGroup::Enum group, unsigned int number) const = 0;
    virtual IDataInfo* GetFileSet(const ExperimentUID& id) const = 0;
    virtual void GetDataInfoList(QList<IDataInfo*>& list) const = 0;
    virtual int GetNumberOfFileSets() const = 0;
    virtual Vorlan::IVideoSensor* GetVideoSensor() const = 0;
    virtual Vorlan::IVideoMeasurement* GetVideoMeasurement() const = 0;

    ZEvent<IVideoDataSource&, ZNameChangedEventArgs&> MeasurementNameChanged;
    ZEvent<IVideoDataSource&, ZDataSetAddedEventArgs&> FileSetAdded;
    ZEvent<IVideoDataSource&, ZDataSetDeletedEventArgs&> FileSetRemoved;
    ZEvent<IVideoDataSource&, ZDataSetUndeletedEventArgs&> FileSetRecovered;
};
} // namespace ZData
