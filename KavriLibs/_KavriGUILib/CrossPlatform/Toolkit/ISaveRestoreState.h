#pragma once

// An object that can put aside its transient state and take it back, apart from the document.
class ISaveRestoreState
{
public:
    virtual ~ISaveRestoreState() = default;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
};
