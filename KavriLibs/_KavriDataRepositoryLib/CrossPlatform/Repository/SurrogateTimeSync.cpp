/*
 * Keeps the object registered as a replay time sync from construction to destruction and turns
 * each received time into an event for its listeners.
 */
#include "SurrogateTimeSync.h"
#include "IRepository.h"

SurrogateTimeSync::SurrogateTimeSync(ZData::IRepository& repository) : mRepository(repository)
{
    mRepository.RegisterDataReplayTimeSync(this);
}

SurrogateTimeSync::~SurrogateTimeSync()
{
    mRepository.UnregisterDataReplayTimeSync(this);
}

void SurrogateTimeSync::SetTimeSync(const ZDataValue& time)
{
    if (!ReplayTimeSync.HasDelegates())
        return;
    ZData::ZDataReplayTimeUpdatedEventArgs args(time);
    ReplayTimeSync.Raise(*this, args);
}
