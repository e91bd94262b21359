#pragma once
#include "ISavable.h"
#include "ZScopeAndSetReference.h"
#include "ZSelection.h"
#include "ZSelectionList.h"
#include "ZSelectionResult.h"
#include <QMutex>
#include <map>
#include <memory>
#include <vector>

class QDomElement;
namespace ZData
{
class IDataRead;
class IRepository;
} // namespace ZData
class ZSelectionScope;
class ZSelectionSet;

// The one owner of all selection scopes: creates scopes and selections, finds the set that holds a
// selection, passes updates on to it, starts the recomputation of linked value ranges, follows row
// deletions (with undo) and keeps the selection state of the document. Scopes, sets and references are
// changed on the GUI thread only.
class ZSelectionManager : public ISavable
{
public:
    // repository is where the update threads look up the run columns of time and index selections; null
    // leaves those selections on their own column. A manager made already keeps its repository.
    static void Initialize(ZData::IRepository* repository);
    // Null unless initialised.
    static ZSelectionManager* Instance();
    static void Shutdown();

    // Removes every scope and every selection reference; deletion records stay.
    void Reset();
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    void CreateSelectionScope(const ExperimentUID& scopeID);
    ZSelectionScope* GetSelectionScope(const ExperimentUID& scopeID) const;
    bool SelectionScopeExists(const ExperimentUID& scopeID) const;
    void DeleteAllSelectionScopes();

    // The set of the token's column in the scope, made when missing; null without the scope.
    ZSelectionSet* CreateSelectionSet(const ZDataToken& token, const ExperimentUID& scopeID);
    // A new active selection of the token's column; the null selection ID without the scope.
    ExperimentUID CreateSelection(const ZDataToken& token, const ExperimentUID& scopeID, bool silent);
    ZSelection GetSelection(const ExperimentUID& selectionID) const;
    ZSelectionSet* GetSelectionSet(const ExperimentUID& selectionID) const;
    ExperimentUID GetSelectionScopeIDFromSelectionID(const ExperimentUID& selectionID) const;
    // The pointer stays valid on the GUI thread only; other threads use a set through UseSelectionSet.
    ZSelectionSet* GetSelectionSetFromScopeAndSetReference(const ZScopeAndSetReference& reference) const;
    // Calls use(set) on the set the reference names, which cannot be deleted meanwhile; false without it.
    // Use must not call back into the manager.
    template <typename Use> bool UseSelectionSet(const ZScopeAndSetReference& reference, Use&& use) const
    {
        QMutexLocker guard(&mMutex);
        ZSelectionSet* set = FindSetLocked(reference);
        if (set == nullptr)
            return false;
        use(*set);
        return true;
    }
    void UpdateSelection(const ZSelection& selection, bool force, bool notify, ZSelectionResult& result);

    // Removes the selection from its set and the set when no user selection is left in it.
    void DeleteSelection(const ExperimentUID& selectionID);
    // Empties the set that holds the selection.
    void DeleteAllSelectionsForSelectionID(const ExperimentUID& selectionID);
    // Starts a recomputation on the update thread of the y selection's set, made on first use.
    void UpdateSelections(const ZSelection& xSelection, const ZSelection& ySelection, ZData::IDataRead* xData,
                          ZData::IDataRead* yData);
    // Rows first..last of the token's column were deleted: index ranges are shifted or cut. undoID names the
    // record kept for undo; it stays null when the bounds or the set are not valid.
    void AdjustSelectionsForDataDeletion(ExperimentUID& undoID, const ZDataToken& token,
                                         const ExperimentUID& scopeID, unsigned int first, unsigned int last);
    // Undoes the most recent adjustment: deletions are undone in reverse order.
    void RecoverSelectionsForDataUndeletion(const ExperimentUID& undoID);
    int GetNumberOfDeletionRecords() const { return int(mDeletionRecords.size()); }

    ZSelectionManager(const ZSelectionManager&) = delete;
    ZSelectionManager& operator=(const ZSelectionManager&) = delete;

private:
    struct DeletionRecord
    {
        ExperimentUID undoID;
        ZSelectionSetKey key;
        ZSelectionList selections;
        ExperimentUID scopeID;
    };

    explicit ZSelectionManager(ZData::IRepository* repository);
    ~ZSelectionManager() override;
    ZSelectionSet* FindSetLocked(const ZScopeAndSetReference& reference) const;

    // Guards the scope map, the sets of every scope in it and the selection references. The update threads
    // and the readers of the selection adapters (statistics and calculation threads) take it to look a set
    // up and, through UseSelectionSet, to use it; the GUI thread takes it for every change. A set is taken
    // out under it and destroyed after it is released, since the set's update thread takes it too.
    mutable QMutex mMutex;
    // Not owned: the repository outlives its selection manager.
    ZData::IRepository* const mRepository;
    std::map<ExperimentUID, std::unique_ptr<ZSelectionScope>> mScopes;
    std::map<ExperimentUID, ZScopeAndSetReference> mSelectionReferences;
    std::vector<std::unique_ptr<DeletionRecord>> mDeletionRecords;
};
