#pragma once
#include "ZDataEnums.h"
#include "ZDataIndex.h"
#include "ZEventArgs.h"

namespace ZData
{
// What changed in a column: an inclusive index range, the kind of change and where it came from.
class ZDataChangedEventArgs : public ZEventArgs
{
public:
    ZDataChangedEventArgs() = default;
    ZDataChangedEventArgs(ZDataIndex first, ZDataIndex last, DataValueChangeAction::Enum action,
                          bool isLiveData = false, bool isSwitchingFromPreStart = false,
                          bool isDependentOnly = false, bool isReplayChange = false)
        : FirstIndex(first), LastIndex(last), ChangeAction(action), IsLiveData(isLiveData),
          IsSwitchingFromPreStart(isSwitchingFromPreStart), IsDependentOnly(isDependentOnly),
          IsReplayChange(isReplayChange)
    {
    }

    ZDataIndex FirstIndex = NoDataIndex;
    ZDataIndex LastIndex = NoDataIndex;
    DataValueChangeAction::Enum ChangeAction = DataValueChangeAction::Undefined;
    bool IsLiveData = false;
    bool IsSwitchingFromPreStart = false;
    bool IsDependentOnly = false;
    bool IsReplayChange = false;
};
} // namespace ZData
