#pragma once
#include "ICommonCalculationSource.h"
#include "ZCalculationCallRecord.h"

namespace ZCalculationSupport
{
class ICalculationExpression;
}

// The calculator's side of a calculated source (TFamily ends in an interface that offers
// ZData::ICommonCalculationSource): the bound expression, which stays the calculator's, the calculation
// flag, and a record of the calls.
template <class TFamily> class ZCalculationSourceFamily : public TFamily
{
public:
    using TFamily::TFamily;

    void SetCalculationExpression(ZCalculationSupport::ICalculationExpression* expression, bool first,
                                  bool second) override
    {
        RecordBinding(first, second);
        mExpression = expression;
        // The common side's event: an interface below may declare one of the same name.
        ZData::ICommonCalculationSource& common = *this;
        if (common.CalculationExpressionSet.HasDelegates())
            common.CalculationExpressionSet.Raise(common);
    }
    ZCalculationSupport::ICalculationExpression* GetCalculationExpression() const override
    {
        return mExpression;
    }
    void NotifyCalculationMorphing(const ExperimentUID& sourceID, bool flag) override
    {
        RecordMorphing(sourceID, flag);
    }
    void NotifyExpressionTextChanged() override
    {
        ++mCalls.textChanges;
        if (this->ExpressionTextChanged.HasDelegates())
            this->ExpressionTextChanged.Raise(*this);
    }
    void SetCalculationFlag(bool flag) override { mCalculationFlag = flag; }
    bool GetCalculationFlag() const override { return mCalculationFlag; }

    const ZCalculationCallRecord& GetCalculationCalls() const { return mCalls; }

protected:
    // For a source that does the work itself and still keeps the record.
    void RecordBinding(bool first, bool second)
    {
        ++mCalls.expressionBindings;
        mCalls.lastBindingFirstFlag = first;
        mCalls.lastBindingSecondFlag = second;
    }
    void RecordMorphing(const ExperimentUID& sourceID, bool flag)
    {
        ++mCalls.morphings;
        mCalls.lastMorphedTo = sourceID;
        mCalls.lastMorphingFlag = flag;
    }

    ZCalculationCallRecord mCalls;

private:
    ZCalculationSupport::ICalculationExpression* mExpression = nullptr;
    bool mCalculationFlag = false;
};
