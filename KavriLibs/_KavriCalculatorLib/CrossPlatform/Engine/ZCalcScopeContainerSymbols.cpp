// How a scope follows changes of the symbols its calculations read: dependents re-evaluated in dependency
// order, invalidation, data-set renames and the hold on dependents while a source changes its unit.
#include "ASTNode.h"
#include "ICalculationTransactionInfo.h"
#include "ValidationReason.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolDependencyMap.h"
#include "ZCalcValidator.h"
#include "symbol.h"

using namespace ZCalcParserLib;

// Works through the dependents in rounds: pending holds those still to do, ready says how many at
// its front can go now, and done tells ReorderSymbolsByDependencies what the next round may build
// on. With five pending and two ready, two are evaluated, three are reordered, and so on until one
// is left or the whole list is ready. Slots without an assigned symbol follow last, and the
// listeners are told once the pass is over.
void ZCalcScopeContainer::SymbolModified(symbol* changed, SymbolModificationReason reason,
                                         ICalculationTransactionInfo* transaction)
{
    if (!changed || !mSymbols)
        return;
    // Calculations that read each other stay in the map, so that a circle is re-evaluated as well.
    ZCalcSymbolDependencyMap map(mSymbols.get(), false);
    // The repository symbol behind a local one gets its own complete pass first. The recursion
    // stops after one step, because the linked symbol carries repositoryFlag and so fails this
    // test itself.
    if (!changed->repositoryFlag && changed->linked && changed->linked->repositoryFlag)
        SymbolModified(changed->linked, reason, transaction);
    if (map.GetDependencyCount() > 0)
    {
        ZCalcSymbolArray done;
        // The changed symbol counts as settled from the start; otherwise its direct dependents
        // would seem to wait for it when the rest is reordered.
        done.AddSymbol(changed);
        ZCalcSymbolArray pending;
        int ready = 0;
        map.FindDependentSymbols(changed, pending, ready);
        const auto evaluate = [&](symbol* dependent)
        {
            ReevaluateSymbol(dependent, changed, reason, transaction);
            done.AddSymbol(dependent);
        };
        while (!pending.IsEmpty())
        {
            const int count = pending.GetSymbolCount();
            // When the whole remainder is ready, no later round needs an order, so the batch runs
            // without being added to done.
            if (ready >= count)
            {
                for (int i = 0; i < count; ++i)
                    ReevaluateSymbol(pending[i], changed, reason, transaction);
                break;
            }
            // Nothing ready means a circle: the first one goes anyway.
            const int take = ready < 1 ? 1 : ready;
            // Evaluation comes before the removal, since the indices refer to the front of the
            // list as it was ordered. At least one symbol leaves the list in each round, even when
            // ready is 0.
            for (int i = 0; i < take; ++i)
                evaluate(pending[i]);
            pending.RemoveSymbols(0, take);
            // A single remaining symbol has nothing left to be ordered against, so it is evaluated
            // directly and the reordering is skipped.
            if (pending.GetSymbolCount() <= 1)
            {
                if (!pending.IsEmpty())
                    evaluate(pending[0]);
                break;
            }
            ZCalcSymbolArray next;
            map.ReorderSymbolsByDependencies(done, pending, next, ready);
            pending.ClearSymbols();
            pending = next;
        }
    }
    // The map is built from symbols, so an expression that assigns to none is not reached through
    // it. These slots, failed assignments included, are checked by their own dependency lists
    // after the assigned symbols have been brought up to date.
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* scoped = mSlots[size_t(i)].get();
        if (!scoped->OwnsUnassignedDependencies() || !scoped->GetDependencies())
            continue;
        if (ZCalcNodeHelper::SymbolArrayDependsOnSymbol(*scoped->GetDependencies(), changed, false))
            ReevaluateExpression(i, transaction);
    }
    NotifyDirtyListeners();
}

// Handles a dependent of a changed FixedValueSymbol, with one course for range columns, one for
// declared symbols and one for the rest. The slot is used as an index without a check, so it must
// be valid; ReevaluateSymbol makes sure of that before calling.
void ZCalcScopeContainer::ReevaluateSingleValueDependent(int slot, symbol* dependent,
                                                         SymbolModificationReason reason,
                                                         ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = mSlots[size_t(slot)].get();
    ZCalcExpression* expression = scoped->GetExpression();
    if (!expression)
        return;
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    if (dependent->type == ModelRangeColumnSymbol)
    {
        // Values stored in the tree are dropped before validating, so that the range limits are
        // worked out from the new value and not from the old one.
        validator.UnevaluateExpression(expression->GetRootNode(), true);
        validator.SetApplyStates(false);
        expression->ValidateExpression(validator, nullptr, true);
        const ExpressionValidity validity = expression->GetResultInfo().validity;
        // A range whose limits have become invalid is re-evaluated too, not just a valid one, so
        // its column follows the change in both cases.
        if (IsValidExpression(validity) || IsInvalidModelRange(validity))
            scoped->ReevaluateExpression(true);
        return;
    }
    if (dependent->type == DeclaredSymbol)
    {
        // Read before the validation, which can change the expression's type; the comparison below
        // needs the type from before the change.
        const ResultType oldType = expression->GetExpressionType(true);
        expression->ValidateExpression(validator, nullptr, true);
        if (validator.GetResultType() == NoResult)
        {
            scoped->ClearStrings();
            return;
        }
        const ResultType newType = expression->GetExpressionType(true);
        bool becameNone = false;
        if (ExpressionTypeHasChanged(oldType, newType, becameNone))
            RedefineExpressionSymbol(slot, dependent, transaction, false);
        expression->RestoreExpressionEvaluationState();
        // The type is read from the symbol again here, because RedefineExpressionSymbol may have
        // given it another one. It decides between recalculating a data source and evaluating one
        // value.
        scoped->ReevaluateExpression(IsMultiValueData(dependent->type));
        if (newType == validator.GetResultType())
            AddToDirtyList(slot, false);
        return;
    }
    // Taken before the stored values are dropped, so the test for ValidPending sees the state the
    // expression had when the change arrived.
    const ExpressionValidity oldValidity = scoped->GetExpressionValidity();
    validator.UnevaluateExpression(expression->GetRootNode(), true);
    if (oldValidity == ValidPending)
        scoped->RevalidateExpression(ZCalculationSupport::ValidationReason::DependencyChanged);
    if (scoped->IsExpressionValid(true))
    {
        TestValidityRestoration(dependent, slot, reason, transaction);
        scoped->ReevaluateExpression(IsMultiValueData(dependent->type));
        AddToDirtyList(slot, false);
    }
}

// Brings one assigned dependent up to date. A changed fixed value takes the single-value route;
// otherwise a trial validation decides whether the symbol is redefined, the expression loses its
// result, or it is refreshed. A symbol without an expression in this scope is skipped.
void ZCalcScopeContainer::ReevaluateSymbol(symbol* dependent, symbol* changed,
                                           SymbolModificationReason reason,
                                           ICalculationTransactionInfo* transaction)
{
    bool bound = false;
    const int slot = GetAssignmentExpressionIndex(dependent, false, bound);
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    ZCalcExpression* expression = scoped ? scoped->GetExpression() : nullptr;
    if (!expression)
        return;
    // Kept from before any validation, so the ends of both paths below can tell the transaction
    // when an expression that was not Valid has become Valid.
    const ExpressionValidity oldValidity = expression->GetResultInfo().validity;
    if ((reason == DataValueChanged || reason == SymbolRedefined) && changed &&
        changed->type == FixedValueSymbol)
    {
        ReevaluateSingleValueDependent(slot, dependent, reason, transaction);
        return;
    }
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    validator.SetApplyStates(false);
    validator.Validate(expression->GetRootNode(), nullptr, nullptr, nullptr, nullptr);
    if (reason == ResultTypeChanged)
    {
        bool becameNone = false;
        bool morphed = false;
        // When the type turns out unchanged, control falls through and the expression is handled
        // like one with any other reason.
        if (ExpressionTypeHasChanged(expression, validator.GetResultType(), transaction, becameNone, morphed))
        {
            RedefineExpressionSymbol(slot, dependent, transaction, morphed);
            AddToDirtyList(slot, false);
            if (oldValidity != Valid && transaction && scoped->GetExpressionValidity() == Valid)
                transaction->SetDependentExpressionChanged(true);
            return;
        }
    }
    // The validation above, run without writing node states, picks the follow-up for every reason.
    if (validator.GetResultType() == NoResult)
    {
        // The trial left the node states alone, so an expression that still counts as valid is
        // validated again with states applied. Only a real difference in validity is reported to
        // the transaction.
        if (!IsValidExpression(validator.GetValidity()) && IsValidExpression(scoped->GetExpressionValidity()))
        {
            const ExpressionValidity before = scoped->GetExpressionValidity();
            const ExpressionValidity after =
                scoped->RevalidateExpression(ZCalculationSupport::ValidationReason::DependencyChanged, true);
            if (transaction && before != after)
                transaction->SetDependentExpressionChanged(true);
        }
        scoped->ClearStrings();
        return;
    }
    // The restoration event goes out before the refresh, so its listeners have been told by the
    // time new results are produced.
    TestValidityRestoration(dependent, slot, reason, transaction);
    expression->RefreshExpression(scoped);
    AddToDirtyList(slot, false);
    if (!IsValidExpression(scoped->GetExpressionValidity()))
        dependent->Retype(UndefinedSymbol);
    if (oldValidity != Valid && transaction && scoped->GetExpressionValidity() == Valid)
        transaction->SetDependentExpressionChanged(true);
}

// Re-evaluates a slot by number, for expressions that have no assigned symbol. A slot without an
// expression is ignored, and when validity, type and value are all unchanged nothing is marked or
// announced.
void ZCalcScopeContainer::ReevaluateExpression(int slot, ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !scoped->GetExpression())
        return;
    // This must be a copy: the validation rewrites the same record, and a reference would compare
    // the new result with itself.
    const ExpressionResultInfo old = *scoped->GetResultInfo();
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    scoped->ValidateExpression(validator, nullptr, true);
    const ExpressionResultInfo& now = *scoped->GetResultInfo();
    // Compared as doubles: a NaN value always counts as changed.
    if (now.validity == old.validity && now.resultType == old.resultType && now.value == old.value)
        return;
    // The transaction hears only of single values that changed in type or value. A value going
    // from 2 to 3 sets the flag; a change of validity alone still marks the slot dirty but leaves
    // the transaction untouched.
    if (transaction && (old.resultType == SingleValueResult || now.resultType == SingleValueResult))
        if (old.resultType != now.resultType || old.value != now.value)
            transaction->SetDependentExpressionChanged(true);
    scoped->HandleResultInfoChange(old);
    AddToDirtyList(slot, false);
}

// Counterpart of the bookkeeping in SymbolInvalidated, which records a dependent together with its
// data source. When a reversal defines or redefines the symbol again and the recorded source is
// the one the slot has now, the slot announces that its validity is restored.
void ZCalcScopeContainer::TestValidityRestoration(symbol* dependent, int slot,
                                                  SymbolModificationReason reason,
                                                  ICalculationTransactionInfo* transaction)
{
    if (!transaction || !transaction->IsAReversalTransaction())
        return;
    if (reason != SymbolRedefined && reason != SymbolDefined)
        return;
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (scoped && transaction->GetInvalidatedDataSourceID(dependent) == scoped->GetDataSourceID())
        scoped->RestoreExpressionValidity(true);
}

// Returns how many dependents were affected: the dependent symbols, counted even if no slot holds
// their definition, plus the unassigned expressions that read sym. A null symbol or a scope
// without symbols gives 0.
int ZCalcScopeContainer::SymbolInvalidated(symbol* sym, ICalculationTransactionInfo* transaction)
{
    if (!sym || !mSymbols)
        return 0;
    int count = 0;
    ZCalcSymbolDependencyMap map(mSymbols.get(), true);
    if (map.GetDependencyCount() > 0)
    {
        ZCalcSymbolArray dependents;
        int ready = 0;
        map.FindDependentSymbols(sym, dependents, ready);
        count = dependents.GetSymbolCount();
        for (int i = 0; i < count; ++i)
        {
            symbol* dependent = dependents[i];
            const int slot = InvalidateExpression(dependent, sym, false, false);
            // The symbol becomes merely declared before a possible redefinition further down,
            // which may give it a type again; the other order would overwrite that type.
            dependent->Retype(DeclaredSymbol);
            if (!transaction || slot < 0)
                continue;
            transaction->SetDependentExpressionChanged(true);
            if (!dependent->GetDataSourceID().IsNull())
                transaction->AddInvalidatedSymbol(dependent, dependent->GetDataSourceID());
            // If the transaction knows a corresponding source for the dependent's own, the symbol
            // is redefined at once instead of staying declared.
            if (!transaction->GetCorrespondingDataSourceID(dependent->GetDataSourceID()).IsNull())
                RedefineExpressionSymbol(slot, dependent, transaction, false);
        }
    }
    const bool reversal = transaction && transaction->IsAReversalTransaction();
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* scoped = mSlots[size_t(i)].get();
        if (!scoped->OwnsUnassignedDependencies() || !scoped->GetDependencies() ||
            !ZCalcNodeHelper::SymbolArrayDependsOnSymbol(*scoped->GetDependencies(), sym, false))
            continue;
        scoped->InvalidateExpression(sym, false, reversal, false);
        AddToDirtyList(i, false);
        ++count;
    }
    NotifyDirtyListeners();
    return count;
}

// Invalidates what reads a data symbol without retyping the dependents or recording anything in a
// transaction. With keepForRecovery the dependency links stay, so the readers can still be found
// later; without it the links of assigned dependents are removed after the invalidation.
void ZCalcScopeContainer::InvalidateDataSymbol(symbol* dataSymbol, bool keepForRecovery)
{
    if (!dataSymbol || !mSymbols)
        return;
    ZCalcSymbolDependencyMap map(mSymbols.get(), false);
    for (int i = 0; i < map.GetDependencyCount(); ++i)
    {
        symbol* dependent = map.GetDependencySymbol(i);
        bool other = false;
        if (!dependent || !map.OwnsDependencyOnSymbol(i, dataSymbol, other))
            continue;
        InvalidateExpression(dependent, dataSymbol, keepForRecovery, false);
        if (!keepForRecovery)
            ZCalcNodeHelper::RemoveSymbolDependency(dependent, dataSymbol);
    }
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* scoped = mSlots[size_t(i)].get();
        if (!scoped->OwnsUnassignedDependencies() || !scoped->GetDependencies() ||
            !ZCalcNodeHelper::SymbolArrayDependsOnSymbol(*scoped->GetDependencies(), dataSymbol, false))
            continue;
        scoped->InvalidateExpression(dataSymbol, keepForRecovery, false, false);
        AddToDirtyList(i, false);
    }
    NotifyDirtyListeners();
}

// Finds the slot by identity: the symbol's definition must be the very root node the slot holds,
// not an equal tree. Returns the slot number, or -1 when there is no definition or no slot has it.
// The last parameter is not used.
int ZCalcScopeContainer::InvalidateExpression(symbol* dependent, symbol* dataSymbol, bool keep, bool)
{
    if (!dependent || !dependent->definition)
        return -1;
    for (int i = 0; i < SlotCount(); ++i)
    {
        if (mSlots[size_t(i)]->GetRootNode() == dependent->definition)
        {
            mSlots[size_t(i)]->InvalidateExpression(dataSymbol, keep, false, true);
            return i;
        }
    }
    return -1;
}

// Takes the symbol out of the dependency lists only. No expression is invalidated and no listener
// is told here; InvalidateDataSymbol does that part and relies on the links this method removes.
void ZCalcScopeContainer::EradicateDataSymbol(symbol* dataSymbol)
{
    if (!dataSymbol || !mSymbols)
        return;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
        if (sym->type != FunctionSymbol)
            ZCalcNodeHelper::RemoveSymbolDependency(sym, dataSymbol);
    for (const auto& slot : mSlots)
        if (slot->OwnsUnassignedDependencies() && slot->GetDependencies())
            slot->GetDependencies()->RemoveSymbol(dataSymbol);
}

bool ZCalcScopeContainer::OnDataSetNameChanged(const ExperimentUID& source, const ExperimentUID& dataSet)
{
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcExpression* expression = ExpressionObject(i);
        if (!expression)
            continue;
        QList<ZExpressionDataDependencyInfo> sets;
        expression->GetExpressionDataSetDependencies(sets);
        for (const ZExpressionDataDependencyInfo& entry : qAsConst(sets))
        {
            // Both the source and the set must match, as one source can appear with several sets.
            // One match is enough to mark the slot, so the search ends there.
            if (entry.DataSourceID == source && entry.DataSetID == dataSet)
            {
                AddToDirtyList(i, false);
                break;
            }
        }
    }
    return NotifyDirtyListeners();
}

// --- Holding back dependents ---

symbol* ZCalcScopeContainer::SuspensionSymbol(const ExperimentUID& source) const
{
    ZCalcDataSourceManager* binding = mOwner ? mOwner->GetDataSourceManager() : nullptr;
    return binding ? binding->FindDataSource(source) : nullptr;
}

// Starts a hold for one source at a time. While A is held, a call for B returns false and changes
// nothing, and only ending A makes room for another. False also means that the map knows no
// dependency for the source, in which case no map is kept.
bool ZCalcScopeContainer::BeginSuspendingDependentExpressionEvaluation(const ExperimentUID& source)
{
    symbol* sym = SuspensionSymbol(source);
    if (!sym || mSuspendedSource || !mSymbols)
        return false;
    if (!mSuspensionMap)
        mSuspensionMap = std::make_unique<ZCalcSymbolDependencyMap>(mSymbols.get(), true);
    if (mSuspensionMap->ContainsDependency(sym, false) ||
        (sym->linked && mSuspensionMap->ContainsDependency(sym->linked, false)))
    {
        mSuspendedSource = sym;
        return true;
    }
    mSuspensionMap.reset();
    return false;
}

// Tells whether the running hold covers the source, directly or through its linked symbol. The
// mark is passed on to the map, whose entries are asked at the end of the hold whether they
// request evaluation.
bool ZCalcScopeContainer::IsSuspendingDependentExpressionEvaluation(const ExperimentUID& source, bool mark)
{
    symbol* sym = mSuspensionMap ? SuspensionSymbol(source) : nullptr;
    if (!sym)
        return false;
    if (mSuspensionMap->ContainsDependency(sym, mark))
        return true;
    if (sym->linked && mSuspensionMap->ContainsDependency(sym->linked, false))
        return mSuspensionMap->ContainsDependency(sym->linked, mark);
    return false;
}

// Only the source that began the hold can end it; another one gets false and the hold goes on.
// Dependents that requested evaluation meanwhile are re-evaluated once now, however often they
// asked.
bool ZCalcScopeContainer::EndSuspendingDependentExpressionEvaluation(const ExperimentUID& source)
{
    symbol* sym = SuspensionSymbol(source);
    if (!sym || sym != mSuspendedSource || !mSuspensionMap)
        return false;
    for (int i = 0; i < mSuspensionMap->GetDependencyCount(); ++i)
    {
        if (!mSuspensionMap->SymbolRequestsEvaluation(i))
            continue;
        symbol* held = mSuspensionMap->GetDependencySymbol(i);
        bool bound = false;
        if (ZCalcScopedExpression* scoped =
                GetScopedExpression(GetAssignmentExpressionIndex(held, true, bound)))
            scoped->ReevaluateExpression(IsMultiValueData(held->type));
    }
    // Released after the loop, which still reads the map. Clearing both members lets the next hold
    // begin.
    mSuspensionMap.reset();
    mSuspendedSource = nullptr;
    return true;
}
