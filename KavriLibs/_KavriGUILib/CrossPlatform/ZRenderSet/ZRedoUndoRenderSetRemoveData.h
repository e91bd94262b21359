#pragma once
#include "ZRenderSetRedoUndoAddOrRemoveRenderer.h"

// Takes a measurement's data off a render set, holding its renderers so that undo gives them back.
class ZRedoUndoRenderSetRemoveData : public ZRenderSetRedoUndoAddOrRemoveRenderer
{
public:
    using ZRenderSetRedoUndoAddOrRemoveRenderer::ZRenderSetRedoUndoAddOrRemoveRenderer;

    void undo() override;
    void redo() override;
};
