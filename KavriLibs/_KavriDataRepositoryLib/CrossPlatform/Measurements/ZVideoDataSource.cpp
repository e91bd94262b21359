#include "ZVideoDataSource.h"

ZVideoDataSource::ZVideoDataSource(const ExperimentUID& id)
{
    SetDataSourceID(id);
}

ZVideoDataSource::~ZVideoDataSource()
{
    if (SourceDeleted.HasDelegates())
    {
        ZData::ZDataSourceDeletedEventArgs args(this, false);
        RaiseSourceDeletedEvent(args);
    }
}

bool ZVideoDataSource::ConnectToMeasurement(Vorlan::IVideoMeasurement*)
{
    return false;
}
