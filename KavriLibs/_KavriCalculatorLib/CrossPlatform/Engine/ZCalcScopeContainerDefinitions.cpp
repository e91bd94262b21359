// How an expression gets into a slot: a first definition, a redefinition of the same name, a second
// assignment to a name another slot defines, with the calculated data source created, adopted or morphed.
#include "ASTNode.h"
#include "ICalculationTransactionInfo.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcDefaultTransaction.h"
#include "symbol.h"

using namespace ZCalcParserLib;

namespace
{
constexpr uint64_t OuterNameCreatedAnew = 0x1000000;

// Copies this one flag from the expression being replaced to its replacement, so redefining a name
// does not lose it. A null on either side, as when the slot held no expression, leaves the new
// expression untouched.
void CarryOuterNameFlag(const ZCalcExpression* oldExpression, ZCalcExpression* newExpression)
{
    if (oldExpression && newExpression && (oldExpression->GetResultInfo().infoFlags & OuterNameCreatedAnew))
        newExpression->SetExpressionFlags(OuterNameCreatedAnew, 0);
}
} // namespace

// Sorts an expression by the slot that already defines the name it assigns. The order of the tests
// matters: the same slot is recognised before any duplicate check. With index 3, found 3 gives
// SameSlot, while found 1 is a duplicate to be accepted, refused or asked about. When the root is
// no assignment, found keeps the value the caller gave it.
ZCalcScopeContainer::AssignmentClass
ZCalcScopeContainer::PrepareForExpressionAssignment(int index, ASTNode* root, bool allowDuplicate,
                                                    bool recycling, int& found)
{
    // A BadAssignment still counts as an assignment here, since it can carry a name on its left
    // side.
    if (!root || (root->type != Assignment && root->type != BadAssignment))
        return NotAnAssignment;
    bool bound = false;
    found = GetAssignmentExpressionIndex(root->left.sym, true, bound);
    // A negative index stands for no particular slot, so it must not match a lookup that found
    // nothing (-1).
    if (index >= 0 && found == index)
        return SameSlot;
    if (found < 0)
        return recycling ? NewNameRecycled : NewName;
    if (allowDuplicate)
        return DuplicateAccepted;
    // With no handler attached there is nobody to ask, so the name is treated as new even though
    // another slot defines it.
    if (!DuplicateAssignmentQuery.HasDelegates())
        return recycling ? NewNameRecycled : NewName;
    // The left side may have no symbol, and the handler then gets an empty name instead of a null
    // dereference.
    ZCalcDuplicateAssignmentQueryEventArgs args(root->left.sym ? root->left.sym->name : "");
    DuplicateAssignmentQuery.Raise(*this, args);
    return args.Replace ? DuplicateAccepted : DuplicateRefused;
}

// Classifies the expression first, then takes one path per class. The transaction may be null, so
// each use is guarded. On the refused and not-stored exits the expression is not placed in a slot,
// and it is not deleted here either.
int ZCalcScopeContainer::AssignExpression(int index, ZCalcExpression* expression, symbol*,
                                          bool allowDuplicate, const ExperimentUID& id,
                                          ICalculationTransactionInfo* transaction, int& stored)
{
    if (!expression)
        return NotStored;
    int found = -1;
    const AssignmentClass kind =
        PrepareForExpressionAssignment(index, expression->GetRootNode(), allowDuplicate, false, found);
    // The scope is recorded before the class is acted on, so the transaction carries it even when
    // the assignment is refused.
    if (transaction)
        transaction->SetScope(mScope);
    switch (kind)
    {
    case NotAnAssignment:
    case NewName:
    {
        // The verified slot is the one that gets filled and reported through stored and the
        // transaction. A negative result leaves before anything is marked dirty.
        const int slot = VerifyExpressionIndex(index, kind == NotAnAssignment);
        if (slot < 0)
            return NotStored;
        AddToDirtyList(slot, false);
        if (IsExpressionEmpty(index))
            DefineNewExpression(slot, expression, id, transaction);
        else
            RedefineNewExpression(slot, expression, id, transaction);
        stored = slot;
        if (transaction)
            transaction->SetScopeExpressionIndex(slot);
        // Listeners are told once, after the definition is in place and the transaction knows the
        // slot.
        NotifyDirtyListeners();
        return Stored;
    }
    case SameSlot:
        RedefineExpression(index, expression, id, transaction);
        stored = index;
        if (transaction)
            transaction->SetScopeExpressionIndex(index);
        AddToDirtyList(index, true);
        return Stored;
    // Nothing is redefined, but stored still receives the verified slot, so the caller can tell
    // which slot the refusal concerns.
    case DuplicateRefused:
        stored = VerifyExpressionIndex(index, false);
        return stored >= 0 ? RefusedDuplicate : NotStored;
    // Two slots change here: the one that defined the name loses its definition and the target
    // gains it. With found 1 and index 3, both 1 and 3 are marked dirty, slot 1 is emptied and
    // slot 3 takes the expression.
    case DuplicateAccepted:
        if (index < 0 || index >= SlotCount() || found < 0 || found >= SlotCount())
            return NotStored;
        AddToDirtyList(found, false);
        AddToDirtyList(index, false);
        RedefineExpressionAtIndex(found, index, expression, id, transaction);
        stored = index;
        if (transaction)
            transaction->SetScopeExpressionIndex(index);
        NotifyDirtyListeners();
        return Stored;
    // This class is given only when recycling is requested, and the call above passes false. The
    // case is listed to complete the switch.
    case NewNameRecycled:
        break;
    }
    return NotStored;
}

// Makes room for a new slot and then fills it through the same definition methods that
// AssignExpression uses. The class is worked out before the insertion, so found refers to the old
// slot numbering.
int ZCalcScopeContainer::InsertExpression(int index, ZCalcExpression* expression, symbol*,
                                          bool allowDuplicate, const ExperimentUID& id,
                                          ICalculationTransactionInfo* transaction, int& stored)
{
    if (!expression)
        return NotStored;
    const bool recycling = transaction && transaction->GetRecylingDeletedSymbol();
    int found = -1;
    // SlotCount() is passed as the index because no existing slot has that number. An insertion
    // therefore cannot be taken for a redefinition of the slot now at the insertion point.
    const AssignmentClass kind = PrepareForExpressionAssignment(SlotCount(), expression->GetRootNode(),
                                                                allowDuplicate, recycling, found);
    if (transaction)
        transaction->SetScope(mScope);
    // A refusal has to leave before InsertSlot, or the later slots would already have been
    // shifted.
    if (kind == DuplicateRefused)
        return RefusedDuplicate;
    const int at = VerifyExpressionIndex(index, false);
    if (at < 0)
        return NotStored;
    stored = at;
    // The slot starts with a blank expression because the definition methods look up an existing
    // slot by number and do nothing when there is none.
    InsertSlot(at, std::make_unique<ZCalcScopedExpression>(this, new ZCalcExpression()));
    // Each slot from the insertion point onward has a new number, so all of them are dirty.
    // Inserting at 2 into five slots gives six, and 2 to 5 are marked.
    AddIndicesToDirtyList(at, SlotCount() - 1);
    switch (kind)
    {
    case NotAnAssignment:
    case NewName:
    case NewNameRecycled:
    {
        if (kind == NewNameRecycled)
            DefineNewExpressionForDeletedSymbol(at, expression, id, transaction);
        else
            DefineNewExpression(at, expression, id, transaction);
        NotifyDirtyListeners();
        // Undoing a removal also announces the expression as restored. This comes after the
        // definition, so the slot handed over already holds its expression.
        if (transaction && transaction->GetBehavior() == ReversalBehavior)
            if (ZCalcManager* manager = ZCalcManager::Instance())
                manager->NotifyExpressionRestored(GetScopedExpression(at),
                                                  mOwner ? mOwner->GetCurrentScope() : mScope);
        return Stored;
    }
    case DuplicateAccepted:
    {
        // found was taken before the insertion, so a definition at or after the new slot has moved
        // down by one. With at 2, a definition at 4 is now at 5, while one at 1 stays at 1.
        const int definition = found >= at ? found + 1 : found;
        if (index < 0 || definition < 0 || definition >= SlotCount())
        {
            // The slot has already been added and marked by now, so listeners must hear of it on
            // this exit as well.
            NotifyDirtyListeners();
            return NotStored;
        }
        AddToDirtyList(at, false);
        AddToDirtyList(definition, false);
        RedefineExpressionAtIndex(definition, at, expression, id, transaction);
        NotifyDirtyListeners();
        return Stored;
    }
    default:
        NotifyDirtyListeners();
        return NotStored;
    }
}

// Stores an expression without a transaction, a data source or symbol notifications. Duplicates
// are accepted up front, so the duplicate query is never raised, and index -1 rules out SameSlot.
int ZCalcScopeContainer::SetNewExpression(ZCalcExpression* expression, int& stored)
{
    if (!expression)
        return NotStored;
    int found = -1;
    const AssignmentClass kind =
        PrepareForExpressionAssignment(-1, expression->GetRootNode(), true, false, found);
    // This compares enum positions, so reordering the values of AssignmentClass changes which
    // classes are turned away.
    if (kind >= NewNameRecycled)
        return NotStored;
    stored = VerifyExpressionIndex(-1, true);
    AddToDirtyList(stored, false);
    // Dependencies are worked out before the slot takes the expression, the same order that Store
    // keeps.
    expression->DetermineDependencies();
    mSlots[size_t(stored)]->SetExpression(expression, false);
    return Stored;
}

// Accepts only expressions whose root is a BadAssignment and places them in the first suitable
// slot: a new one at the end, one inserted before a trailing empty slot, or an empty slot in the
// middle.
int ZCalcScopeContainer::AddAssignmentExpression(ZCalcExpression* expression, symbol*, const ExperimentUID&,
                                                 int& stored)
{
    if (!expression || !expression->GetRootNode() || expression->GetRootNode()->type != BadAssignment)
        return NotStored;
    // An expression that already names a data source takes over that source; none is created here.
    if (!expression->GetDataSourceID().IsNull())
        expression->AdoptCalcDataSource(expression->GetDataSourceID(), false);
    int slot = GetEmptyExpressionIndex();
    if (slot < 0)
    {
        mSlots.push_back(std::make_unique<ZCalcScopedExpression>(this, expression));
        slot = SlotCount() - 1;
    }
    else if (slot == SlotCount() - 1)
    {
        // When the empty slot is the last one, the expression goes in front of it, so the list
        // still ends in an empty slot. With four slots and slot 3 empty, the expression becomes
        // slot 3 and the empty one moves to 4.
        InsertSlot(slot, std::make_unique<ZCalcScopedExpression>(this, expression));
    }
    else
    {
        mSlots[size_t(slot)]->SetExpression(expression, false);
    }
    expression->SetCalculationMeasurementExpression(mSlots[size_t(slot)].get());
    stored = slot;
    AddToDirtyList(slot, false);
    NotifyDirtyListeners();
    return Stored;
}

// Returns 0 when done and 1 when the index is past the last slot. An index equal to SlotCount() is
// also turned down, so this cannot append. A negative index only goes through
// VerifyExpressionIndex and inserts nothing here.
int ZCalcScopeContainer::InsertEmptyExpression(int index)
{
    if (index < 0)
    {
        VerifyExpressionIndex(index, false);
        return 0;
    }
    if (index >= SlotCount())
        return 1;
    const ExpressionConfigurationInfo config =
        mOwner ? mOwner->GetConfigurationInfo() : ExpressionConfigurationInfo();
    // The new expression has no root node and takes the owner's configuration, or a default one
    // without an owner.
    auto* expression = new ZCalcExpression(config, nullptr, EmptyExpression);
    InsertSlot(index, std::make_unique<ZCalcScopedExpression>(this, new ZCalcExpression()));
    AddIndicesToDirtyList(index, SlotCount() - 1);
    DefineNewExpression(index, expression, ExperimentUID(), nullptr);
    NotifyDirtyListeners();
    return 0;
}

// The result says whether a source was created that Conclude must still commit. Adopting an
// existing ID returns false, because there is nothing new to commit, as does an expression that
// needs no source.
bool ZCalcScopeContainer::ProvideFirstDataSource(ZCalcExpression* expression, const ExperimentUID& id)
{
    if (!mCreatesDataSources || !expression->ShouldCreateDataSource())
        return false;
    if (id.IsNull())
        return expression->CreateCalcDataSource(false);
    expression->AdoptCalcDataSource(id, false);
    if (ZCalcDataSourceManager* binding = mOwner ? mOwner->GetDataSourceManager() : nullptr)
        binding->AssociateScopedSymbolWithDataSymbol(expression->GetAssignmentSymbol());
    return false;
}

// Dependencies must be determined before the slot takes the expression. The returned data sets are
// the new side of HandleChangedDataSetDependencies, which callers run later.
QList<ZExpressionDataDependencyInfo> ZCalcScopeContainer::Store(ZCalcScopedExpression* scoped,
                                                                ZCalcExpression* expression, bool restore)
{
    expression->DetermineDependencies();
    QList<ZExpressionDataDependencyInfo> dataSets;
    expression->GetExpressionDataSetDependencies(dataSets);
    scoped->SetExpression(expression, restore);
    return dataSets;
}

// Captures what the later steps need from the old expression. It must run before Redefine, which
// deletes and replaces that expression. The IDs and lists stay usable afterwards, but the
// expression pointer must not be used once the slot has its replacement.
ZCalcScopeContainer::Previous ZCalcScopeContainer::Remember(ZCalcScopedExpression* scoped)
{
    Previous before;
    before.expression = scoped->GetExpression();
    before.id = scoped->GetDataSourceID();
    scoped->GetExpressionDependencies(before.dependencies);
    if (before.expression)
        before.expression->GetExpressionDataSetDependencies(before.dataSets);
    return before;
}

// Closes each definition path. The new source is committed first, then its ID is given to the
// symbol, then the symbol's readers are told. A null morphedFrom means the result type did not
// change and no old source is to go.
void ZCalcScopeContainer::Conclude(ZCalcScopedExpression* scoped, ZCalcExpression* expression,
                                   symbol* assigned, bool created, SymbolModificationReason reason,
                                   const ExperimentUID& morphedFrom, ICalculationTransactionInfo* transaction)
{
    if (created)
        expression->CommitCalcDataSource();
    if (assigned)
    {
        // The ID is set before SymbolModified, so whoever reacts to the notification finds the new
        // source.
        assigned->SetDataSourceID(scoped->GetDataSourceID());
        SymbolModified(assigned, reason, transaction);
    }
    // The source of the old kind goes last, after everything reads the new one.
    const ZCalcDefaultTransaction record(transaction);
    expression->DeleteMorphedDataSource(morphedFrom, record->GetBehavior());
}

// --- Definitions ---

int ZCalcScopeContainer::DefineNewExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                                             ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !expression)
        return 0;
    // created travels from here to Conclude, which commits the source only after the slot and its
    // symbol are set up.
    const bool created = ProvideFirstDataSource(expression, id);
    const QList<ZExpressionDataDependencyInfo> dataSets = Store(scoped, expression, false);
    bool reevaluate = false;
    symbol* assigned = HandleExpressionChanged(slot, SymbolDefined, true, transaction, reevaluate);
    // There was no earlier definition, so the old list is empty and monitors are only incremented.
    HandleChangedDataSetDependencies({}, dataSets);
    Conclude(scoped, expression, assigned, created, SymbolDefined, ExperimentUID(), transaction);
    return 0;
}

// Like DefineNewExpression, but the name may still have a symbol in this scope with an earlier
// data source. The earlier result is taken to be a single value, so any other result type is
// handled as a change of type.
int ZCalcScopeContainer::DefineNewExpressionForDeletedSymbol(int slot, ZCalcExpression* expression,
                                                             const ExperimentUID& id,
                                                             ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !expression)
        return 0;
    ExperimentUID previousID;
    bool morphs = false;
    if (symbol* assigned = expression->GetAssignmentSymbol())
    {
        // The earlier ID is read before Store and Conclude, because Conclude gives the assigned
        // symbol its new ID.
        if (symbol* own = LookupSymbol(assigned->name))
            previousID = own->GetDataSourceID();
        morphs = expression->GetExpressionType(true) != SingleValueResult;
    }
    bool created = ProvideFirstDataSource(expression, id);
    const QList<ZExpressionDataDependencyInfo> dataSets = Store(scoped, expression, false);
    // Runs after Store because it works on the filled slot. It normally returns false after
    // committing the source, which keeps Conclude from committing a second time.
    if (morphs)
        created = HandleSourceTypeChanged(slot, expression, SingleValueResult, previousID, created, true,
                                          transaction);
    bool reevaluate = false;
    // When the type changed, HandleSourceTypeChanged has already set the measurement expression,
    // so it is not set again here.
    symbol* assigned = HandleExpressionChanged(slot, SymbolDefined, !morphs, transaction, reevaluate);
    HandleChangedDataSetDependencies({}, dataSets);
    Conclude(scoped, expression, assigned, created, morphs ? ResultTypeChanged : SymbolDefined,
             morphs ? previousID : ExperimentUID(), transaction);
    return 0;
}

// Picks the data source for a redefinition: the ID the caller supplies, a new one if the old
// expression had none, or else the old one if the result type is unchanged. A changed type reuses
// an earlier source if allowed and found, otherwise a new one is created. The transaction is used
// without a null check, so callers pass record.Get() instead of their own pointer.
ZCalcScopeContainer::SourceChoice ZCalcScopeContainer::ChooseRedefinitionSource(
    int definingSlot, ZCalcExpression* oldExpression, ZCalcExpression* newExpression, const ExperimentUID& id,
    const ExperimentUID& oldID, bool reusePreviousKind, ICalculationTransactionInfo* transaction)
{
    SourceChoice choice;
    ZCalcScopedExpression* defining = GetScopedExpression(definingSlot);
    if (!mCreatesDataSources || !newExpression->ShouldCreateDataSource())
        return choice;
    ResultType newType = NoResult;
    bool becameNone = false;
    if (!id.IsNull())
    {
        // Evaluation on the old source is stopped before its expression is deleted.
        ZCalcExpressionHelper::AbortExpressionEvaluation(oldID);
        // The types are compared while the old expression is still intact, so this must stay ahead
        // of DeleteExpression.
        choice.typeChanged =
            ExpressionTypeHasChanged(oldExpression, newExpression, id, choice.oldType, newType, becameNone);
        if (defining)
            defining->DeleteExpression(true);
        newExpression->AdoptCalcDataSource(id, false);
    }
    else if (oldID.IsNull())
    {
        // Without an old source there is nothing to morph from, so typeChanged stays false and
        // only the old type is noted.
        choice.oldType = oldExpression ? oldExpression->GetExpressionType(true) : NoResult;
        choice.created = newExpression->CreateCalcDataSource(false);
    }
    else
    {
        ZCalcExpressionHelper::AbortExpressionEvaluation(oldID);
        choice.typeChanged =
            ExpressionTypeHasChanged(oldExpression, newExpression, id, choice.oldType, newType, becameNone);
        if (defining)
            defining->DeleteExpression(true);
        if (!choice.typeChanged)
        {
            // Keeping the same ID lets whatever refers to the source go on using it. adoptedOld
            // tells RedefineNewExpression that a changed name is a rename of this source.
            newExpression->AdoptCalcDataSource(oldID, false);
            choice.adoptedOld = true;
            return choice;
        }
        ExperimentUID earlier;
        // Looks for a source recorded by an earlier type change, so that switching a result to
        // another type and back can return to a former source.
        if (reusePreviousKind && QueryMorphedSourceID(choice.oldType, newType, oldID, earlier))
        {
            newExpression->AdoptCalcDataSource(earlier, true);
            transaction->SetUsesPreviouslyMorphedID(true);
        }
        else
        {
            choice.created = newExpression->CreateCalcDataSource(false);
        }
    }
    return choice;
}

// Turns a symbol that has lost its definition into an undefined one. Its dependency list is
// destroyed only after the invalidation has gone out, and the pointer is then cleared so that it
// does not dangle.
void ZCalcScopeContainer::InvalidateLostSymbol(symbol* sym)
{
    sym->Retype(UndefinedSymbol);
    SymbolInvalidated(sym, nullptr);
    ZCalcNodeHelper::DestroySymbolList(sym->dependencies);
    sym->SetDependencies(nullptr);
}

// The common middle part of a redefinition: choose the source, store the expression, handle a type
// change, update the symbol and swap the data set monitors. The caller runs Remember before it and
// FinishRedefinition after it.
ZCalcScopeContainer::Redefinition
ZCalcScopeContainer::Redefine(int slot, ZCalcScopedExpression* scoped, ZCalcExpression* expression,
                              const ExperimentUID& id, const Previous& before, bool reusePreviousKind,
                              SymbolModificationReason reason, ICalculationTransactionInfo* transaction)
{
    const ZCalcDefaultTransaction record(transaction);
    // The old expression is only deleted, not yet replaced: the slot keeps the object until SetExpression.
    Redefinition step;
    step.source = ChooseRedefinitionSource(slot, before.expression, expression, id, before.id,
                                           reusePreviousKind, record.Get());
    step.created = step.source.created;
    const QList<ZExpressionDataDependencyInfo> newDataSets =
        Store(scoped, expression, record->IsAReversalTransaction());
    step.reason = reason;
    if (step.source.typeChanged)
    {
        // Once this has handled the source, the returned value replaces created, so Conclude
        // commits only what is still uncommitted.
        step.created = HandleSourceTypeChanged(slot, expression, step.source.oldType, before.id, step.created,
                                               true, transaction);
        step.reason = ResultTypeChanged;
    }
    bool reevaluate = false;
    step.assigned =
        HandleExpressionChanged(slot, step.reason, !step.source.typeChanged, transaction, reevaluate);
    HandleChangedDataSetDependencies(before.dataSets, newDataSets);
    return step;
}

// Orphans are removed only after the new expression's dependencies are in place. When a + b
// becomes a + c, a is still in use and only b can be left without a user.
void ZCalcScopeContainer::FinishRedefinition(ZCalcScopedExpression* scoped, ZCalcExpression* expression,
                                             const Previous& before, const Redefinition& step,
                                             ICalculationTransactionInfo* transaction)
{
    RemoveOrphanedSymbols(before.dependencies, transaction);
    Conclude(scoped, expression, step.assigned, step.created, step.reason,
             step.source.typeChanged ? before.id : ExperimentUID(), transaction);
}

// Replaces the contents of a slot with an expression whose name is new or that assigns no name.
// The slot's old symbol may therefore be lost or renamed, which RedefineExpression does not have
// to deal with.
int ZCalcScopeContainer::RedefineNewExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                                               ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !expression)
        return 0;
    const ZCalcDefaultTransaction record(transaction);
    const Previous before = Remember(scoped);
    symbol* oldSymbol = scoped->GetAssignedSymbol(true);
    Redefinition step = Redefine(slot, scoped, expression, id, before, false, SymbolDefined, transaction);
    // Changing x = 1 to y = 2 in one slot lands here with x as the old symbol and y as the
    // assigned one.
    if (oldSymbol && oldSymbol != step.assigned)
    {
        // If the transaction asks for it, references to the old name are moved to the new one
        // first, and the transaction notes that dependent expressions changed when at least one
        // was replaced.
        if (record->GetNameChangeBehavior() == RetargetReferencesBehavior && step.assigned &&
            ReplaceSymbol(oldSymbol, step.assigned, false, true) > 0)
            record->SetDependentExpressionChanged(true);
        if (step.source.adoptedOld && step.assigned)
        {
            expression->NotifyDataSourceNameChanged();
            SymbolModified(step.assigned, SymbolRedefined, transaction);
            // Renamed: the symbol's readers know already.
            step.assigned = nullptr;
        }
        else
        {
            // The old name gets no successor here, either because its source was not kept or
            // because the new expression assigns no name.
            InvalidateLostSymbol(oldSymbol);
        }
    }
    FinishRedefinition(scoped, expression, before, step, transaction);
    return 0;
}

// Replaces the definition of a name in the slot that already defines it. Unlike
// RedefineNewExpression, it allows a source from an earlier type change to be reused.
int ZCalcScopeContainer::RedefineExpression(int slot, ZCalcExpression* expression, const ExperimentUID& id,
                                            ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !expression)
        return 0;
    const Previous before = Remember(scoped);
    CarryOuterNameFlag(before.expression, expression);
    SymbolModificationReason reason = SymbolRedefined;
    // Without data sources ChooseRedefinitionSource returns early and never reports a type change.
    // The types are compared here instead, before Redefine replaces the old expression, so that
    // readers still get ResultTypeChanged.
    if (!mCreatesDataSources)
    {
        ResultType oldType = NoResult;
        ResultType newType = NoResult;
        bool becameNone = false;
        if (ExpressionTypeHasChanged(before.expression, expression, ExperimentUID(), oldType, newType,
                                     becameNone))
            reason = ResultTypeChanged;
    }
    const Redefinition step = Redefine(slot, scoped, expression, id, before, true, reason, transaction);
    FinishRedefinition(scoped, expression, before, step, transaction);
    return 0;
}

// Moves the definition of a name from one slot to another. If slot 1 holds x = 1 and slot 3 holds
// y = 2, assigning x = 5 to slot 3 empties slot 1, gives slot 3 the name x and leaves y undefined.
// Both old expressions go, so dependencies are gathered from both slots before either is touched.
int ZCalcScopeContainer::RedefineExpressionAtIndex(int from, int to, ZCalcExpression* expression,
                                                   const ExperimentUID& id,
                                                   ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* defining = GetScopedExpression(from);
    ZCalcScopedExpression* target = GetScopedExpression(to);
    if (!defining || !target || !expression)
        return 0;
    const ZCalcDefaultTransaction record(transaction);
    ZCalcExpression* oldExpression = defining->GetExpression();
    const ExperimentUID oldID = defining->GetDataSourceID();
    symbol* targetSymbol = target->GetAssignedSymbol(true);
    ZCalcSymbolArray definingDependencies;
    defining->GetExpressionDependencies(definingDependencies);
    ZCalcSymbolArray targetDependencies;
    target->GetExpressionDependencies(targetDependencies);
    QList<ZExpressionDataDependencyInfo> oldDataSets;
    if (oldExpression)
        oldExpression->GetExpressionDataSetDependencies(oldDataSets);
    // The target's data sets join those of the defining slot, so the monitors of both old
    // expressions are released together.
    if (ZCalcExpression* previous = target->GetExpression())
        previous->GetExpressionDataSetDependencies(oldDataSets);
    CarryOuterNameFlag(oldExpression, expression);

    // The choice is based on the defining slot, not the target, so the data source follows the
    // name to its new place.
    const SourceChoice choice =
        ChooseRedefinitionSource(from, oldExpression, expression, id, oldID, true, record.Get());
    bool created = choice.created;
    // The configuration has to be read before SetExpression below replaces the old expression.
    const ExpressionConfigurationInfo config =
        oldExpression ? oldExpression->GetConfigInfo() : ExpressionConfigurationInfo();
    auto* emptied = new ZCalcExpression(config, nullptr, SyntaxError);
    // Not an untouched empty calculation: the slot lost its definition.
    emptied->GetResultInfo().validity = SyntaxError;
    defining->SetExpression(emptied, record->IsAReversalTransaction());
    // On a permanent removal the target's former expression gives up its data source now, while
    // the slot still holds it; Store replaces it next.
    if (record->GetBehavior() == PermanentRemovalBehavior)
        if (ZCalcExpression* previous = target->GetExpression())
            previous->RemoveDataSource(true);
    const QList<ZExpressionDataDependencyInfo> newDataSets =
        Store(target, expression, record->IsAReversalTransaction());
    if (choice.typeChanged)
        created = HandleSourceTypeChanged(to, expression, choice.oldType, oldID, created, true, transaction);
    bool reevaluate = false;
    symbol* assigned =
        HandleExpressionChanged(to, SymbolRedefined, !choice.typeChanged, transaction, reevaluate);
    HandleChangedDataSetDependencies(oldDataSets, newDataSets);
    // The name the target used to define has no definition left, unless the new expression assigns
    // that same name.
    if (targetSymbol && targetSymbol != assigned)
        InvalidateLostSymbol(targetSymbol);
    RemoveOrphanedSymbols(definingDependencies, transaction);
    RemoveOrphanedSymbols(targetDependencies, transaction);
    Conclude(target, expression, assigned, created, choice.typeChanged ? ResultTypeChanged : SymbolRedefined,
             choice.typeChanged ? oldID : ExperimentUID(), transaction);
    return 0;
}

// Brings the assigned symbol in line with the slot's new expression and returns it, or null when
// the slot does not exist. An expression without a root node skips both the measurement and the
// validity steps.
symbol* ZCalcScopeContainer::HandleExpressionChanged(int slot, SymbolModificationReason, bool setMeasurement,
                                                     ICalculationTransactionInfo* transaction,
                                                     bool& reevaluate)
{
    reevaluate = true;
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped)
        return nullptr;
    symbol* assigned = scoped->GetAssignedSymbol(true);
    ZCalcExpression* expression = scoped->GetExpression();
    if (!expression || !expression->GetRootNode())
        return assigned;
    if (setMeasurement)
        expression->SetCalculationMeasurementExpression(scoped);
    const ExpressionValidity validity = expression->GetResultInfo().validity;
    if (!IsValidExpression(validity) && assigned)
    {
        // An invalid expression still leaves its name known: an incomplete assignment makes it
        // undefined, any other invalid state makes it declared.
        assigned->Retype(validity == IncompleteAssignment ? UndefinedSymbol : DeclaredSymbol);
        SymbolInvalidated(assigned, transaction);
    }
    return assigned;
}

// Carries a result over from the source of the old type to that of the new one. The return value
// replaces the caller's created flag: false once the source is dealt with, true if the commit
// failed, in which case the morph notifications are skipped.
bool ZCalcScopeContainer::HandleSourceTypeChanged(int slot, ZCalcExpression* expression, ResultType oldType,
                                                  const ExperimentUID& oldID, bool created, bool flag,
                                                  ICalculationTransactionInfo* transaction)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !expression)
        return created;
    const ZCalcDefaultTransaction record(transaction);
    expression->SetCalculationMeasurementExpression(scoped);
    if (created)
    {
        if (!expression->CommitCalcDataSource())
            return true;
        // Only a source created in this step is prepared and recorded with its old type and ID. An
        // adopted source goes straight to the notifications.
        expression->PrepareForMorphing(oldID);
        AddMorphedDataSourceIDTriplet(oldType, oldID, expression);
    }
    expression->NotifyMorphedDataSource(oldID, record->GetBehavior(), !flag, record->GetRenameIsPending());
    scoped->NotifyMorphedExpression(oldID, record->GetBehavior(), !flag);
    return false;
}

void ZCalcScopeContainer::HandleChangedDataSetDependencies(
    const QList<ZExpressionDataDependencyInfo>& oldList, const QList<ZExpressionDataDependencyInfo>& newList)
{
    ZCalcDataSourceManager* binding = mOwner ? mOwner->GetDataSourceManager() : nullptr;
    if (!binding)
        return;
    // Increments come before decrements so that a data set in both lists keeps its monitor. A
    // count of 1 goes to 2 and back to 1, where the other order would pass through 0.
    for (const ZExpressionDataDependencyInfo& entry : newList)
        binding->IncrementDataSetNameChangeMonitor(entry.DataSourceID, entry.DataSetID);
    for (const ZExpressionDataDependencyInfo& entry : oldList)
        binding->DecrementDataSetNameChangeMonitor(entry.DataSourceID, entry.DataSetID);
}
