#pragma once
#include "ExperimentUID.h"
#include "ICalculationScopeContainer.h"
#include "ZCalcDuplicateAssignmentQueryEventArgs.h"
#include "ZCalcMorphedSourceIDTriplet.h"
#include "ZCalcParserLib.h"
#include "ZCalcScopedSymbolMemento.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolContainer.h"
#include "ZEvent.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct ASTNode;
struct symbol;
struct symlist;
class IDiagramScene;
class ZCalcContainerManager;
class ZCalcExpression;
class ZCalcParser;
class ZCalcSaveOpenHelper;
class ZCalcScopedExpression;
class ZCalcSymbolDependencyMap;
class QDomElement;

// The calculations of one scope: an ordered list of slots (each a scoped expression, empty when it has no
// tree), the scope's symbol table, the slots changed since the last report, and the bookkeeping that keeps
// each calculation's data sources, dependents and renames consistent. Runs on the main thread only.
class ZCalcScopeContainer : public ZCalcParserLib::ICalculationScopeContainer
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

    // What storing an expression found about its assignment.
    enum AssignmentClass : int
    {
        NotAnAssignment = 0,
        NewName = 1,
        NewNameRecycled = 2,
        SameSlot = 3,
        DuplicateRefused = 4,
        DuplicateAccepted = 5
    };

    // Results of the store operations.
    enum StoreResult : int
    {
        Stored = 0,
        NotStored = 1,
        RefusedDuplicate = 2
    };

    ZCalcScopeContainer(ZCalcParserLib::ScopeType scope, bool createsDataSources);
    ~ZCalcScopeContainer() override;
    ZCalcScopeContainer(const ZCalcScopeContainer&) = delete;
    ZCalcScopeContainer& operator=(const ZCalcScopeContainer&) = delete;

    ZEvent<ZCalcParserLib::ICalculationScopeContainer&> ExpressionsModified;
    ZEvent<ZCalcParserLib::ICalculationScopeContainer&, ZCalcDuplicateAssignmentQueryEventArgs&>
        DuplicateAssignmentQuery;

    // --- ICalculationScopeContainer ---
    ZCalcParserLib::ScopeType GetScopeType() const override { return mScope; }
    symbol* LookupSymbol(const char* name) const override;
    ZCalculationSupport::ICalculationExpression* GetExpression(int index) const override;
    ZCalcParserLib::ICalculationExpressionAccess* GetExpressionAccess(int index) const override;
    int NumSymbols() const override;
    int NumExpressions() const override { return SlotCount(); }
    bool IsExpressionEmpty(int index) const override;
    int GetEmptyExpressionIndex() const override;
    int InsertEmptyExpression(int index) override;
    int MoveExpression(int from, int to) override;
    bool RemoveExpression(int index, bool flag,
                          ZCalcParserLib::ICalculationTransactionInfo* transaction) override;
    int GetDataSourceExpressionIndex(const ExperimentUID& source) const override;
    int GetAssignmentExpressionIndex(const symbol* sym, bool includeBad, bool& bound) const override;
    bool SetExpressionConfiguration(int index, const ExpressionConfigurationInfo& info, bool flag) override;
    int NumModifiedExpressions() const override { return int(mModified.size()); }
    int GetModifiedExpressionIndex(int i) const override;
    void FreeScopedResources(bool removeDataSources) override;

    // --- The slot list ---
    void SetOwner(ZCalcParser* owner) { mOwner = owner; }
    ZCalcParser* GetOwner() const { return mOwner; }
    bool GetCreatesDataSources() const { return mCreatesDataSources; }
    ZCalcSymbolContainer* GetSymbolTable() const { return mSymbols.get(); }
    ZCalcScopedExpression* GetScopedExpression(int index) const;
    // Finds or creates the name; a record created here belongs to this scope.
    symbol* AddNewSymbol(const char* name);
    // Appends every name in table order; true when one was appended.
    bool EnumerateSymbols(QStringList& names) const;
    void InitializeSymbols(ZCalcParserLib::SymbolType type, double value);
    // Tells the manager about each symbol of the table before the container goes.
    void NotifyContainersOfInvalidSymbols(ZCalcContainerManager* manager);
    bool IsEmpty() const;
    // An index inside the list unchanged; otherwise, when asked to create or for a negative index, the
    // index of a slot appended at the end; else -1.
    int VerifyExpressionIndex(int index, bool create);
    virtual void AddToDirtyList(int index, bool notify);
    void AddIndicesToDirtyList(int first, int last);
    // Reports the modified list once and empties it; false when it was empty.
    virtual bool NotifyDirtyListeners();
    int GetBadAssignmentExpressionIndex(const symbol* sym, bool anyType) const;
    void RemoveOrphanedSymbols(const ZCalcSymbolArray& candidates,
                               ZCalcParserLib::ICalculationTransactionInfo* transaction);
    bool RemoveEmptyExpression(int index);
    bool TrimEmptyExpressions(bool inner, bool trailing, bool keepLast);
    void ClearExpressions(bool removeDataSources);
    void ShowContainerDependenciesDiagram(IDiagramScene*) const {}

    // --- Storing expressions ---
    AssignmentClass PrepareForExpressionAssignment(int index, ASTNode* root, bool allowDuplicate,
                                                   bool recycling, int& found);
    int AssignExpression(int index, ZCalcExpression* expression, symbol* staged, bool allowDuplicate,
                         const ExperimentUID& id, ZCalcParserLib::ICalculationTransactionInfo* transaction,
                         int& stored);
    int InsertExpression(int index, ZCalcExpression* expression, symbol* staged, bool allowDuplicate,
                         const ExperimentUID& id, ZCalcParserLib::ICalculationTransactionInfo* transaction,
                         int& stored);
    int SetNewExpression(ZCalcExpression* expression, int& stored);
    int AddAssignmentExpression(ZCalcExpression* expression, symbol* sym, const ExperimentUID& id,
                                int& stored);
    int DefineNewExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                            ZCalcParserLib::ICalculationTransactionInfo* transaction);
    int DefineNewExpressionForDeletedSymbol(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                                            ZCalcParserLib::ICalculationTransactionInfo* transaction);
    int RedefineNewExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                              ZCalcParserLib::ICalculationTransactionInfo* transaction);
    int RedefineExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                           ZCalcParserLib::ICalculationTransactionInfo* transaction);
    int RedefineExpressionAtIndex(int from, int to, ZCalcExpression* expression, const ExperimentUID& id,
                                  ZCalcParserLib::ICalculationTransactionInfo* transaction);
    symbol* HandleExpressionChanged(int slot, SymbolModificationReason reason, bool setMeasurement,
                                    ZCalcParserLib::ICalculationTransactionInfo* transaction,
                                    bool& reevaluate);
    bool HandleSourceTypeChanged(int slot, ZCalcExpression* expression, ZCalcParserLib::ResultType oldType,
                                 const ExperimentUID& oldID, bool created, bool flag,
                                 ZCalcParserLib::ICalculationTransactionInfo* transaction);
    void HandleChangedDataSetDependencies(const QList<ZExpressionDataDependencyInfo>& oldList,
                                          const QList<ZExpressionDataDependencyInfo>& newList);

    // --- Symbol changes and re-evaluation ---
    virtual void SymbolModified(symbol* changed, SymbolModificationReason reason,
                                ZCalcParserLib::ICalculationTransactionInfo* transaction);
    virtual void ReevaluateSymbol(symbol* dependent, symbol* changed, SymbolModificationReason reason,
                                  ZCalcParserLib::ICalculationTransactionInfo* transaction);
    void ReevaluateExpression(int slot, ZCalcParserLib::ICalculationTransactionInfo* transaction);
    void TestValidityRestoration(symbol* dependent, int slot, SymbolModificationReason reason,
                                 ZCalcParserLib::ICalculationTransactionInfo* transaction);
    int SymbolInvalidated(symbol* sym, ZCalcParserLib::ICalculationTransactionInfo* transaction);
    virtual void InvalidateDataSymbol(symbol* dataSymbol, bool keepForRecovery);
    int InvalidateExpression(symbol* dependent, symbol* dataSymbol, bool keep, bool flag);
    virtual void EradicateDataSymbol(symbol* dataSymbol);
    virtual bool OnDataSetNameChanged(const ExperimentUID& source, const ExperimentUID& dataSet);
    bool BeginSuspendingDependentExpressionEvaluation(const ExperimentUID& source);
    bool EndSuspendingDependentExpressionEvaluation(const ExperimentUID& source);
    bool IsSuspendingDependentExpressionEvaluation(const ExperimentUID& source, bool mark);

    // --- Data-source kinds, symbol replacement and renames ---
    static bool ExpressionTypeHasChanged(ZCalcParserLib::ResultType oldType,
                                         ZCalcParserLib::ResultType newType, bool& becameNone);
    static bool ExpressionTypeHasChanged(ZCalcExpression* oldExpression, ZCalcExpression* newExpression,
                                         const ExperimentUID& id, ZCalcParserLib::ResultType& oldType,
                                         ZCalcParserLib::ResultType& newType, bool& becameNone);
    static bool ExpressionTypeHasChanged(ZCalcExpression* expression, ZCalcParserLib::ResultType newType,
                                         ZCalcParserLib::ICalculationTransactionInfo* transaction,
                                         bool& becameNone, bool& morphedToExisting);
    bool QueryMorphedSourceID(ZCalcParserLib::ResultType oldType, ZCalcParserLib::ResultType newType,
                              const ExperimentUID& oldID, ExperimentUID& newID) const;
    bool QueryMorphedSVSourceID(const ExperimentUID& id, ExperimentUID& mv, ExperimentUID& mr) const;
    bool QueryMorphedMVSourceID(const ExperimentUID& id, ExperimentUID& sv, ExperimentUID& mr) const;
    bool QueryMorphedMRSourceID(const ExperimentUID& id, ExperimentUID& sv, ExperimentUID& mv) const;
    bool AddMorphedDataSourceIDTriplet(ZCalcParserLib::ResultType oldType, const ExperimentUID& oldID,
                                       ZCalcExpression* expression);
    bool AddMorphedDataSourceIDTriplet(const ExperimentUID& sv, const ExperimentUID& mv,
                                       const ExperimentUID& mr);
    const QList<ZCalcMorphedSourceIDTriplet>& GetMorphedSourceIDTriplets() const { return mTriplets; }
    int RedefineExpressionSymbol(int slot, symbol* sym,
                                 ZCalcParserLib::ICalculationTransactionInfo* transaction, bool keepInvalid);
    virtual bool SwitchDataSymbol(symbol* oldSymbol, symbol* newSymbol);
    // The number of dependent expressions rewritten.
    virtual int ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol, bool useMemento, bool unwrapAssignments);
    static bool RecReplaceSymbol(ASTNode* node, symbol* oldSymbol, symbol* newSymbol);
    bool HasSymbolDependency(int slot, const symbol* sym, symlist** cell) const;
    virtual bool PushScopedSymbolMemento(symbol* source, symbol* target);
    virtual bool PopScopedSymbolMemento(symbol* source, symbol* target);
    virtual bool MatchesScopedSymbolMemento(const symbol* sym, const QString& newName) const;
    virtual bool RecomputeRecentMementoExpressions(symbol* source, symbol* target);
    int NumScopedSymbolMementos() const { return int(mMementos.size()); }
    int ReparseExpressionDueToNameChange(int slot, symbol* oldSymbol, symbol* newSymbol, const QString& text,
                                         const ExperimentUID& id);
    int RevisitExpressionDueToNameChange(int slot, symbol* oldSymbol, symbol* newSymbol);

    // --- Sandbox copies ---
    // Copies every slot of the source as text, remembering where each came from; false without a source.
    bool CloneFrom(ZCalcScopeContainer* source);
    // Turns the differences between this sandbox and the scope it was copied from into stores, inserts and
    // removals on that scope. ids: sources for sandbox slots, by sandbox index; created: the source of each
    // newly stored slot, by its origin index. False without a target.
    bool ApplyChangesTo(ZCalcScopeContainer* target, const QList<ExperimentUID>& ids,
                        QMap<int, ExperimentUID>& created);
    // Sandbox slot index to the symbol its origin slot of the target assigns (none when it assigns none);
    // usedOrigins gets every origin index met.
    static QMap<int, symbol*> FindOriginSymbols(ZCalcScopeContainer* sandbox, ZCalcScopeContainer* target,
                                                QMap<int, bool>& usedOrigins);

    // --- The "Container" element ---
    void Save(QDomElement& element);
    // Into a container that was just freed.
    void Open(QDomElement& element);
    // Validates the opened slots in dependency order and binds those whose symbols are all defined.
    void HandleLoadedExpressions();
    // A document's slot index beyond this is ignored: the index is outside input and fills gaps up to it.
    static constexpr int MaxOpenedExpressionIndex = 4095;

    // The persistence state while a save or an open runs; none otherwise.
    virtual ZCalcSaveOpenHelper* GetSaveOpenHelper() const { return mSaveOpenHelper.get(); }

private:
    // The slots this container holds, whatever a derived scope reports.
    int SlotCount() const { return int(mSlots.size()); }
    ZCalcExpression* ExpressionObject(int slot) const;
    // Takes the slot out of the list without destroying it.
    std::unique_ptr<ZCalcScopedExpression> TakeSlot(int index);
    void InsertSlot(int index, std::unique_ptr<ZCalcScopedExpression> slot);
    // Whether the symbol is read by no symbol of the map and no slot that keeps its own dependencies.
    bool IsOrphan(symbol* sym, const ZCalcSymbolDependencyMap& map,
                  ZCalcParserLib::ICalculationTransactionInfo* transaction) const;
    void ReevaluateSingleValueDependent(int slot, symbol* dependent, SymbolModificationReason reason,
                                        ZCalcParserLib::ICalculationTransactionInfo* transaction);
    // Rewrites one slot's tree from old to new; whether anything changed. Updates the dependency cell, or the
    // slot's own array, and drops its texts.
    bool RewriteSlot(int slot, symbol* oldSymbol, symbol* newSymbol, symlist* cell, bool unwrap);
    // The data source of a slot that redefines a calculation: adopted, reused, re-created or morphed. The old
    // expression is deleted from the slot.
    struct SourceChoice
    {
        bool created = false;
        bool typeChanged = false;
        bool adoptedOld = false;
        ZCalcParserLib::ResultType oldType = ZCalcParserLib::NoResult;
    };
    SourceChoice ChooseRedefinitionSource(int definingSlot, ZCalcExpression* oldExpression,
                                          ZCalcExpression* newExpression, const ExperimentUID& id,
                                          const ExperimentUID& oldID, bool reusePreviousKind,
                                          ZCalcParserLib::ICalculationTransactionInfo* transaction);
    void InvalidateLostSymbol(symbol* sym);
    // What a slot held before a redefinition.
    struct Previous
    {
        ZCalcExpression* expression = nullptr;
        ExperimentUID id;
        ZCalcSymbolArray dependencies;
        QList<ZExpressionDataDependencyInfo> dataSets;
    };
    static Previous Remember(ZCalcScopedExpression* scoped);
    // What the steps every redefinition of a slot shares did.
    struct Redefinition
    {
        SourceChoice source;
        // A source was made and is still to be committed.
        bool created = false;
        SymbolModificationReason reason = SymbolRedefined;
        // The symbol to re-evaluate with its dependents at the end; none once a rename has told them.
        symbol* assigned = nullptr;
    };
    // The new expression into the slot that held before's: its data source chosen, a source of another kind
    // morphed to, the assigned symbol and the data-set monitors brought up to date. reason: the change the
    // redefinition makes unless the result changes its kind.
    Redefinition Redefine(int slot, ZCalcScopedExpression* scoped, ZCalcExpression* expression,
                          const ExperimentUID& id, const Previous& before, bool reusePreviousKind,
                          SymbolModificationReason reason,
                          ZCalcParserLib::ICalculationTransactionInfo* transaction);
    // Drops the symbols the old expression alone read, then concludes.
    void FinishRedefinition(ZCalcScopedExpression* scoped, ZCalcExpression* expression,
                            const Previous& before, const Redefinition& step,
                            ZCalcParserLib::ICalculationTransactionInfo* transaction);
    // The end of every definition: a made source committed, the symbol re-evaluated with its dependents, a
    // source of the old kind dropped.
    void Conclude(ZCalcScopedExpression* scoped, ZCalcExpression* expression, symbol* assigned, bool created,
                  SymbolModificationReason reason, const ExperimentUID& morphedFrom,
                  ZCalcParserLib::ICalculationTransactionInfo* transaction);
    // A first definition's source: adopted when an identifier is given, else made; whether one was made.
    bool ProvideFirstDataSource(ZCalcExpression* expression, const ExperimentUID& id);
    // The slot takes the expression with its dependencies determined; the data sets it reads.
    static QList<ZExpressionDataDependencyInfo> Store(ZCalcScopedExpression* scoped,
                                                      ZCalcExpression* expression, bool restore);
    symbol* SuspensionSymbol(const ExperimentUID& source) const;

    ZCalcParserLib::ScopeType mScope;
    ZCalcParser* mOwner = nullptr;
    std::unique_ptr<ZCalcSymbolContainer> mSymbols;
    std::vector<std::unique_ptr<ZCalcScopedExpression>> mSlots;
    std::vector<int> mModified;
    std::unique_ptr<ZCalcSaveOpenHelper> mSaveOpenHelper;
    QList<ZCalcMorphedSourceIDTriplet> mTriplets;
    symbol* mSuspendedSource = nullptr;
    std::unique_ptr<ZCalcSymbolDependencyMap> mSuspensionMap;
    std::vector<std::unique_ptr<ZCalcScopedSymbolMemento>> mMementos;
    bool mCreatesDataSources;
};
