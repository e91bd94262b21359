/*
 * Holds the settings and identifier records of a single change behind the transaction interface.
 * The setters store their value as given and don't affect one another, while the lists only grow,
 * through the Add methods in the source file. Of the settings, only the behavior alters an answer
 * given here: it decides which way a corresponding identifier is looked up.
 */
#pragma once
#include "ICalculationTransactionInfo.h"
#include <QList>

// The record of one change, made on the stack by whoever starts the change or handed out by the
// calculation manager; never fails, a lookup that finds nothing answers the null identifier.
class ZCalcTransactionInfo : public ZCalcParserLib::ICalculationTransactionInfo
{
public:
    explicit ZCalcTransactionInfo(ZCalcParserLib::PreferredSourceBehavior behavior);

    // Changing the behavior to or from reversal also turns round the lookups over source changes
    // already recorded.
    void SetBehavior(ZCalcParserLib::PreferredSourceBehavior behavior) override { mBehavior = behavior; }
    void SetNameChangeBehavior(ZCalcParserLib::PreferredNameChangeBehavior behavior) override
    {
        mNameChangeBehavior = behavior;
    }
    void SetScope(ZCalcParserLib::ScopeType scope) override { mScope = scope; }
    void SetScopeExpressionIndex(int index) override { mScopeExpressionIndex = index; }
    void SetRecylingDeletedSymbol(bool recycling) override { mRecyclingDeletedSymbol = recycling; }
    void SetUsesPreviouslyMorphedID(bool uses) override { mUsesPreviouslyMorphedID = uses; }
    void SetRenameIsPending(bool pending) override { mRenameIsPending = pending; }
    void SetDependentExpressionChanged(bool changed) override { mDependentExpressionChanged = changed; }
    int AddSourceChange(const ExperimentUID& oldID, const ExperimentUID& newID) override;
    int AddInvalidatedSymbol(symbol* sym, const ExperimentUID& id) override;
    int AddPendingDataSourceID(const ExperimentUID& id) override;

    ZCalcParserLib::PreferredSourceBehavior GetBehavior() const override { return mBehavior; }
    ZCalcParserLib::PreferredNameChangeBehavior GetNameChangeBehavior() const override
    {
        return mNameChangeBehavior;
    }
    ZCalcParserLib::ScopeType GetScope() const override { return mScope; }
    int GetScopeExpressionIndex() const override { return mScopeExpressionIndex; }
    bool GetRecylingDeletedSymbol() const override { return mRecyclingDeletedSymbol; }
    bool GetUsesPreviouslyMorphedID() const override { return mUsesPreviouslyMorphedID; }
    bool GetRenameIsPending() const override { return mRenameIsPending; }
    bool GetDependentExpressionChanged() const override { return mDependentExpressionChanged; }
    bool IsAReversalTransaction() const override;
    // Counting the old identifiers is enough because AddSourceChange appends to both lists
    // together; code that adds to one must add to the other.
    int NumSourcesChanged() const override { return mOldIDs.size(); }
    ExperimentUID GetOldDataSourceID(int index) const override;
    ExperimentUID GetNewDataSourceID(int index) const override;
    ExperimentUID GetCorrespondingDataSourceID(const ExperimentUID& id) const override;
    // Counts entries, not distinct symbols, as a symbol may be added more than once.
    int NumInvalidatedSources() const override { return mInvalidatedSymbols.size(); }
    ExperimentUID GetInvalidatedDataSourceID(symbol* sym) const override;
    int NumPendingDataSources() const override { return mPendingIDs.size(); }
    bool OwnsPendingDataSourceID(const ExperimentUID& id) const override;

private:
    ZCalcParserLib::PreferredSourceBehavior mBehavior;
    ZCalcParserLib::PreferredNameChangeBehavior mNameChangeBehavior =
        ZCalcParserLib::DefaultNameChangeBehavior;
    ZCalcParserLib::ScopeType mScope = ZCalcParserLib::NoScope;
    // Stays at -1, which is no valid index, until an expression is set.
    int mScopeExpressionIndex = -1;
    bool mRecyclingDeletedSymbol = false;
    bool mUsesPreviouslyMorphedID = false;
    bool mRenameIsPending = false;
    bool mDependentExpressionChanged = false;
    QList<ExperimentUID> mOldIDs;
    // Entry i is the identifier that replaced entry i of mOldIDs.
    QList<ExperimentUID> mNewIDs;
    // Pointers are compared by address and not followed here, and this record doesn't own the
    // symbols.
    QList<symbol*> mInvalidatedSymbols;
    QList<ExperimentUID> mInvalidatedIDs;
    // Independent of the pairs above; it is only counted and searched for membership.
    QList<ExperimentUID> mPendingIDs;
};
