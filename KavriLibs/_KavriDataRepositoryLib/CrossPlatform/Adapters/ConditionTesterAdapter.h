#pragma once
#include "ZDataAdapter.h"

namespace Conditions
{
class ICondition;
}

// Watches the values arriving through a chain and fires its condition, at the time of the first value
// that satisfies it. It only tests: no notification passes below it.
class ConditionTesterAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 45;

    explicit ConditionTesterAdapter(Conditions::ICondition& condition);

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::ConditionTester;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;

    // A value takes part in a test when it is a valid number that is not excluded.
    static bool QualifiesForTest(const ZDataValue& value);
    // Fires the condition at the independent value of a row (NaN when it is not a real number).
    static void TriggerAt(Conditions::ICondition& condition, const ZData::IDataRead& column,
                          unsigned int row);

private:
    Conditions::ICondition& mCondition;
};
