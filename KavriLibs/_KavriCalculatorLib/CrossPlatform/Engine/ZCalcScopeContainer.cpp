/*
 * Keeps an ordered list of expression slots in step with a symbol table, and finds slots by
 * symbol, data source or position. Edits take slots out or put them in, then record the indices
 * whose content or position changed in mModified; NotifyDirtyListeners raises one event for the
 * whole batch and empties it. Removing a calculation first gathers what it assigned and read, then
 * invalidates the assigned symbol, and last sweeps away undefined symbols that nothing reads any
 * more. The sweep, RemoveEmptyExpression and TrimEmptyExpressions only mark slots, so their caller
 * has to report the change. Teardown drops slots before symbols, because the expression trees
 * point at symbol records.
 */
#include "ZCalcScopeContainer.h"
#include "ICalculationTransactionInfo.h"
#include "ZCalcContainerManager.h"
#include "ZCalcExpression.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolDependencyMap.h"
#include "ASTNode.h"
#include "symbol.h"
#include "symlist.h"
#include <algorithm>

using namespace ZCalcParserLib;

ZCalcScopeContainer::ZCalcScopeContainer(ScopeType scope, bool createsDataSources)
    : mScope(scope), mSymbols(std::make_unique<ZCalcSymbolContainer>()),
      mCreatesDataSources(createsDataSources)
{
}

ZCalcScopeContainer::~ZCalcScopeContainer()
{
    // False leaves the data sources in place; only this container's own slots, symbols and
    // bookkeeping are released.
    FreeScopedResources(false);
}

// --- Lookups ---

symbol* ZCalcScopeContainer::LookupSymbol(const char* name) const
{
    return mSymbols ? mSymbols->Lookup(name) : nullptr;
}

int ZCalcScopeContainer::NumSymbols() const
{
    return mSymbols ? mSymbols->GetNumSymbols() : 0;
}

ZCalcScopedExpression* ZCalcScopeContainer::GetScopedExpression(int index) const
{
    return index >= 0 && index < SlotCount() ? mSlots[size_t(index)].get() : nullptr;
}

ZCalculationSupport::ICalculationExpression* ZCalcScopeContainer::GetExpression(int index) const
{
    return GetScopedExpression(index);
}

ICalculationExpressionAccess* ZCalcScopeContainer::GetExpressionAccess(int index) const
{
    return GetScopedExpression(index);
}

ZCalcExpression* ZCalcScopeContainer::ExpressionObject(int slot) const
{
    ZCalcScopedExpression* scoped = GetScopedExpression(slot);
    return scoped ? scoped->GetExpression() : nullptr;
}

// An index outside the list counts as empty too, so a caller that goes on to touch the slot needs
// its own range check.
bool ZCalcScopeContainer::IsExpressionEmpty(int index) const
{
    ZCalcScopedExpression* scoped = GetScopedExpression(index);
    return !scoped || !scoped->OwnsValidNode();
}

// Finds the first slot that can be reused: it must hold an expression object but no valid tree. A
// slot without the object is passed over, although IsExpressionEmpty would call it empty.
int ZCalcScopeContainer::GetEmptyExpressionIndex() const
{
    for (int i = 0; i < SlotCount(); ++i)
        if (ExpressionObject(i) && !mSlots[size_t(i)]->OwnsValidNode())
            return i;
    return -1;
}

int ZCalcScopeContainer::GetDataSourceExpressionIndex(const ExperimentUID& source) const
{
    for (int i = 0; i < SlotCount(); ++i)
        if (mSlots[size_t(i)]->GetDataSourceID() == source)
            return i;
    return -1;
}

// Finds the slot that assigns the symbol. A symbol with a definition is matched by comparing root
// node pointers; one without is matched, if includeBad is set, to a BadAssignment root naming it
// on the left. bound tells the two cases apart and is left untouched when the result is -1, so
// initialize it before the call.
int ZCalcScopeContainer::GetAssignmentExpressionIndex(const symbol* sym, bool includeBad, bool& bound) const
{
    if (!sym)
        return -1;
    if (sym->definition)
    {
        for (int i = 0; i < SlotCount(); ++i)
        {
            if (mSlots[size_t(i)]->GetRootNode() == sym->definition)
            {
                bound = true;
                return i;
            }
        }
        // A defined symbol whose tree is in no slot here ends the search; failed assignments to
        // the same symbol are not considered.
        return -1;
    }
    if (!includeBad)
        return -1;
    for (int i = 0; i < SlotCount(); ++i)
    {
        const ASTNode* root = mSlots[size_t(i)]->GetRootNode();
        if (root && root->type == BadAssignment && root->left.sym == sym)
        {
            bound = false;
            return i;
        }
    }
    return -1;
}

// Unless anyType is set, only a symbol that is still undefined qualifies, so a failed second
// assignment to a defined name is not reported.
int ZCalcScopeContainer::GetBadAssignmentExpressionIndex(const symbol* sym, bool anyType) const
{
    if (!sym || (sym->type != UndefinedSymbol && !anyType))
        return -1;
    for (int i = 0; i < SlotCount(); ++i)
        if (mSlots[size_t(i)]->OwnsFailedAssignment(sym))
            return i;
    return -1;
}

int ZCalcScopeContainer::GetModifiedExpressionIndex(int i) const
{
    return i >= 0 && i < NumModifiedExpressions() ? mModified[size_t(i)] : -1;
}

// --- Symbols ---

symbol* ZCalcScopeContainer::AddNewSymbol(const char* name)
{
    if (!mSymbols)
        return nullptr;
    bool created = false;
    symbol* sym = mSymbols->Lookup(name, true, created);
    // Only a fresh record gets this scope; a symbol that was already in the table keeps the one it
    // has.
    if (sym && created)
        sym->SetScope(mScope);
    return sym;
}

bool ZCalcScopeContainer::EnumerateSymbols(QStringList& names) const
{
    if (!mSymbols)
        return false;
    bool appended = false;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
    {
        names.append(QString::fromUtf8(sym->name));
        appended = true;
    }
    return appended;
}

void ZCalcScopeContainer::InitializeSymbols(SymbolType type, double value)
{
    if (!mSymbols)
        return;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
    {
        sym->Retype(type);
        sym->SetValue(value);
    }
}

void ZCalcScopeContainer::NotifyContainersOfInvalidSymbols(ZCalcContainerManager* manager)
{
    if (!manager || !mSymbols)
        return;
    for (symbol* sym = mSymbols->NextSymbol(nullptr); sym; sym = mSymbols->NextSymbol(sym))
        manager->OnSymbolToBeInvalidated(sym, mScope);
}

bool ZCalcScopeContainer::IsEmpty() const
{
    if (NumSymbols() > 0)
        return false;
    for (int i = 0; i < SlotCount(); ++i)
        if (!IsExpressionEmpty(i))
            return false;
    return true;
}

// --- Slots ---

std::unique_ptr<ZCalcScopedExpression> ZCalcScopeContainer::TakeSlot(int index)
{
    // Callers check the range beforehand. Moving the slot out before the erase hands ownership to
    // the caller; ignoring the result destroys the slot.
    std::unique_ptr<ZCalcScopedExpression> slot = std::move(mSlots[size_t(index)]);
    mSlots.erase(mSlots.begin() + index);
    return slot;
}

void ZCalcScopeContainer::InsertSlot(int index, std::unique_ptr<ZCalcScopedExpression> slot)
{
    // An index equal to the slot count is valid and appends.
    mSlots.insert(mSlots.begin() + index, std::move(slot));
}

int ZCalcScopeContainer::VerifyExpressionIndex(int index, bool create)
{
    if (index >= 0 && index < SlotCount())
        return index;
    // A negative index asks for a new slot even when create is false. An index past the end does
    // not create the slots in between: with 3 slots, index 7 and create set, one slot is appended
    // and 3 is returned, so callers must go on with the result instead of their own index.
    if (index >= 0 && !create)
        return -1;
    mSlots.push_back(std::make_unique<ZCalcScopedExpression>(this, new ZCalcExpression()));
    return SlotCount() - 1;
}

void ZCalcScopeContainer::AddToDirtyList(int index, bool notify)
{
    if (index >= 0 && index < SlotCount() &&
        std::find(mModified.begin(), mModified.end(), index) == mModified.end())
    {
        mModified.push_back(index);
        // The cached texts are dropped only when the index first enters the list; a repeated call
        // before the next report leaves them alone.
        mSlots[size_t(index)]->ClearStrings();
    }
    // While a suspension map exists the event is held back, but the index stays in mModified for a
    // later report.
    if (notify && !mSuspensionMap)
        NotifyDirtyListeners();
}

// Marks the inclusive range first to last without raising the event. last is cut to the final
// slot, while a first outside the list makes the call do nothing, so callers may pass the index of
// a slot just removed from the end.
void ZCalcScopeContainer::AddIndicesToDirtyList(int first, int last)
{
    if (first < 0 || first >= SlotCount())
        return;
    last = std::min(last, SlotCount() - 1);
    const bool wasEmpty = mModified.empty();
    for (int i = first; i <= last; ++i)
    {
        // When the list started empty, the ascending run cannot meet an index twice, so the search
        // for duplicates is skipped.
        if (wasEmpty || std::find(mModified.begin(), mModified.end(), i) == mModified.end())
            mModified.push_back(i);
        mSlots[size_t(i)]->ClearStrings();
    }
}

bool ZCalcScopeContainer::NotifyDirtyListeners()
{
    if (mModified.empty())
        return false;
    // The event comes before the clear because listeners read the changed indices through
    // NumModifiedExpressions and GetModifiedExpressionIndex.
    ExpressionsModified.Raise(*this);
    mModified.clear();
    return true;
}

// to is an insertion point counted before the slot is taken out, from 0 up to the slot count.
// Moving 1 to 4 among 5 slots therefore lands at 3 and marks 1 to 3; moving 3 to 1 lands at 1 and
// marks the same range, since every slot between the two places shifts by one.
int ZCalcScopeContainer::MoveExpression(int from, int to)
{
    const int n = SlotCount();
    if (from < 0 || from >= n || to < 0 || to > n || from == to)
        return -1;
    std::unique_ptr<ZCalcScopedExpression> slot = TakeSlot(from);
    const int landed = to > from ? to - 1 : to;
    InsertSlot(landed, std::move(slot));
    if (to > from)
        AddIndicesToDirtyList(from, to - 1);
    else
        AddIndicesToDirtyList(to, from);
    NotifyDirtyListeners();
    return landed;
}

bool ZCalcScopeContainer::RemoveExpression(int index, bool flag, ICalculationTransactionInfo* transaction)
{
    if (index < 0 || index >= SlotCount())
        return false;
    ZCalcScopedExpression* scoped = mSlots[size_t(index)].get();
    if (ZCalcExpression* expression = scoped->GetExpression())
    {
        // Dependencies, data sets and the assigned symbol are collected now, because the steps
        // below need them after the slot has given up its expression.
        ZCalcSymbolArray dependencies;
        scoped->GetExpressionDependencies(dependencies);
        QList<ZExpressionDataDependencyInfo> dataSets;
        expression->GetExpressionDataSetDependencies(dataSets);
        symbol* assigned = scoped->GetAssignedSymbol(false);
        scoped->RemoveExpression(flag, flag);
        if (assigned)
        {
            // The symbol is undefined before its dependents are told, so they meet it in its new
            // state. Its own dependency list is destroyed afterwards and the pointer cleared, so
            // that the orphan sweep no longer counts this symbol as a reader of others.
            assigned->Retype(UndefinedSymbol);
            SymbolInvalidated(assigned, transaction);
            ZCalcNodeHelper::DestroySymbolList(assigned->dependencies);
            assigned->SetDependencies(nullptr);
        }
        RemoveOrphanedSymbols(dependencies, transaction);
        HandleChangedDataSetDependencies(dataSets, {});
    }
    else
    {
        ZCalcNodeHelper::LogString(1, "%s",
                                   "Unexpected state in RemoveExpression() where old scoped expression "
                                   "doesn't contain an expression!");
    }
    // The orphan sweep may have taken slots out below this one.
    const auto at =
        std::find_if(mSlots.begin(), mSlots.end(),
                     [scoped](const std::unique_ptr<ZCalcScopedExpression>& s) { return s.get() == scoped; });
    // Removing slot 5 when the sweep took out slot 2 makes the index 4. If the sweep took this
    // very slot, the pointer is only compared, not followed, and the old index is cut to the end
    // of the list.
    index = at == mSlots.end() ? std::min(index, SlotCount() - 1) : int(at - mSlots.begin());
    // A sole remaining slot is kept, emptied, so that removing the last calculation does not leave
    // the list without a slot.
    if (SlotCount() >= 2 && at != mSlots.end())
        TakeSlot(index);
    AddIndicesToDirtyList(std::max(index, 0), SlotCount() - 1);
    NotifyDirtyListeners();
    return true;
}

bool ZCalcScopeContainer::IsOrphan(symbol* sym, const ZCalcSymbolDependencyMap& map,
                                   ICalculationTransactionInfo* transaction) const
{
    if (sym->type != UndefinedSymbol)
        return false;
    // Within a transaction, only symbols whose data source identifier is pending in that
    // transaction may be dropped.
    if (transaction && !transaction->OwnsPendingDataSourceID(sym->GetDataSourceID()))
        return false;
    if (map.HasDependentSymbol(sym))
        return false;
    // Expressions that assign no symbol keep their own dependency arrays, so these readers are
    // checked in addition to the symbol map.
    for (const auto& slot : mSlots)
    {
        if (!slot->OwnsUnassignedDependencies())
            continue;
        const ZCalcSymbolArray* own = slot->GetDependencies();
        if (own && own->ContainsSymbol(sym))
            return false;
    }
    return true;
}

void ZCalcScopeContainer::RemoveOrphanedSymbols(const ZCalcSymbolArray& candidates,
                                                ICalculationTransactionInfo* transaction)
{
    if (candidates.IsEmpty() || !mSymbols)
        return;
    ZCalcSymbolDependencyMap map(mSymbols.get(), true);
    int lowest = -1;
    for (int c = 0; c < candidates.GetSymbolCount(); ++c)
    {
        symbol* sym = candidates[c];
        // A candidate of another scope is not this table's to delete.
        if (!sym || sym->scope != mScope || mSymbols->Lookup(sym->name) != sym)
            continue;
        if (!IsOrphan(sym, map, transaction))
            continue;
        // Only a symbol that still has a failed assignment in a slot is deleted; an undefined
        // symbol without one stays in the table.
        const int slot = GetBadAssignmentExpressionIndex(sym, false);
        if (slot < 0)
            continue;
        TakeSlot(slot);
        // Each removal shifts the slots behind it, so the lowest index removed is where marking
        // has to begin: taking out 6 and then 2 marks everything from 2 on.
        lowest = lowest < 0 ? slot : std::min(lowest, slot);
        mSymbols->DeleteSymbol(sym, false);
    }
    if (lowest >= 0 && lowest < SlotCount())
        AddIndicesToDirtyList(lowest, SlotCount() - 1);
}

// Returns true whether or not a slot was removed, so the result does not tell the caller if the
// list became shorter.
bool ZCalcScopeContainer::RemoveEmptyExpression(int index)
{
    if (index < 0 || index >= SlotCount() || !IsExpressionEmpty(index))
        return true;
    TakeSlot(index);
    AddIndicesToDirtyList(index, SlotCount() - 1);
    return true;
}

bool ZCalcScopeContainer::TrimEmptyExpressions(bool inner, bool trailing, bool keepLast)
{
    const int n = SlotCount();
    if (n == 0)
        return false;
    // end bounds the slots open to trimming; an empty last slot is left outside it when keepLast
    // is set. With E for empty, the list E A E B E E trimmed with all three flags becomes A B E.
    int end = keepLast && IsExpressionEmpty(n - 1) ? n - 1 : n;
    bool removed = false;
    if (trailing)
    {
        int i = end - 1;
        while (i >= 0 && IsExpressionEmpty(i))
        {
            RemoveEmptyExpression(i);
            removed = true;
            // Everything below end was empty and is gone, so there is nothing left for the inner
            // pass.
            if (i == 0)
                return true;
            --i;
        }
        end = i + 1;
    }
    if (inner)
    {
        for (int i = 0; i < end;)
        {
            if (IsExpressionEmpty(i))
            {
                RemoveEmptyExpression(i);
                removed = true;
                // The next slot has moved into position i, so i stays and the bound shrinks
                // instead.
                --end;
            }
            else
            {
                ++i;
            }
        }
    }
    return removed;
}

bool ZCalcScopeContainer::SetExpressionConfiguration(int index, const ExpressionConfigurationInfo& info,
                                                     bool flag)
{
    ZCalcScopedExpression* scoped = GetScopedExpression(index);
    if (!scoped)
        return false;
    const ExpressionConfigurationInfo* current = scoped->GetExpressionConfigInfo();
    // The decimal separator of an expression that already has a configuration cannot be switched
    // here; such a request is refused before anything changes.
    if (current && current->usesDecimalComma != info.usesDecimalComma)
        return false;
    bool changed = false;
    const bool done = scoped->SetConfiguration(info, flag, changed);
    if (done && changed)
    {
        AddToDirtyList(index, false);
        NotifyDirtyListeners();
    }
    return done;
}

void ZCalcScopeContainer::ClearExpressions(bool removeDataSources)
{
    // Pending indices would point at slots that are about to vanish, so they are discarded without
    // a report.
    mModified.clear();
    while (!mSlots.empty())
    {
        // The slot leaves the list before its data source is removed, so code reached from that
        // removal no longer finds it here.
        std::unique_ptr<ZCalcScopedExpression> slot = TakeSlot(0);
        if (removeDataSources)
            if (ZCalcExpression* expression = slot->GetExpression())
                expression->RemoveDataSource(false);
    }
}

void ZCalcScopeContainer::FreeScopedResources(bool removeDataSources)
{
    ClearExpressions(removeDataSources);
    if (removeDataSources && mSymbols)
    {
        // The identifiers are copied out first because they are read from the symbols, which are
        // cleared below.
        QList<ExperimentUID> ids;
        mSymbols->GetSymbolDataSourceIDs(ids);
        for (const ExperimentUID& id : qAsConst(ids))
            ZCalcExpressionHelper::RemoveCalculationDataSource(id, false);
    }
    if (mSymbols)
        mSymbols->ClearSymbols();
    mTriplets.clear();
    mMementos.clear();
    mSuspensionMap.reset();
    // This points at a symbol, so it must not outlive the table's contents.
    mSuspendedSource = nullptr;
}
