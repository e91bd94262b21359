/*
 * Tells listeners of the measurement's DataSetsTrackRunsChanged event the flag's value; the
 * previous one is not carried along.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class ZDataSetsTrackRunsChangedEventArgs : public ZEventArgs
{
public:
    ZDataSetsTrackRunsChangedEventArgs(bool dataSetsTrackRuns) : mDataSetsTrackRuns(dataSetsTrackRuns) {}
    bool GetDataSetsTrackRuns() const { return mDataSetsTrackRuns; }
    void SetDataSetsTrackRuns(bool value) { mDataSetsTrackRuns = value; }

private:
    bool mDataSetsTrackRuns;
};
} // namespace ZData
