#pragma once
#include "ISavable.h"

class QDomElement;

// The keeper of selection scopes. It holds none: it exists, and Save and Open leave the
// "SelectionManager" element empty.
class ZSelectionManager : public ISavable
{
public:
    static void Initialize();
    // Null unless initialised.
    static ZSelectionManager* Instance();
    static void Shutdown();

    // Nothing to reset: the manager holds no scopes.
    void Reset();
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    ZSelectionManager(const ZSelectionManager&) = delete;
    ZSelectionManager& operator=(const ZSelectionManager&) = delete;

private:
    ZSelectionManager() = default;
    ~ZSelectionManager() override = default;
};
