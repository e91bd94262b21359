/*
 * Owns the selection scopes and finds a selection in steps: its identifier leads to a stored
 * reference, the reference to a scope, and the scope's key to the set holding the selection. One
 * mutex guards the scope map and the reference map, and it is released before a set is told to
 * add, update or remove a selection. Initialize must come before Instance is used. Deleting data
 * rows shifts, trims or removes index ranges and stacks copies of the old ones, which recovery
 * takes back latest first.
 */
#include "ZSelectionManager.h"
#include "DomUtils.h"
#include "ZDataIdentifiers.h"
#include "ZExperimentUIDManager.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include "ZSelectionThread.h"
#include <QDomDocument>
#include <QDomElement>
#include <QMutexLocker>

namespace
{
ZSelectionManager* sInstance = nullptr;
}

ZSelectionManager::ZSelectionManager(ZData::IRepository* repository) : mRepository(repository) {}
ZSelectionManager::~ZSelectionManager()
{
    mDeletionRecords.clear();
    DeleteAllSelectionScopes();
}

void ZSelectionManager::Initialize(ZData::IRepository* repository)
{
    // A second call keeps the existing manager and ignores the repository passed to it.
    if (!sInstance)
        sInstance = new ZSelectionManager(repository);
}

ZSelectionManager* ZSelectionManager::Instance()
{
    // Null before Initialize and again after Shutdown.
    return sInstance;
}

void ZSelectionManager::Shutdown()
{
    delete sInstance;
    // Clearing the pointer lets a later Initialize create a fresh manager.
    sInstance = nullptr;
}

// The manager itself survives, so pointers from Instance stay valid, but scope pointers obtained
// earlier do not.
void ZSelectionManager::Reset()
{
    DeleteAllSelectionScopes();
}

void ZSelectionManager::Save(QDomElement& element)
{
    // Held for the whole walk, so no scope can be added, replaced or deleted while the map is
    // being saved.
    QMutexLocker guard(&mMutex);
    for (auto& entry : mScopes)
    {
        QDomElement child = element.ownerDocument().createElement("SelectionScope");
        DomUtils::SetAttribute(child, "SelectionScopeID", entry.second->GetScopeID().ToString());
        entry.second->Save(child);
        element.appendChild(child);
    }
}

void ZSelectionManager::Open(QDomElement& element)
{
    for (QDomElement child = element.firstChildElement("SelectionScope"); !child.isNull();
         child = child.nextSiblingElement("SelectionScope"))
    {
        const ExperimentUID scopeID = child.hasAttribute("SelectionScopeID")
                                          ? ExperimentUID(QUuid(child.attribute("SelectionScopeID")))
                                          : ExperimentUID();
        // The scope is built and filled before the lock is taken, as no other thread can reach it
        // yet.
        auto scope = std::make_unique<ZSelectionScope>(scopeID);
        scope->Open(child);
        QList<ZSelectionSet*> sets;
        scope->GetSelectionSetList(sets);
        // Declared before the guard and released after the unlock, so a scope with the same
        // identifier that is being replaced is destroyed outside the lock.
        std::unique_ptr<ZSelectionScope> replaced;
        QMutexLocker guard(&mMutex);
        for (const ZSelectionSet* set : sets)
        {
            ZSelectionList selections;
            set->GetListOfSelections(selections);
            // References are not saved by the manager, so they are rebuilt from the selections
            // each set lists. Without them GetSelectionSet could not find an opened selection.
            for (const ZSelection& selection : selections)
                mSelectionReferences[selection.selectionID] = ZScopeAndSetReference(scopeID, set->GetKey());
        }
        replaced = std::move(mScopes[scopeID]);
        mScopes[scopeID] = std::move(scope);
        guard.unlock();
    }
}

void ZSelectionManager::CreateSelectionScope(const ExperimentUID& scopeID)
{
    QMutexLocker guard(&mMutex);
    // An existing scope is kept with its sets; creating it twice changes nothing.
    if (mScopes.find(scopeID) == mScopes.end())
        mScopes[scopeID].reset(new ZSelectionScope(scopeID));
}

// The lock covers only the lookup. The returned pointer stays owned by the manager and dies when
// its scope is replaced or deleted.
ZSelectionScope* ZSelectionManager::GetSelectionScope(const ExperimentUID& scopeID) const
{
    QMutexLocker guard(&mMutex);
    const auto it = mScopes.find(scopeID);
    return it != mScopes.end() ? it->second.get() : nullptr;
}

bool ZSelectionManager::SelectionScopeExists(const ExperimentUID& scopeID) const
{
    return GetSelectionScope(scopeID) != nullptr;
}

void ZSelectionManager::DeleteAllSelectionScopes()
{
    // The scopes are swapped into a local map under the lock and destroyed after it is released,
    // so their destructors run without the mutex held.
    std::map<ExperimentUID, std::unique_ptr<ZSelectionScope>> scopes;
    {
        QMutexLocker guard(&mMutex);
        scopes.swap(mScopes);
        mSelectionReferences.clear();
    }
}

ZSelectionSet* ZSelectionManager::CreateSelectionSet(const ZDataToken& token, const ExperimentUID& scopeID)
{
    // A scope's sets are read by the update thread too.
    QMutexLocker guard(&mMutex);
    const auto it = mScopes.find(scopeID);
    // Scopes are not created on demand: an unknown scope gives null, and CreateSelection then
    // returns the null identifier.
    if (it == mScopes.end())
        return nullptr;
    ZSelectionScope* scope = it->second.get();
    const ZSelectionSetKey key(token);
    // Lookup and insertion happen under one lock, so two threads asking for the same key get the
    // same set rather than one each.
    ZSelectionSet* set = scope->GetSelectionSet(key);
    if (set == nullptr)
    {
        set = new ZSelectionSet(key);
        scope->AddSelectionSet(set);
    }
    return set;
}

ExperimentUID ZSelectionManager::CreateSelection(const ZDataToken& token, const ExperimentUID& scopeID,
                                                 bool silent)
{
    ZSelectionSet* set = CreateSelectionSet(token, scopeID);
    if (set == nullptr)
        return ZData::NullSelectionID;
    const ExperimentUID id = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    // Entered first, so that a listener of SelectionAdded finds it. A silent selection is found only
    // through its set.
    if (!silent)
    {
        QMutexLocker guard(&mMutex);
        mSelectionReferences.emplace(id, ZScopeAndSetReference(scopeID, ZSelectionSetKey(token)));
    }
    // Called with the mutex released, since listeners may call back into the manager, whose
    // lookups take it.
    set->AddSelection(ZSelection(id, token), !silent);
    return id;
}

ZSelectionSet* ZSelectionManager::GetSelectionSet(const ExperimentUID& selectionID) const
{
    ZScopeAndSetReference reference;
    {
        QMutexLocker guard(&mMutex);
        const auto it = mSelectionReferences.find(selectionID);
        if (it == mSelectionReferences.end())
            return nullptr;
        // The reference is copied out because the lock ends here and the next call takes the same
        // mutex itself.
        reference = it->second;
    }
    return GetSelectionSetFromScopeAndSetReference(reference);
}

ZSelection ZSelectionManager::GetSelection(const ExperimentUID& selectionID) const
{
    const ZSelectionSet* set = GetSelectionSet(selectionID);
    // An unknown identifier gives a default selection, inactive and empty, so callers compare its
    // selectionID to tell whether it was found.
    return set != nullptr ? set->GetSelection(selectionID) : ZSelection();
}

ExperimentUID ZSelectionManager::GetSelectionScopeIDFromSelectionID(const ExperimentUID& selectionID) const
{
    QMutexLocker guard(&mMutex);
    const auto it = mSelectionReferences.find(selectionID);
    return it != mSelectionReferences.end() ? it->second.scopeID : ZData::NullSelectionScopeID;
}

ZSelectionSet*
ZSelectionManager::GetSelectionSetFromScopeAndSetReference(const ZScopeAndSetReference& reference) const
{
    QMutexLocker guard(&mMutex);
    return FindSetLocked(reference);
}

// The caller must already hold mMutex; this takes no lock of its own.
ZSelectionSet* ZSelectionManager::FindSetLocked(const ZScopeAndSetReference& reference) const
{
    const auto it = mScopes.find(reference.scopeID);
    return it != mScopes.end() ? it->second->GetSelectionSet(reference.key) : nullptr;
}

void ZSelectionManager::UpdateSelection(const ZSelection& selection, bool force, bool notify,
                                        ZSelectionResult& result)
{
    ZSelectionSet* set = GetSelectionSet(selection.selectionID);
    if (set == nullptr)
        return;
    // The reference may exist while the set does not hold the selection. The identifiers then
    // differ, and the selection is added, with notification, before it is updated.
    if (set->GetSelection(selection.selectionID).selectionID != selection.selectionID)
    {
        set->AddSelection(selection, true);
        // An index range that was only just added is updated with force even if the caller did not
        // ask for it.
        force = force || selection.type == ZSelection::IndexRange;
    }
    set->UpdateSelection(selection, force, notify, result);
}

void ZSelectionManager::DeleteSelection(const ExperimentUID& selectionID)
{
    ZScopeAndSetReference reference;
    {
        QMutexLocker guard(&mMutex);
        const auto it = mSelectionReferences.find(selectionID);
        if (it == mSelectionReferences.end())
            return;
        reference = it->second;
    }
    ZSelectionSet* set = GetSelectionSetFromScopeAndSetReference(reference);
    if (set == nullptr)
        return;
    set->RemoveSelection(selectionID);
    // Outlives the inner guard, so the emptied set is destroyed after the mutex is released.
    std::unique_ptr<ZSelectionSet> emptied;
    {
        QMutexLocker guard(&mMutex);
        const auto it = mScopes.find(reference.scopeID);
        // The lock was free during the removal, so the scope is looked up again, and the set is
        // taken out only if it is still the one stored under the key and holds no selections.
        if (it != mScopes.end() && it->second->GetSelectionSet(reference.key) == set &&
            set->GetNumberOfSelectionsInSet() == 0)
            emptied.reset(it->second->TakeSelectionSet(reference.key));
    }
}

// The identifier serves only to find the set; every selection in that set goes, not just this one.
void ZSelectionManager::DeleteAllSelectionsForSelectionID(const ExperimentUID& selectionID)
{
    if (ZSelectionSet* set = GetSelectionSet(selectionID))
        set->DeleteAllSelectionsInSet();
}

void ZSelectionManager::UpdateSelections(const ZSelection& xSelection, const ZSelection& ySelection,
                                         ZData::IDataRead* xData, ZData::IDataRead* yData)
{
    // The set comes from the y selection alone, and the x selection is simply passed on to the
    // thread.
    ZSelectionSet* set = GetSelectionSet(ySelection.selectionID);
    if (set == nullptr)
        return;
    // The thread is created on the set's first update and reused by later ones.
    if (set->GetSelectionThread() == nullptr)
        set->SetSelectionThread(new ZSelectionThread(mRepository));
    set->GetSelectionThread()->UpdateSelections(xSelection, ySelection, xData, yData);
}

void ZSelectionManager::AdjustSelectionsForDataDeletion(ExperimentUID& undoID, const ZDataToken& token,
                                                        const ExperimentUID& scopeID, unsigned int first,
                                                        unsigned int last)
{
    undoID = ZData::NullSelectionID;
    // A refused range leaves the null identifier in undoID and adds no record.
    if (last < first || first == 0xFFFFFFFFu || last == 0xFFFFFFFFu)
        return;
    const ZSelectionSetKey key(token);
    ZSelectionSet* set = GetSelectionSetFromScopeAndSetReference(ZScopeAndSetReference(scopeID, key));
    if (set == nullptr)
        return;
    auto record = std::make_unique<DeletionRecord>();
    const unsigned int n = last - first + 1;
    ZSelectionList selections;
    set->GetListOfAllSelections(selections);
    for (ZSelection& selection : selections)
    {
        // Value and infinite ranges do not depend on row positions, and index ranges ending before
        // the first deleted row do not move.
        if (selection.type != ZSelection::IndexRange || selection.upperIndex < first)
            continue;
        // The copy is taken before any change, so the record holds the range as it was before the
        // deletion.
        record->selections.push_back(selection);
        const unsigned int lower = selection.lowerIndex;
        const unsigned int upper = selection.upperIndex;
        if (first <= lower && upper <= last)
        {
            set->RemoveSelection(selection.selectionID);
            continue;
        }
        // A range reaching past the deleted rows keeps only its part before them.
        if (lower > last)
            selection.SetIndexRange(lower - n, upper - n);
        else if (lower < first)
            selection.SetIndexRange(lower, first - 1);
        else
            selection.SetIndexRange(first, upper - n);
        ZSelectionResult empty = ZSelectionResult::EMPTY_SELECTION_RESULT;
        set->UpdateSelection(selection, false, true, empty);
    }
    // Recorded even when no selection was touched, so each accepted deletion has its own entry on
    // the stack.
    undoID = ZExperimentUIDManager::Instance()->GetNextExperimentUniqueID();
    record->undoID = undoID;
    record->key = key;
    record->scopeID = scopeID;
    mDeletionRecords.push_back(std::move(record));
}

void ZSelectionManager::RecoverSelectionsForDataUndeletion(const ExperimentUID&)
{
    if (mDeletionRecords.empty())
        return;
    // The latest record is taken, so deletions have to be undone in the reverse of their order.
    const std::unique_ptr<DeletionRecord> record = std::move(mDeletionRecords.back());
    mDeletionRecords.pop_back();
    ZSelectionSet* set =
        GetSelectionSetFromScopeAndSetReference(ZScopeAndSetReference(record->scopeID, record->key));
    // The record is already off the stack, so it is used up even when its set no longer exists.
    if (set == nullptr)
        return;
    for (const ZSelection& copy : record->selections)
    {
        ZSelectionResult empty = ZSelectionResult::EMPTY_SELECTION_RESULT;
        set->UpdateSelection(copy, false, true, empty);
    }
}
