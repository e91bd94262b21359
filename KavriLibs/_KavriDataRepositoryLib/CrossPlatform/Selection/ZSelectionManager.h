#pragma once
#include "ISavable.h"
#include "ZScopeAndSetReference.h"
#include "ZSelection.h"
#include "ZSelectionResult.h"
#include <QMutex>
#include <map>
#include <memory>

class QDomElement;
namespace ZData
{
class IDataRead;
}
class ZSelectionScope;
class ZSelectionSet;

// The one owner of all selection scopes: creates scopes and selections, finds the set that holds a
// selection and passes updates on to it. Documents keep no selection state yet: Save and Open leave the
// "SelectionManager" element empty.
class ZSelectionManager : public ISavable
{
public:
    static void Initialize();
    // Null unless initialised.
    static ZSelectionManager* Instance();
    static void Shutdown();

    // Removes every scope and every selection reference.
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
    // Linked selections of two columns are kept consistent by a worker this manager does not run yet.
    void UpdateSelections(const ZSelection& xSelection, const ZSelection& ySelection, ZData::IDataRead* xData,
                          ZData::IDataRead* yData);
    // Selections follow no deleted rows yet: undoID comes back null and nothing is kept to recover.
    void AdjustSelectionsForDataDeletion(ExperimentUID& undoID, const ZDataToken& token,
                                         const ExperimentUID& scopeID, unsigned int first, unsigned int last);
    void RecoverSelectionsForDataUndeletion(const ExperimentUID& undoID);

    ZSelectionManager(const ZSelectionManager&) = delete;
    ZSelectionManager& operator=(const ZSelectionManager&) = delete;

private:
    ZSelectionManager();
    ~ZSelectionManager() override;

    mutable QMutex mMutex;
    std::map<ExperimentUID, std::unique_ptr<ZSelectionScope>> mScopes;
    std::map<ExperimentUID, ZScopeAndSetReference> mSelectionReferences;
};
