/*
 * Owns the selection sets of one context in a hash under their keys and stands between them and
 * the listeners. A set added here gets the scope as its container; when its list changes it calls
 * the Notify methods, which pack the selections into event arguments and raise the matching event.
 * A set that is deleted while still linked to the scope therefore raises SelectionDeleted for the
 * selections it removes.
 */
#include "ZSelectionScope.h"
#include "ZSelectionSet.h"
#include <QDomDocument>
#include <QDomElement>

ZSelectionScope::~ZSelectionScope()
{
    // The map is emptied before a set is deleted: each destructor removes its selections and calls
    // back into this scope, and a listener that looks a set up then finds nothing instead of one
    // being destroyed.
    const QList<ZSelectionSet*> sets = mSets.values();
    mSets.clear();
    qDeleteAll(sets);
}

void ZSelectionScope::AddSelectionSet(ZSelectionSet* set)
{
    if (set == nullptr)
        return;
    set->SetContainer(this);
    ZSelectionSet* replaced = mSets.value(set->GetKey(), nullptr);
    mSets.insert(set->GetKey(), set);
    // The replaced set is unlinked first, so its destructor raises no SelectionDeleted. Adding the
    // stored set again deletes nothing.
    if (replaced != nullptr && replaced != set)
    {
        replaced->SetContainer(nullptr);
        delete replaced;
    }
}

ZSelectionSet* ZSelectionScope::GetSelectionSet(const ZSelectionSetKey& key) const
{
    return mSets.value(key, nullptr);
}

void ZSelectionScope::GetSelectionSetList(QList<ZSelectionSet*>& list) const
{
    list = mSets.values();
}

void ZSelectionScope::DeleteSelectionSet(const ZSelectionSetKey& key)
{
    delete TakeSelectionSet(key);
}

ZSelectionSet* ZSelectionScope::TakeSelectionSet(const ZSelectionSetKey& key)
{
    // The set keeps this scope as its container, so the scope must still exist when the set is
    // deleted.
    return mSets.take(key);
}

void ZSelectionScope::NotifySelectionAdded(const ZSelectionSet&, const ZSelection& selection,
                                           const ZSelection& previous)
{
    if (!SelectionAdded.HasDelegates())
        return;
    ZData::ZSelectionEventArgs args(selection, previous);
    SelectionAdded.Raise(*this, args);
}

void ZSelectionScope::NotifySelectionUpdated(const ZSelectionSet&, const ZSelection& selection,
                                             const ZSelection& previous, ZSelectionResult& result)
{
    if (!SelectionUpdated.HasDelegates())
        return;
    ZData::ZSelectionUpdatedEventArgs args(selection, previous, result);
    SelectionUpdated.Raise(*this, args);
}

void ZSelectionScope::NotifySelectionActivationChanged(const ZSelectionSet&, const ZSelection& selection,
                                                       const ZSelection& previous)
{
    if (!SelectionActivationChanged.HasDelegates())
        return;
    ZData::ZSelectionEventArgs args(selection, previous);
    SelectionActivationChanged.Raise(*this, args);
}

void ZSelectionScope::NotifySelectionRemoved(const ZSelectionSet&, const ExperimentUID&, const ZDataToken&,
                                             const ZSelection& selection)
{
    if (!SelectionDeleted.HasDelegates())
        return;
    ZData::ZSelectionEventArgs args(selection, selection);
    SelectionDeleted.Raise(*this, args);
}

void ZSelectionScope::Save(QDomElement& element)
{
    for (auto it = mSets.begin(); it != mSets.end(); ++it)
    {
        QDomElement child = element.ownerDocument().createElement("SelectionSet");
        ZSelectionSetKey key = it.key();
        key.Save(child);
        it.value()->Save(child);
        element.appendChild(child);
    }
}

void ZSelectionScope::Open(QDomElement& element)
{
    for (QDomElement child = element.firstChildElement("SelectionSet"); !child.isNull();
         child = child.nextSiblingElement("SelectionSet"))
    {
        // The key comes first because a set receives it only at construction.
        ZSelectionSetKey key;
        key.Open(child);
        auto* set = new ZSelectionSet(key);
        set->Open(child);
        AddSelectionSet(set);
    }
}
