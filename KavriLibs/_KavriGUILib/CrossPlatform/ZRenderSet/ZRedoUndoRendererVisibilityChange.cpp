/*
 * Extends the recorded show property with the active flag, set after the base class step and
 * skipped when the target is no longer live. Redo makes the flag equal to the visibility, while
 * undo restores the recorded one: a shown but inactive renderer that was hidden comes back
 * inactive.
 */
#include "ZRedoUndoRendererVisibilityChange.h"

ZRedoUndoRendererVisibilityChange::ZRedoUndoRendererVisibilityChange(ZDataRenderBasicProperties& target,
                                                                     bool visible)
    : ZRedoUndoBasicPropertyChange(target, ZDataRenderBasicProperties::ShowRenderer, visible),
      mOldActive(target.GetActive()), mNewActive(visible)
{
}

void ZRedoUndoRendererVisibilityChange::redo()
{
    ZRedoUndoBasicPropertyChange::redo();
    if (ZDataRenderBasicProperties* target = LiveTarget())
        target->SetActive(mNewActive);
}

void ZRedoUndoRendererVisibilityChange::undo()
{
    ZRedoUndoBasicPropertyChange::undo();
    if (ZDataRenderBasicProperties* target = LiveTarget())
        target->SetActive(mOldActive);
}
