#pragma once
#include "ISavable.h"
#include "ZSelectionList.h"
#include "ZSelectionResult.h"
#include "ZSelectionSetKey.h"
#include <QMutex>
#include <QVector>
#include <memory>

class ISelectionSetContainer;
class ZSelectionThread;

// All selections of one column, user and internal ones, and the answer to every reader's question: is
// this row selected? The list is guarded by the set's mutex, never held while the container is called.
class ZSelectionSet : public ISavable
{
public:
    explicit ZSelectionSet(const ZSelectionSetKey& key);
    // Removes the selections one at a time, so that a container hears of each, then ends the update thread.
    ~ZSelectionSet() override;

    ZSelectionSet(const ZSelectionSet&) = delete;
    ZSelectionSet& operator=(const ZSelectionSet&) = delete;

    const ZSelectionSetKey& GetKey() const { return mKey; }
    ISelectionSetContainer* GetContainer() const { return mContainer; }
    void SetContainer(ISelectionSetContainer* container) { mContainer = container; }

    void AddSelection(const ZSelection& selection, bool notify);
    void UpdateSelection(const ZSelection& selection, bool force, bool notify, ZSelectionResult& result);
    void NotifyActivationChanged(const ZSelection& selection, const ZSelection& previous);
    void RemoveSelection(const ExperimentUID& id);
    void DeleteInternalSelections(const ExperimentUID& parentID);
    void DeleteAllSelectionsInSet();
    ZSelection GetSelection(const ExperimentUID& id) const;
    void GetListOfSelections(ZSelectionList& list) const;
    void GetListOfAllSelections(ZSelectionList& list) const;
    bool AnySelectionsActive() const;
    int GetNumberOfSelectionsInSet() const;

    // Row tests of the selection adapter.
    bool IsDataSelected(unsigned int index, const ZDataValue& value);
    void CheckDataRangeSelected(int firstIndex, QVector<ZDataValue>& values);
    bool IsDataIndexSelected(unsigned int index) const;
    bool CheckForMatchingDataRange(ZSelection& selection) const;
    // True without a thread, else whether the thread ended within its wait.
    bool StopSelectionThread();
    // Null until the manager first needs one.
    ZSelectionThread* GetSelectionThread() const { return mThread.get(); }
    // Takes ownership.
    void SetSelectionThread(ZSelectionThread* thread);

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    static bool IsFlaggedOut(const ZDataValue& value);
    // A recomputation in progress no longer matches the list.
    void CancelScan();

    ZSelectionSetKey mKey;
    ZSelectionList mSelections;
    ISelectionSetContainer* mContainer = nullptr;
    mutable QMutex mMutex;
    std::unique_ptr<ZSelectionThread> mThread;
    ZSelection mPreviousSelection;
};
