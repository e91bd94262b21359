/*
 * Carries the target addresses from before and after a change, as copies that stay valid when the
 * sender's own lists change.
 */
#pragma once
#include "ZDataAddress.h"
#include "ZEventArgs.h"
#include <QVector>

namespace ExperimentControls
{
class ZActiveManualTargetsEventArgs : public ZEventArgs
{
public:
    ZActiveManualTargetsEventArgs(const QVector<ZData::ZDataAddress>& previous,
                                  const QVector<ZData::ZDataAddress>& targets)
        : Previous(previous), Targets(targets)
    {
    }

    QVector<ZData::ZDataAddress> Previous;
    QVector<ZData::ZDataAddress> Targets;
};
} // namespace ExperimentControls
