#pragma once
#include "ZDataEnums.h"
#include "ZDataValue.h"
#include <QVector>

// One piece of work for a calculation thread: what to do over an inclusive index range of the output
// data set, and, once evaluated, the values computed there in index order.
class ZCalculationWorkOrder
{
public:
    ZCalculationWorkOrder() = default;
    ZCalculationWorkOrder(ZData::DataValueChangeAction::Enum action, unsigned int first, unsigned int last,
                          bool switchingFromPreStart, bool timerMode)
        : SwitchingFromPreStartMode(switchingFromPreStart), ExpressionTimerMode(timerMode), Action(action),
          FirstIndex(first), LastIndex(last)
    {
    }

    // Takes `next` into this order when both do the same thing over ranges that overlap or touch; a
    // deletion is never merged. The switching flag is or-ed; timer mode and values stay.
    bool MergeWorkOrderIfPossible(const ZCalculationWorkOrder& next);

    bool SwitchingFromPreStartMode = false;
    bool ExpressionTimerMode = false;
    ZData::DataValueChangeAction::Enum Action = ZData::DataValueChangeAction::Undefined;
    unsigned int FirstIndex = 0;
    unsigned int LastIndex = 0;
    QVector<ZDataValue> IndependentValues;
    QVector<ZDataValue> DependentValues;
};
