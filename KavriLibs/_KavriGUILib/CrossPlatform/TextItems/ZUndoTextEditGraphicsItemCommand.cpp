/*
 * Keeps no text of its own: a replay steps the document's own history, then announces it through
 * UndoRedoOccurred.
 */
#include "ZUndoTextEditGraphicsItemCommand.h"

#include "ZTextItemWidget.h"

#include <QTextDocument>

ZUndoTextEditGraphicsItemCommand::ZUndoTextEditGraphicsItemCommand(ZTextItemWidget* item) : mItem(item)
{
    setText(ZTextItemWidget::mEditCommandString);
}

ZUndoTextEditGraphicsItemCommand::~ZUndoTextEditGraphicsItemCommand() = default;

void ZUndoTextEditGraphicsItemCommand::undo()
{
    if (mItem.isNull() || mItem->document() == nullptr)
        return;
    mItem->document()->undo();
    emit mItem->UndoRedoOccurred();
}

void ZUndoTextEditGraphicsItemCommand::redo()
{
    // QUndoStack::push() calls redo() at once; that call spends the flag, so a redo after an undo
    // reaches the document.
    if (mFirstRedo)
    {
        mFirstRedo = false;
        return;
    }
    if (mItem.isNull() || mItem->document() == nullptr)
        return;
    mItem->document()->redo();
    emit mItem->UndoRedoOccurred();
}
