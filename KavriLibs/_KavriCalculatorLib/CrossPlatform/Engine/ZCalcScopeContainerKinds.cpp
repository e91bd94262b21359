// The data sources a calculation has had per result kind, the rebinding of a symbol whose kind changed,
// replacing one symbol by another across the scope, and the mementos that let a rename be turned back.
#include "ASTNode.h"
#include "ICalculationTransactionInfo.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcExpressionInfoFlags.h"
#include "ZCalcManager.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcDefaultTransaction.h"
#include "ZCalcTransactionInfo.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include "symlist.h"

using namespace ZCalcParserLib;

namespace
{
// 0 none, 1 single value, 2 data column, 3 model range.
int KindClass(ResultType type)
{
    if (IsSingleValueData(type))
        return 1;
    if (IsMultiValueData(type))
        return 2;
    if (IsModelRangeData(type))
        return 3;
    return 0;
}

ExperimentUID IfTrue(bool condition, const ExperimentUID& id)
{
    return condition ? id : ExperimentUID();
}
} // namespace

// Types are compared by class, so two different types of the same class are no change. Single
// value to data column returns true. Data column to NoResult returns false but sets becameNone, so
// a caller has to look at both answers.
bool ZCalcScopeContainer::ExpressionTypeHasChanged(ResultType oldType, ResultType newType, bool& becameNone)
{
    becameNone = false;
    if (oldType == newType)
        return false;
    const int oldClass = KindClass(oldType);
    const int newClass = KindClass(newType);
    if (oldClass == newClass)
        return false;
    if (oldClass == 0)
        return newType != NoResult;
    // Only NoResult sets becameNone; a different type outside the three classes is reported as an
    // ordinary change.
    if (newType == NoResult)
    {
        becameNone = true;
        return false;
    }
    return true;
}

bool ZCalcScopeContainer::ExpressionTypeHasChanged(ZCalcExpression* oldExpression,
                                                   ZCalcExpression* newExpression, const ExperimentUID& id,
                                                   ResultType& oldType, ResultType& newType, bool& becameNone)
{
    oldType = oldExpression ? oldExpression->GetExpressionType(true) : NoResult;
    newType = newExpression ? newExpression->GetExpressionType(true) : NoResult;
    // A new expression that has no type yet is judged by other evidence: use of a measurement
    // makes it a data column, and failing that the type is asked of the data source with the given
    // ID. With neither it stays NoResult.
    if (newType == NoResult && newExpression)
    {
        if (ZCalcExpressionInfoFlags::UsesAnyMeasurement(newExpression->GetResultInfo().behaviourFlags))
            newType = DataColumnResult;
        else if (!id.IsNull())
            newType =
                ZCalcExpressionHelper::GetResultType(id, newExpression->GetAssignmentSymbol() != nullptr);
    }
    return ExpressionTypeHasChanged(oldType, newType, becameNone);
}

bool ZCalcScopeContainer::ExpressionTypeHasChanged(ZCalcExpression* expression, ResultType newType,
                                                   ICalculationTransactionInfo* transaction, bool& becameNone,
                                                   bool& morphedToExisting)
{
    const ResultType oldType = expression ? expression->GetExpressionType(true) : NoResult;
    if (ExpressionTypeHasChanged(oldType, newType, becameNone))
        return true;
    // A data column that lost its type still counts as changed if the transaction names a data
    // source corresponding to the present one. This is the only place that sets morphedToExisting;
    // on other paths it keeps the caller's value, so it should be initialised beforehand.
    if (becameNone && IsMultiValueData(oldType) && transaction && expression &&
        !transaction->GetCorrespondingDataSourceID(expression->GetDataSourceID()).IsNull())
    {
        morphedToExisting = true;
        return true;
    }
    return false;
}

// --- Triplets ---

bool ZCalcScopeContainer::QueryMorphedSVSourceID(const ExperimentUID& id, ExperimentUID& mv,
                                                 ExperimentUID& mr) const
{
    // A triplet holds the data source IDs one calculation has had as single value, data column and
    // model range. The first triplet with a matching ID supplies the other two, either of which
    // may be null; without a match the outputs are left unchanged.
    for (const ZCalcMorphedSourceIDTriplet& triplet : mTriplets)
    {
        if (triplet.singleValueID == id)
        {
            mv = triplet.dataColumnID;
            mr = triplet.modelRangeID;
            return true;
        }
    }
    return false;
}

bool ZCalcScopeContainer::QueryMorphedMVSourceID(const ExperimentUID& id, ExperimentUID& sv,
                                                 ExperimentUID& mr) const
{
    // The outputs keep the triplet's order with the searched kind left out, here single value and
    // then model range. QueryMorphedSourceID depends on that order when it picks first or second.
    for (const ZCalcMorphedSourceIDTriplet& triplet : mTriplets)
    {
        if (triplet.dataColumnID == id)
        {
            sv = triplet.singleValueID;
            mr = triplet.modelRangeID;
            return true;
        }
    }
    return false;
}

bool ZCalcScopeContainer::QueryMorphedMRSourceID(const ExperimentUID& id, ExperimentUID& sv,
                                                 ExperimentUID& mv) const
{
    for (const ZCalcMorphedSourceIDTriplet& triplet : mTriplets)
    {
        if (triplet.modelRangeID == id)
        {
            sv = triplet.singleValueID;
            mv = triplet.dataColumnID;
            return true;
        }
    }
    return false;
}

bool ZCalcScopeContainer::QueryMorphedSourceID(ResultType oldType, ResultType newType,
                                               const ExperimentUID& oldID, ExperimentUID& newID) const
{
    ExperimentUID first;
    ExperimentUID second;
    // The old type decides which field is searched and the new type which of the two results is
    // taken. For a data column that becomes a single value, first is the single value ID and is
    // chosen; any other new type takes second, the model range ID.
    switch (KindClass(oldType))
    {
    case 1:
        if (!QueryMorphedSVSourceID(oldID, first, second))
            return false;
        newID = IsMultiValueData(newType) ? first : second;
        break;
    case 2:
        if (!QueryMorphedMVSourceID(oldID, first, second))
            return false;
        newID = IsSingleValueData(newType) ? first : second;
        break;
    case 3:
        if (!QueryMorphedMRSourceID(oldID, first, second))
            return false;
        newID = IsSingleValueData(newType) ? first : second;
        break;
    default:
        return false;
    }
    // A triplet may be found although its field for the new kind was never filled; that counts as
    // having no earlier source.
    return !newID.IsNull();
}

bool ZCalcScopeContainer::AddMorphedDataSourceIDTriplet(ResultType oldType, const ExperimentUID& oldID,
                                                        ZCalcExpression* expression)
{
    if (!expression)
        return false;
    // The expression must already have its new data source, because its current ID is what gets
    // paired with oldID.
    const ExperimentUID current = expression->GetDataSourceID();
    bool valid = false;
    // The kind of the expression fixes the field for the current ID, and the old type decides
    // which of the other two receives oldID. An immediate calculation that used to be a data
    // column gives (current, oldID, null).
    if (expression->IsAnImmediateCalculation(valid))
        return AddMorphedDataSourceIDTriplet(current, IfTrue(IsMultiValueData(oldType), oldID),
                                             IfTrue(!IsMultiValueData(oldType), oldID));
    if (expression->IsAModelRange())
        return AddMorphedDataSourceIDTriplet(IfTrue(IsSingleValueData(oldType), oldID),
                                             IfTrue(!IsSingleValueData(oldType), oldID), current);
    return AddMorphedDataSourceIDTriplet(IfTrue(IsSingleValueData(oldType), oldID), current,
                                         IfTrue(!IsSingleValueData(oldType), oldID));
}

bool ZCalcScopeContainer::AddMorphedDataSourceIDTriplet(const ExperimentUID& sv, const ExperimentUID& mv,
                                                        const ExperimentUID& mr)
{
    // A null argument means "not known" and must not wipe out an ID recorded earlier.
    const auto fill = [](ExperimentUID& field, const ExperimentUID& id)
    {
        if (!id.IsNull())
            field = id;
    };
    // The arguments are merged into the first triplet that shares an ID with them, and false is
    // returned; true means that a new triplet was appended. With {A, B, null} stored, adding (A,
    // null, C) gives {A, B, C}. The null tests keep two blank fields from passing as a match.
    for (ZCalcMorphedSourceIDTriplet& triplet : mTriplets)
    {
        if (!triplet.singleValueID.IsNull() && triplet.singleValueID == sv)
        {
            fill(triplet.dataColumnID, mv);
            fill(triplet.modelRangeID, mr);
            return false;
        }
        if (!triplet.dataColumnID.IsNull() && triplet.dataColumnID == mv)
        {
            fill(triplet.singleValueID, sv);
            fill(triplet.modelRangeID, mr);
            return false;
        }
        if (!triplet.modelRangeID.IsNull() && triplet.modelRangeID == mr)
        {
            fill(triplet.singleValueID, sv);
            fill(triplet.dataColumnID, mv);
            return false;
        }
    }
    mTriplets.append({sv, mv, mr});
    return true;
}

// Finds a data source for a symbol whose expression changed kind. The sources are tried in order:
// the one the transaction pairs with the old ID, the one it recorded when the symbol was
// invalidated, the one the triplets hold for the new kind, and finally a newly created one. The
// result is 0 on each path, so success cannot be read from it.
int ZCalcScopeContainer::RedefineExpressionSymbol(int slot, symbol* sym, ICalculationTransactionInfo* given,
                                                  bool keepInvalid)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    ZCalcExpression* expression = scoped ? scoped->GetExpression() : nullptr;
    if (!expression || !sym)
        return 0;
    const ZCalcDefaultTransaction record(given);
    // The given transaction may be null, and the code below uses it without a test, so it has to
    // go through the record.
    ICalculationTransactionInfo* transaction = record.Get();
    // The old ID and type are read before validation and rebinding, after which they could already
    // describe the new state.
    const ExperimentUID oldID = sym->GetDataSourceID();
    const ResultType oldType = expression->GetExpressionType(true);
    ExperimentUID newID = transaction->GetCorrespondingDataSourceID(oldID);
    bool fromInvalidated = false;
    if (newID.IsNull())
    {
        newID = transaction->GetInvalidatedDataSourceID(sym);
        fromInvalidated = !newID.IsNull();
    }
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    scoped->ValidateExpression(validator, nullptr, true);
    // The triplets are asked only if the transaction had no answer and validation produced a type.
    // A calculation that goes back from data column to single value thus gets its earlier single
    // value source again.
    if (newID.IsNull() && validator.GetResultType() != NoResult)
        QueryMorphedSourceID(oldType, validator.GetResultType(), oldID, newID);
    const bool valid = IsValidExpression(scoped->GetExpressionValidity());
    if (!valid && !keepInvalid)
    {
        // The ID is recorded before the symbol becomes undefined, so that a later call with the
        // same transaction can look it up through GetInvalidatedDataSourceID.
        transaction->AddInvalidatedSymbol(sym, oldID);
        sym->Retype(UndefinedSymbol);
        return 0;
    }
    bool created = false;
    if (newID.IsNull())
    {
        created = expression->CreateCalcDataSource(false);
    }
    else if (!(fromInvalidated && transaction->IsAReversalTransaction()))
    {
        ZCalcExpressionHelper::RecoverCalculationDataSource(newID);
        expression->AdoptCalcDataSource(newID, false);
    }
    else
    {
        // When a reversal brings back the source of an invalidated symbol, nothing is recovered or
        // adopted; only the validity is restored. The same test further down skips the morphing
        // steps.
        scoped->RestoreExpressionValidity(true);
    }
    if (valid)
        expression->SetCalculationMeasurementExpression(scoped);
    else
        SymbolInvalidated(sym, transaction);
    // A new source is committed only after the measurement expression has been set or the symbol
    // invalidated, not straight after its creation.
    if (created)
        expression->CommitCalcDataSource();
    if (!(fromInvalidated && transaction->IsAReversalTransaction()))
    {
        // These steps need the new source in place, because the triplet pairs oldID with the
        // expression's current ID.
        expression->PrepareForMorphing(oldID);
        AddMorphedDataSourceIDTriplet(oldType, oldID, expression);
        expression->NotifyMorphedDataSource(oldID, transaction->GetBehavior(), true,
                                            transaction->GetRenameIsPending());
    }
    // With a newly created source the symbol's present ID is taken as the new one and reported as
    // a change from oldID; otherwise the symbol is pointed at the ID found above.
    if (newID.IsNull())
        transaction->AddSourceChange(oldID, sym->GetDataSourceID());
    else
        sym->SetDataSourceID(newID);
    return 0;
}

// --- Replacing symbols ---

bool ZCalcScopeContainer::HasSymbolDependency(int slot, const symbol* sym, symlist** cell) const
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    if (!scoped || !sym)
        return false;
    // An expression without an assigned symbol keeps its dependencies in the slot's own array. No
    // list entry exists then, so cell keeps the caller's value, and a null cell makes RewriteSlot
    // turn to that array.
    if (scoped->OwnsUnassignedDependencies())
        return scoped->GetDependencies() && scoped->GetDependencies()->ContainsSymbol(sym);
    symbol* assigned = scoped->GetAssignedSymbol(true);
    if (!assigned)
        return false;
    // The list belongs to the assigned symbol. Handing out the entry itself lets the caller swap
    // the symbol in place without a second search.
    for (symlist* entry = assigned->dependencies; entry; entry = entry->next)
    {
        if (entry->sym == sym)
        {
            if (cell)
                *cell = entry;
            return true;
        }
    }
    return false;
}

bool ZCalcScopeContainer::RecReplaceSymbol(ASTNode* node, symbol* oldSymbol, symbol* newSymbol)
{
    if (!node)
        return false;
    bool changed = false;
    switch (node->type)
    {
    case Reference:
    case UserFunctionCall:
    case UserFunctionDeclaration:
    case Assignment:
    case BadAssignment:
        // The symbol in left is read only for the node types listed above; other nodes are just
        // searched for children.
        if (node->left.sym == oldSymbol)
        {
            node->BindSymbol(newSymbol);
            changed = true;
            // The definition moves along with the node; otherwise the old symbol would go on
            // pointing to a node that is now bound to another one.
            if (oldSymbol && oldSymbol->definition == node)
            {
                oldSymbol->SetDefinition(nullptr);
                if (newSymbol)
                    newSymbol->SetDefinition(node);
            }
        }
        break;
    default:
        break;
    }
    // The recursive call stands before "|| changed" on purpose: the other way round, the first hit
    // would short-circuit and leave the remaining children unvisited.
    ZCalcNodeVisitor::ForEachChild(node, [&changed, oldSymbol, newSymbol](ASTNode* child)
                                   { changed = RecReplaceSymbol(child, oldSymbol, newSymbol) || changed; });
    return changed;
}

bool ZCalcScopeContainer::RewriteSlot(int slot, symbol* oldSymbol, symbol* newSymbol, symlist* cell,
                                      bool unwrap)
{
    ZCalcScopedExpression* scoped = mSlots[size_t(slot)].get();
    ASTNode* root = scoped->GetRootNode();
    // With unwrap only the right side of an assignment is searched. In "a = b + 1" that is "b +
    // 1", so the assigned a keeps its symbol.
    ASTNode* tree = unwrap && root && root->type == Assignment ? root->right.node : root;
    // If the tree does not hold the symbol, the slot's strings, dependencies and dirty state stay
    // as they are.
    if (!RecReplaceSymbol(tree, oldSymbol, newSymbol))
        return false;
    // Strings made before the swap could still show the old symbol.
    scoped->ClearStrings();
    if (cell)
        cell->sym = newSymbol;
    else if (ZCalcSymbolArray* own = scoped->GetDependencies())
        own->ReplaceSymbol(oldSymbol, newSymbol);
    // The slot is only marked; the callers notify the listeners once after their loop over all
    // slots.
    AddToDirtyList(slot, false);
    ZCalcExpressionHelper::NotifyExpressionTextChanged(scoped->GetDataSourceID());
    return true;
}

bool ZCalcScopeContainer::SwitchDataSymbol(symbol* oldSymbol, symbol* newSymbol)
{
    bool depended = false;
    for (int i = 0; i < SlotCount(); ++i)
    {
        symlist* cell = nullptr;
        if (!HasSymbolDependency(i, oldSymbol, &cell))
            continue;
        // Set as soon as a dependency is found, so the result can be true although no tree was
        // changed.
        depended = true;
        if (RewriteSlot(i, oldSymbol, newSymbol, cell, true))
            if (ZCalcExpression* expression = ExpressionObject(i))
                expression->RefreshExpression(mSlots[size_t(i)].get());
    }
    NotifyDirtyListeners();
    return depended;
}

// Handles each slot by the first case that fits: text recorded in the memento, a dependency on the
// old symbol, the old symbol as the assigned one, or a failed assignment to it. The result counts
// only slots rewritten because of a dependency; the other cases add nothing to it.
int ZCalcScopeContainer::ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol, bool useMemento,
                                       bool unwrapAssignments)
{
    if (!oldSymbol)
        return 0;
    // The latest memento is used but stays on the stack until PopScopedSymbolMemento removes it.
    ZCalcScopedSymbolMemento* memento = useMemento && !mMementos.empty() ? mMementos.back().get() : nullptr;
    if (memento && oldSymbol->scope == mScope)
    {
        // The recorded type and data source are put back before the loop, so that the texts parsed
        // there meet the symbol as it was when the memento was made.
        oldSymbol->Retype(memento->targetType);
        oldSymbol->SetDataSourceID(memento->targetID);
    }
    int count = 0;
    ZCalcSymbolArray reparsed;
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* scoped = mSlots[size_t(i)].get();
        symlist* cell = nullptr;
        if (memento && memento->texts.contains(i))
        {
            ReparseExpressionDueToNameChange(i, oldSymbol, newSymbol, memento->texts.value(i),
                                             memento->ids.value(i));
            // The slot is fetched again because storing the parsed text may have changed it. Its
            // assigned symbol is remembered for the pass over the symbol table.
            if (symbol* assigned =
                    GetScopedExpression(i) ? mSlots[size_t(i)]->GetAssignedSymbol(true) : nullptr)
                reparsed.AddSymbol(assigned);
        }
        else if (HasSymbolDependency(i, oldSymbol, &cell))
        {
            if (RewriteSlot(i, oldSymbol, newSymbol, cell, unwrapAssignments))
                ++count;
        }
        else if (scoped->GetAssignedSymbol(true) == oldSymbol)
        {
            ASTNode* root = scoped->GetRootNode();
            // Where the slot assigns the old symbol itself, unwrapping leaves that assignment
            // alone and replaces only uses on its right side.
            ASTNode* tree = unwrapAssignments && root && root->type == Assignment ? root->right.node : root;
            if (RecReplaceSymbol(tree, oldSymbol, newSymbol))
            {
                scoped->OnAssignedSymbolChanged();
                AddToDirtyList(i, false);
            }
        }
        else if (scoped->OwnsFailedAssignment(oldSymbol))
        {
            scoped->GetRootNode()->BindSymbol(newSymbol);
            AddToDirtyList(i, false);
        }
    }
    if (mSymbols)
    {
        for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
        {
            // Symbols of the slots just parsed are passed over, because their dependencies come
            // from the restored text and may name the old symbol rightly.
            if (sym->type == FunctionSymbol || reparsed.ContainsSymbol(sym))
                continue;
            // Only the first matching entry of a list is changed, which relies on a symbol being
            // listed at most once.
            for (symlist* entry = sym->dependencies; entry; entry = entry->next)
            {
                if (entry->sym == oldSymbol)
                {
                    entry->sym = newSymbol;
                    break;
                }
            }
        }
    }
    NotifyDirtyListeners();
    return count;
}

// --- Rename mementos ---

bool ZCalcScopeContainer::PushScopedSymbolMemento(symbol* source, symbol* target)
{
    if (!source || !target)
        return false;
    ZCalcScopedSymbolMemento* memento = nullptr;
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* scoped = mSlots[size_t(i)].get();
        // The slot that assigns the source is left out; only other expressions that depend on the
        // target need their text kept.
        if (scoped->GetAssignedSymbol(true) == source || !HasSymbolDependency(i, target, nullptr))
            continue;
        // The memento is made at the first such slot. If there is none, nothing is pushed and the
        // result is false; a caller must not pop then, or it would remove an older memento.
        if (!memento)
        {
            auto made = std::make_unique<ZCalcScopedSymbolMemento>();
            made->targetType = target->type;
            made->targetName = QByteArray(target->name ? target->name : "");
            made->targetID = target->GetDataSourceID();
            made->sourceName = QByteArray(source->name ? source->name : "");
            made->sourceID = source->GetDataSourceID();
            // The plain pointer stays valid after the move, because only ownership passes to the
            // stack and the object itself stays where it is.
            memento = made.get();
            mMementos.push_back(std::move(made));
            target->SetValue(source->value);
        }
        // Texts and IDs are stored by slot index, so they fit only as long as the slots keep their
        // positions until ReplaceSymbol reads them.
        memento->texts.insert(i, scoped->GetExpressionString(0u));
        memento->ids.insert(i, scoped->GetDataSourceID());
    }
    return memento != nullptr;
}

bool ZCalcScopeContainer::PopScopedSymbolMemento(symbol*, symbol*)
{
    if (mMementos.empty())
        return false;
    // The newest memento goes, whichever symbols are passed in, so pops have to mirror the
    // successful pushes.
    mMementos.pop_back();
    return true;
}

bool ZCalcScopeContainer::MatchesScopedSymbolMemento(const symbol* sym, const QString& newName) const
{
    if (mMementos.empty() || !sym)
        return false;
    const ZCalcScopedSymbolMemento& memento = *mMementos.back();
    // Recognises a rename that undoes the recorded one. With source a and target b on record, the
    // symbol that has a's data source and is now called b matches for the new name a, but not for
    // c.
    return sym->GetDataSourceID() == memento.sourceID && newName.toUtf8() == memento.sourceName &&
           QByteArray(sym->name ? sym->name : "") == memento.targetName;
}

bool ZCalcScopeContainer::RecomputeRecentMementoExpressions(symbol* source, symbol* target)
{
    if (mMementos.empty() || mMementos.back()->texts.isEmpty())
        return false;
    // The indexes are copied first, so the loop does not depend on the memento staying unchanged
    // while slots are revisited.
    const QList<int> recorded = mMementos.back()->texts.keys();
    for (int slot : recorded)
        RevisitExpressionDueToNameChange(slot, source, target);
    return true;
}

int ZCalcScopeContainer::ReparseExpressionDueToNameChange(int slot, symbol*, symbol*, const QString& text,
                                                          const ExperimentUID& id)
{
    if (!mOwner)
        return 0;
    ZCalcTransactionInfo transaction(ReversalBehavior);
    mOwner->ClearParseState(true);
    mOwner->ParseFromString(text, false);
    // The text is stored under the ID recorded with it, so the expression is saved with the data
    // source it had then. The two symbols passed in play no part; the binding comes from parsing
    // the text.
    mOwner->SaveExpressionToContainer(mScope, slot, true, id, &transaction);
    return 0;
}

// Keeps the tree as it is but validates it again, since a symbol it uses may now have another
// type, and then gives the expression a data source that fits the result.
int ZCalcScopeContainer::RevisitExpressionDueToNameChange(int slot, symbol*, symbol*)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    ZCalcExpression* expression = scoped ? scoped->GetExpression() : nullptr;
    if (!expression)
        return 0;
    symbol* assigned = scoped->GetAssignedSymbol(true);
    const ExperimentUID oldID = assigned ? assigned->GetDataSourceID() : ExperimentUID();
    ExperimentUID newID;
    const ResultType oldType = expression->GetExpressionType(true);
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    scoped->ValidateExpression(validator, nullptr, true);
    const ResultType validated = validator.GetResultType();
    // Unlike ExpressionTypeHasChanged, this compares the types themselves and not their classes.
    const bool morphs = validated != NoResult && validated != oldType;
    if (morphs)
        QueryMorphedSourceID(oldType, validated, oldID, newID);
    else if (validated == oldType)
        newID = oldID;
    const bool valid = IsValidExpression(scoped->GetExpressionValidity());
    if (!valid)
    {
        // An invalid expression stops here, before any data source is created, adopted or
        // recorded.
        if (assigned)
            assigned->Retype(UndefinedSymbol);
        return 0;
    }
    bool created = false;
    if (newID.IsNull())
    {
        created = expression->CreateCalcDataSource(false);
    }
    else
    {
        ZCalcExpressionHelper::RecoverCalculationDataSource(newID);
        expression->AdoptCalcDataSource(newID, false);
    }
    expression->SetCalculationMeasurementExpression(scoped);
    if (created)
        expression->CommitCalcDataSource();
    // The morphing steps follow adoption or creation, because the triplet reads the expression's
    // current ID.
    if (morphs)
    {
        expression->PrepareForMorphing(oldID);
        AddMorphedDataSourceIDTriplet(oldType, oldID, expression);
        expression->NotifyMorphedDataSource(oldID, SandboxCopyBehavior, true, false);
    }
    // Only a reused ID is written to the symbol; after a creation newID is still null and would
    // erase the symbol's ID.
    if (assigned && !newID.IsNull())
        assigned->SetDataSourceID(newID);
    return 0;
}
