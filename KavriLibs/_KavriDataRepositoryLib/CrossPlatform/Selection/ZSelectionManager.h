#pragma once
#include "ISavable.h"

class QDomElement;

// The keeper of selection scopes. So far it only exists and persists an empty "SelectionManager"
// element: selections and their worker come with the selection subsystem.
class ZSelectionManager : public ISavable
{
public:
    static void Initialize();
    // Null unless initialised.
    static ZSelectionManager* Instance();
    static void Shutdown();

    // Stops the worker and deletes all scopes.
    void Reset();
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    ZSelectionManager(const ZSelectionManager&) = delete;
    ZSelectionManager& operator=(const ZSelectionManager&) = delete;

private:
    ZSelectionManager() = default;
    ~ZSelectionManager() override = default;
};
