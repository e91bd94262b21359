#include "ZDataBundle.h"
#include "ZDataInput.h"

// Without the aligning passes a bundle reports no aligned rows and stays caught up.

double ZDataBundle::GetCurrentAligningInterval() const
{
    return 1.0;
}

double ZDataBundle::GetAligningSampleRate() const
{
    return 0.0;
}

void ZDataBundle::SetAlignmentMode(ZData::ZAlignmentMode::Enum mode)
{
    mRequestedAlignmentMode = mode;
}

void ZDataBundle::ResetAlignment(ZData::BundleDataChangeAction::Enum, ZData::DataValueChangeAction::Enum,
                                 bool)
{
}

void ZDataBundle::AlignData() {}

void ZDataBundle::ClearAligningTasks()
{
    mAligningTasks.clear();
}

void ZDataBundle::EndAligningData() {}

bool ZDataBundle::RequiresRealignment() const
{
    return mCurrentAlignmentMode != ZData::ZAlignmentMode::Index;
}
