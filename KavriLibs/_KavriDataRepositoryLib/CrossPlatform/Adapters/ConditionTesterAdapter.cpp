/*
 * Reads the changed rows as one range and triggers the condition at most once per notification, at
 * the first row that qualifies and passes.
 */
#include "ConditionTesterAdapter.h"
#include "ICondition.h"

ConditionTesterAdapter::ConditionTesterAdapter(Conditions::ICondition& condition)
    : ZDataAdapter(kRank), mCondition(condition)
{
}

ZAdapterToken ConditionTesterAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()));
}

bool ConditionTesterAdapter::QualifiesForTest(const ZDataValue& value)
{
    return !value.HasFlag(ZDataValue::ExcludedFlag) && value.IsValidNumber();
}

void ConditionTesterAdapter::TriggerAt(Conditions::ICondition& condition, const ZData::IDataRead& column,
                                       unsigned int row)
{
    ZDataValue x;
    column.GetIndependentValueAtIndex(row, x);
    condition.Trigger(x.GetRealOrNaN());
}

void ConditionTesterAdapter::OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args)
{
    // Deleted rows have no new values to test, and an inactive condition spares the read.
    if (args.ChangeAction == ZData::DataValueChangeAction::Deleted || !mCondition.GetActive())
        return;
    // The count below is unsigned, so a reversed range would wrap to a huge number. Rows 5 to 7
    // give 3.
    if (args.FirstIndex == ZData::NoDataIndex || args.LastIndex == ZData::NoDataIndex ||
        args.LastIndex < args.FirstIndex)
        return;
    QVector<ZDataValue> values;
    unsigned int count = args.LastIndex - args.FirstIndex + 1;
    sender.GetDataRangeAtIndex(args.FirstIndex, count, values);
    for (int k = 0; k < values.size(); ++k)
    {
        if (QualifiesForTest(values[k]) && mCondition.Test(values[k]))
        {
            // The position in the range maps back to the row: first row 5 and k = 2 give row 7.
            TriggerAt(mCondition, sender, args.FirstIndex + unsigned(k));
            return;
        }
    }
}
