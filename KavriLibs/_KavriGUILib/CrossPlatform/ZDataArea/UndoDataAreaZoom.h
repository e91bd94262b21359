#pragma once
#include <QUndoCommand>

// An undoable zoom of the data area's axes, which its plot area pushes for it.
class UndoDataAreaZoom : public QUndoCommand
{
public:
    using QUndoCommand::QUndoCommand;
};
