#include "ZSelectionManager.h"
#include "ZDataIdentifiers.h"
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include <QMutexLocker>

namespace
{
ZSelectionManager* sInstance = nullptr;
}

ZSelectionManager::ZSelectionManager() = default;
ZSelectionManager::~ZSelectionManager() = default;

void ZSelectionManager::Initialize()
{
    if (!sInstance)
        sInstance = new ZSelectionManager();
}

ZSelectionManager* ZSelectionManager::Instance()
{
    return sInstance;
}

void ZSelectionManager::Shutdown()
{
    delete sInstance;
    sInstance = nullptr;
}

void ZSelectionManager::Reset()
{
    DeleteAllSelectionScopes();
}

void ZSelectionManager::Save(QDomElement&) {}

void ZSelectionManager::Open(QDomElement&) {}

void ZSelectionManager::CreateSelectionScope(const ExperimentUID& scopeID)
{
    QMutexLocker guard(&mMutex);
    if (mScopes.find(scopeID) == mScopes.end())
        mScopes[scopeID].reset(new ZSelectionScope(scopeID));
}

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
    std::map<ExperimentUID, std::unique_ptr<ZSelectionScope>> scopes;
    {
        QMutexLocker guard(&mMutex);
        scopes.swap(mScopes);
        mSelectionReferences.clear();
    }
}

ZSelectionSet* ZSelectionManager::CreateSelectionSet(const ZDataToken& token, const ExperimentUID& scopeID)
{
    ZSelectionScope* scope = GetSelectionScope(scopeID);
    if (scope == nullptr)
        return nullptr;
    const ZSelectionSetKey key(token);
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
    const ExperimentUID id(QUuid::createUuid());
    {
        QMutexLocker guard(&mMutex);
        mSelectionReferences[id] = ZScopeAndSetReference(scopeID, ZSelectionSetKey(token));
    }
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
        reference = it->second;
    }
    return GetSelectionSetFromScopeAndSetReference(reference);
}

ZSelection ZSelectionManager::GetSelection(const ExperimentUID& selectionID) const
{
    const ZSelectionSet* set = GetSelectionSet(selectionID);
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
    const ZSelectionScope* scope = GetSelectionScope(reference.scopeID);
    return scope != nullptr ? scope->GetSelectionSet(reference.key) : nullptr;
}

void ZSelectionManager::UpdateSelection(const ZSelection& selection, bool force, bool notify,
                                        ZSelectionResult& result)
{
    if (ZSelectionSet* set = GetSelectionSet(selection.selectionID))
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
    ZSelectionScope* scope = GetSelectionScope(reference.scopeID);
    ZSelectionSet* set = scope != nullptr ? scope->GetSelectionSet(reference.key) : nullptr;
    if (set == nullptr)
        return;
    set->RemoveSelection(selectionID);
    if (set->GetNumberOfSelectionsInSet() == 0)
        scope->DeleteSelectionSet(reference.key);
}

void ZSelectionManager::DeleteAllSelectionsForSelectionID(const ExperimentUID& selectionID)
{
    if (ZSelectionSet* set = GetSelectionSet(selectionID))
        set->DeleteAllSelectionsInSet();
}

void ZSelectionManager::UpdateSelections(const ZSelection&, const ZSelection&, ZData::IDataRead*,
                                         ZData::IDataRead*)
{
}

void ZSelectionManager::AdjustSelectionsForDataDeletion(ExperimentUID& undoID, const ZDataToken&,
                                                        const ExperimentUID&, unsigned int, unsigned int)
{
    undoID = ZData::NullSelectionID;
}

void ZSelectionManager::RecoverSelectionsForDataUndeletion(const ExperimentUID&) {}
