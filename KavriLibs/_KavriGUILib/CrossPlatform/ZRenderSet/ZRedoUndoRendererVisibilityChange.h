#pragma once
#include "ZRedoUndoBasicPropertyChange.h"

// Shows or hides a renderer and switches its active flag with it.
class ZRedoUndoRendererVisibilityChange : public ZRedoUndoBasicPropertyChange
{
public:
    ZRedoUndoRendererVisibilityChange(ZDataRenderBasicProperties& target, bool visible);

    void undo() override;
    void redo() override;

private:
    bool mOldActive;
    bool mNewActive;
};
