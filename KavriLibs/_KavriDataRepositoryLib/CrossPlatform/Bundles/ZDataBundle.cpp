#include "ZDataBundle.h"
#include "ZExperimentUIDManager.h"

ZDataBundle::ZDataBundle(ZData::IDataBundleOwner* owner)
    : mBundleID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID()), mOwner(owner)
{
}

void ZDataBundle::BundleHasBeenReleased()
{
    mOwner = nullptr;
    mReleased = true;
}

void ZDataBundle::ReplaceDataSource(const ExperimentUID& oldID, const ExperimentUID& newID, bool)
{
    for (ExperimentUID& id : mInputSources)
    {
        if (id == oldID)
            id = newID;
    }
}
