/*
 * Carries the manual sampling targets from before and after a change, so a listener can compare
 * them.
 */
#pragma once
#include "ZDataAddress.h"
#include "ZEventArgs.h"
#include <QVector>

namespace ZData
{
class ManualSamplingTargetsChangedEventArgs : public ZEventArgs
{
public:
    // Both lists are held as members, so later changes to the caller's vectors do not reach the
    // event.
    ManualSamplingTargetsChangedEventArgs(const QVector<ZDataAddress>& previous,
                                          const QVector<ZDataAddress>& current)
        : mPrevious(previous), mCurrent(current)
    {
    }
    const QVector<ZDataAddress>& GetPreviousTargets() const { return mPrevious; }
    const QVector<ZDataAddress>& GetNewTargets() const { return mCurrent; }

private:
    QVector<ZDataAddress> mPrevious;
    QVector<ZDataAddress> mCurrent;
};
} // namespace ZData
