#pragma once
#include "ZDataAdapter.h"
#include "ZEvent.h"
#include <atomic>

namespace Conditions
{
class ICondition;
}

// The software trigger of framed collection: while armed it tests the values arriving through the chain
// and fires its condition at the first that satisfies it. It holds back every change notification until
// its first trigger and passes them all from then on.
class SoftTriggerAdapter : public ZDataAdapter
{
public:
    static constexpr unsigned int kRank = 45;

    ZEvent<SoftTriggerAdapter&> SoftTriggerAdapterDeleted;

    explicit SoftTriggerAdapter(Conditions::ICondition& condition);
    ~SoftTriggerAdapter() override;

    ZDataAdapter* CopyAdapter() override { return nullptr; }
    ZData::DataAdapterType::Enum GetAdapterType() const override
    {
        return ZData::DataAdapterType::SoftTrigger;
    }
    ZAdapterToken GetAdapterToken() const override;
    bool IsOwnedByChain() const override { return true; }
    unsigned int GetAdapterCategory() const override { return PassThrough; }
    bool PreservesRegularInterval() const override { return true; }

    // Set by the owner; cleared when the adapter triggers.
    void Arm(bool armed) { mArmed = armed; }
    bool IsArmed() const { return mArmed; }
    bool IsPassing() const { return mPassing; }
    Conditions::ICondition& GetCondition() const { return mCondition; }

    void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args) override;

private:
    Conditions::ICondition& mCondition;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mPassing{false};
};
