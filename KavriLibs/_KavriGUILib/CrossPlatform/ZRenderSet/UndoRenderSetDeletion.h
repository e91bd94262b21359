#pragma once
#include <QUndoCommand>

class IRenderSetPlotArea;
class ZRenderSet;

// Takes a render set off its plot area; while the deletion is done the record holds the render set and
// deletes it with itself.
class UndoRenderSetDeletion : public QUndoCommand
{
public:
    UndoRenderSetDeletion(IRenderSetPlotArea* plotArea, ZRenderSet* renderSet);
    ~UndoRenderSetDeletion() override;

    void undo() override;
    void redo() override;

    bool OwnsRenderSet() const { return mOwnsRenderSet; }

private:
    IRenderSetPlotArea* mPlotArea;
    ZRenderSet* mRenderSet;
    bool mOwnsRenderSet = false;
};
