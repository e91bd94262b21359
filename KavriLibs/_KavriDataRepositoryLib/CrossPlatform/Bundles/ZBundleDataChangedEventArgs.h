#pragma once
#include "ZDataEnums.h"
#include "ZEventArgs.h"

namespace ZData
{
// A range of aligned rows that was added, changed or removed.
class ZBundleDataChangedEventArgs : public ZEventArgs
{
public:
    ZBundleDataChangedEventArgs(unsigned int first, unsigned int last, unsigned int aligned,
                                DataValueChangeAction::Enum change, BundleDataChangeAction::Enum bundleAction,
                                DataValueChangeAction::Enum valueAction, bool replayEnd)
        : mFirst(first), mLast(last), mAligned(aligned), mChange(change), mBundleAction(bundleAction),
          mValueAction(valueAction), mReplayEnd(replayEnd)
    {
    }
    unsigned int GetFirstIndex() const { return mFirst; }
    unsigned int GetLastIndex() const { return mLast; }
    // The last aligned index after the pass; for a reset, the aligned size before it.
    unsigned int GetAlignedIndex() const { return mAligned; }
    DataValueChangeAction::Enum GetChange() const { return mChange; }
    BundleDataChangeAction::Enum GetBundleAction() const { return mBundleAction; }
    DataValueChangeAction::Enum GetValueAction() const { return mValueAction; }
    bool IsReplayEnd() const { return mReplayEnd; }

private:
    unsigned int mFirst;
    unsigned int mLast;
    unsigned int mAligned;
    DataValueChangeAction::Enum mChange;
    BundleDataChangeAction::Enum mBundleAction;
    DataValueChangeAction::Enum mValueAction;
    bool mReplayEnd;
};
} // namespace ZData
