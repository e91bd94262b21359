/*
 * Tests arriving rows one by one while armed, and forwards notifications downstream once a row has
 * passed the condition.
 */
#include "SoftTriggerAdapter.h"
#include "ConditionTesterAdapter.h"
#include "ICondition.h"

SoftTriggerAdapter::SoftTriggerAdapter(Conditions::ICondition& condition)
    : ZDataAdapter(kRank), mCondition(condition)
{
}

SoftTriggerAdapter::~SoftTriggerAdapter()
{
    SoftTriggerAdapterDeleted.Raise(*this);
}

ZAdapterToken SoftTriggerAdapter::GetAdapterToken() const
{
    return ZAdapterToken(ZAdapterToken::NoAction, GetAdapterType(), int(GetRank()));
}

void SoftTriggerAdapter::OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args)
{
    if (mArmed && args.LastIndex != ZData::NoDataIndex && args.FirstIndex <= args.LastIndex)
    {
        for (unsigned int i = args.FirstIndex;; ++i)
        {
            ZDataValue value;
            sender.GetDataAtIndex(i, value);
            if (ConditionTesterAdapter::QualifiesForTest(value) && mCondition.Test(value))
            {
                mArmed = false;
                // Set before the check at the end, so the notification that triggers is itself
                // forwarded whole. Arming again does not clear it.
                mPassing = true;
                if (GetUpstreamAdapter() != nullptr)
                    ConditionTesterAdapter::TriggerAt(mCondition, *GetUpstreamAdapter(), i);
                break;
            }
            // Leaving on equality avoids stepping past the last row, where a plain <= loop would
            // not end at the largest unsigned value.
            if (i == args.LastIndex)
                break;
        }
    }
    if (mPassing)
        ZDataAdapter::OnDataValuesChanged(sender, args);
}
