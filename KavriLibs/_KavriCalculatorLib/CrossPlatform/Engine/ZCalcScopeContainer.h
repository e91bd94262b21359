#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcSymbolContainer.h"
#include <QString>
#include <QStringList>
#include <memory>

struct symbol;
class ZCalcContainerManager;
class ZCalcParser;
class ZCalcSaveOpenHelper;

namespace ZCalculationSupport
{
class ICalculationExpression;
}

namespace ZCalcParserLib
{
class ICalculationTransactionInfo;
}

// The calculations of one scope and the scope's own symbol table.
class ZCalcScopeContainer
{
public:
    enum SymbolModificationReason : int
    {
        DataValueChanged = 1,
        SymbolRedefined = 2,
        SymbolDefined = 3,
        ResultTypeChanged = 4,
        DataSourceRecovered = 5
    };

    ZCalcScopeContainer(ZCalcParserLib::ScopeType scope, bool createsDataSources);
    virtual ~ZCalcScopeContainer();
    ZCalcScopeContainer(const ZCalcScopeContainer&) = delete;
    ZCalcScopeContainer& operator=(const ZCalcScopeContainer&) = delete;

    ZCalcParserLib::ScopeType GetScopeType() const { return mScope; }
    // Never creates; none without a table.
    symbol* LookupSymbol(const char* name) const;
    int NumSymbols() const;
    void SetOwner(ZCalcParser* owner) { mOwner = owner; }
    ZCalcParser* GetOwner() const { return mOwner; }
    bool GetCreatesDataSources() const { return mCreatesDataSources; }
    ZCalcSymbolContainer* GetSymbolTable() const { return mSymbols.get(); }

    // Finds or creates the name; a record created here belongs to this scope.
    symbol* AddNewSymbol(const char* name);
    // Appends every name in table order; true when one was appended.
    bool EnumerateSymbols(QStringList& names) const;
    void InitializeSymbols(ZCalcParserLib::SymbolType type, double value);
    // Tells the manager about each symbol of the table before the container goes.
    void NotifyContainersOfInvalidSymbols(ZCalcContainerManager* manager);
    // Every table symbol whose dependency list names the old symbol names the new one instead; the
    // number of expressions rewritten.
    virtual int ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol, bool useMemento, bool unwrapAssignments);

    // What the data-source binding and the container manager report about the symbols this scope's
    // expressions read. The scope keeps no expressions, so there is nothing to re-evaluate, invalidate,
    // rewrite or remember, and each answers as for an empty expression list.
    virtual void SymbolModified(symbol* changed, SymbolModificationReason reason,
                                ZCalcParserLib::ICalculationTransactionInfo* transaction);
    virtual void InvalidateDataSymbol(symbol* dataSymbol, bool keepForRecovery);
    virtual void EradicateDataSymbol(symbol* dataSymbol);
    virtual bool OnDataSetNameChanged(const ExperimentUID& source, const ExperimentUID& dataSet);
    virtual bool SwitchDataSymbol(symbol* oldSymbol, symbol* newSymbol);
    virtual bool PushScopedSymbolMemento(symbol* source, symbol* target);
    virtual bool PopScopedSymbolMemento(symbol* source, symbol* target);
    virtual bool MatchesScopedSymbolMemento(const symbol* sym, const QString& newName) const;
    virtual bool RecomputeRecentMementoExpressions(symbol* source, symbol* target);
    virtual int GetAssignmentExpressionIndex(const symbol* sym, bool includeBad, bool& bound) const;
    virtual int GetDataSourceExpressionIndex(const ExperimentUID& source) const;
    virtual void AddToDirtyList(int index, bool notify);
    virtual bool NotifyDirtyListeners();

    // What a slot asks of its scope: the slots, the evaluation held back while a source changes its unit,
    // and the persistence state of a save or open in progress.
    virtual int NumExpressions() const { return 0; }
    virtual ZCalculationSupport::ICalculationExpression* GetExpression(int) const { return nullptr; }
    virtual bool BeginSuspendingDependentExpressionEvaluation(const ExperimentUID&) { return false; }
    virtual bool EndSuspendingDependentExpressionEvaluation(const ExperimentUID&) { return false; }
    virtual bool IsSuspendingDependentExpressionEvaluation(const ExperimentUID&, bool) { return false; }
    virtual ZCalcSaveOpenHelper* GetSaveOpenHelper() const { return nullptr; }

private:
    ZCalcParserLib::ScopeType mScope;
    ZCalcParser* mOwner = nullptr;
    std::unique_ptr<ZCalcSymbolContainer> mSymbols;
    bool mCreatesDataSources;
};
