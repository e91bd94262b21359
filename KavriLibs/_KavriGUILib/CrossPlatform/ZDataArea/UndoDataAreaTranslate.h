#pragma once
#include <QUndoCommand>

// An undoable translation of the data area's axes; the axes record their own, so none is made yet.
class UndoDataAreaTranslate : public QUndoCommand
{
public:
    using QUndoCommand::QUndoCommand;
};
