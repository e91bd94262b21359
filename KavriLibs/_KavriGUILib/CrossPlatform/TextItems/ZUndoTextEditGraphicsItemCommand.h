#pragma once
#include <QPointer>
#include <QUndoCommand>

class ZTextItemWidget;

// One undo step of a text item's document, handed to the application's undo stack. The edit is already
// in the document when the command is pushed, so its first redo does nothing; later ones replay the
// document's own undo and redo. A command outliving its item does nothing.
class ZUndoTextEditGraphicsItemCommand : public QUndoCommand
{
public:
    explicit ZUndoTextEditGraphicsItemCommand(ZTextItemWidget* item);
    ~ZUndoTextEditGraphicsItemCommand() override;

    void undo() override;
    void redo() override;

private:
    bool mFirstRedo = true;
    QPointer<ZTextItemWidget> mItem;
};
