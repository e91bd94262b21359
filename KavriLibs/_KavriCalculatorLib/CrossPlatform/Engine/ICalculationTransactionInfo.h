#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"

struct symbol;

namespace ZCalcParserLib
{
// How one change treats the data sources it leaves behind.
enum PreferredSourceBehavior : int
{
    // A sandbox copy: a source left behind is kept.
    SandboxCopyBehavior = 0,
    // A typed or applied edit: a source left behind is removed recoverably.
    EditBehavior = 1,
    // An outside caller's change: a source left behind is removed for good.
    PermanentRemovalBehavior = 2,
    // A re-parse after a name change: exchanges are read backwards.
    ReversalBehavior = 3
};

enum PreferredNameChangeBehavior : int
{
    DefaultNameChangeBehavior = 0,
    // References to the old name follow the new symbol.
    RetargetReferencesBehavior = 1
};

// The record that travels with one change to the calculations: how it treats data sources, and what it
// did (where the expression ended up, the data-source exchanges, the symbols that lost their sources).
class ICalculationTransactionInfo
{
public:
    virtual ~ICalculationTransactionInfo() = default;

    virtual void SetBehavior(PreferredSourceBehavior behavior) = 0;
    virtual void SetNameChangeBehavior(PreferredNameChangeBehavior behavior) = 0;
    virtual void SetScope(ScopeType scope) = 0;
    virtual void SetScopeExpressionIndex(int index) = 0;
    virtual void SetRecylingDeletedSymbol(bool recycling) = 0;
    virtual void SetUsesPreviouslyMorphedID(bool uses) = 0;
    virtual void SetRenameIsPending(bool pending) = 0;
    virtual void SetDependentExpressionChanged(bool changed) = 0;
    // Each answers the position of the new entry.
    virtual int AddSourceChange(const ExperimentUID& oldID, const ExperimentUID& newID) = 0;
    virtual int AddInvalidatedSymbol(symbol* sym, const ExperimentUID& id) = 0;
    virtual int AddPendingDataSourceID(const ExperimentUID& id) = 0;

    virtual PreferredSourceBehavior GetBehavior() const = 0;
    virtual PreferredNameChangeBehavior GetNameChangeBehavior() const = 0;
    virtual ScopeType GetScope() const = 0;
    virtual int GetScopeExpressionIndex() const = 0;
    virtual bool GetRecylingDeletedSymbol() const = 0;
    virtual bool GetUsesPreviouslyMorphedID() const = 0;
    virtual bool GetRenameIsPending() const = 0;
    virtual bool GetDependentExpressionChanged() const = 0;
    virtual bool IsAReversalTransaction() const = 0;
    virtual int NumSourcesChanged() const = 0;
    // The null identifier outside the exchanges.
    virtual ExperimentUID GetOldDataSourceID(int index) const = 0;
    virtual ExperimentUID GetNewDataSourceID(int index) const = 0;
    // The other side of the first exchange holding the identifier; a reversal reads new to old.
    virtual ExperimentUID GetCorrespondingDataSourceID(const ExperimentUID& id) const = 0;
    virtual int NumInvalidatedSources() const = 0;
    virtual ExperimentUID GetInvalidatedDataSourceID(symbol* sym) const = 0;
    virtual int NumPendingDataSources() const = 0;
    virtual bool OwnsPendingDataSourceID(const ExperimentUID& id) const = 0;
};
} // namespace ZCalcParserLib
