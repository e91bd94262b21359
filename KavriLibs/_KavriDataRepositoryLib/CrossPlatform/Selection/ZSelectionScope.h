#pragma once
#include "ISavable.h"
#include "ISelectionSetContainer.h"
#include "ZEvent.h"
#include "ZSelectionEventArgs.h"
#include "ZSelectionSetKey.h"
#include "ZSelectionUpdatedEventArgs.h"
#include <QHash>
#include <QList>

class ZSelectionSet;

// The selection sets of one context, owned, and the four events through which its bundles hear of them.
// Once the manager holds the scope, its sets are added and taken out only under the manager's mutex, which
// the other threads hold while they look a set up and use it.
class ZSelectionScope : public ISelectionSetContainer, public ISavable
{
public:
    ZEvent<ZSelectionScope&, ZData::ZSelectionEventArgs&> SelectionAdded;
    ZEvent<ZSelectionScope&, ZData::ZSelectionUpdatedEventArgs&> SelectionUpdated;
    ZEvent<ZSelectionScope&, ZData::ZSelectionEventArgs&> SelectionActivationChanged;
    ZEvent<ZSelectionScope&, ZData::ZSelectionEventArgs&> SelectionDeleted;

    explicit ZSelectionScope(const ExperimentUID& id) : mScopeID(id) {}
    ~ZSelectionScope() override;

    ZSelectionScope(const ZSelectionScope&) = delete;
    ZSelectionScope& operator=(const ZSelectionScope&) = delete;

    const ExperimentUID& GetScopeID() const { return mScopeID; }
    // Takes ownership; a set stored under an equal key is replaced.
    void AddSelectionSet(ZSelectionSet* set);
    ZSelectionSet* GetSelectionSet(const ZSelectionSetKey& key) const;
    void GetSelectionSetList(QList<ZSelectionSet*>& list) const;
    void DeleteSelectionSet(const ZSelectionSetKey& key);
    // Takes the set out of the scope and hands it to the caller; null when there is none.
    ZSelectionSet* TakeSelectionSet(const ZSelectionSetKey& key);

    void NotifySelectionAdded(const ZSelectionSet& set, const ZSelection& selection,
                              const ZSelection& previous) override;
    void NotifySelectionUpdated(const ZSelectionSet& set, const ZSelection& selection,
                                const ZSelection& previous, ZSelectionResult& result) override;
    void NotifySelectionActivationChanged(const ZSelectionSet& set, const ZSelection& selection,
                                          const ZSelection& previous) override;
    void NotifySelectionRemoved(const ZSelectionSet& set, const ExperimentUID& selectionID,
                                const ZDataToken& token, const ZSelection& selection) override;

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    ExperimentUID mScopeID;
    QHash<ZSelectionSetKey, ZSelectionSet*> mSets;
};
