#include "ZDataBundle.h"
#include "ZExperimentUIDManager.h"

ZDataBundle::ZDataBundle(ZData::IDataBundleOwner* owner, ZData::BundleType::Enum type)
    : mBundleID(ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID()), mBundleType(type),
      mOwner(owner)
{
}

ZDataBundle::~ZDataBundle()
{
    BundleDeleted.Raise(*this);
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
