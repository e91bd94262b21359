#pragma once
#include "ZAvailableDataSetListItem.h"
#include "ZRenderSetRedoUndoAddOrRemoveRenderer.h"

#include <QVector>

// Shows a measurement's data on a render set. The first redo makes its renderers; undone, they are held
// until the next redo gives the same renderers back.
class ZRedoUndoRenderSetAddData : public ZRenderSetRedoUndoAddOrRemoveRenderer
{
public:
    ZRedoUndoRenderSetAddData(ZRenderSet& renderSet, const ZDataToken& token, QString measurementName);

    void undo() override;
    void redo() override;

private:
    QVector<ZAvailableDataSetListItem> mSelection;
    bool mSelectionGiven = false;
    bool mAddData = true;
};
