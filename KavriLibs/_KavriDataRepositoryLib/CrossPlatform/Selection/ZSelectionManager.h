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
}
class ZSelectionScope;
class ZSelectionSet;

// The one owner of all selection scopes: creates scopes and selections, finds the set that holds a
// selection, passes updates on to it, starts the recomputation of linked value ranges, follows row
// deletions (with undo) and keeps the selection state of the document. The scope map and the selection
// references are guarded by one mutex: the update thread reads the references while the GUI thread
// changes them.
class ZSelectionManager : public ISavable
{
public:
    static void Initialize();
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
    ZSelectionSet* GetSelectionSetFromScopeAndSetReference(const ZScopeAndSetReference& reference) const;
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

    ZSelectionManager();
    ~ZSelectionManager() override;

    mutable QMutex mMutex;
    std::map<ExperimentUID, std::unique_ptr<ZSelectionScope>> mScopes;
    std::map<ExperimentUID, ZScopeAndSetReference> mSelectionReferences;
    std::vector<std::unique_ptr<DeletionRecord>> mDeletionRecords;
};
