#pragma once
#include "ZDataEnums.h"

// One queued piece of aligning work: a range of rows and what changed in it.
struct AligningTask
{
    // Queued while the repository switched replay mode: listeners realign everything.
    static constexpr unsigned int kReplaySwitch = 1u;
    // Cut the aligned rows back to the reset index before the pass.
    static constexpr unsigned int kResetRows = 2u;
    // Remove the preview adapters of the inputs so flagged before the pass.
    static constexpr unsigned int kRemovePreview = 4u;
    // The change ends a replay.
    static constexpr unsigned int kReplayEnd = 16u;

    bool IsDeletion() const
    {
        return BundleAction == ZData::BundleDataChangeAction::MeasurementDataChanged &&
               ValueAction == ZData::DataValueChangeAction::Deleted;
    }

    unsigned int FirstIndex = 0xFFFFFFFFu;
    unsigned int LastIndex = 0xFFFFFFFFu;
    ZData::BundleDataChangeAction::Enum BundleAction = ZData::BundleDataChangeAction::Undefined;
    ZData::DataValueChangeAction::Enum ValueAction = ZData::DataValueChangeAction::Undefined;
    unsigned int ResetIndex = 0xFFFFFFFFu;
    unsigned int Flags = 0;
    bool Started = false;
};
